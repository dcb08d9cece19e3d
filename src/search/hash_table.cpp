// Sizing of the power-of-two hash tables (main table and evaluation caches).
#include "search/hash_table.h"

#include <sys/mman.h>
#include <unistd.h>

#include <bit>
#include <cstdint>

namespace {

// The machine's physical memory in bytes, saturated instead of overflowing.
uint64_t physical_memory_bytes() {
    long page = sysconf(_SC_PAGESIZE);
    long pages = sysconf(_SC_PHYS_PAGES);
    if (page <= 0 || pages <= 0) return UINT64_MAX;  // unknown: no cap
    uint64_t p = static_cast<uint64_t>(page), n = static_cast<uint64_t>(pages);
    return n > UINT64_MAX / p ? UINT64_MAX : p * n;
}

// Tables are mapped straight from the kernel, so their pages stay lazy
// zero pages until used (a large request costs nothing at once) and the
// block starts on a boundary: a 64-byte bucket is then one cache line, not
// two. Large tables start on a 2 MB boundary and are offered as huge pages:
// every probe lands on a random page, and with small pages most probes also
// miss the TLB.
constexpr uint64_t HUGE_PAGE_BYTES = 2 * 1024 * 1024;

uint64_t page_bytes() {
    const long page = sysconf(_SC_PAGESIZE);
    return page > 0 ? static_cast<uint64_t>(page) : 4096;
}

// The whole pages a table of `bytes` occupies.
uint64_t mapped_bytes(uint64_t bytes) {
    const uint64_t page = page_bytes();
    return (bytes + page - 1) / page * page;
}

void* allocate_zeroed(uint64_t count, uint64_t entry_size) {
    if (entry_size != 0 && count > UINT64_MAX / entry_size) return nullptr;
    const uint64_t bytes = mapped_bytes(count * entry_size);
    const bool huge = bytes >= HUGE_PAGE_BYTES;
    const uint64_t reserve = bytes + (huge ? HUGE_PAGE_BYTES : 0);
    void* raw = mmap(nullptr, reserve, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) return nullptr;
    const uintptr_t base = reinterpret_cast<uintptr_t>(raw);
    const uintptr_t begin = huge ? (base + HUGE_PAGE_BYTES - 1) & ~(HUGE_PAGE_BYTES - 1) : base;
    // Give back the slack before and after the aligned block.
    if (begin > base) munmap(raw, begin - base);
    const uintptr_t end = begin + bytes, reserved_end = base + reserve;
    if (reserved_end > end) munmap(reinterpret_cast<void*>(end), reserved_end - end);
#ifdef MADV_HUGEPAGE
    if (huge) madvise(reinterpret_cast<void*>(begin), bytes, MADV_HUGEPAGE);  // a hint only
#endif
    return reinterpret_cast<void*>(begin);
}

void free_table(HashTableDescriptor& table) {
    if (table.entries != nullptr) munmap(table.entries, mapped_bytes(table.byte_size));
    table.entries = nullptr;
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

    free_table(table);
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
    free_table(table);
    table = HashTableDescriptor{.entry_size = table.entry_size, .bucketed = table.bucketed};
}
