// The benchmark loop and the fresh state the engine's own bench starts from.
#include "engine/bench.h"

#include <chrono>

#include "engine/game.h"
#include "eval/evaluate.h"
#include "report/stats.h"
#include "search/bench_positions.h"
#include "search/main_table.h"
#include "search/memory_plan.h"
#include "search/modern/modern.h"
#include "search/modern/threads.h"
#include "search/search.h"
#include "search/settings.h"
#include "search/thread_flags.h"

namespace {

// kerto-bench's sizes, so that the engine's bench counts the same nodes;
// evaluation-cache entries carry king-dependent terms, so a cache of
// another size can change a tree.
constexpr int64_t BENCH_MAIN_TABLE_BYTES = STARTUP_MAIN_TABLE_BYTES;
constexpr int64_t BENCH_CACHE_BYTES = STARTUP_CACHE_BYTES;

}  // namespace

void reset_for_bench() {
    // One search thread now: a search that found the pool of another size
    // would share the memory out again over the bench's fixed tables.
    settings.threads = 1;
    modern::set_search_threads(1);
    // Resizing allocates every table anew, zero-filled.
    size_hash_table(main_hash, BENCH_MAIN_TABLE_BYTES);
    size_hash_table(pawn_hash, BENCH_CACHE_BYTES);
    size_hash_table(white_piece_hash, BENCH_CACHE_BYTES);
    size_hash_table(black_piece_hash, BENCH_CACHE_BYTES);
    settings.style = SearchStyle::Modern;
    // What the last search of a session may have left (the browser's
    // engine benches within a session): its limits, lines and level.
    time_budget.max_us = 0;
    time_budget.target_us = 0;
    node_limit = 0;
    mate_goal_plies = 0;
    root_move_filter_count = 0;
    settings.multi_pv = 1;
    settings.limit_strength = false;
    modern_new_game();
    book_disabled = true;
    post_thinking = false;
}

int run_bench(int depth_plies, void (*each)(int index, uint64_t nodes), BenchTotal& total) {
    total = BenchTotal{};
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < BENCH_POSITION_COUNT; ++i) {
        if (read_fen(BENCH_POSITIONS[i]) != 0) return i;
        search_root(depth_plies * ONE_PLY);
        const uint64_t nodes = stat_moves + stat_qmoves;
        if (each != nullptr) each(i, nodes);
        total.nodes += nodes;
    }
    total.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return -1;
}
