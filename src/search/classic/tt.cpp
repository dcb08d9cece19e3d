// The main transposition table: clear, store and probe.
#include "search/classic/tt.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "search/settings.h"

namespace {

constexpr HashEntry stale_entry() {
    HashEntry e{};
    e.stale = 1;
    return e;
}

inline uint32_t key_check(const Position& p) { return static_cast<uint32_t>(p.position_key >> 32); }

// Score in 1/64 pawn, nearest with ties to even; kept inside 16 bits.
inline int16_t score_to_64ths(Score score) {
    float x = std::rint(score * 64.0f);
    x = x < -32768.0f ? -32768.0f : (x > 32767.0f ? 32767.0f : x);
    return static_cast<int16_t>(x);
}

inline void write_entry(HashEntry& e, uint32_t check, PlyDepth depth, Score score, Score alpha, Score beta,
                        const Move& move, int terminal) {
    HashEntry n{};  // stale cleared
    n.check = check;
    n.score64 = score_to_64ths(score);
    n.depth16 = static_cast<int16_t>(depth < -32768 ? -32768 : (depth > 32767 ? 32767 : depth));
    n.from_idx = static_cast<uint8_t>(move.from >> 2);
    n.terminal = terminal ? 1 : 0;
    n.to_idx = static_cast<uint8_t>(move.to >> 2);
    n.move_type = move.type;
    n.bound = terminal ? BOUND_EXACT
                       : (score <= alpha ? BOUND_UPPER : (score >= beta ? BOUND_LOWER : BOUND_EXACT));
    e = n;
}

constexpr HashEntry CLEARED_ENTRY = stale_entry();
constexpr uint64_t BLOCK_ENTRIES = 8;  // 96 bytes, six whole 16-byte words
constexpr uint64_t LEAST_BLOCKS_PER_THREAD = uint64_t{1} << 18;  // 24 MB

void clear_blocks(void* context, uint64_t begin, uint64_t end) {
    unsigned char* const bytes = static_cast<unsigned char*>(context);
    HashEntry block[BLOCK_ENTRIES];
    for (HashEntry& e : block) e = CLEARED_ENTRY;
#ifdef __SSE2__
    // Streaming stores bypass the caches: the clear then neither waits for
    // the old lines nor evicts the evaluation caches. They need 16-byte
    // alignment, which the allocator gives.
    if ((reinterpret_cast<uintptr_t>(bytes) & 15) == 0) {
        __m128i words[6];
        std::memcpy(words, block, sizeof block);
        for (uint64_t i = begin; i < end; ++i) {
            __m128i* out = reinterpret_cast<__m128i*>(bytes + i * sizeof block);
            for (int w = 0; w < 6; ++w) _mm_stream_si128(out + w, words[w]);
        }
        _mm_sfence();
        return;
    }
#endif
    for (uint64_t i = begin; i < end; ++i) std::memcpy(bytes + i * sizeof block, block, sizeof block);
}

}  // namespace

void clear_main_hash() {
    main_hash_classic_layout = true;
    HashEntry* entries = static_cast<HashEntry*>(main_hash.entries);
    if (!entries) return;
    // The table is written in copies of an eight-entry block (wide
    // stores), the rest entry by entry.
    const uint64_t count = main_hash.entry_count, blocks = count / BLOCK_ENTRIES;
    run_in_parts(blocks, LEAST_BLOCKS_PER_THREAD, settings.threads.load(), clear_blocks, entries);
    for (uint64_t i = blocks * BLOCK_ENTRIES; i < count; ++i) entries[i] = CLEARED_ENTRY;
    main_hash.untouched = false;
}

void hash_store(const Position& p, PlyDepth depth, Score score, Score alpha, Score beta, const Move& move,
                int terminal) {
    HashEntry* slot = main_hash_bucket(p, p.side_to_move);
    const uint32_t check = key_check(p);
    HashEntry& first = slot[0];
    if (first.depth16 > depth) {
        // 1. A deeper entry in slot 0: keep it unless it is stale.
        if (first.stale) {
            write_entry(first, check, depth, score, alpha, beta, move, terminal);
        } else if (first.check != check) {
            write_entry(slot[1], check, depth, score, alpha, beta, move, terminal);
        }
        return;
    }
    // 2. At least as deep: a live entry of another position moves to slot 1.
    if (!first.stale && first.check != check) slot[1] = first;
    write_entry(first, check, depth, score, alpha, beta, move, terminal);
}

const HashEntry* hash_probe(const Position& p) {
    const HashEntry* slot = main_hash_bucket(p, p.side_to_move);
    const uint32_t check = key_check(p);
    if (slot[0].check == check) return &slot[0];
    if (slot[1].check == check) return &slot[1];
    return nullptr;
}
