// The Modern search's view of the main table: 16-byte entries in buckets of
// four, ageing by search generation, and lock-free. An entry is two 64-bit
// words, the key XOR the data and the data, each read and written
// atomically: an entry half overwritten by another thread fails the key
// test and is simply not found. The memory is the main table's, so the
// Hash setting sizes both styles; Classic writes its own layout there, and
// the first Modern search after it starts from an empty table.
#pragma once

#include <cstdint>

#include "search/modern/value.h"
#include "search/scores.h"

namespace modern {

// A move as the table and the move-order tables keep it: from and to
// square / 4 and the move type; 0 is no move.
using PackedMove = uint32_t;
constexpr PackedMove NO_PACKED_MOVE = 0;
constexpr PackedMove pack(const Move& m) {
    return static_cast<PackedMove>(m.from >> 2) | (static_cast<PackedMove>(m.to >> 2) << 7) |
           (static_cast<PackedMove>(m.type & 15) << 14);
}
constexpr bool matches(PackedMove pm, const Move& m) { return pm != NO_PACKED_MOVE && pm == pack(m); }

struct TableHit {
    PackedMove move = NO_PACKED_MOVE;
    Value value = VALUE_NONE;  // from the root's point of view of mates: already adjusted by ply
    Value eval = VALUE_NONE;
    int depth = 0;
    Bound bound = BOUND_NONE;
};

constexpr int TABLE_DEPTH_QUIESCENCE = 0;

// Called at the start of every Modern search: a new generation, and an
// empty table if the memory holds another layout.
void table_new_search();
// Forgets every entry (new game, Clear Hash).
void table_clear();

bool table_probe(uint64_t key, int ply, TableHit& hit);
void table_store(uint64_t key, int ply, Value value, Value eval, int depth, Bound bound, PackedMove move);
void table_prefetch(uint64_t key);
// Permille of sampled entries written by the current search.
int table_hashfull();

}  // namespace modern
