// Static evaluation: pawn structure, shelters, bishop pairs, king attack,
// their combination, and the three caches in front of them.
#include <cmath>

#include "eval_fixture.h"
#include "position/make_move.h"

using namespace eval_test;

namespace {

testing::Environment* const environment = testing::AddGlobalTestEnvironment(new Environment);

// Fresh, zero-filled caches of the given budget for every test.
void fresh_caches(int64_t bytes) {
    size_hash_table(pawn_hash, bytes);
    size_hash_table(white_piece_hash, bytes);
    size_hash_table(black_piece_hash, bytes);
}

float reference_value(const Position& p) {
    const float ow = opening_weight[std::min(p.piece_material, 255)];
    return static_cast<float>(std::rint(combine_static_terms(compute_static_terms(p), ow)) / 64.0);
}

bool multiple_of_64th(float v) { return std::rint(v * 64.0f) == v * 64.0f; }

class EvaluateTest : public testing::Test {
protected:
    void SetUp() override { fresh_caches(1 << 16); }
};

TEST_F(EvaluateTest, StartPosition) {
    Position& p = setup(START_FEN_FOR_TESTS);
    const StaticTerms t = compute_static_terms(p);
    EXPECT_EQ(t.structure, 8);
    EXPECT_EQ(t.white_shelter, 0);
    EXPECT_EQ(t.black_shelter, 0);
    EXPECT_EQ(t.white_bishop_pair, 16);
    EXPECT_EQ(t.black_bishop_pair, -16);
    EXPECT_EQ(t.white_proximity, 0);
    EXPECT_EQ(t.black_proximity, 0);
    EXPECT_EQ(t.white_attack, -95);
    EXPECT_EQ(t.black_attack, 95);
    EXPECT_EQ(evaluate_static(p), 0.125f);
}

// --- Pawn structure --------------------------------------------------------------

struct StructureCase {
    const char* name;
    const char* fen;
    int structure;
};

class StructureTest : public testing::TestWithParam<StructureCase> {
protected:
    void SetUp() override { fresh_caches(1 << 16); }
};

TEST_P(StructureTest, Structure) {
    const StructureCase& c = GetParam();
    Position& p = setup(c.fen);
    EXPECT_EQ(compute_static_terms(p).structure, c.structure) << c.fen;
}

INSTANTIATE_TEST_SUITE_P(
    Pawns, StructureTest,
    testing::Values(
        StructureCase{"start_all_eight_pawns", START_FEN_FOR_TESTS, 8},
        // Isolated (weak twice on a half-open file) and passed with one square to go.
        StructureCase{"passer_e7", "4k3/4P3/8/8/8/8/8/4K3 w - -", -16 + 92},
        // d6 comes first: passed and weak; e7 then adds the connected term.
        StructureCase{"connected_passers", "4k3/4P3/3P4/8/8/8/8/4K3 w - -", -16 + 72 + 92 + 64},
        StructureCase{"king_beside_passer", "8/4PK2/8/8/8/8/8/k7 w - -", -16 + 92 + 16},
        StructureCase{"king_behind_passer", "8/4P3/8/8/8/8/8/k3K3 w - -", -16 + 92},
        StructureCase{"black_passer_e2", "4k3/8/8/8/8/8/4p3/4K3 b - -", 16 - 92},
        StructureCase{"black_king_beside_passer", "K7/8/8/8/8/8/4pk2/8 w - -", 16 - 92 - 16},
        StructureCase{"doubled_passer", "4k3/8/8/8/8/4P3/4P3/4K3 w - -", -12 - 16 + 24},
        StructureCase{"blocked_is_neither_passed_nor_candidate", "4k3/8/8/4p3/4P3/8/8/4K3 w - -", -8 + 8},
        // e4 is a candidate (blocker d6, supporter d3); d3 weak; d6 weak.
        StructureCase{"white_candidate", "4k3/8/3p4/8/4P3/3P4/8/4K3 w - -", 27 - 8 + 8},
        // A supporter one rank below the enemy pawn is too close.
        StructureCase{"white_candidate_needs_a_two_rank_gap", "4k3/8/3p4/3P4/4P3/8/8/4K3 w - -", -16 + 8},
        // The colour image of the first candidate case: Black's rules differ.
        StructureCase{"black_candidate", "4k3/8/3p4/4p3/8/3P4/8/4K3 w - -", -18 - 8 + 8},
        StructureCase{"black_eight_passers", "4k3/pppppppp/8/8/8/8/8/4K3 w - -", -8 * 24 + 8}),
    [](const testing::TestParamInfo<StructureCase>& info) { return std::string(info.param.name); });

// More pawns on one file than the doubled-pawn table covers.
TEST_F(EvaluateTest, EightPawnsOnOneFileUseTheLastDoubledTerm) {
    Position& p = scratch_position();
    clear_position(p);
    put_piece(p, square("e1"), KING);
    put_piece(p, square("e8"), -KING);
    for (int r = 0; r < 8; ++r) put_piece(p, square_at(0, r), PAWN);
    // D[7], isolated on a half-open file, a passer on the last rank (x = 0),
    // and all eight pawns.
    EXPECT_EQ(compute_static_terms(p).structure, -288 - 16 + 0 + 8);
    const float v = evaluate_static(p);
    EXPECT_EQ(v, reference_value(p));
    EXPECT_TRUE(multiple_of_64th(v));
}

// --- Shelters ----------------------------------------------------------------------

struct ShelterCase {
    const char* name;
    const char* fen;
    int white_shelter, black_shelter;
};

class ShelterTest : public testing::TestWithParam<ShelterCase> {};

TEST_P(ShelterTest, Shelters) {
    const ShelterCase& c = GetParam();
    Position& p = setup(c.fen);
    const StaticTerms t = compute_static_terms(p);
    EXPECT_EQ(t.white_shelter, c.white_shelter) << c.fen;
    EXPECT_EQ(t.black_shelter, c.black_shelter) << c.fen;
}

INSTANTIATE_TEST_SUITE_P(
    Kings, ShelterTest,
    testing::Values(
        ShelterCase{"full_shields_with_rights", "r3k2r/ppp2ppp/8/8/8/8/PPP2PPP/R3K2R w KQkq -", 0, 0},
        ShelterCase{"queen_side_better", "r3k2r/ppp2ppp/8/8/8/P7/1PP2P1P/R3K2R w KQkq -", -10, 0},
        ShelterCase{"queen_side_without_its_right", "r3k2r/ppp2ppp/8/8/8/P7/1PP2P1P/R3K2R w Kkq -", -10, 0},
        ShelterCase{"king_side_better", "r3k2r/ppp2ppp/8/8/8/6P1/PP3P1P/R3K2R w KQkq -", -10, 0},
        ShelterCase{"king_side_without_its_right", "r3k2r/ppp2ppp/8/8/8/6P1/PP3P1P/R3K2R w Qkq -", -20, 0},
        ShelterCase{"black_king_side", "r3k2r/pp3p1p/6p1/8/8/8/PPP2PPP/R3K2R b KQkq -", 0, 10},
        ShelterCase{"no_pawns_with_rights", "r3k3/8/8/8/8/8/8/R3K3 w Qq -", -60, 60},
        // The example: trapped, own g-pawn, no black g-pawn, three shield pawns.
        ShelterCase{"trapped_g1_h1", "6k1/8/8/8/8/8/5PPP/6KR w - -", 8, 100},
        ShelterCase{"castled_both", "6k1/5ppp/8/8/8/8/5PPP/5RK1 w - -", 60, -60},
        ShelterCase{"trapped_f1_h1", "6k1/8/8/8/8/8/6PP/5K1R w - -", -72, 100},
        ShelterCase{"trapped_f1_g1", "6k1/8/8/8/8/8/5PP1/5KR1 w - -", -32, 100},
        ShelterCase{"trapped_b1_a1", "6k1/8/8/8/8/8/PP6/RK6 w - -", -32, 120},
        ShelterCase{"trapped_c1_a1", "6k1/8/8/8/8/8/P7/R1K5 w - -", -112, 120},
        ShelterCase{"trapped_c1_b1", "6k1/8/8/8/8/8/1P6/1RK5 w - -", -112, 120},
        ShelterCase{"rook_free_without_h_pawn", "6k1/8/8/8/8/8/6P1/6KR w - -", -40, 100},
        ShelterCase{"centre_king", "4k3/4p3/8/8/8/8/3PP3/4K3 w - -", -60, 60},
        ShelterCase{"black_trapped_f8_h8", "5k1r/6pp/8/8/8/8/8/6K1 w - -", -100, 72},
        ShelterCase{"black_trapped_g8_h8", "6kr/5ppp/8/8/8/8/8/6K1 w - -", -100, -8}),
    [](const testing::TestParamInfo<ShelterCase>& info) { return std::string(info.param.name); });

// --- Pieces --------------------------------------------------------------------------

TEST_F(EvaluateTest, ProximitySumsAndBishopPairs) {
    struct {
        const char* fen;
        int white_proximity, black_proximity, white_pair, black_pair;
    } const cases[] = {
        {"6k1/8/6Q1/8/8/8/8/6K1 w - -", 5, 0, 0, 0},
        // Rook six files away 2, bishop diagonally next 4, knight 3, queen 5.
        {"R5k1/7B/5NQ1/8/8/8/8/6K1 w - -", 14, 0, 0, 0},
        {"6k1/8/8/8/8/5nq1/7b/r5K1 b - -", 0, 14, 0, 0},
        {"2b1kb2/8/8/8/8/8/8/2B1KB2 w - -", 0, 0, 16, -16},
        {"2b1k3/8/8/8/8/8/8/2BBK3 w - -", 0, 0, 16, 0},
    };
    for (const auto& c : cases) {
        Position& p = setup(c.fen);
        const StaticTerms t = compute_static_terms(p);
        EXPECT_EQ(t.white_proximity, c.white_proximity) << c.fen;
        EXPECT_EQ(t.black_proximity, c.black_proximity) << c.fen;
        EXPECT_EQ(t.white_attack, attack_curve[c.white_proximity]) << c.fen;
        EXPECT_EQ(t.black_attack, -attack_curve[c.black_proximity]) << c.fen;
        EXPECT_EQ(t.white_bishop_pair, c.white_pair) << c.fen;
        EXPECT_EQ(t.black_bishop_pair, c.black_pair) << c.fen;
        EXPECT_EQ(evaluate_static(p), reference_value(p)) << c.fen;
    }
}

// Fifteen queens on the lines of one king, thirty queens in all: the
// attack sum passes the curve and the material passes the phase tables.
TEST_F(EvaluateTest, ManyQueensAreClamped) {
    Position& p = setup("qqqQqqqq/qqqQqqqq/3Q3q/QQQkQQQQ/2QQ4/3Q4/3Q4/K2Q4 w - -");
    ASSERT_GT(p.piece_material, 255);
    const StaticTerms t = compute_static_terms(p);
    EXPECT_EQ(t.white_proximity, 75);
    EXPECT_EQ(t.white_attack, attack_curve[63]);
    const float v = evaluate_static(p);
    EXPECT_TRUE(multiple_of_64th(v));
    EXPECT_EQ(v, reference_value(p));
    build_eval_tables(p);
    EXPECT_TRUE(std::isfinite(running_sum(p)));
}

// --- Combination ------------------------------------------------------------------------

// The same pawns and kings (structure 72, shelters 8 and 100, no attackers)
// at material 5, 30 and 59: the shelters count by the opening weight.
TEST_F(EvaluateTest, SheltersCountByThePhase) {
    struct {
        const char* fen;
        int sixty_fourths;  // 72 + 108 * ow - 42.75, rounded
    } const cases[] = {
        {START_FEN_FOR_TESTS, 8},
        {"6k1/8/8/8/8/8/5PPP/6KR w - -", 29},
        {"rr4k1/nn6/8/8/8/8/5PPP/Q5KR w - -", 83},
        {"qqq3k1/8/8/8/8/8/5PPP/QQQ3KR w - -", 137},
    };
    for (const auto& c : cases) {
        Position& p = setup(c.fen);
        EXPECT_EQ(evaluate_static(p) * 64, static_cast<float>(c.sixty_fourths)) << c.fen;
    }
}

// Colour images evaluate to the negated value wherever the two rules that
// differ between the colours stay out: candidate pawns, and the bonus for
// a side with all eight pawns, which counts for White either way.
TEST_F(EvaluateTest, ColourImagesNegate) {
    const char* fens[] = {
        "r1bqkb1r/1ppp1ppp/2n2n2/4p3/4P3/2N2N2/1PPP1PPP/R1BQKB1R w KQkq -",
        "r2q1rk1/pp2bppp/2n1pn2/3p4/3P4/2NBPN2/PP3PPP/R2Q1RK1 w - -",
        "6k1/5ppp/8/8/8/8/5PPP/6KR w - -",
        "4k3/4P3/3P4/8/8/8/8/4K3 w - -",
        "R5k1/7B/5NQ1/8/8/8/8/6K1 w - -",
        "r3k2r/ppp2ppp/8/8/8/6P1/PP3P1P/R3K2R w Qkq -",
        "rr4k1/nn6/8/8/8/8/5PPP/Q5KR w - -",
    };
    for (const char* fen : fens) {
        const float v = evaluate_static(setup(fen));
        EXPECT_EQ(evaluate_static(setup(colour_flipped(fen))), -v) << fen;
    }
}

// --- Caches --------------------------------------------------------------------------------

TEST_F(EvaluateTest, SecondCallIsServedFromTheCaches) {
    Position& p = setup("r2q1rk1/pp2bppp/2n1pn2/3p4/3P4/2NBPN2/PP3PPP/R2Q1RK1 w - -");
    const float first = evaluate_static(p);
    const uint64_t stores[3] = {pawn_hash.stores, white_piece_hash.stores, black_piece_hash.stores};
    EXPECT_EQ(evaluate_static(p), first);
    EXPECT_EQ(pawn_hash.stores, stores[0]);
    EXPECT_EQ(white_piece_hash.stores, stores[1]);
    EXPECT_EQ(black_piece_hash.stores, stores[2]);
    EXPECT_EQ(first, reference_value(p));
    // The entries hold what the terms say.
    const PawnHashEntry& e = static_cast<const PawnHashEntry*>(pawn_hash.entries)[p.pawn_key & pawn_hash.index_mask];
    const StaticTerms t = compute_static_terms(p);
    EXPECT_EQ(e.check, cache_check(p.pawn_key));
    EXPECT_EQ(e.structure, t.structure);
    EXPECT_EQ(e.white_shelter, t.white_shelter);
    EXPECT_EQ(e.black_shelter, t.black_shelter);
}

// The pawn key leaves out castling rights: a cached shelter stays in use
// for a later position that differs only in them.
TEST_F(EvaluateTest, PawnEntryIsSharedAcrossCastlingRights) {
    const char* with_rights = "r3k2r/ppp2ppp/8/8/8/P7/1PP2P1P/R3K2R w KQkq -";
    const char* without = "r3k2r/ppp2ppp/8/8/8/P7/1PP2P1P/R3K2R w - -";
    const float cached = evaluate_static(setup(with_rights));
    Position& p = setup(without);
    EXPECT_EQ(evaluate_static(p), cached);
    fresh_caches(1 << 16);
    EXPECT_EQ(evaluate_static(p), reference_value(p));
    EXPECT_NE(reference_value(p), cached);
}

// With the kings in the pawn entry's key, positions that share their pawns
// (and corner rooks) but not their kings or castling rights each get their
// own terms, whatever was evaluated before them.
TEST_F(EvaluateTest, ExactCachesKeepEachKingPlacementApart) {
    const char* const groups[][3] = {
        // Castling rights only.
        {"r3k2r/ppp2ppp/8/8/8/P7/1PP2P1P/R3K2R w KQkq -", "r3k2r/ppp2ppp/8/8/8/P7/1PP2P1P/R3K2R w - -",
         "r3k2r/ppp2ppp/8/8/8/P7/1PP2P1P/R3K2R w Kk -"},
        // The white king behind its king-side pawns, then on the other wing.
        {"6k1/pp3ppp/8/8/8/8/PP3PPP/6K1 w - -", "6k1/pp3ppp/8/8/8/8/PP3PPP/1K6 w - -",
         "6k1/pp3ppp/8/8/8/8/PP3PPP/3K4 w - -"},
        // Kings nearer to or further from a passed pawn.
        {"8/8/1k6/8/3P4/8/8/4K3 w - -", "8/8/8/2k5/3P4/8/8/4K3 w - -", "8/8/8/2k5/3P4/4K3/8/8 w - -"},
    };
    for (const auto& group : groups) {
        for (const char* fen : group) {
            Position& p = setup(fen);
            EXPECT_EQ(evaluate_static(p, main_exact_eval_caches), reference_value(p)) << fen;
        }
        // The same positions once more, now all in the caches.
        for (const char* fen : group) {
            Position& p = setup(fen);
            EXPECT_EQ(evaluate_static(p, main_exact_eval_caches), reference_value(p)) << fen << " (cached)";
        }
    }
}

// No pawn and no rook on a corner square: the pawn key is zero, and a
// never-written entry must not pass for its cache entry.
TEST_F(EvaluateTest, ZeroPawnKeyIsComputedNotTakenFromAnEmptyEntry) {
    Position& p = setup("4k3/8/4Q3/8/8/8/8/4K3 w - -");
    ASSERT_EQ(p.pawn_key, 0u);
    const StaticTerms t = compute_static_terms(p);
    EXPECT_EQ(t.white_shelter, -120);
    EXPECT_EQ(t.black_shelter, 120);
    EXPECT_EQ(evaluate_static(p), reference_value(p));
}

// With one entry per cache every new position overwrites the last one.
TEST_F(EvaluateTest, SingleEntryCachesAlwaysGiveTheComputedValue) {
    fresh_caches(1);
    ASSERT_EQ(pawn_hash.entry_count, 1u);
    ASSERT_EQ(white_piece_hash.entry_count, 1u);
    const char* fens[] = {
        START_FEN_FOR_TESTS,
        "r2q1rk1/pp2bppp/2n1pn2/3p4/3P4/2NBPN2/PP3PPP/R2Q1RK1 w - -",
        "6k1/8/8/8/8/8/5PPP/6KR w - -",
        "R5k1/7B/5NQ1/8/8/8/8/6K1 w - -",
        "4k3/8/3p4/4p3/8/3P4/8/4K3 w - -",
    };
    for (int round = 0; round < 2; ++round)
        for (const char* fen : fens) {
            Position& p = setup(fen);
            const float v = evaluate_static(p);
            EXPECT_EQ(v, reference_value(p)) << fen << " round " << round;
            EXPECT_TRUE(multiple_of_64th(v)) << fen;
            EXPECT_EQ(evaluate_static(p), v) << fen;
        }
}

}  // namespace
