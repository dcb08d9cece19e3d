/*
 * Writes the pseudo-legal moves of the side to move as records that carry the table evaluation
 * after the move and a check flag. generate_moves picks the Generator for the colour; its run
 * calls one method per piece type, and all of them advance the same out pointer through emit.
 * Scores start from one running sum read at construction. Check flags compare the check maps with
 * the enemy king's stamp, so the maps must be marked beforehand, as generate_moves_with_checks
 * does. Moves may leave the own king attacked; only castling is tested for that.
 */
#include "movegen/movegen.h"

#include <initializer_list>

#include "movegen/attacks.h"
#include "movegen/castling.h"

namespace {

// One colour's generator. Side +1 reads the low halves of the cells, Side -1
// the high halves; view() turns both into one sign convention: 0 empty,
// negative an enemy piece, positive an own piece or the border.
template <int Side>
struct Generator {
    const Position& p;
    // Next free record. Nothing checks the end of the buffer, so the caller must provide room for
    // every move.
    Move* out;
    const float running;            // table evaluation of the current position
    const int32_t stamp;            // enemy king's check-map stamp
    const float* const tables;      // eval_tables[0] so that tables + (t+6)*128 is type t

    Generator(const Position& pos, Move* o)
        : p(pos),
          out(o),
          running(running_sum(pos)),
          stamp(Side > 0 ? pos.black_king_stamp : pos.white_king_stamp),
          tables(&pos.eval_tables[0][0]) {}

    int view(SquareOffset s) const { return Side > 0 ? cell_low(p, s) : -cell_high(p, s); }
    // Adding 6 makes the negative types of Black valid indexes, and s >> 2 is at most 119 (h8,
    // 476), inside the 128 entries of a type.
    float table(PieceType t, SquareOffset s) const { return tables[(t + 6) * 128 + (s >> 2)]; }
    int32_t map(PieceType t, SquareOffset s) const { return p.check_maps[t + 6][A1_CELL + (s >> 2)]; }

    void emit(float score, PieceType piece, bool check, uint8_t type, SquareOffset from, SquareOffset to) {
        Move& m = *out++;
        m.score = score;
        m.piece = static_cast<int8_t>(piece);
        m.gives_check = check;
        m.spare = 0;
        m.type = type;
        m.from = from;
        m.to = to;
    }

    // A move of piece t from `from` to `to`, quiet or capturing whatever the
    // cell holds (the tables of type 0 are zero, but a quiet move skips the
    // victim term altogether).
    void quiet(float base, PieceType t, uint8_t type, SquareOffset from, SquareOffset to) {
        // The flag asks whether piece t attacks the enemy king from its new square; lines opened
        // by its leaving are not part of it.
        emit(base + table(t, to), t, map(t, to) == stamp, type, from, to);
    }
    // The captured piece's entry leaves the sum as well. The entries of both colours are summed
    // without a change of sign, so one formula serves White and Black.
    void capture(float base, PieceType t, uint8_t type, SquareOffset from, SquareOffset to) {
        const PieceType victim = piece_on(p, to);
        emit(base + table(t, to) - table(victim, to), t, map(t, to) == stamp, type, from, to);
    }

    // Walks while the view is zero. An enemy piece then gives one last capture, an own piece or
    // the border nothing, so the border must stay non-empty for the walk to end.
    template <int Dir>
    void slide(float base, PieceType t, uint8_t type, SquareOffset from) {
        SquareOffset to = from + Dir;
        int v = view(to);
        while (v == 0) {
            quiet(base, t, type, from, to);
            to += Dir;
            v = view(to);
        }
        if (v < 0) capture(base, t, type, from, to);
    }

    template <int Dir>
    void step(float base, PieceType t, uint8_t type, SquareOffset from) {
        const SquareOffset to = from + Dir;
        const int v = view(to);
        if (v == 0)
            quiet(base, t, type, from, to);
        else if (v < 0)
            capture(base, t, type, from, to);
    }

    void rooks(uint8_t type) {
        constexpr PieceType t = Side * ROOK;
        const PieceList& list = piece_list(p, t);
        // Lists are walked from the last entry down, here and for the other pieces, so the move
        // order depends on the order of the lists; generate_legal_moves keeps that order.
        for (int i = list.count - 1; i >= 0; --i) {
            const SquareOffset from = list.squares[i];
            const float base = running - table(t, from);
            slide<EAST>(base, t, type, from);
            slide<NORTH>(base, t, type, from);
            slide<WEST>(base, t, type, from);
            slide<SOUTH>(base, t, type, from);
        }
    }

    void bishops() {
        constexpr PieceType t = Side * BISHOP;
        const PieceList& list = piece_list(p, t);
        for (int i = list.count - 1; i >= 0; --i) {
            const SquareOffset from = list.squares[i];
            const float base = running - table(t, from);
            slide<NORTH_EAST>(base, t, Normal, from);
            slide<NORTH_WEST>(base, t, Normal, from);
            slide<SOUTH_WEST>(base, t, Normal, from);
            slide<SOUTH_EAST>(base, t, Normal, from);
        }
    }

    void queens() {
        constexpr PieceType t = Side * QUEEN;
        const PieceList& list = piece_list(p, t);
        for (int i = list.count - 1; i >= 0; --i) {
            const SquareOffset from = list.squares[i];
            const float base = running - table(t, from);
            slide<EAST>(base, t, Normal, from);
            slide<NORTH>(base, t, Normal, from);
            slide<WEST>(base, t, Normal, from);
            slide<SOUTH>(base, t, Normal, from);
            slide<NORTH_EAST>(base, t, Normal, from);
            slide<NORTH_WEST>(base, t, Normal, from);
            slide<SOUTH_WEST>(base, t, Normal, from);
            slide<SOUTH_EAST>(base, t, Normal, from);
        }
    }

    void knights() {
        constexpr PieceType t = Side * KNIGHT;
        const PieceList& list = piece_list(p, t);
        for (int i = list.count - 1; i >= 0; --i) {
            const SquareOffset from = list.squares[i];
            const float base = running - table(t, from);
            step<132>(base, t, Normal, from);
            step<124>(base, t, Normal, from);
            step<-132>(base, t, Normal, from);
            step<-124>(base, t, Normal, from);
            step<72>(base, t, Normal, from);
            step<56>(base, t, Normal, from);
            step<-72>(base, t, Normal, from);
            step<-56>(base, t, Normal, from);
        }
    }

    // King steps never give check (its map is never stamped).
    template <int Dir>
    void king_step(float base, uint8_t type, SquareOffset from) {
        // The target may be attacked: king steps are pseudo-legal like the rest, and move_is_legal
        // is what refuses such a step.
        constexpr PieceType t = Side * KING;
        const SquareOffset to = from + Dir;
        const int v = view(to);
        if (v == 0)
            emit(base + table(t, to), t, false, type, from, to);
        else if (v < 0)
            emit(base + table(t, to) - table(piece_on(p, to), to), t, false, type, from, to);
    }

    bool attacked(SquareOffset s) const {
        return Side > 0 ? square_attacked_by_black(p, s) : square_attacked_by_white(p, s);
    }

    void king(uint8_t type, int32_t rights) {
        constexpr PieceType t = Side * KING, r = Side * ROOK;
        const SquareOffset from = king_square(p, Side);
        const float base = running - table(t, from);
        king_step<EAST>(base, type, from);
        king_step<NORTH>(base, type, from);
        king_step<WEST>(base, type, from);
        king_step<SOUTH>(base, type, from);
        king_step<NORTH_EAST>(base, type, from);
        king_step<NORTH_WEST>(base, type, from);
        king_step<SOUTH_WEST>(base, type, from);
        king_step<SOUTH_EAST>(base, type, from);
        // The tests below use fixed squares, so this path must return before it reaches them.
        if (p.shuffled_castling) [[unlikely]] {
            shuffled_castling(base, rights);
            return;
        }
        // Castling: a right implies the king on its home square and the rook
        // on its corner; the path must be empty and the king's squares safe.
        constexpr SquareOffset home = Side > 0 ? E1 : E8;
        constexpr int32_t queen_side = Side > 0 ? WHITE_QUEEN_SIDE : BLACK_QUEEN_SIDE;
        constexpr int32_t king_side = Side > 0 ? WHITE_KING_SIDE : BLACK_KING_SIDE;
        constexpr int16_t rook_code = Side * 512;
        // The score moves both pieces. For White, base already has the king off e1; then come the
        // rook on d1, the king on c1 and the rook off a1. The attack tests run last, after the
        // cheaper tests of the right and the cells.
        if ((rights & queen_side) && cell(p, home - 4) == 0 && cell(p, home - 8) == 0 && cell(p, home - 12) == 0 &&
            cell_low(p, home - 16) == rook_code && !attacked(home) && !attacked(home - 4) && !attacked(home - 8))
            emit(base + table(r, home - 4) + table(t, home - 8) - table(r, home - 16), t, false, CastleQueenSide,
                 home, home - 8);
        if ((rights & king_side) && cell(p, home + 4) == 0 && cell(p, home + 8) == 0 &&
            cell_low(p, home + 12) == rook_code && !attacked(home) && !attacked(home + 4) && !attacked(home + 8))
            emit(base + table(r, home + 4) + table(t, home + 8) - table(r, home + 12), t, false, CastleKingSide,
                 home, home + 8);
    }

    // Castling with the rooks and the king off the normal squares, queen
    // side first as above.
    [[gnu::noinline]] void shuffled_castling(float base, int32_t rights) {
        constexpr PieceType t = Side * KING, r = Side * ROOK;
        constexpr int32_t queen_side = Side > 0 ? WHITE_QUEEN_SIDE : BLACK_QUEEN_SIDE;
        constexpr int32_t king_side = Side > 0 ? WHITE_KING_SIDE : BLACK_KING_SIDE;
        const SquareOffset from = king_square(p, Side);
        for (const int32_t right : {queen_side, king_side}) {
            if ((rights & right) == 0 || !castling_allowed(p, Side, right)) continue;
            const bool wing = right == king_side;
            const SquareOffset rook = p.castling_rook[castling_index(right)];
            const SquareOffset to = castling_king_target(from, wing);
            // The record holds only the king's two squares and, in its type, the wing; the rook's
            // squares appear just in the score.
            emit(base + table(r, castling_rook_target(from, wing)) + table(t, to) - table(r, rook), t, false,
                 wing ? CastleKingSide : CastleQueenSide, from, to);
        }
    }

    // The recorded piece stays the pawn; the type names the new piece, and it is that piece's
    // entry that goes into the score. On a push the victim is NO_PIECE and no captured piece is
    // taken off.
    void promotions(float base, SquareOffset from, SquareOffset to, PieceType victim) {
        constexpr PieceType pawn = Side * PAWN;
        const bool check = map(pawn, to) == stamp;
        const float lost = table(victim, to);
        emit(base + table(Side * QUEEN, to) - lost, pawn, check, PromoteQueen, from, to);
        emit(base + table(Side * ROOK, to) - lost, pawn, check, PromoteRook, from, to);
        emit(base + table(Side * KNIGHT, to) - lost, pawn, check, PromoteKnight, from, to);
        emit(base + table(Side * BISHOP, to) - lost, pawn, check, PromoteBishop, from, to);
    }

    void pawns() {
        constexpr PieceType pawn = Side * PAWN;
        constexpr int forward = Side * NORTH;
        constexpr int capture_a = Side > 0 ? NORTH_EAST : SOUTH_WEST;  // captured first
        constexpr int capture_b = Side > 0 ? NORTH_WEST : SOUTH_EAST;
        const PieceList& list = piece_list(p, pawn);
        const SquareOffset ep = p.ep_square;
        for (int i = list.count - 1; i >= 0; --i) {
            const SquareOffset from = list.squares[i];
            const float base = running - table(pawn, from);
            // A rank is 64 wide: rank 7 is 384 to 412 and rank 2 is 64 to 92. So > 383 and <= 127
            // pick the pawns about to promote here and, with the colours swapped, those still on
            // their first rank below.
            const bool last_step = Side > 0 ? from > 383 : from <= 127;
            if (last_step) {
                // Captures come before the push here but after it below; swapping either pair
                // changes the generation order.
                if (view(from + capture_a) < 0) promotions(base, from, from + capture_a, piece_on(p, from + capture_a));
                if (view(from + capture_b) < 0) promotions(base, from, from + capture_b, piece_on(p, from + capture_b));
                if (view(from + forward) == 0) promotions(base, from, from + forward, NO_PIECE);
                continue;
            }
            if (view(from + forward) == 0) {
                quiet(base, pawn, Normal, from, from + forward);
                const bool first_step = Side > 0 ? from <= 127 : from > 383;
                // Nested in the single push because both squares must be empty: e2 (80) passes e3
                // (144) to reach e4 (208).
                if (first_step && cell(p, from + 2 * forward) == 0)
                    quiet(base, pawn, DoublePawnPush, from, from + 2 * forward);
            }
            if (view(from + capture_a) < 0) capture(base, pawn, Normal, from, from + capture_a);
            if (view(from + capture_b) < 0) capture(base, pawn, Normal, from, from + capture_b);
            // ep is 0 or an enemy pawn on this rank, never a border cell,
            // so the test also keeps the capture on the board.
            const bool ep_rank = Side > 0 ? from > 255 : from <= 255;
            if (ep_rank && (ep == from + EAST || ep == from + WEST)) {
                // The captured pawn stands beside the mover, so capture() would look for its
                // victim in an empty cell. White on e5 (272) with ep on d5 (268): ep is from +
                // WEST, the pawn lands on d6 (332), and the black pawn's entry for d5 is taken off
                // the score.
                const SquareOffset to = ep + forward;
                emit(base - table(-pawn, ep) + table(pawn, to), pawn, map(pawn, to) == stamp, EnPassant, from, to);
            }
        }
    }

    Move* run() {
        // Keeps only the own colour's bits. If one is left, all rook moves and king steps carry
        // the types with rights, whichever rook moves; with none they are Normal.
        const int32_t rights = p.castling_rights & (Side > 0 ? WHITE_RIGHTS : BLACK_RIGHTS);
        rooks(rights ? RookMoveWithRights : Normal);
        bishops();
        queens();
        knights();
        king(rights ? KingMoveWithRights : Normal, rights);
        pawns();
        return out;
    }
};

}  // namespace

Move* generate_moves(Position& p, Move* out) {
    return p.side_to_move > 0 ? Generator<1>(p, out).run() : Generator<-1>(p, out).run();
}

Move* generate_moves_with_checks(Position& p, Move* out) {
    const int side = p.side_to_move;
    // mark_check_squares works around the king of side_to_move, so the side is turned to make it
    // mark the enemy king's surroundings. It must be turned back before generate_moves, which
    // picks the colour by it. The marking has to come first because the generator reads the stamp
    // when it is built.
    p.side_to_move = -side;
    mark_check_squares(p);
    p.side_to_move = side;
    return generate_moves(p, out);
}
