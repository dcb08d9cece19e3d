// Sizing of the power-of-two hash tables (main table and evaluation caches).
#include "search/hash_table.h"

#include <sys/mman.h>
#include <unistd.h>

#include <bit>
#include <cstdint>
#include <cstdlib>

namespace {

// The machine's physical memory in bytes, saturated instead of overflowing.
uint64_t physical_memory_bytes() {
    long page = sysconf(_SC_PAGESIZE);
    long pages = sysconf(_SC_PHYS_PAGES);
    if (page <= 0 || pages <= 0) return UINT64_MAX;  // unknown: no cap
    uint64_t p = static_cast<uint64_t>(page), n = static_cast<uint64_t>(pages);
    return n > UINT64_MAX / p ? UINT64_MAX : p * n;
}

// Large tables are offered to the kernel as huge pages: every probe of a
// large table lands on a random page, and with small pages most probes also
// miss the TLB. The hint covers the whole 2 MB pages inside the block;
// calloc keeps the zero pages lazy, so a large request costs nothing until
// it is used.
constexpr uintptr_t HUGE_PAGE_BYTES = 2 * 1024 * 1024;

void* allocate_zeroed(uint64_t count, uint64_t entry_size) {
    void* memory = std::calloc(count, entry_size);
#ifdef MADV_HUGEPAGE
    if (memory != nullptr) {
        const uintptr_t begin = reinterpret_cast<uintptr_t>(memory);
        const uintptr_t first = (begin + HUGE_PAGE_BYTES - 1) & ~(HUGE_PAGE_BYTES - 1);
        const uintptr_t last = (begin + count * entry_size) & ~(HUGE_PAGE_BYTES - 1);
        if (last > first) madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);  // a hint only
    }
#endif
    return memory;
}

}  // namespace

void size_hash_table(HashTableDescriptor& table, int64_t requested_bytes) {
    const uint64_t entry_size = table.entry_size ? table.entry_size : 1;
    // A bucketed table needs one whole bucket, a cache one entry: anything
    // smaller (zero, negative) is raised to that, so the mask stays inside.
    const uint64_t min_entries = table.bucketed ? 2 : 1;
    // The descriptor holds the byte size in 32 bits: the largest table it can
    // describe is the largest power of two of entries below 4 GiB.
    const uint64_t max_entries = std::bit_floor(UINT32_MAX / entry_size);

    // 1. Cap the request at physical memory.
    uint64_t n = requested_bytes > 0 ? static_cast<uint64_t>(requested_bytes) : 0;
    uint64_t cap = physical_memory_bytes();
    if (n > cap) n = cap;

    std::free(table.entries);
    table.entries = nullptr;
    for (;;) {
        // 2. The largest power of two of entries that fits the request.
        uint64_t count = n / entry_size;
        if (count < min_entries) count = min_entries;
        if (count > max_entries) count = max_entries;
        count = std::bit_floor(count);
        // 3. Describe and allocate; 5. zero-filled memory.
        table.entry_count = static_cast<uint32_t>(count);
        table.byte_size = static_cast<uint32_t>(count * entry_size);
        table.index_mask = static_cast<uint32_t>(count - (table.bucketed ? 2 : 1));
        table.entries = allocate_zeroed(count, entry_size);
        if (table.entries || count <= min_entries) break;
        // 4. Allocation failed: halve the request and try again.
        n = count * entry_size / 2;
    }
}

void release_hash_table(HashTableDescriptor& table) {
    std::free(table.entries);
    table = HashTableDescriptor{.entry_size = table.entry_size, .bucketed = table.bucketed};
}
