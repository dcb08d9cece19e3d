// What the Classic style's three searches (alpha-beta, quiescence, root)
// share among themselves and nobody else needs.
#pragma once

#include <atomic>
#include <cstdint>

#include "position/position.h"
#include "search/search.h"
#include "search/tablebase_root.h"
#include "search/thread_flags.h"

// Whether a stop request counts yet: not in the first iteration, which ends
// first (search.h says how long at most); the root arms the stop when that
// iteration is over. Armed outside a root search.
extern bool classic_stop_armed;
inline bool stopped() {
    return abort_search.load(std::memory_order_relaxed) && (classic_stop_armed || first_iteration_hold_over());
}

Score alpha_beta(Position& p, PlyDepth null_move_reduction, int verify_null, Score alpha, Score beta,
                 PlyDepth depth);
Score quiesce(Position& p, PlyDepth depth, Score alpha, Score beta);
// Partial quicksort: the first five places end up exact, best first
// (higher score for side > 0, lower otherwise). first and last inclusive.
void sort_moves(Move* first, Move* last, int side);

// Restarts the clock-poll rhythm of alpha_beta; the root search calls it
// first, so that every search reads the clock at the same nodes.
void reset_clock_poll();

// How the Classic search's nodes probe the endgame tables, set at its root.
extern TableProbeRule classic_table_rule;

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
