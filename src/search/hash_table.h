// Descriptor of a hash table and its sizing, shared by the main
// transposition table and the evaluation caches. A leaf header.
#pragma once

#include <bit>
#include <cstdint>

struct HashTableDescriptor {
    uint64_t byte_size = 0;     // entry_count * entry_size
    uint64_t entry_count = 0;   // caches: a power of two; main table: two per bucket, any number of buckets
    uint32_t index_mask = 0;    // caches: entry_count - 1
    uint32_t index_rotation = 0;  // main table: 1 + the bits of the bucket count rounded up to a power of two
    uint64_t bucket_count = 0;  // main table: the buckets Classic's index reaches, entry_count / 2 but below 2^32
    void* entries = nullptr;    // owned; freed and reallocated on every resize
    uint64_t probes = 0;        // diagnostics kept by the table's users
    uint64_t hits = 0;
    uint64_t stores = 0;
    uint32_t entry_size = 0;    // set at start-up before the first sizing
    bool bucketed = false;      // true for the main table (buckets of two entries)
    bool untouched = false;     // mapped but never written: its pages are not yet the process's
};

// The most buckets of 24 bytes that Classic's index reaches (32 bits of the
// key, 96 GB): a larger main table is used whole by the Modern search, whose
// index takes all 64 bits, and up to there by Classic.
constexpr uint64_t MAX_MAIN_BUCKETS = UINT32_MAX;
// The largest table of any kind: 32 TB, beyond any machine of today.
constexpr uint64_t MAX_TABLE_BYTES = uint64_t{1} << 45;

// The machine's physical memory, and what the kernel estimates it can give
// now without swapping (MemAvailable); UINT64_MAX where the system does not
// say.
uint64_t physical_memory_bytes();
uint64_t available_memory_bytes();

// The first entry of the bucket of the 32-bit key half `low`: the bucket
// count times the rotated half, high half of the product. For a power of
// two 2^k the rotation brings key bits 1..k on top, so the bucket is the
// one a mask of those bits names; for other counts every key bit counts.
inline uint64_t main_bucket_entry(const HashTableDescriptor& table, uint32_t low) {
    const uint64_t spread = std::rotr(low, static_cast<int>(table.index_rotation));
    return 2 * ((spread * table.bucket_count) >> 32);
}

// Sizes and allocates one table, all entries zero (pages mapped lazily:
// see touch_hash_table). The main table takes every whole bucket of the
// request, a cache the largest power of two of entries. A request larger
// than the machine can give is refused: the table stays as it was and the
// call returns false. The caller guarantees that no search is running.
bool size_hash_table(HashTableDescriptor& table, int64_t requested_bytes);
// The bytes a table of `entry_size` would take for `requested_bytes`.
uint64_t hash_table_bytes(uint32_t entry_size, bool bucketed, int64_t requested_bytes);
// Frees a table's memory; the descriptor then describes no table.
void release_hash_table(HashTableDescriptor& table);
// Writes zeros over a whole table on up to `threads` threads.
void zero_hash_table(HashTableDescriptor& table, int threads);
// Writes every byte of a table still untouched since its sizing (zeros, as
// it is), on up to `threads` threads, so that the page faults are paid now
// and not by the next search.
void touch_hash_table(HashTableDescriptor& table, int threads);
// Runs job(context, begin, end) over parts of [0, count) on up to
// `threads` threads, the caller's among them; a count below `least_per_thread`
// per thread takes fewer threads. Returns when every part is done.
void run_in_parts(uint64_t count, uint64_t least_per_thread, int threads, void (*job)(void*, uint64_t, uint64_t),
                  void* context);
