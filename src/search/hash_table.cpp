// Sizing, allocation and first touch of the hash tables (main table and
// evaluation caches).
#include "search/hash_table.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <system_error>
#include <thread>
#include <vector>

#include "search/numa_nodes.h"

#ifdef __EMSCRIPTEN__
#include <emscripten/heap.h>
#endif

#ifdef __EMSCRIPTEN__
// In the browser, the most the WebAssembly memory may grow to.
uint64_t physical_memory_bytes() { return emscripten_get_heap_max(); }
#else
uint64_t physical_memory_bytes() {
    long page = sysconf(_SC_PAGESIZE);
    long pages = sysconf(_SC_PHYS_PAGES);
    if (page <= 0 || pages <= 0) return UINT64_MAX;  // unknown: no cap
    uint64_t p = static_cast<uint64_t>(page), n = static_cast<uint64_t>(pages);
    return n > UINT64_MAX / p ? UINT64_MAX : p * n;  // saturated instead of overflowing
}
#endif

uint64_t available_memory_bytes() {
    // Read into a buffer of its own: no allocation, so that a helper thread
    // sizing its caches takes nothing from the heap.
    const int fd = open("/proc/meminfo", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return UINT64_MAX;
    char text[4096];
    size_t length = 0;
    for (ssize_t n; length < sizeof text - 1 && (n = read(fd, text + length, sizeof text - 1 - length)) > 0;)
        length += static_cast<size_t>(n);
    close(fd);
    text[length] = '\0';
    const char* field = std::strstr(text, "MemAvailable:");
    unsigned long long kib = 0;
    if (field == nullptr || std::sscanf(field, "MemAvailable: %llu kB", &kib) != 1 || kib > UINT64_MAX / 1024)
        return UINT64_MAX;
    return static_cast<uint64_t>(kib) * 1024;
}

namespace {

// The most a table may take: the machine's memory, and no more than is
// free now plus what the table gives back. Tables are mapped lazily, so a
// size the kernel grants can still fail at the first touch; this keeps a
// request from pushing the process into the out-of-memory killer then.
uint64_t memory_limit(uint64_t own_bytes) {
    const uint64_t available = available_memory_bytes();
    const uint64_t free_for_table = available > UINT64_MAX - own_bytes ? UINT64_MAX : available + own_bytes;
    return std::min(physical_memory_bytes(), free_for_table);
}

#ifdef __EMSCRIPTEN__

// WebAssembly memory has neither lazy nor huge pages, and emscripten's
// munmap gives back no part of a mapping: a table is a zeroed block of the
// heap, on a cache line.
constexpr uint64_t TABLE_ALIGNMENT = 64;

void* allocate_zeroed(uint64_t count, uint64_t entry_size) {
    if (entry_size != 0 && count > UINT64_MAX / entry_size) return nullptr;
    const uint64_t bytes = (count * entry_size + TABLE_ALIGNMENT - 1) / TABLE_ALIGNMENT * TABLE_ALIGNMENT;
    if (bytes == 0 || bytes > SIZE_MAX) return nullptr;
    void* memory = std::aligned_alloc(TABLE_ALIGNMENT, static_cast<size_t>(bytes));
    if (memory != nullptr) std::memset(memory, 0, static_cast<size_t>(bytes));
    return memory;
}

void free_table(HashTableDescriptor& table) {
    std::free(table.entries);
    table.entries = nullptr;
}

#else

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

#endif

// Entries of a table for a request: whole buckets of two for the main
// table (at least one, at most MAX_TABLE_BYTES), the largest power of two
// of entries for a cache (at least one).
uint64_t entries_for(uint32_t entry_size, bool bucketed, uint64_t bytes) {
    const uint64_t size = entry_size ? entry_size : 1;
    bytes = std::min(bytes, MAX_TABLE_BYTES);
    if (bucketed) return 2 * std::max<uint64_t>(bytes / (2 * size), 1);
    constexpr uint64_t MAX_CACHE_ENTRIES = uint64_t{1} << 31;  // indexed by a 32-bit mask
    return std::bit_floor(std::clamp<uint64_t>(bytes / size, 1, MAX_CACHE_ENTRIES));
}

// Describes `memory` as a table of `count` entries.
void describe(HashTableDescriptor& table, void* memory, uint64_t count) {
    table.entries = memory;
    table.entry_count = count;
    table.byte_size = count * (table.entry_size ? table.entry_size : 1);
    table.untouched = true;
    if (table.bucketed) {
        // Every thread probes the main table: its pages go to all nodes alike.
        interleave_over_nodes(memory, table.byte_size);
        table.bucket_count = std::min(count / 2, MAX_MAIN_BUCKETS);
        table.index_rotation = 1 + static_cast<uint32_t>(std::bit_width(table.bucket_count - 1));
        table.index_mask = 0;
    } else {
        table.bucket_count = 0;
        table.index_rotation = 0;
        table.index_mask = static_cast<uint32_t>(count - 1);
    }
}

bool install(HashTableDescriptor& table, uint64_t count) {
    void* memory = allocate_zeroed(count, table.entry_size ? table.entry_size : 1);
    if (memory == nullptr) return false;
    describe(table, memory, count);
    return true;
}

struct FillJob {
    unsigned char* bytes;
    uint64_t size;
};
constexpr uint64_t FILL_UNIT = 4096;  // parts of a zero fill are whole pages

void zero_fill_part(void* context, uint64_t begin, uint64_t end) {
    const FillJob& job = *static_cast<const FillJob*>(context);
    const uint64_t from = begin * FILL_UNIT, to = std::min(end * FILL_UNIT, job.size);
    if (to > from) std::memset(job.bytes + from, 0, to - from);
}

}  // namespace

uint64_t hash_table_bytes(uint32_t entry_size, bool bucketed, int64_t requested_bytes) {
    const uint64_t n = requested_bytes > 0 ? static_cast<uint64_t>(requested_bytes) : 0;
    return entries_for(entry_size, bucketed, n) * (entry_size ? entry_size : 1);
}

bool size_hash_table(HashTableDescriptor& table, int64_t requested_bytes) {
    const uint64_t entry_size = table.entry_size ? table.entry_size : 1;
    const uint64_t n = requested_bytes > 0 ? static_cast<uint64_t>(requested_bytes) : 0;
    const uint64_t count = entries_for(table.entry_size, table.bucketed, n);
    const uint64_t old_count = table.entries != nullptr ? table.entry_count : 0;
    const uint64_t limit = memory_limit(table.entries != nullptr ? table.byte_size : 0);
    if (count * entry_size <= limit) {
        // The new table first, so that a refusal leaves the old one as it
        // is; else the old one given back first.
        if (void* memory = allocate_zeroed(count, entry_size)) {
            free_table(table);
            describe(table, memory, count);
            return true;
        }
        free_table(table);
        if (install(table, count)) return true;
        if (old_count != 0 && install(table, old_count)) return false;  // the old size again
    } else if (table.entries != nullptr) {
        return false;  // refused; the table in use stays
    }
    // No table to keep: the largest halving of the request that fits.
    for (uint64_t m = std::min(n, limit);; m /= 2) {
        const uint64_t c = entries_for(table.entry_size, table.bucketed, m);
        if (install(table, c) || c <= (table.bucketed ? 2u : 1u)) break;
    }
    return false;
}

void release_hash_table(HashTableDescriptor& table) {
    free_table(table);
    table = HashTableDescriptor{.entry_size = table.entry_size, .bucketed = table.bucketed};
}

void run_in_parts(uint64_t count, uint64_t least_per_thread, int threads, void (*job)(void*, uint64_t, uint64_t),
                  void* context) {
#ifdef __EMSCRIPTEN__
    // A browser's threads come from a pool the size of the search's, and
    // the caller would wait here for threads that cannot start meanwhile.
    threads = 1;
#endif
    uint64_t parts = threads > 1 ? static_cast<uint64_t>(threads) : 1;
    if (least_per_thread > 0) parts = std::min(parts, std::max<uint64_t>(count / least_per_thread, 1));
    if (parts <= 1) {
        job(context, 0, count);
        return;
    }
    const auto bound = [count, parts](uint64_t i) { return count / parts * i + std::min(i, count % parts); };
    std::vector<std::thread> workers;
    workers.reserve(parts - 1);
    for (uint64_t i = 1; i < parts; ++i) {
        try {
            workers.emplace_back(job, context, bound(i), bound(i + 1));
        } catch (const std::system_error&) {
            // No thread to be had: this thread does the parts not started.
            job(context, bound(i), count);
            break;
        }
    }
    job(context, 0, bound(1));
    for (std::thread& w : workers) w.join();
}

void zero_hash_table(HashTableDescriptor& table, int threads) {
    if (table.entries == nullptr) return;
    FillJob job{static_cast<unsigned char*>(table.entries), table.byte_size};
    constexpr uint64_t LEAST_PAGES_PER_THREAD = 8192;  // 32 MB: below that a thread costs more than it saves
    run_in_parts((table.byte_size + FILL_UNIT - 1) / FILL_UNIT, LEAST_PAGES_PER_THREAD, threads, zero_fill_part, &job);
    table.untouched = false;
}

void touch_hash_table(HashTableDescriptor& table, int threads) {
    if (table.untouched) zero_hash_table(table, threads);
}
