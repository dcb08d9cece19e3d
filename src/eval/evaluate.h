// Static evaluation (pawn structure, king shelters, bishop pairs, king
// attack) with its pawn cache and the two piece caches.
#pragma once

#include "position/position.h"
#include "search/hash_table.h"

extern HashTableDescriptor pawn_hash;
extern HashTableDescriptor white_piece_hash;
extern HashTableDescriptor black_piece_hash;

constexpr uint32_t PAWN_HASH_ENTRY_SIZE = 12;
constexpr uint32_t PIECE_HASH_ENTRY_SIZE = 8;

// Pawns, White's point of view, a multiple of 1/64.
float evaluate_static(const Position& p);
