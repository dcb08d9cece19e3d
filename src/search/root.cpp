// The root search with iterative deepening.
#include "search/search.h"

void search_root(PlyDepth) {
    best_move.from = best_move.to = 0;
    expected_reply.from = expected_reply.to = 0;
}
