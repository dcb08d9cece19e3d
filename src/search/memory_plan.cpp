#include "search/memory_plan.h"

#include <algorithm>

#include "eval/evaluate.h"
#include "search/tt.h"

namespace {

constexpr int64_t LARGEST_TABLE_REQUEST = 2147483647;  // the table's byte size is 32-bit

}  // namespace

int64_t helper_cache_bytes = MAX_HELPER_CACHE_BYTES;

MemoryPlan plan_memory(int64_t total_bytes, int threads) {
    MemoryPlan plan;
    const int helpers = std::max(threads, 1) - 1;
    plan.cache = std::min(MAX_CACHE_BYTES, total_bytes / CACHE_SHARE);
    plan.helper_cache = std::min(MAX_HELPER_CACHE_BYTES, plan.cache);
    // Many helpers on a small total: their caches shrink before the main
    // table is squeezed below half of the total.
    while (helpers > 0 && plan.helper_cache > 65536 && 3 * (plan.cache + helpers * plan.helper_cache) > total_bytes / 2)
        plan.helper_cache /= 2;
    plan.main_table = std::min(total_bytes - 3 * plan.cache - 3 * helpers * plan.helper_cache, LARGEST_TABLE_REQUEST);
    if (plan.main_table < 0) plan.main_table = 0;
    return plan;
}

MemoryPlan share_memory(int64_t total_bytes, int threads) {
    const MemoryPlan plan = plan_memory(total_bytes, threads);
    size_hash_table(main_hash, plan.main_table);
    size_hash_table(pawn_hash, plan.cache);
    size_hash_table(white_piece_hash, plan.cache);
    size_hash_table(black_piece_hash, plan.cache);
    helper_cache_bytes = plan.helper_cache;
    return plan;
}
