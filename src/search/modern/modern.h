// The Modern search, the default style: principal variation search with
// the pruning, reductions and move order of today's engines, sharing the
// position, the generators, the evaluation and the main table with the
// Classic search. modern_search_root (in search/search.h) runs it.
#pragma once

// A new game: the main table and the move-order tables are emptied.
void modern_new_game();
