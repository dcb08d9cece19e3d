// The key generator, the key table's draw order and zero pattern, the
// incremental keys, and the repetition table with its overflow guard.
#include <random>
#include <sstream>

#include "board_fixture.h"

using fixture::sq;

namespace {

// The reference seeding fills the words by multiplying with 69069; the
// standard library's engine, given those words as its state, is an
// independent implementation of the same recurrence and tempering.
std::mt19937 reference_engine(uint32_t seed) {
    std::ostringstream state;
    uint32_t word = seed;
    for (int i = 0; i < 624; ++i) {
        state << word << ' ';
        word *= 69069u;
    }
    state << 624;  // libstdc++ writes the index after the words
    std::mt19937 engine;
    std::istringstream in(state.str());
    in >> engine;
    return engine;
}

TEST(Random, MatchesTheReferenceTwisterAcrossRegenerations) {
    for (uint32_t seed : {1u, 4357u, 0xdeadbeefu}) {
        std::mt19937 reference = reference_engine(seed);
        seed_random(seed);
        for (int i = 0; i < 2000; ++i) ASSERT_EQ(next_random32(), reference()) << "seed " << seed << " draw " << i;
    }
}

TEST(Random, KnownFirstOutputsOfTheReferenceSeeding) {
    seed_random(4357);
    EXPECT_EQ(next_random32(), 3510405877u);
    EXPECT_EQ(next_random32(), 4290933890u);
}

TEST(Random, SixtyFourBitDrawHasTheFirstDrawAsLowHalf) {
    seed_random(1);
    const uint64_t low = next_random32(), high = next_random32();
    seed_random(1);
    EXPECT_EQ(next_random64(), low | (high << 32));
}

// The keys in their fixed drawing order, computed from the reference engine.
TEST(KeyTable, IsDrawnInTheFixedOrderWithTheFixedZeroPattern) {
    fixture::ensure_keys();
    std::mt19937 reference = reference_engine(1);
    auto draw64 = [&] {
        const uint64_t low = reference();
        return low | (static_cast<uint64_t>(reference()) << 32);
    };
    PieceSquareKeys expected[13][128] = {};
    for (PieceType t : {-6, -5, -4, -3, -2, -1, 1, 2, 3, 4, 5, 6})
        for (int rank = 0; rank < 8; ++rank)
            for (int file = 0; file < 8; ++file) {
                PieceSquareKeys& k = expected[t + 6][square_at(file, rank) >> 2];
                k.key[0] = draw64();
                if (t == 5 || t == -5) k.key[1] = draw64();
                if (t == 1 || t == 2 || t == 3 || t == 4 || t == -6) k.key[2] = draw64();
                if (t == -1 || t == -2 || t == -3 || t == -4 || t == 6) k.key[3] = draw64();
            }
    for (const char* s : {"a1", "b1", "g1", "h1"}) expected[ROOK + 6][sq(s) >> 2].key[1] = draw64();
    for (const char* s : {"a8", "b8", "g8", "h8"}) expected[-ROOK + 6][sq(s) >> 2].key[1] = draw64();
    for (int t = 0; t < 13; ++t)
        for (int i = 0; i < 128; ++i)
            for (int j = 0; j < 4; ++j)
                ASSERT_EQ(key_table[t][i].key[j], expected[t][i].key[j]) << "type " << t - 6 << " cell " << i << " key " << j;
    // The very first draw is the black king's key on a1.
    seed_random(1);
    EXPECT_EQ(keys_of(-KING, A1).key[0], next_random64());
    EXPECT_EQ(keys_of(-KING, A1).key[0], 0xf94c56fae2450886ull);
}

// Book files depend on these exact keys: a digest of the whole table pins
// them, so any change of generator, seed or order shows here.
TEST(KeyTable, DigestIsStable) {
    fixture::ensure_keys();
    uint64_t digest = 0;
    for (auto& row : key_table)
        for (const PieceSquareKeys& k : row)
            for (uint64_t key : k.key) digest = digest * 0x100000001b3ull ^ key;
    EXPECT_EQ(digest, 0xb1c4baf8cf1bf7f5ull);
}

TEST(KeyTable, DrawingAgainGivesTheSameKeys) {
    fixture::ensure_keys();
    const PieceSquareKeys first = keys_of(PAWN, sq("e4"));
    seed_random(99);
    next_random32();
    init_keys();
    EXPECT_EQ(keys_of(PAWN, sq("e4")).key[0], first.key[0]);
    EXPECT_EQ(keys_of(PAWN, sq("e4")).key[1], first.key[1]);
}

TEST(Keys, EachKeyFollowsOnlyItsPieces) {
    auto p = fixture::from_fen("4k3/8/8/8/8/8/8/4K3 w - -");
    struct Case {
        PieceType type;
        const char* square;
        bool pawn, white, black;
    };
    const Case cases[] = {
        {PAWN, "e4", true, false, false},   {-PAWN, "d5", true, false, false},
        {KNIGHT, "c3", false, true, false}, {-QUEEN, "d6", false, false, true},
        {ROOK, "a1", true, true, false},    {ROOK, "c1", false, true, false},
        {-ROOK, "h8", true, false, true},   {-ROOK, "h1", false, false, true},
    };
    for (const Case& c : cases) {
        const fixture::Snapshot before(*p);
        put_piece(*p, sq(c.square), c.type);
        EXPECT_NE(p->position_key, before.keys[0]) << c.square;
        EXPECT_EQ(p->pawn_key != before.keys[1], c.pawn) << c.square;
        EXPECT_EQ(p->white_piece_key != before.keys[2], c.white) << c.square;
        EXPECT_EQ(p->black_piece_key != before.keys[3], c.black) << c.square;
        remove_piece(*p, sq(c.square));
        EXPECT_TRUE(fixture::Snapshot(*p) == before) << c.square;
    }
    // The kings feed the opposite colour's piece key.
    EXPECT_EQ(p->white_piece_key, keys_of(-KING, E8).key[2]);
    EXPECT_EQ(p->black_piece_key, keys_of(KING, E1).key[3]);
}

TEST(Keys, TranspositionsReachTheSameKeys) {
    auto a = fixture::from_fen("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -");
    auto b = fixture::from_fen("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -");
    const char* line_a[] = {"g1f3", "g8f6", "b1c3"};
    const char* line_b[] = {"b1c3", "g8f6", "g1f3"};
    for (int i = 0; i < 3; ++i) {
        make_move(*a, fixture::find_move(*a, line_a[i]));
        a->side_to_move = -a->side_to_move;
        make_move(*b, fixture::find_move(*b, line_b[i]));
        b->side_to_move = -b->side_to_move;
    }
    auto c = fixture::from_fen("rnbqkb1r/pppppppp/5n2/8/8/2N2N2/PPPPPPPP/R1BQKB1R b KQkq -");
    EXPECT_EQ(a->position_key, b->position_key);
    EXPECT_EQ(a->position_key, c->position_key);
    EXPECT_EQ(a->pawn_key, c->pawn_key);
    EXPECT_EQ(a->white_piece_key, c->white_piece_key);
    EXPECT_EQ(a->black_piece_key, c->black_piece_key);
}

// --- Repetition table ----------------------------------------------------

TEST(Repetition, InsertRemoveAndInsertAgain) {
    auto p = fixture::from_fen("4k3/8/8/8/8/8/8/4K2R w - -");
    EXPECT_EQ(repetition_insert(*p), 0);
    EXPECT_EQ(p->repetition_count, 1);
    EXPECT_EQ(repetition_insert(*p), 1);
    EXPECT_EQ(p->repetition_count, 1);
    repetition_remove(*p);
    EXPECT_EQ(p->repetition_count, 0);
    EXPECT_EQ(repetition_insert(*p), 0);
    // Removing a key that is not there changes nothing.
    auto other = fixture::from_fen("4k3/8/8/8/8/8/8/3K3R w - -");
    std::copy(std::begin(p->repetition_table), std::end(p->repetition_table), other->repetition_table);
    other->repetition_count = p->repetition_count;
    repetition_remove(*other);
    EXPECT_EQ(other->repetition_count, 1);
    EXPECT_TRUE(std::equal(std::begin(p->repetition_table), std::end(p->repetition_table), other->repetition_table));
}

// Home slot = (low key bits ^ side ^ ep_square ^ rights << 9) & 1023, with
// Black's side as all ones.
TEST(Repetition, HomeSlotMixesSideEnPassantAndRights) {
    auto p = fixture::from_fen("4k3/8/8/8/3pP3/8/8/R3K3 b Q e3");
    const uint32_t low = static_cast<uint32_t>(p->position_key);
    ASSERT_EQ(p->ep_square, sq("e4"));
    EXPECT_EQ(repetition_home(*p), (low ^ 0xFFFFFFFFu ^ 208u ^ (1u << 9)) & 1023);
    p->side_to_move = 1;
    p->ep_square = 0;
    p->castling_rights = 0;
    EXPECT_EQ(repetition_home(*p), (low ^ 1u) & 1023);
}

TEST(Repetition, AProbeWalksOverOtherKeysToFindItsOwn) {
    auto p = fixture::from_fen("4k3/8/8/8/8/8/8/4K2R w - -");
    const uint32_t home = repetition_home(*p);
    // Another key sits in the home slot: the position goes to the next one.
    p->repetition_table[home] = 0x1234;
    p->repetition_count = 1;
    EXPECT_EQ(repetition_insert(*p), 0);
    EXPECT_EQ(p->repetition_table[(home + 1) & 1023], p->position_key);
    EXPECT_EQ(repetition_insert(*p), 1);
    // The same pieces with Black to move start at another slot and still
    // find the key if their probe reaches it.
    p->side_to_move = -1;
    const uint32_t black_home = repetition_home(*p);
    for (uint32_t i = black_home; i != home; i = (i + 1) & 1023) p->repetition_table[i] = 0x5678 + i;
    EXPECT_EQ(repetition_insert(*p), 1);
}

TEST(Repetition, AZeroKeyCountsAsSeenAndIsNeverStored) {
    auto p = fixture::blank_position();
    clear_position(*p);
    EXPECT_EQ(repetition_probe(*p), REPETITION_FOUND);
    EXPECT_EQ(repetition_insert(*p), 1);
    EXPECT_EQ(p->repetition_count, 0);
}

TEST(Repetition, SearchSlotsAreStoredAndFreedWithTheCount) {
    auto p = fixture::from_fen("4k3/8/8/8/8/8/8/4K2R w - -");
    const int slot = repetition_probe(*p);
    ASSERT_GE(slot, 0);
    EXPECT_EQ(static_cast<uint32_t>(slot), repetition_home(*p));
    repetition_store_slot(*p, slot);
    EXPECT_EQ(repetition_probe(*p), REPETITION_FOUND);
    EXPECT_EQ(p->repetition_count, 1);
    repetition_free_slot(*p, slot);
    EXPECT_EQ(p->repetition_count, 0);
    EXPECT_EQ(repetition_probe(*p), slot);
}

// A full table must neither hang a probe nor lose its last free slot.
TEST(Repetition, ANearlyFullTableRefusesNewKeysAndEveryProbeEnds) {
    auto p = fixture::from_fen("4k3/8/8/8/8/8/8/4K2R w - -");
    for (uint64_t k = 1; p->repetition_count < REPETITION_INSERT_LIMIT; ++k)
        ASSERT_EQ(repetition_insert_key(*p, k * 0x9e3779b97f4a7c15ull, 1, 0, 0), 0);
    EXPECT_EQ(p->repetition_count, REPETITION_SLOTS - 1);
    // One more distinct key: not stored, no repetition reported.
    EXPECT_EQ(repetition_probe(*p), REPETITION_FULL);
    EXPECT_EQ(repetition_insert(*p), 0);
    EXPECT_EQ(p->repetition_count, REPETITION_SLOTS - 1);
    EXPECT_EQ(repetition_insert_key(*p, 0x777, 1, 0, 0), 0);
    EXPECT_EQ(p->repetition_count, REPETITION_SLOTS - 1);
    // A key already present is still found.
    EXPECT_EQ(repetition_insert_key(*p, 3 * 0x9e3779b97f4a7c15ull, 1, 0, 0), 1);
    // Removing an absent key in a full table also ends.
    repetition_remove(*p);
    EXPECT_EQ(p->repetition_count, REPETITION_SLOTS - 1);
}

}  // namespace
