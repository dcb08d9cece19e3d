// What the three searches share among themselves and nobody else needs.
#pragma once

#include <cstdint>

#include "position/position.h"
#include "search/tablebase_root.h"

// Restarts the clock-poll rhythm of alpha_beta; the root search calls it
// first, so that every search reads the clock at the same nodes.
void reset_clock_poll();

// How the Classic search's nodes probe the endgame tables, set at its root.
extern TableProbeRule classic_table_rule;

// The highest undo_limit that still leaves room for the frontier move made
// at undo_limit itself (the quiescence search then stops there).
constexpr int MAX_UNDO_LIMIT = UNDO_STACK_SIZE - 2;

// Material of one side as the null-move safeguard counts it: 10 per rook,
// 6 per bishop, 18 per queen, 6 per knight, 1 per pawn.
constexpr int NULL_MOVE_MIN_MATERIAL = 10;  // it must exceed this
inline int null_move_material(const Position& p, int side) {
    return 10 * piece_list(p, ROOK * side).count + 6 * piece_list(p, BISHOP * side).count +
           18 * piece_list(p, QUEEN * side).count + 6 * piece_list(p, KNIGHT * side).count +
           piece_list(p, PAWN * side).count;
}

// Mate scores lose one point per move of the winning side.
inline Score lower_mate(Score s) { return s > 128.0f ? s - 1.0f : s; }
