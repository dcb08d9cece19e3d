// The search as the floors above see it: the root search of either style
// and the results it publishes.
#pragma once

#include <cstdint>

#include "position/position.h"
#include "search/thread_flags.h"

// --- Results of the root search (read by the main thread after a search). --
extern Move best_move;        // from/to zero until a move is found
extern Score root_score;      // score of best_move, root side's view
extern Move expected_reply;   // the opponent reply to ponder on, or no move
extern Move best_root_move;   // copy of best_move for the thinking output
extern PlyDepth iteration_depth;
extern int root_move_index;
extern int root_move_count;
extern uint64_t search_start_us;
extern uint64_t search_start2_us;
extern Score previous_score;
extern Move expected_move;          // expected best move of a test position
extern uint64_t solution_time_us;   // when the search settled on expected_move

// A stop request (the GUI's, the clock's, a node limit's) waits until the
// first iteration of a search has ended, so that every answer is the best
// move of a completed iteration, but not longer than this after the search
// started: only a set-up position crowded with queens needs more.
constexpr int64_t FIRST_ITERATION_HOLD_US = 1000000;
inline bool first_iteration_hold_over() {
    return clock_us() - static_cast<int64_t>(search_start_us) > FIRST_ITERATION_HOLD_US;
}

// The principal variation of the reported line, best_root_move first, when
// the search keeps one (Modern); empty for Classic, whose reports rebuild
// the line from the main table.
constexpr int ROOT_PV_MAX = 128;
extern Move root_pv[ROOT_PV_MAX];
extern int root_pv_length;
extern int root_seldepth;   // deepest ply reached, for the UCI report

// The lines of a MultiPV report, best first (line 0 is best_move's). The
// Modern search fills settings.multi_pv of them (all the root moves when
// it asks for more); otherwise root_line_count is 0 and the report shows
// the one line above. One array for the process, not per thread: its pages
// are the process's only as far as lines are reported (1 MB for 500).
constexpr int MAX_MULTI_PV = 500;
struct RootLine {
    Score score;
    int length;
    Move moves[ROOT_PV_MAX];
};
extern RootLine root_lines[MAX_MULTI_PV];
extern int root_line_count;

// "go searchmoves": the root moves a search may choose among; none means
// all. Set by the front end while no search runs.
extern Move root_move_filter[MAX_MOVES];
extern int root_move_filter_count;
// Whether the filter lets m be searched at the root.
bool root_move_allowed(const Move& m);

// Searches current_position in the style of the settings; regular searches
// pass 16384.
void search_root(PlyDepth max_depth);
// The two styles' root searches.
void classic_search_root(PlyDepth max_depth);
void modern_search_root(PlyDepth max_depth);
// Permille of the main table used by the running search, for reports.
int main_table_hashfull();

constexpr PlyDepth REGULAR_DEPTH_LIMIT = 16384;

// The highest undo_limit that still leaves room for the frontier move made
// at undo_limit itself (the quiescence search then stops there).
constexpr int MAX_UNDO_LIMIT = UNDO_STACK_SIZE - 2;
