// How one memory size ("memory N" of xboard, the Hash option) is shared
// out among the tables: each of the three evaluation caches of the main
// search thread gets an eighth of the total, at most 8 MB; each helper
// thread's three caches are smaller copies of those, at most 2 MB each; the
// main table gets all that the caches leave, sized first. Many helpers on a
// small total shrink their caches, then the main thread's, so that the main
// table keeps half of the total; past that the caches come on top of it.
#pragma once

#include <cstdint>

constexpr int64_t MAX_CACHE_BYTES = 8388608;
constexpr int64_t MAX_HELPER_CACHE_BYTES = 2097152;
constexpr int64_t MIN_HELPER_CACHE_BYTES = 16384;
constexpr int CACHE_SHARE = 8;

// The sizes the process starts with, and the bench's: 2^20 buckets of the
// main table (24 MB) and 8 MB asked for each cache.
constexpr int64_t STARTUP_MAIN_TABLE_BYTES = 25165824;
constexpr int64_t STARTUP_CACHE_BYTES = MAX_CACHE_BYTES;

struct MemoryPlan {
    int64_t main_table;
    int64_t cache;         // asked for each of the main thread's three caches
    int64_t helper_cache;  // asked for each of a helper thread's three caches
    int64_t cache_bytes;   // what all the caches take, helpers' included
};

MemoryPlan plan_memory(int64_t total_bytes, int threads);
// What each helper cache asks for (the last plan's, else the default);
// written only while no search runs.
extern int64_t helper_cache_bytes;
// What a sharing out came to: done, or refused with the sizes behind the
// refusal.
struct MemoryShare {
    bool done;
    uint64_t asked_bytes;     // all the tables of the plan
    uint64_t machine_bytes;   // the machine's physical memory
    uint64_t free_bytes;      // what it could give them now, the tables replaced included
};
// Sizes the main table and the main caches by the plan (no search may run);
// a table whose size stays is kept as it is. The helpers size theirs from
// it at their next search. Refused, before any table is touched, when the
// plan's tables do not fit in what the machine can give now, or when the
// machine refuses the main table's size: all tables in use then stay.
MemoryShare share_memory(int64_t total_bytes, int threads);
// What the tables take now: the main table, the main caches, and the
// caches the plan gives each helper of `threads`.
int64_t tables_in_use_bytes(int threads);
// Touches the tables not yet written since their sizing (no search may
// run), so that the next search does not pay for their first page faults;
// on as many threads as the search has.
void touch_tables();
