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

// Returns 1 if the position's key is already in the table (a repetition),
// 0 once it has been inserted.
int repetition_insert(Position& p);
void repetition_remove(Position& p);
