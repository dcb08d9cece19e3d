// Descriptor of a power-of-two hash table and its sizing, shared by the main
// transposition table and the evaluation caches. A leaf header.
#pragma once

#include <cstdint>

struct HashTableDescriptor {
    uint32_t byte_size = 0;     // entry_count * entry_size
    uint32_t entry_count = 0;   // a power of two
    uint32_t index_mask = 0;    // entry_count - 2 for the main table, - 1 for caches
    void* entries = nullptr;    // owned; freed and reallocated on every resize
    uint64_t probes = 0;        // diagnostics kept by the table's users
    uint64_t hits = 0;
    uint64_t stores = 0;
    uint32_t entry_size = 0;    // set at start-up before the first sizing
    bool bucketed = false;      // true for the main table (buckets of two entries)
};

// Sizes and allocates one table, all entries zero. The caller guarantees that
// no search is running.
void size_hash_table(HashTableDescriptor& table, int64_t requested_bytes);
// Frees a table's memory; the descriptor then describes no table.
void release_hash_table(HashTableDescriptor& table);
