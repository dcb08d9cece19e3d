/*
 * Finds what attacks and pins the king of the side to move, then judges or counts moves from that
 * without making them. king_safety fills a KingSafety snapshot, which move_is_legal and
 * generate_legal_moves use to test generated moves. count_legal_moves counts straight from the
 * board when there is no check, and otherwise generates and filters. King steps and en passant go
 * through attacked_after, which sees the board as it would stand after the move. The direct count
 * repeats the rules of generate_moves, so the two must change together.
 */
#include "movegen/legal.h"

#include <initializer_list>

#include "movegen/attacks.h"
#include "movegen/castling.h"
#include "movegen/lines.h"
#include "movegen/movegen.h"

namespace {

// A square no piece stands on: not a multiple of four.
constexpr SquareOffset NO_SQUARE = -1;

constexpr bool straight_step(int d) { return d == EAST || d == WEST || d == NORTH || d == SOUTH; }

// Low-half codes of colour By (the border's +1 equals none of them).
template <int By>
struct Codes {
    static constexpr int16_t rook = By * 512, bishop = By * 1024, queen = By * 1536;
    static constexpr int16_t knight = By * 2048, pawn = By * 2560, king = By * 3072;
};

// The cells strictly between from and to on one line are empty once the
// pieces on gone_a and gone_b have left and one has arrived on filled.
inline bool clear_after(const Position& p, SquareOffset from, SquareOffset to, int step, SquareOffset gone_a,
                        SquareOffset gone_b, SquareOffset filled) {
    // The walk ends only on `to` or on a blocker, so step must be the line step between the two
    // squares. The cell of `to` itself is not read.
    for (SquareOffset q = from + step; q != to; q += step) {
        // This test is needed because the cell of filled still reads empty: the move has not been
        // made.
        if (q == filled) return false;
        if (cell(p, q) != 0 && q != gone_a && q != gone_b) return false;
    }
    return true;
}

// Is s attacked by colour By once the pieces on gone_a and gone_b have left
// the board and an own piece stands on filled? A king step is tested with
// the king's square gone (so it no longer shields the squares behind it),
// an en-passant capture with both pawns gone and the capturer arrived.
template <int By>
bool attacked_after(const Position& p, SquareOffset s, SquareOffset gone_a, SquareOffset gone_b,
                    SquareOffset filled) {
    using C = Codes<By>;
    // Looks back from s to the pawns that attack it: e4 (208) is attacked by white pawns on f3
    // (148) and d3 (140). The gone test drops a pawn taken en passant.
    for (SquareOffset q : {s - By * 60, s - By * 68})
        if (cell_low(p, q) == C::pawn && q != gone_a && q != gone_b) return true;
    // The piece lists need no gone test: callers lift off only their own king or the two pawns of
    // an en-passant capture. A piece captured on s gives difference 0, where the line tables hold
    // no step and no reach, so it does not attack its own square.
    const PieceList& knights = piece_list(p, By * KNIGHT);
    for (int i = knights.count - 1; i >= 0; --i)
        if (lines.knight[line_index(knights.squares[i], s)]) return true;
    const PieceList& king = piece_list(p, By * KING);
    if (king.count > 0 && lines.king[line_index(king.squares[0], s)]) return true;
    const PieceList& rooks = piece_list(p, By * ROOK);
    for (int i = rooks.count - 1; i >= 0; --i) {
        const SquareOffset from = rooks.squares[i];
        const int step = lines.straight[line_index(from, s)];
        if (step != 0 && clear_after(p, from, s, step, gone_a, gone_b, filled)) return true;
    }
    const PieceList& bishops = piece_list(p, By * BISHOP);
    for (int i = bishops.count - 1; i >= 0; --i) {
        const SquareOffset from = bishops.squares[i];
        const int step = lines.diagonal[line_index(from, s)];
        if (step != 0 && clear_after(p, from, s, step, gone_a, gone_b, filled)) return true;
    }
    const PieceList& queens = piece_list(p, By * QUEEN);
    for (int i = queens.count - 1; i >= 0; --i) {
        const SquareOffset from = queens.squares[i];
        const int step = line_step(from, s);
        if (step != 0 && clear_after(p, from, s, step, gone_a, gone_b, filled)) return true;
    }
    return false;
}

template <int Side>
struct Legality {
    static constexpr int E = -Side;
    using C = Codes<E>;

    static bool own(int16_t low) { return Side > 0 ? low > 1 : low < 0; }

    // Looks outward from the king: knight, pawn and king squares first, then the eight lines,
    // where the first piece met is a checking slider or an own piece that a slider behind it may
    // pin.
    static KingSafety find(const Position& p) {
        KingSafety k{};
        k.king = king_square(p, Side);
        const SquareOffset K = k.king;
        auto add_checker = [&](SquareOffset q, int step) {
            // Only the first checker is recorded. With two, only a king move can be legal, and the
            // king test reads neither checker nor check_step.
            if (k.checkers++ == 0) {
                k.checker = q;
                k.check_step = step;
            }
            if (k.checkers > 2) k.checkers = 2;
        };
        for (int d : {132, 72, 124, 56, -132, -72, -124, -56})
            if (cell_low(p, K + d) == C::knight) add_checker(K + d, 0);
        for (int d : {Side * 60, Side * 68})
            if (cell_low(p, K + d) == C::pawn) add_checker(K + d, 0);
        const PieceList& enemy_king = piece_list(p, E * KING);
        if (enemy_king.count > 0 && lines.king[line_index(enemy_king.squares[0], K)])
            add_checker(enemy_king.squares[0], 0);
        for (int d : {EAST, NORTH, WEST, SOUTH, NORTH_EAST, NORTH_WEST, SOUTH_WEST, SOUTH_EAST}) {
            const int16_t slider = straight_step(d) ? C::rook : C::bishop;
            SquareOffset q = K + d;
            while (cell(p, q) == 0) q += d;
            const int16_t v = cell_low(p, q);
            if (v == slider || v == C::queen) {
                add_checker(q, d);
            } else if (own(v)) {
                SquareOffset r = q + d;
                while (cell(p, r) == 0) r += d;
                const int16_t w = cell_low(p, r);
                if (w == slider || w == C::queen) {
                    // Each of the eight lines adds at most one pin, so MAX_PINS is never exceeded.
                    k.pinned[k.pin_count] = q;
                    k.pin_step[k.pin_count++] = d;
                }
            }
        }
        return k;
    }

    static int pin_of(const KingSafety& k, SquareOffset s) {
        for (int i = 0; i < k.pin_count; ++i)
            if (k.pinned[i] == s) return k.pin_step[i];
        return 0;
    }

    // The capture e.p. of the pawn on ep by the pawn on from, landing on to.
    static bool en_passant_legal(const Position& p, const KingSafety& k, SquareOffset from, SquareOffset to) {
        // Two pieces leave one rank at once, which the pin search does not see. King a5 (256), own
        // pawn b5 (260), enemy pawn c5 (264), rook h5 (284), nothing else between: b5 is not
        // listed as pinned, yet after the capture on c6 (328) the rook's walk finds 264 and 260
        // gone and reaches the king.
        return !attacked_after<E>(p, k.king, from, p.ep_square, to);
    }

    static bool king_step_legal(const Position& p, const KingSafety& k, SquareOffset to) {
        // Only the king leaves, so its square fills both gone slots. King e1 (16) stepping to f1
        // (20) with a rook on a1 (0): the walk over empty 4, 8 and 12 passes 16 as well and finds
        // f1 attacked.
        return !attacked_after<E>(p, to, k.king, k.king, NO_SQUARE);
    }

    // The order matters: king moves are judged before a double check refuses the rest, and en
    // passant before the pin and check tests, because the pawn it removes is not on m.to.
    static bool legal(const Position& p, const KingSafety& k, const Move& m) {
        if (m.piece == Side * KING) {
            // Castling is generated only with the king's three squares safe.
            if (m.type == CastleKingSide || m.type == CastleQueenSide) return true;
            return king_step_legal(p, k, m.to);
        }
        if (k.checkers >= 2) return false;
        if (m.type == EnPassant) return en_passant_legal(p, k, m.from, m.to);
        if (k.pin_count != 0) {
            // A pinned piece may move towards the king or up to the pinner; seen from the king,
            // its new square still has step d.
            const int d = pin_of(k, m.from);
            if (d != 0 && line_step(k.king, m.to) != d) return false;
        }
        if (k.checkers == 0) return true;
        if (m.to == k.checker) return true;
        // A block must land between king and checker. King e1 (16), rook e8 (464), d 64: e5 (272)
        // is 64 from the king and 64 on to the checker. A knight or pawn check has d 0 and cannot
        // be blocked.
        const int d = k.check_step;
        return d != 0 && line_step(k.king, m.to) == d && line_step(m.to, k.checker) == d;
    }

    // --- Counting without a check: what each piece may do, without records.
    static int view(const Position& p, SquareOffset s) { return Side > 0 ? cell_low(p, s) : -cell_high(p, s); }

    // Counts a slider's moves along one step: the empty squares, plus one if the walk ends on an
    // enemy piece. An own piece or the border reads positive and adds nothing.
    static int ray(const Position& p, SquareOffset from, int d) {
        int n = 0;
        SquareOffset to = from + d;
        int v = view(p, to);
        while (v == 0) {
            ++n;
            to += d;
            v = view(p, to);
        }
        return n + (v < 0);
    }

    template <int... Dirs>
    static int rays(const Position& p, SquareOffset from) {
        return (ray(p, from, Dirs) + ...);
    }

    template <int... Dirs>
    static int steps(const Position& p, SquareOffset from) {
        return ((view(p, from + Dirs) <= 0) + ...);
    }

    // Valid only when the king is not in check: no move is tested for answering one.
    static int count_unchecked(const Position& p, const KingSafety& k) {
        const bool pins = k.pin_count != 0;
        int n = 0;
        const PieceList& rooks = piece_list(p, Side * ROOK);
        for (int i = 0; i < rooks.count; ++i) {
            const SquareOffset from = rooks.squares[i];
            // A straight pin leaves the rook that line both ways: king e1, rook e3, pinner e8
            // gives e4 to e8 and e2, 5 + 1 = 6 moves. A diagonal pin leaves none.
            const int d = pins ? pin_of(k, from) : 0;
            if (d == 0)
                n += rays<EAST, NORTH, WEST, SOUTH>(p, from);
            else if (straight_step(d))
                n += ray(p, from, d) + ray(p, from, -d);
        }
        const PieceList& bishops = piece_list(p, Side * BISHOP);
        for (int i = 0; i < bishops.count; ++i) {
            const SquareOffset from = bishops.squares[i];
            const int d = pins ? pin_of(k, from) : 0;
            if (d == 0)
                n += rays<NORTH_EAST, NORTH_WEST, SOUTH_WEST, SOUTH_EAST>(p, from);
            else if (!straight_step(d))
                n += ray(p, from, d) + ray(p, from, -d);
        }
        const PieceList& queens = piece_list(p, Side * QUEEN);
        for (int i = 0; i < queens.count; ++i) {
            const SquareOffset from = queens.squares[i];
            const int d = pins ? pin_of(k, from) : 0;
            if (d == 0)
                n += rays<EAST, NORTH, WEST, SOUTH, NORTH_EAST, NORTH_WEST, SOUTH_WEST, SOUTH_EAST>(p, from);
            else
                n += ray(p, from, d) + ray(p, from, -d);
        }
        const PieceList& knights = piece_list(p, Side * KNIGHT);
        for (int i = 0; i < knights.count; ++i) {
            const SquareOffset from = knights.squares[i];
            // A knight's jump never ends on the line it started from, so a pinned knight has no
            // move.
            if (pins && pin_of(k, from) != 0) continue;
            n += steps<132, 124, -132, -124, 72, 56, -72, -56>(p, from);
        }
        n += count_king(p, k);
        n += count_pawns(p, k);
        return n;
    }

    static int count_king(const Position& p, const KingSafety& k) {
        const SquareOffset K = k.king;
        int n = 0;
        for (int d : {EAST, NORTH, WEST, SOUTH, NORTH_EAST, NORTH_WEST, SOUTH_WEST, SOUTH_EAST})
            if (view(p, K + d) <= 0 && king_step_legal(p, k, K + d)) ++n;
        // Castling as the generator allows it; the king is not in check here.
        const int32_t rights = p.castling_rights;
        if (p.shuffled_castling) [[unlikely]] {
            // This own is a mask and hides the function of the same name. castling_allowed takes
            // one right at a time, so the mask is split in two.
            constexpr int32_t own = Side > 0 ? WHITE_RIGHTS : BLACK_RIGHTS;
            if (rights & own)
                for (const int32_t right : {own & 5, own & 10}) n += castling_allowed(p, Side, right);
            return n;
        }
        constexpr SquareOffset home = Side > 0 ? E1 : E8;
        constexpr int32_t queen_side = Side > 0 ? WHITE_QUEEN_SIDE : BLACK_QUEEN_SIDE;
        constexpr int32_t king_side = Side > 0 ? WHITE_KING_SIDE : BLACK_KING_SIDE;
        constexpr int16_t rook_code = Side * 512;
        auto attacked = [&](SquareOffset s) {
            return Side > 0 ? square_attacked_by_black(p, s) : square_attacked_by_white(p, s);
        };
        // The square at home - 12 must be empty for the rook but may be attacked, since the king
        // does not cross it.
        if ((rights & queen_side) && cell(p, home - 4) == 0 && cell(p, home - 8) == 0 && cell(p, home - 12) == 0 &&
            cell_low(p, home - 16) == rook_code && !attacked(home) && !attacked(home - 4) && !attacked(home - 8))
            ++n;
        if ((rights & king_side) && cell(p, home + 4) == 0 && cell(p, home + 8) == 0 &&
            cell_low(p, home + 12) == rook_code && !attacked(home) && !attacked(home + 4) && !attacked(home + 8))
            ++n;
        return n;
    }

    static int count_pawns(const Position& p, const KingSafety& k) {
        constexpr int forward = Side * NORTH;
        constexpr int capture_a = Side > 0 ? NORTH_EAST : SOUTH_WEST;
        constexpr int capture_b = Side > 0 ? NORTH_WEST : SOUTH_EAST;
        const bool pins = k.pin_count != 0;
        const SquareOffset ep = p.ep_square;
        const PieceList& list = piece_list(p, Side * PAWN);
        int n = 0;
        for (int i = 0; i < list.count; ++i) {
            const SquareOffset from = list.squares[i];
            const int d = pins ? pin_of(k, from) : 0;
            // A pinned pawn keeps only the moves along its pin line.
            auto allowed = [&](SquareOffset to) { return d == 0 || line_step(k.king, to) == d; };
            const bool last_step = Side > 0 ? from > 383 : from <= 127;
            const int gain = last_step ? 4 : 1;  // four promotions or one move
            if (view(p, from + forward) == 0 && allowed(from + forward)) {
                n += gain;
                const bool first_step = Side > 0 ? from <= 127 : from > 383;
                // The double step stays on the file of the single one, so the pin needs no second
                // test, and the square passed over is already known to be empty.
                if (first_step && cell(p, from + 2 * forward) == 0) ++n;
            }
            if (view(p, from + capture_a) < 0 && allowed(from + capture_a)) n += gain;
            if (view(p, from + capture_b) < 0 && allowed(from + capture_b)) n += gain;
            const bool ep_rank = Side > 0 ? from > 255 : from <= 255;
            // The pin test is left out here because en_passant_legal looks at the whole board
            // after the capture.
            if (ep_rank && (ep == from + EAST || ep == from + WEST) && en_passant_legal(p, k, from, ep + forward)) ++n;
        }
        return n;
    }
};

}  // namespace

KingSafety king_safety(const Position& p) {
    return p.side_to_move > 0 ? Legality<1>::find(p) : Legality<-1>::find(p);
}

bool move_is_legal(const Position& p, const KingSafety& k, const Move& m) {
    return p.side_to_move > 0 ? Legality<1>::legal(p, k, m) : Legality<-1>::legal(p, k, m);
}

Move* generate_legal_moves(Position& p, Move* out) {
    Move* const end = generate_moves(p, out);
    const KingSafety k = king_safety(p);
    Move* kept = out;
    // Legal moves are packed to the front of the same buffer; kept never overtakes m, so no unread
    // move is overwritten.
    for (const Move* m = out; m != end; ++m)
        if (move_is_legal(p, k, *m)) *kept++ = *m;
    return kept;
}

int count_legal_moves(Position& p) {
    const KingSafety k = king_safety(p);
    // The direct count does not hold in check, so there the moves are written to a local list and
    // tested one by one.
    if (k.checkers == 0)
        return p.side_to_move > 0 ? Legality<1>::count_unchecked(p, k) : Legality<-1>::count_unchecked(p, k);
    Move list[MAX_MOVES];
    Move* const end = generate_moves(p, list);
    int n = 0;
    for (const Move* m = list; m != end; ++m) n += move_is_legal(p, k, *m);
    return n;
}
