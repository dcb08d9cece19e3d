#include "position/keys.h"

#include <initializer_list>

PieceSquareKeys key_table[13][128];

// ---------------------------------------------------------------------------
// MT19937 with the seeding of its 1998 reference code. The keys, and with
// them every book file, depend on this exact sequence.
namespace {

constexpr int MT_WORDS = 624;
constexpr int MT_MIDDLE = 397;
constexpr uint32_t MT_MATRIX = 0x9908b0dfu;
constexpr uint32_t MT_UPPER = 0x80000000u;
constexpr uint32_t MT_LOWER = 0x7fffffffu;
constexpr int MT_UNSEEDED = MT_WORDS + 1;
constexpr uint32_t MT_DEFAULT_SEED = 4357;

uint32_t mt_words[MT_WORDS];
int mt_index = MT_UNSEEDED;

void regenerate() {
    for (int i = 0; i < MT_WORDS; ++i) {
        uint32_t y = (mt_words[i] & MT_UPPER) | (mt_words[(i + 1) % MT_WORDS] & MT_LOWER);
        mt_words[i] = mt_words[(i + MT_MIDDLE) % MT_WORDS] ^ (y >> 1) ^ ((y & 1u) ? MT_MATRIX : 0u);
    }
    mt_index = 0;
}

}  // namespace

void seed_random(uint32_t seed) {
    mt_words[0] = seed;
    for (int i = 1; i < MT_WORDS; ++i) mt_words[i] = 69069u * mt_words[i - 1];
    mt_index = MT_WORDS;
}

uint32_t next_random32() {
    if (mt_index == MT_UNSEEDED) seed_random(MT_DEFAULT_SEED);
    if (mt_index >= MT_WORDS) regenerate();
    uint32_t y = mt_words[mt_index++];
    y ^= y >> 11;
    y ^= (y << 7) & 0x9d2c5680u;
    y ^= (y << 15) & 0xefc60000u;
    y ^= y >> 18;
    return y;
}

uint64_t next_random64() {
    uint64_t low = next_random32();
    uint64_t high = next_random32();
    return low | (high << 32);
}

// ---------------------------------------------------------------------------
void init_keys() {
    for (auto& row : key_table)
        for (PieceSquareKeys& k : row) k = PieceSquareKeys{};
    seed_random(1);
    // Pawns feed the pawn key, White's officers and Black's king the white
    // piece key, Black's officers and White's king the black piece key.
    for (PieceType t = -KING; t <= KING; ++t) {
        if (t == NO_PIECE) continue;
        for (int rank = 0; rank < 8; ++rank)
            for (int file = 0; file < 8; ++file) {
                PieceSquareKeys& k = key_table[t + 6][square_at(file, rank) >> 2];
                k.key[0] = next_random64();
                if (t == PAWN || t == -PAWN) k.key[1] = next_random64();
                if ((t >= ROOK && t <= KNIGHT) || t == -KING) k.key[2] = next_random64();
                if ((t <= -ROOK && t >= -KNIGHT) || t == KING) k.key[3] = next_random64();
            }
    }
    // Rooks on the castling wings also feed the pawn key.
    for (SquareOffset s : {A1, B1, G1, H1}) key_table[ROOK + 6][s >> 2].key[1] = next_random64();
    for (SquareOffset s : {A8, B8, G8, H8}) key_table[-ROOK + 6][s >> 2].key[1] = next_random64();
}

// ---------------------------------------------------------------------------
// Repetition table: open addressing from a home slot chosen by the key and
// the game state; a zero slot ends every probe. The table never fills its
// last free slot, so every probe ends.

int repetition_insert(Position& p) {
    int slot = repetition_probe(p);
    if (slot == REPETITION_FOUND) return 1;
    if (slot == REPETITION_FULL) return 0;
    repetition_store_slot(p, slot);
    return 0;
}

void repetition_remove(Position& p) {
    uint32_t i = repetition_home(p);
    while (p.repetition_table[i] != 0 && p.repetition_table[i] != p.position_key)
        i = (i + 1) & (REPETITION_SLOTS - 1);
    if (p.repetition_table[i] != 0) repetition_free_slot(p, static_cast<int>(i));
}

int repetition_insert_key(Position& p, uint64_t key, int32_t side, SquareOffset ep, int32_t rights) {
    if (key == 0) return 1;
    uint32_t i = repetition_slot_of(key, side, ep, rights);
    while (p.repetition_table[i] != 0) {
        if (p.repetition_table[i] == key) return 1;
        i = (i + 1) & (REPETITION_SLOTS - 1);
    }
    if (p.repetition_count >= REPETITION_INSERT_LIMIT) return 0;
    p.repetition_table[i] = key;
    ++p.repetition_count;
    return 0;
}
