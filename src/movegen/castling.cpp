/*
 * Decides whether one castling right can be used now: it tests the right and the rook first, then
 * the empty squares through span_clear, and walks the king's path for attacks last.
 */
#include "movegen/castling.h"

#include "movegen/attacks.h"

namespace {

// Every square from a to b, both ends included, is empty or holds one of
// the two castling pieces.
bool span_clear(const Position& p, SquareOffset a, SquareOffset b, SquareOffset king, SquareOffset rook) {
    const SquareOffset low = a < b ? a : b, high = a < b ? b : a;
    // Both ends lie on the back rank, so steps of EAST land exactly on high.
    for (SquareOffset s = low; s <= high; s += EAST)
        if (cell(p, s) != 0 && s != king && s != rook) return false;
    return true;
}

}  // namespace

bool castling_allowed(const Position& p, int side, int32_t right) {
    if ((p.castling_rights & right) == 0) return false;
    const SquareOffset king = king_square(p, side);
    const SquareOffset rook = p.castling_rook[castling_index(right)];
    if (piece_on(p, rook) != ROOK * side) return false;
    const bool king_side = right == WHITE_KING_SIDE || right == BLACK_KING_SIDE;
    const SquareOffset king_to = castling_king_target(king, king_side);
    const SquareOffset rook_to = castling_rook_target(king, king_side);
    if (!span_clear(p, king, king_to, king, rook) || !span_clear(p, rook, rook_to, king, rook)) return false;
    const int step = king_to > king ? EAST : WEST;
    // A king already on its target gets one pass: its square is tested, and the loop returns
    // before step is used.
    for (SquareOffset s = king;; s += step) {
        if (square_attacked_past(p, s, -side, rook)) return false;
        if (s == king_to) return true;
    }
}
