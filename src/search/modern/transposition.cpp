/*
 * Caches search results in the memory of main_hash, divided into buckets of four entries that a
 * position's key selects. table_store packs a result into one data word and chooses which entry
 * gives way, and table_probe finds the entry again and unpacks it, each converting mate and
 * table-win values by ply. Both rely on the file's generation counter to tell this search's
 * entries from older ones. table_new_search has to run before a search's first probe, since it
 * advances that counter and clears memory left in the classic layout.
 */
#include "search/modern/transposition.h"

#include <atomic>

#include "search/main_table.h"
#include "search/settings.h"

namespace modern {

namespace {

constexpr int BUCKET_ENTRIES = 4;
constexpr int ENTRY_WORDS = 2;
constexpr int BUCKET_BYTES = BUCKET_ENTRIES * ENTRY_WORDS * 8;
constexpr int DEPTH_OFFSET = 16;  // stored depth byte = depth + 16
constexpr int GENERATIONS = 16;
constexpr int HASHFULL_SAMPLE_BUCKETS = 250;

// Data word: bits 0-17 move, 18-33 value, 34-49 static evaluation,
// 50-57 depth byte, 58-59 bound, 60-63 generation.
constexpr uint64_t field(uint64_t data, int shift, int bits) { return (data >> shift) & ((1ull << bits) - 1); }

uint8_t generation = 0;   // written between searches only

// Relaxed atomic access to the shared words. A library without
// std::atomic_ref (emscripten's) gets the compiler's builtins, which are
// what atomic_ref is made of.
#ifdef __cpp_lib_atomic_ref
inline uint64_t load(uint64_t& word) { return std::atomic_ref<uint64_t>(word).load(std::memory_order_relaxed); }
inline void store(uint64_t& word, uint64_t v) { std::atomic_ref<uint64_t>(word).store(v, std::memory_order_relaxed); }
#else
inline uint64_t load(uint64_t& word) { return __atomic_load_n(&word, __ATOMIC_RELAXED); }
inline void store(uint64_t& word, uint64_t v) { __atomic_store_n(&word, v, __ATOMIC_RELAXED); }
#endif

// Rounds down, so leftover bytes too few for a bucket are never addressed. A table under 64 bytes
// gives 0, which callers must handle.
inline uint64_t bucket_count() { return main_hash.byte_size / BUCKET_BYTES; }

inline uint64_t* bucket_of(uint64_t key) {
    const uint64_t n = bucket_count();
    if (n == 0 || main_hash.entries == nullptr) return nullptr;
    // The high half of the 128-bit product scales the key to 0..n-1 without a division, for any n
    // and not just powers of two. With n = 1000, a key of 2^63 gives index 500.
    const uint64_t index = static_cast<uint64_t>((static_cast<unsigned __int128>(key) * n) >> 64);
    return static_cast<uint64_t*>(main_hash.entries) + index * BUCKET_ENTRIES * ENTRY_WORDS;
}

inline int16_t clamp16(Value v) { return static_cast<int16_t>(v < -32767 ? -32767 : (v > 32767 ? 32767 : v)); }

// Mate and table-win scores are stored as distances from the node, not the root.
inline Value value_to_table(Value v, int ply) {
    // VALUE_NONE lies above the mate threshold, so it must be caught first or ply would be added
    // to it. A mate 9 plies from the root (31991) seen at ply 5 is stored as 31996, 4 plies from
    // the node; read back at ply 3 it becomes 31993.
    if (v == VALUE_NONE) return v;
    if (v >= VALUE_MATE_IN_MAX_PLY) return v + ply;
    if (v <= -VALUE_MATE_IN_MAX_PLY) return v - ply;
    if (v >= VALUE_TB_WIN_IN_MAX_PLY) return v + ply;
    if (v <= -VALUE_TB_WIN_IN_MAX_PLY) return v - ply;
    return v;
}
inline Value value_from_table(Value v, int ply) {
    if (v == VALUE_NONE) return v;
    if (v >= VALUE_MATE_IN_MAX_PLY) return v - ply;
    if (v <= -VALUE_MATE_IN_MAX_PLY) return v + ply;
    if (v >= VALUE_TB_WIN_IN_MAX_PLY) return v - ply;
    if (v <= -VALUE_TB_WIN_IN_MAX_PLY) return v + ply;
    return v;
}

inline uint64_t pack_data(PackedMove move, Value value, Value eval, int depth, Bound bound) {
    int d = depth + DEPTH_OFFSET;
    // The floor of 1 keeps a written entry from looking empty, as a depth byte of 0 means an
    // unused slot.
    d = d < 1 ? 1 : (d > 255 ? 255 : d);
    // Going through uint16_t stops a negative value from sign-extending over the fields above it.
    return static_cast<uint64_t>(move & 0x3FFFF) | (static_cast<uint64_t>(static_cast<uint16_t>(clamp16(value))) << 18) |
           (static_cast<uint64_t>(static_cast<uint16_t>(clamp16(eval))) << 34) | (static_cast<uint64_t>(d) << 50) |
           (static_cast<uint64_t>(bound & 3) << 58) | (static_cast<uint64_t>(generation & 15) << 60);
}

inline int entry_depth(uint64_t data) { return static_cast<int>(field(data, 50, 8)) - DEPTH_OFFSET; }
// The mask makes the difference wrap: with generation 2, an entry from generation 15 has age 3. An
// entry exactly 16 searches old therefore counts as current.
inline int entry_age(uint64_t data) { return (generation - static_cast<int>(field(data, 60, 4))) & (GENERATIONS - 1); }
inline bool entry_empty(uint64_t data) { return field(data, 50, 8) == 0; }

}  // namespace

void table_clear() {
    zero_hash_table(main_hash, settings.threads.load());
    main_hash_classic_layout = false;
    generation = 0;
}

void table_new_search() {
    // Clearing comes before the increment because it resets generation to 0.
    if (main_hash_classic_layout) table_clear();
    generation = static_cast<uint8_t>((generation + 1) & (GENERATIONS - 1));
}

bool table_probe(uint64_t key, int ply, TableHit& hit) {
    uint64_t* b = bucket_of(key);
    if (b == nullptr) return false;
    for (int i = 0; i < BUCKET_ENTRIES; ++i) {
        const uint64_t check = load(b[2 * i]);
        const uint64_t data = load(b[2 * i + 1]);
        // Zeroed words would match a key of zero, hence the separate test for emptiness.
        if ((check ^ data) != key || entry_empty(data)) continue;
        hit.move = static_cast<PackedMove>(field(data, 0, 18));
        hit.value = value_from_table(static_cast<int16_t>(field(data, 18, 16)), ply);
        hit.eval = static_cast<int16_t>(field(data, 34, 16));
        hit.depth = entry_depth(data);
        hit.bound = static_cast<Bound>(field(data, 58, 2));
        return true;
    }
    return false;
}

void table_store(uint64_t key, int ply, Value value, Value eval, int depth, Bound bound, PackedMove move) {
    uint64_t* b = bucket_of(key);
    if (b == nullptr) return;
    // The entry of this position, else the least valuable one: shallow and
    // from old searches.
    int victim = 0;
    int victim_worth = 1 << 30;
    uint64_t old_data = 0;
    bool same = false;
    for (int i = 0; i < BUCKET_ENTRIES; ++i) {
        const uint64_t check = load(b[2 * i]);
        const uint64_t data = load(b[2 * i + 1]);
        if ((check ^ data) == key && !entry_empty(data)) {
            victim = i;
            old_data = data;
            same = true;
            break;
        }
        // Each search of age costs 8 plies: depth 20 from two searches ago is worth 4 and gives
        // way before a fresh depth 5. Used entries never fall below -135, so an empty slot always
        // wins.
        const int worth = entry_empty(data) ? -(1 << 20) : entry_depth(data) - 8 * entry_age(data);
        if (worth < victim_worth) {
            victim_worth = worth;
            victim = i;
        }
    }
    // With a stored depth of 12 from this search, a non-exact result of depth 7 is dropped, move
    // included, while depth 8 replaces the entry.
    if (same) {
        // Keep a deeper entry of this search unless the new one is exact;
        // keep the old move when the new search found none.
        if (bound != BOUND_EXACT && entry_age(old_data) == 0 && depth + 4 < entry_depth(old_data)) return;
        if (move == NO_PACKED_MOVE) move = static_cast<PackedMove>(field(old_data, 0, 18));
    }
    const uint64_t data = pack_data(move, value_to_table(value, ply), eval, depth, bound);
    store(b[2 * victim], key ^ data);
    store(b[2 * victim + 1], data);
}

void table_prefetch(uint64_t key) {
    if (const uint64_t* b = bucket_of(key)) __builtin_prefetch(b);
}

int table_hashfull() {
    const uint64_t n = bucket_count();
    if (n == 0 || main_hash.entries == nullptr) return 0;
    // At most 1000 entries from the start of the table are read, so the cost does not grow with
    // its size.
    const uint64_t sample = n < HASHFULL_SAMPLE_BUCKETS ? n : HASHFULL_SAMPLE_BUCKETS;
    uint64_t* words = static_cast<uint64_t*>(main_hash.entries);
    uint64_t used = 0;
    for (uint64_t i = 0; i < sample * BUCKET_ENTRIES; ++i) {
        const uint64_t data = load(words[2 * i + 1]);
        if (!entry_empty(data) && entry_age(data) == 0) ++used;
    }
    return static_cast<int>(used * 1000 / (sample * BUCKET_ENTRIES));
}

}  // namespace modern
