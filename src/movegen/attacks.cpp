#include "movegen/attacks.h"

#include <initializer_list>

#include "movegen/lines.h"
#include "search/scores.h"

namespace {

// Every test compares low halves with exact piece codes: the border (+1)
// equals none of them and ends every ray, so no square is bounds-checked.
template <int By>
struct Codes {
    static constexpr int16_t rook = By * 512, bishop = By * 1024, queen = By * 1536;
    static constexpr int16_t knight = By * 2048, pawn = By * 2560, king = By * 3072;
};

// Every cell strictly between from and to (on one line) is empty.
inline bool clear_between(const Position& p, SquareOffset from, SquareOffset to, int step) {
    for (SquareOffset q = from + step; q != to; q += step)
        if (cell(p, q) != 0) return false;
    return true;
}

// Is s attacked by colour By? Pawns and the king by their cells, the other
// pieces by their lists: a lookup on the square difference, and for
// sliders a walk over the cells between.
template <int By>
inline int attacked_by(const Position& p, SquareOffset s) {
    using C = Codes<By>;
    // 1. Pawns of By attack s from the two diagonals behind it.
    if (cell_low(p, s - By * 60) == C::pawn || cell_low(p, s - By * 68) == C::pawn) return 1;
    // 2. Knights and the king.
    const PieceList& knights = piece_list(p, By * KNIGHT);
    for (int i = knights.count - 1; i >= 0; --i)
        if (lines.knight[line_index(knights.squares[i], s)]) return 1;
    const PieceList& king = piece_list(p, By * KING);
    if (king.count > 0 && lines.king[line_index(king.squares[0], s)]) return 1;
    // 3. Sliders along an open line.
    const PieceList& rooks = piece_list(p, By * ROOK);
    for (int i = rooks.count - 1; i >= 0; --i) {
        const SquareOffset from = rooks.squares[i];
        const int step = lines.straight[line_index(from, s)];
        if (step != 0 && clear_between(p, from, s, step)) return 1;
    }
    const PieceList& bishops = piece_list(p, By * BISHOP);
    for (int i = bishops.count - 1; i >= 0; --i) {
        const SquareOffset from = bishops.squares[i];
        const int step = lines.diagonal[line_index(from, s)];
        if (step != 0 && clear_between(p, from, s, step)) return 1;
    }
    const PieceList& queens = piece_list(p, By * QUEEN);
    for (int i = queens.count - 1; i >= 0; --i) {
        const SquareOffset from = queens.squares[i];
        const int index = line_index(from, s);
        const int step = lines.straight[index] | lines.diagonal[index];
        if (step != 0 && clear_between(p, from, s, step)) return 1;
    }
    return 0;
}

// --- Check maps ---------------------------------------------------------
// Around the king of colour Side, mark for each piece type of the enemy the
// squares from which it would attack the king; stop with 1 if it already is.
template <int Side>
inline int mark_around(Position& p) {
    constexpr int E = -Side;
    using C = Codes<E>;
    // A fresh stamp outdates every earlier mark. Stamps count in unsigned
    // arithmetic; when they come round to 0 (the value of unstamped cells)
    // the five maps are cleared and counting starts again.
    int32_t& stamp_ref = Side > 0 ? p.white_king_stamp : p.black_king_stamp;
    stamp_ref = static_cast<int32_t>(static_cast<uint32_t>(stamp_ref) + 2u);
    if (stamp_ref == 0) [[unlikely]] {
        for (PieceType t = ROOK; t <= PAWN; ++t)
            for (int32_t& c : p.check_maps[E * t + 6]) c = 0;
        stamp_ref = 2;
    }
    const int32_t stamp = stamp_ref;
    const SquareOffset k = king_square(p, Side);
    int32_t* const rook_map = p.check_maps[E * ROOK + 6] + A1_CELL;
    int32_t* const bishop_map = p.check_maps[E * BISHOP + 6] + A1_CELL;
    int32_t* const queen_map = p.check_maps[E * QUEEN + 6] + A1_CELL;
    int32_t* const knight_map = p.check_maps[E * KNIGHT + 6] + A1_CELL;
    int32_t* const pawn_map = p.check_maps[E * PAWN + 6] + A1_CELL;

    // 1. Knight squares.
    for (int d : {132, 72, 124, 56, -132, -72, -124, -56}) {
        const SquareOffset q = k + d;
        if (cell_low(p, q) == C::knight) return 1;
        knight_map[q >> 2] = stamp;
    }
    // 2. Lines: every empty cell and the first occupied one.
    for (int d : {EAST, NORTH, WEST, SOUTH}) {
        SquareOffset q = k + d;
        int16_t v = cell_low(p, q);
        while (v == 0) {
            rook_map[q >> 2] = queen_map[q >> 2] = stamp;
            q += d;
            v = cell_low(p, q);
        }
        if (v == C::rook || v == C::queen || (q == k + d && v == C::king)) return 1;
        rook_map[q >> 2] = queen_map[q >> 2] = stamp;
    }
    // 3. Diagonals, the two the enemy pawns attack from first.
    constexpr int pawn_a = Side > 0 ? NORTH_EAST : SOUTH_EAST, pawn_b = Side > 0 ? NORTH_WEST : SOUTH_WEST;
    constexpr int other_a = Side > 0 ? SOUTH_EAST : NORTH_EAST, other_b = Side > 0 ? SOUTH_WEST : NORTH_WEST;
    constexpr int diagonals[4] = {pawn_a, pawn_b, other_a, other_b};
    for (int i = 0; i < 4; ++i) {
        const int d = diagonals[i];
        const bool pawn_diagonal = i < 2;
        SquareOffset q = k + d;
        int16_t v = cell_low(p, q);
        if (v == C::bishop || v == C::queen || v == C::king || (pawn_diagonal && v == C::pawn)) return 1;
        bishop_map[q >> 2] = queen_map[q >> 2] = stamp;
        if (pawn_diagonal) pawn_map[q >> 2] = stamp;
        if (v != 0) continue;
        q += d;
        v = cell_low(p, q);
        while (v == 0) {
            bishop_map[q >> 2] = queen_map[q >> 2] = stamp;
            q += d;
            v = cell_low(p, q);
        }
        if (v == C::bishop || v == C::queen) return 1;
        bishop_map[q >> 2] = queen_map[q >> 2] = stamp;
    }
    return 0;
}

// attacked_by with the piece on `gone` lifted off the board: the test of a
// castling king's squares once its rook has left.
template <int By>
int attacked_by_past(const Position& p, SquareOffset s, SquareOffset gone) {
    using C = Codes<By>;
    auto open = [&](SquareOffset from, int step) {
        for (SquareOffset q = from + step; q != s; q += step)
            if (cell(p, q) != 0 && q != gone) return false;
        return true;
    };
    if (cell_low(p, s - By * 60) == C::pawn || cell_low(p, s - By * 68) == C::pawn) return 1;
    const PieceList& knights = piece_list(p, By * KNIGHT);
    for (int i = 0; i < knights.count; ++i)
        if (lines.knight[line_index(knights.squares[i], s)]) return 1;
    const PieceList& king = piece_list(p, By * KING);
    if (king.count > 0 && lines.king[line_index(king.squares[0], s)]) return 1;
    for (PieceType t : {ROOK, BISHOP, QUEEN}) {
        const PieceList& list = piece_list(p, By * t);
        for (int i = 0; i < list.count; ++i) {
            const int index = line_index(list.squares[i], s);
            const int step = t == ROOK ? lines.straight[index] : t == BISHOP ? lines.diagonal[index]
                                                                             : lines.straight[index] | lines.diagonal[index];
            if (step != 0 && open(list.squares[i], step)) return 1;
        }
    }
    return 0;
}

}  // namespace

int square_attacked_past(const Position& p, SquareOffset s, int by, SquareOffset gone) {
    return by > 0 ? attacked_by_past<1>(p, s, gone) : attacked_by_past<-1>(p, s, gone);
}

int square_attacked_by_white(const Position& p, SquareOffset s) { return attacked_by<1>(p, s); }
int square_attacked_by_black(const Position& p, SquareOffset s) { return attacked_by<-1>(p, s); }

int king_attacked(const Position& p, int colour) {
    return colour > 0 ? attacked_by<-1>(p, king_square(p, 1)) : attacked_by<1>(p, king_square(p, -1));
}

int mark_check_squares(Position& p) { return p.side_to_move > 0 ? mark_around<1>(p) : mark_around<-1>(p); }

int bare_kings_draw(const Position& p, Score& out) {
    int pieces = 0;
    for (PieceType t = ROOK; t <= PAWN; ++t) pieces += piece_list(p, t).count + piece_list(p, -t).count;
    if (pieces != 0) return 0;
    out = draw_score;
    return 1;
}
