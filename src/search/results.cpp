// The published results of the root search and the state it carries between
// iterations and searches.
#include "search/search.h"

Move best_move{};
Score root_score = 0.0f;
Move expected_reply{};
Move best_root_move{};
PlyDepth iteration_depth = 0;
int root_move_index = 0;
int root_move_count = 0;
uint64_t search_start_us = 0;
uint64_t search_start2_us = 0;
Score previous_score = 0.0f;
Move expected_move{};
uint64_t solution_time_us = 0;
Move root_pv[ROOT_PV_MAX]{};
int root_pv_length = 0;
int root_seldepth = 0;
RootLine root_lines[MAX_MULTI_PV]{};
int root_line_count = 0;
Move root_move_filter[MAX_MOVES]{};
int root_move_filter_count = 0;

bool root_move_allowed(const Move& m) {
    if (root_move_filter_count == 0) return true;
    for (int i = 0; i < root_move_filter_count; ++i)
        if (same_move(root_move_filter[i], m)) return true;
    return false;
}
