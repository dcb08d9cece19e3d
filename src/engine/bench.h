// The benchmark: the built-in positions searched one after the other to a
// fixed depth, without time limits. kerto-bench and the engine's command-line
// "bench" run the same loop, so that both print the same node count.
#pragma once

#include <cstdint>

// The depth commits quote the count of ("Bench: N"): a few seconds on one
// core, the time test clients allow for a bench.
constexpr int BENCH_DEPTH = 14;

struct BenchTotal {
    uint64_t nodes = 0;  // moves made in the main and the quiescence search
    double seconds = 0;
};

// The state of a fresh process, whatever ran or was set before: the main
// table and the evaluation caches at fixed sizes (not the Hash option's),
// all empty, the move-order tables cleared, the Modern style on one thread,
// one line, no level, no limits but the depth, no book and no thinking
// output. The evaluation options stay as set.
void reset_for_bench();

// Searches the positions in the style of the settings, keeping the main
// table between them as a game does; `each` (may be null) gets every
// position's count. Returns the index of a refused position, or -1.
int run_bench(int depth_plies, void (*each)(int index, uint64_t nodes), BenchTotal& total);
