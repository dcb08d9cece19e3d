// King tables of endings without pawns: the stronger side's king goes to the
// centre and the weaker king is driven to the edge, or, with bishop and
// knight against the bare king, into a corner of the bishop's colour.
#pragma once

#include "position/position.h"

// Distance of a square from the centre, 2 on d4..e5 up to 14 in a corner
// (file and rank 0..7).
constexpr int centre_distance(int file, int rank) {
    return (7 - 2 * file < 0 ? 2 * file - 7 : 7 - 2 * file) + (7 - 2 * rank < 0 ? 2 * rank - 7 : 7 - 2 * rank);
}

// Replaces both king tables. diff is White's material minus Black's;
// bishop_and_knight marks bishop and knight against the bare king.
void build_pawnless_king_tables(Position& p, int diff, bool bishop_and_knight);
