// Root evaluation tables: the constant curves and proximity tables filled once
// at start-up, and the per-root piece-square tables built into the Position.
#pragma once

#include <cstdint>

#include "position/position.h"

extern float opening_weight[256];
extern float endgame_weight[256];
extern int32_t attack_curve[64];
// Indexed by (piece square - king square) / 4 + PROXIMITY_CENTRE:
// 16 rows (rank difference -8..7) of 16 columns (file difference -8..7).
constexpr int PROXIMITY_CENTRE = 8 * 16 + 8;
extern int32_t rook_proximity[256];
extern int32_t bishop_proximity[256];
extern int32_t queen_proximity[256];
extern int32_t knight_proximity[256];

void init_eval_constants();
// Rebuilds all twelve tables for the position and sets the running sum in the
// top undo entry; also rewrites "eval.csv".
void build_eval_tables(Position& p);

// Compares every white table with the rank-mirrored black one, as they must
// agree in a colour-symmetric position, and prints one line per square that
// does not; returns the number of such squares.
int check_table_mirror(const Position& p);
