// The key the Modern search files positions under: the position key, which
// holds the placement only, completed by the side to move, the castling
// rights and an en-passant capture that is really possible.
#pragma once

#include <array>
#include <cstdint>

#include "position/position.h"

namespace modern {

// Fixed pseudo-random words (splitmix64), drawn once at compile time.
constexpr uint64_t splitmix(uint64_t& state) {
    uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

struct ExtraKeys {
    uint64_t black_to_move = 0;
    std::array<uint64_t, 16> castling{};
    std::array<uint64_t, 8> en_passant_file{};
    constexpr ExtraKeys() {
        uint64_t state = 0x4B6572746F4D6F64ull;
        black_to_move = splitmix(state);
        castling[0] = 0;
        for (int i = 1; i < 16; ++i) castling[i] = splitmix(state);
        for (auto& k : en_passant_file) k = splitmix(state);
    }
};
inline constexpr ExtraKeys EXTRA_KEYS{};

// The pawn that just moved two squares can be taken en passant by a pawn of
// the side to move standing beside it.
inline bool en_passant_possible(const Position& p) {
    const SquareOffset s = p.ep_square;
    if (s == 0) return false;
    const PieceType pawn = PAWN * p.side_to_move;
    return piece_on(p, s + EAST) == pawn || piece_on(p, s + WEST) == pawn;
}

inline uint64_t search_key(const Position& p) {
    uint64_t k = p.position_key ^ EXTRA_KEYS.castling[p.castling_rights & 15];
    if (p.side_to_move < 0) k ^= EXTRA_KEYS.black_to_move;
    if (en_passant_possible(p)) k ^= EXTRA_KEYS.en_passant_file[file_of(p.ep_square)];
    return k;
}

}  // namespace modern
