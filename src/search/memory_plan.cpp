#include "search/memory_plan.h"

#include <algorithm>

#include "eval/evaluate.h"
#include "search/main_table.h"
#include "search/settings.h"

namespace {

// The bytes one thread's three caches take when each asks for `request`:
// caches hold a power of two of entries, so they may take less.
int64_t cache_set_bytes(int64_t request) {
    return static_cast<int64_t>(hash_table_bytes(PAWN_HASH_ENTRY_SIZE, false, request) +
                                2 * hash_table_bytes(PIECE_HASH_ENTRY_SIZE, false, request));
}

// Resizes a table unless it already has the size the request gives.
bool resize(HashTableDescriptor& table, int64_t request) {
    if (table.entries != nullptr && table.byte_size == hash_table_bytes(table.entry_size, table.bucketed, request))
        return true;
    return size_hash_table(table, request);
}

}  // namespace

int64_t helper_cache_bytes = MAX_HELPER_CACHE_BYTES;

MemoryPlan plan_memory(int64_t total_bytes, int threads) {
    MemoryPlan plan;
    const int helpers = std::max(threads, 1) - 1;
    plan.cache = std::min(MAX_CACHE_BYTES, total_bytes / CACHE_SHARE);
    plan.helper_cache = std::min(MAX_HELPER_CACHE_BYTES, plan.cache);
    // Many helpers on a small total: their caches shrink before the main
    // table is squeezed below half of the total, down to 64 KB; then the
    // main thread's down to theirs, then theirs further.
    const auto too_large = [&] { return 3 * (plan.cache + helpers * plan.helper_cache) > total_bytes / 2; };
    while (helpers > 0 && plan.helper_cache > 65536 && too_large()) plan.helper_cache /= 2;
    while (helpers > 0 && plan.cache > plan.helper_cache && too_large()) plan.cache /= 2;
    while (helpers > 0 && plan.helper_cache > MIN_HELPER_CACHE_BYTES && too_large()) plan.helper_cache /= 2;
    plan.cache_bytes = cache_set_bytes(plan.cache) + helpers * cache_set_bytes(plan.helper_cache);
    plan.main_table = std::max(total_bytes - plan.cache_bytes, total_bytes / 2);
    return plan;
}

MemoryShare share_memory(int64_t total_bytes, int threads) {
    const MemoryPlan plan = plan_memory(total_bytes, threads);
    // The whole plan against what the machine can give now: the tables are
    // mapped lazily, and a plan that does not fit would fail only at their
    // first touch, in the out-of-memory killer.
    const uint64_t asked = hash_table_bytes(MAIN_HASH_ENTRY_SIZE, true, plan.main_table) +
                           static_cast<uint64_t>(plan.cache_bytes);
    const uint64_t replaced =
        main_hash.byte_size + pawn_hash.byte_size + white_piece_hash.byte_size + black_piece_hash.byte_size;
    const uint64_t available = available_memory_bytes();
    const uint64_t can_give = available > UINT64_MAX - replaced ? UINT64_MAX : available + replaced;
    MemoryShare share{false, asked, physical_memory_bytes(), can_give};
    if (asked > std::min(share.machine_bytes, share.free_bytes)) return share;
    if (!resize(main_hash, plan.main_table)) return share;  // the caches stay as they are too
    resize(pawn_hash, plan.cache);
    resize(white_piece_hash, plan.cache);
    resize(black_piece_hash, plan.cache);
    helper_cache_bytes = plan.helper_cache;
    share.done = true;
    return share;
}

int64_t tables_in_use_bytes(int threads) {
    const int64_t helpers = std::max(threads, 1) - 1;
    return static_cast<int64_t>(main_hash.byte_size + pawn_hash.byte_size + white_piece_hash.byte_size +
                                black_piece_hash.byte_size) +
           helpers * cache_set_bytes(std::min<int64_t>(static_cast<int64_t>(pawn_hash.byte_size), helper_cache_bytes));
}

void touch_tables() {
    const int threads = settings.threads.load();
    for (HashTableDescriptor* table : {&main_hash, &pawn_hash, &white_piece_hash, &black_piece_hash})
        touch_hash_table(*table, threads);
}
