// Static evaluation (pawn structure, king shelters, bishop pairs, king
// attack) with its pawn cache and the two piece caches.
#pragma once

#include <cstddef>

#include "position/position.h"
#include "search/hash_table.h"

extern HashTableDescriptor pawn_hash;
extern HashTableDescriptor white_piece_hash;
extern HashTableDescriptor black_piece_hash;

constexpr uint32_t PAWN_HASH_ENTRY_SIZE = 12;
constexpr uint32_t PIECE_HASH_ENTRY_SIZE = 8;

// The three caches one searching thread evaluates with. The globals above
// are the main search thread's; every helper thread has its own.
//
// The pawn entry also holds terms that read the kings (shelters, kings near
// passed pawns) and the castling rights. Under the pawn key alone an entry
// serves every king placement with the terms of the first one that filled
// it, so a value depends on what was evaluated before; both searches play
// with that. With `kings_in_pawn_key` the kings' squares and the rights join
// the entry's key and every position reads its own terms, for a caller that
// needs the evaluation to be a function of the position alone.
struct EvalCaches {
    HashTableDescriptor* pawns;
    HashTableDescriptor* white_pieces;
    HashTableDescriptor* black_pieces;
    bool kings_in_pawn_key = false;
};
extern const EvalCaches main_eval_caches;         // keyed by the pawn key alone
extern const EvalCaches main_exact_eval_caches;   // the same tables, kings in the pawn key

// The pawn entry's key: the pawn key, with the kings and the castling
// rights mixed in (a 64-bit finaliser) when the caches ask for them.
inline uint64_t pawn_cache_key(const Position& p, const EvalCaches& caches) {
    if (!caches.kings_in_pawn_key) return p.pawn_key;
    uint64_t x = (static_cast<uint64_t>(static_cast<uint32_t>(king_square(p, 1))) << 32) ^
                 (static_cast<uint64_t>(static_cast<uint32_t>(king_square(p, -1))) << 16) ^
                 static_cast<uint64_t>(static_cast<uint32_t>(p.castling_rights));
    x ^= x >> 33;
    x *= 0xff51afd7ed558ccdull;
    x ^= x >> 33;
    x *= 0xc4ceb9fe1a85ec53ull;
    x ^= x >> 33;
    return p.pawn_key ^ x;
}

// Pawns, White's point of view, a multiple of 1/64.
float evaluate_static(const Position& p, const EvalCaches& caches);
inline float evaluate_static(const Position& p) { return evaluate_static(p, main_eval_caches); }

// Starts loading the three cache entries evaluate_static will read for this
// position (right after a move is made, so that the loads overlap the
// legality test and the node's first steps). A 12-byte pawn entry may span
// two cache lines.
inline void prefetch_cache_entry(const HashTableDescriptor& table, uint64_t key, uint32_t entry_size) {
    const char* entry = static_cast<const char*>(table.entries) +
                        static_cast<size_t>(static_cast<uint32_t>(key) & table.index_mask) * entry_size;
    __builtin_prefetch(entry);
    __builtin_prefetch(entry + entry_size - 1);
}
inline void prefetch_eval_caches(const Position& p, const EvalCaches& caches) {
    prefetch_cache_entry(*caches.pawns, pawn_cache_key(p, caches), PAWN_HASH_ENTRY_SIZE);
    prefetch_cache_entry(*caches.white_pieces, p.white_piece_key, PIECE_HASH_ENTRY_SIZE);
    prefetch_cache_entry(*caches.black_pieces, p.black_piece_key, PIECE_HASH_ENTRY_SIZE);
}
// The main search thread's caches, read without the indirection.
inline void prefetch_eval_caches(const Position& p) {
    prefetch_cache_entry(pawn_hash, p.pawn_key, PAWN_HASH_ENTRY_SIZE);
    prefetch_cache_entry(white_piece_hash, p.white_piece_key, PIECE_HASH_ENTRY_SIZE);
    prefetch_cache_entry(black_piece_hash, p.black_piece_key, PIECE_HASH_ENTRY_SIZE);
}

// --- The caches and the terms they hold (1/64 pawn, White's view). --------

struct PawnHashEntry {
    uint32_t check;
    int16_t structure;
    int16_t white_shelter;  // negative is bad for White
    int16_t black_shelter;  // positive is bad for Black
    uint16_t unused;
};
static_assert(sizeof(PawnHashEntry) == PAWN_HASH_ENTRY_SIZE);

struct PieceHashEntry {
    uint32_t check;
    int16_t bishop_pair;  // +16 / -16 for two bishops of White / Black
    int16_t attack;       // +attack_curve[nW] / -attack_curve[nB]
};
static_assert(sizeof(PieceHashEntry) == PIECE_HASH_ENTRY_SIZE);

// The check word a cache stores for a key: its high half, mixed with a
// constant so that the all-zero key (no pawns and no rook on a corner
// square) does not match a never-written entry.
constexpr uint32_t CACHE_CHECK_MIX = 0x9E3779B9u;
constexpr uint32_t cache_check(uint64_t key) { return static_cast<uint32_t>(key >> 32) ^ CACHE_CHECK_MIX; }

// Every term of the evaluation, computed without the caches.
struct StaticTerms {
    int structure;
    int white_shelter;
    int black_shelter;
    int white_bishop_pair;
    int black_bishop_pair;
    int white_proximity;  // nW: White's pieces around the black king
    int black_proximity;  // nB
    int white_attack;
    int black_attack;
};
StaticTerms compute_static_terms(const Position& p);
// The final combination of the terms, in 1/64 pawn before rounding.
double combine_static_terms(const StaticTerms& t, float opening_weight);
