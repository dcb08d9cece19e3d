// Static evaluation with its pawn cache and the two piece caches.
#include "eval/evaluate.h"

HashTableDescriptor pawn_hash{.entry_size = PAWN_HASH_ENTRY_SIZE};
HashTableDescriptor white_piece_hash{.entry_size = PIECE_HASH_ENTRY_SIZE};
HashTableDescriptor black_piece_hash{.entry_size = PIECE_HASH_ENTRY_SIZE};

float evaluate_static(const Position&) { return 0.0f; }
