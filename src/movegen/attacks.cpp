#include "movegen/attacks.h"

#include <initializer_list>

#include "search/scores.h"

namespace {

// Every test compares low halves with exact piece codes: the border (+1)
// equals none of them and ends every ray, so no square is bounds-checked.
template <int By>
struct Codes {
    static constexpr int16_t rook = By * 512, bishop = By * 1024, queen = By * 1536;
    static constexpr int16_t knight = By * 2048, pawn = By * 2560, king = By * 3072;
};

// First non-empty cell along a ray from s (the cell itself excluded).
template <int Dir>
inline int16_t first_on_ray(const Position& p, SquareOffset s) {
    int16_t v;
    do {
        s += Dir;
        v = cell_low(p, s);
    } while (v == 0);
    return v;
}

template <int Dir, int By>
inline bool straight_attack(const Position& p, SquareOffset s) {
    using C = Codes<By>;
    const int16_t next = cell_low(p, s + Dir);
    if (next == C::king) return true;
    const int16_t v = next != 0 ? next : first_on_ray<Dir>(p, s + Dir);
    return v == C::rook || v == C::queen;
}

template <int Dir, int By, bool PawnDiagonal>
inline bool diagonal_attack(const Position& p, SquareOffset s) {
    using C = Codes<By>;
    const int16_t next = cell_low(p, s + Dir);
    if (next == C::king || (PawnDiagonal && next == C::pawn)) return true;
    const int16_t v = next != 0 ? next : first_on_ray<Dir>(p, s + Dir);
    return v == C::bishop || v == C::queen;
}

// Is s attacked by colour By? Pawns of By attack from the diagonals behind
// s as seen from By's side.
template <int By>
inline int attacked_by(const Position& p, SquareOffset s) {
    using C = Codes<By>;
    // 1. Knights.
    if (cell_low(p, s + 132) == C::knight || cell_low(p, s + 72) == C::knight || cell_low(p, s + 124) == C::knight ||
        cell_low(p, s + 56) == C::knight || cell_low(p, s - 132) == C::knight || cell_low(p, s - 72) == C::knight ||
        cell_low(p, s - 124) == C::knight || cell_low(p, s - 56) == C::knight)
        return 1;
    // 2. Rooks, queens and the king on the lines.
    if (straight_attack<EAST, By>(p, s) || straight_attack<NORTH, By>(p, s) || straight_attack<WEST, By>(p, s) ||
        straight_attack<SOUTH, By>(p, s))
        return 1;
    // 3. Bishops, queens, the king and pawns on the diagonals.
    // Black pawns attack s from its north side, white pawns from its south.
    constexpr bool north = By < 0;
    if (diagonal_attack<NORTH_EAST, By, north>(p, s) || diagonal_attack<NORTH_WEST, By, north>(p, s) ||
        diagonal_attack<SOUTH_WEST, By, !north>(p, s) || diagonal_attack<SOUTH_EAST, By, !north>(p, s))
        return 1;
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

}  // namespace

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
