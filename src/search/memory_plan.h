// How one memory size ("memory N" of xboard) is shared out among the
// tables: each of the three evaluation caches of the main search thread
// gets an eighth of the total, at most 8 MB; each helper thread's three
// caches are smaller copies of those, at most 2 MB each; the main table
// gets what remains, sized first.
#pragma once

#include <cstdint>

constexpr int64_t MAX_CACHE_BYTES = 8388608;
constexpr int64_t MAX_HELPER_CACHE_BYTES = 2097152;
constexpr int CACHE_SHARE = 8;

struct MemoryPlan {
    int64_t main_table;
    int64_t cache;         // each of the main thread's three caches
    int64_t helper_cache;  // each of a helper thread's three caches
};

MemoryPlan plan_memory(int64_t total_bytes, int threads);
// What each helper cache asks for (the last plan's, else the default);
// written only while no search runs.
extern int64_t helper_cache_bytes;
// Sizes the main table and the main caches by the plan (no search may run);
// the helpers size theirs from it at their next search.
MemoryPlan share_memory(int64_t total_bytes, int threads);
