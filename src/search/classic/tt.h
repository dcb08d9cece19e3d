// The main transposition table: 12-byte packed entries in buckets of two.
#pragma once

#include <cstdint>

#include "position/position.h"
#include "search/main_table.h"
#include "search/scores.h"

#pragma pack(push, 1)
struct HashEntry {
    uint32_t check;        // high 32 bits of position_key
    int16_t score64;       // score * 64, rounded to nearest (ties to even)
    int16_t depth16;       // PlyDepth of the search that produced it
    uint8_t from_idx : 7;  // best move from-square / 4
    uint8_t terminal : 1;  // no legal move at the node
    uint8_t to_idx : 7;    // best move to-square / 4
    uint8_t stale : 1;     // set by clear, cleared by the first write
    uint8_t move_type : 4;
    uint8_t bound : 2;
    uint8_t unused : 2;
    uint8_t padding;
};
#pragma pack(pop)

static_assert(sizeof(HashEntry) == MAIN_HASH_ENTRY_SIZE, "the table's entry size is Classic's entry");

// Slot 0 of the bucket of `key` for `side` to move: the key's low half,
// complemented for Black, picks the bucket.
inline HashEntry* main_hash_bucket(uint64_t key, int side) {
    const uint32_t low = static_cast<uint32_t>(key) ^ static_cast<uint32_t>(side);
    return static_cast<HashEntry*>(main_hash.entries) + main_bucket_entry(main_hash, low);
}
inline HashEntry* main_hash_bucket(const Position& p, int side) { return main_hash_bucket(p.position_key, side); }

// Starts loading the bucket that a probe for `side` to move will read, so the
// load overlaps the work before the probe. A bucket may span two cache lines.
inline void prefetch_main_hash(const Position& p, int side) {
    const char* bucket = reinterpret_cast<const char*>(main_hash_bucket(p, side));
    __builtin_prefetch(bucket);
    __builtin_prefetch(bucket + 2 * sizeof(HashEntry) - 1);
}

// Fills the table with stale entries of this layout, which the Modern
// search reads as a table to empty first; a large table on the search
// threads together.
void clear_main_hash();
void hash_store(const Position& p, PlyDepth depth, Score score, Score alpha, Score beta, const Move& move,
                int terminal);
// The matching entry of the position's bucket (side to move included), or null.
const HashEntry* hash_probe(const Position& p);
