// Hash keys: the MT19937 generator with its fixed seeding, the key table drawn
// from it in a fixed order (book files depend on it), and the repetition table.
#pragma once

#include <cstdint>

#include "position/position.h"

// Four keys per piece type and square: 0 position_key, 1 pawn_key,
// 2 white_piece_key, 3 black_piece_key.
struct PieceSquareKeys {
    uint64_t key[4];
};
extern PieceSquareKeys key_table[13][128];  // [type + 6][square / 4]

inline const PieceSquareKeys& keys_of(PieceType t, SquareOffset s) { return key_table[t + 6][s >> 2]; }

void seed_random(uint32_t seed);
uint32_t next_random32();
uint64_t next_random64();  // first 32-bit draw is the low half

void init_keys();  // once at program start, before any position is read

// ---------------------------------------------------------------------------
// Repetition table. Slots hold position_key values, 0 = free. A probe starts
// at the home slot and steps to the next slot until it finds the key or a
// free slot. repetition_count counts the occupied slots; no insertion ever
// takes the last free slot, so every probe ends. When the table is that full
// a new key is simply not stored (and no repetition is reported for it).

constexpr int REPETITION_INSERT_LIMIT = REPETITION_SLOTS - 1;  // max occupied slots
constexpr int REPETITION_FOUND = -1;  // repetition_probe: key present (or zero key)
constexpr int REPETITION_FULL = -2;   // repetition_probe: absent, but no room to store it

// Home slot: low 32 bits of the key mixed with side (as 32-bit two's
// complement), en-passant pawn and castling rights.
inline uint32_t repetition_slot_of(uint64_t key, int32_t side, SquareOffset ep, int32_t rights) {
    return (static_cast<uint32_t>(key) ^ static_cast<uint32_t>(side) ^ static_cast<uint32_t>(ep) ^
            (static_cast<uint32_t>(rights) << 9)) &
           (REPETITION_SLOTS - 1);
}
inline uint32_t repetition_home(const Position& p) {
    return repetition_slot_of(p.position_key, p.side_to_move, p.ep_square, p.castling_rights);
}

// For the search's own probing on its path: returns the free slot where the
// current key would go, REPETITION_FOUND if the key is already present (a
// repetition; a zero key also counts as found), or REPETITION_FULL if it is
// absent and the table has no room. A returned slot is taken with
// repetition_store_slot and released with repetition_free_slot when the node
// is left (in reverse order of storing).
inline int repetition_probe(const Position& p) {
    const uint64_t key = p.position_key;
    if (key == 0) return REPETITION_FOUND;
    uint32_t i = repetition_home(p);
    for (;;) {
        const uint64_t slot = p.repetition_table[i];
        if (slot == 0) return p.repetition_count < REPETITION_INSERT_LIMIT ? static_cast<int>(i) : REPETITION_FULL;
        if (slot == key) return REPETITION_FOUND;
        i = (i + 1) & (REPETITION_SLOTS - 1);
    }
}
inline void repetition_store_slot(Position& p, int slot) {
    p.repetition_table[slot] = p.position_key;
    ++p.repetition_count;
}
inline void repetition_free_slot(Position& p, int slot) {
    p.repetition_table[slot] = 0;
    --p.repetition_count;
}

// Returns 1 if the position's key is already in the table (a repetition),
// 0 once it has been inserted (or could not be, the table being full).
int repetition_insert(Position& p);
// Removes the position's key; a key that is not present changes nothing.
// Removals come in the reverse order of the insertions still present.
void repetition_remove(Position& p);
// Insertion of a key with the game state that chooses its home slot; used
// when the table is rebuilt from the game's move history.
int repetition_insert_key(Position& p, uint64_t key, int32_t side, SquareOffset ep, int32_t rights);
