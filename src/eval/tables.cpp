// Constant evaluation curves and the per-root piece-square tables.
#include "eval/tables.h"

float opening_weight[256];
float endgame_weight[256];
int32_t attack_curve[64];
int32_t rook_proximity[256];
int32_t bishop_proximity[256];
int32_t queen_proximity[256];
int32_t knight_proximity[256];

void init_eval_constants() {}

void build_eval_tables(Position& p) { top_entry(p).move.score = 0.0f; }
