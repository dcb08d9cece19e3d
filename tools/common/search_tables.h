// The engine's keys, evaluation constants and tables, set up the way the
// search tools need them: a main table of the size asked for and the three
// evaluation caches at the engine's start-up size.
#pragma once

#include <cstdint>

#include "eval/evaluate.h"
#include "eval/tables.h"
#include "position/keys.h"
#include "search/main_table.h"

constexpr int64_t TOOL_CACHE_BYTES = 8388608;

inline void init_search_tables(int64_t main_table_bytes) {
    init_keys();
    init_eval_constants();
    size_hash_table(main_hash, main_table_bytes);
    size_hash_table(pawn_hash, TOOL_CACHE_BYTES);
    size_hash_table(white_piece_hash, TOOL_CACHE_BYTES);
    size_hash_table(black_piece_hash, TOOL_CACHE_BYTES);
}
