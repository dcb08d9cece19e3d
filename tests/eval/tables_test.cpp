// The constant curves and proximity tables, and the per-root table build.
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <vector>

#include "eval_fixture.h"
#include "eval/dump.h"
#include "report/output.h"

using namespace eval_test;

namespace {

// Checks the constant tables first and then the piece-square tables that build_eval_tables fills
// for a parsed position. Most build tests parse a FEN, run the build, and compare single entries
// and the running sum with exact fractions; others compare two builds, or read back the text dump
// that the build writes to the working directory. Boards use 16 entries per rank, so a square is f
// + 16 * r, and the table of piece type t is eval_tables[t + 6], with table 6 for empty squares.
// This namespace-scope initialiser registers the environment before main runs, and GoogleTest then
// owns the object.
testing::Environment* const environment = testing::AddGlobalTestEnvironment(new Environment);

// An exact power of two, so products such as 42 * P64 = 0.65625 carry no rounding and the tests
// can compare with EXPECT_EQ.
constexpr float P64 = 1.0f / 64;

// Looks up a proximity table by rank and file difference. With 16 entries per rank step, the
// difference of two square offsets leads straight to the entry; both differences may run from -8
// to 7.
int proximity_at(const int32_t* table, int dr, int df) { return table[PROXIMITY_CENTRE + 16 * dr + df]; }

// --- Constants ---------------------------------------------------------------

struct ProximityCase {
    const char* table_name;
    const int32_t* table;
    int dr, df, value;
};

TEST(Constants, ProximityCheckValues) {
    const ProximityCase cases[] = {
        {"rook", rook_proximity, 0, 5, 4},      {"rook", rook_proximity, 0, 6, 2},
        {"rook", rook_proximity, 1, 1, 3},      {"rook", rook_proximity, 0, 0, 4},
        {"rook", rook_proximity, 7, 7, 0},      {"bishop", bishop_proximity, 0, 1, 4},
        {"bishop", bishop_proximity, 0, 2, 3},  {"bishop", bishop_proximity, 4, 4, 4},
        {"bishop", bishop_proximity, 5, 5, 3},  {"bishop", bishop_proximity, -7, 0, 0},
        {"queen", queen_proximity, 0, 7, 1},    {"queen", queen_proximity, 1, 1, 5},
        {"queen", queen_proximity, 7, 0, 1},    {"queen", queen_proximity, 2, 1, 5},
        {"knight", knight_proximity, 0, 0, 3},  {"knight", knight_proximity, 1, 0, 4},
        {"knight", knight_proximity, 2, 1, 3},  {"knight", knight_proximity, 5, 0, 1},
        {"knight", knight_proximity, 6, 0, 0},  {"knight", knight_proximity, -2, -1, 3},
    };
    for (const ProximityCase& c : cases)
        EXPECT_EQ(proximity_at(c.table, c.dr, c.df), c.value) << c.table_name << " (" << c.dr << ", " << c.df << ")";
}

// Checks the bounds and three symmetries: flipping the rank difference, flipping the file
// difference, and swapping the two. Together they make a value depend only on the unordered pair
// of absolute distances, so the few points checked by hand above stand for all their reflections.
TEST(Constants, ProximityTablesAreSymmetricAndBounded) {
    const int32_t* tables[] = {rook_proximity, bishop_proximity, queen_proximity, knight_proximity};
    // Caps in the same order as the tables; only the queen table may reach 5.
    const int caps[] = {4, 4, 5, 4};
    for (int i = 0; i < 4; ++i) {
        const int32_t* t = tables[i];
        for (int dr = -7; dr <= 7; ++dr)
            for (int df = -7; df <= 7; ++df) {
                const int v = proximity_at(t, dr, df);
                EXPECT_GE(v, 0);
                EXPECT_LE(v, caps[i]);
                EXPECT_EQ(v, proximity_at(t, -dr, df)) << i << " " << dr << " " << df;
                EXPECT_EQ(v, proximity_at(t, dr, -df)) << i << " " << dr << " " << df;
                EXPECT_EQ(v, proximity_at(t, df, dr)) << i << " " << dr << " " << df;
                // Index 3 is the knight table, which must be zero as soon as either distance is 6
                // or more.
                if (i == 3 && (std::abs(dr) >= 6 || std::abs(df) >= 6)) {
                    EXPECT_EQ(v, 0) << dr << " " << df;
                }
            }
        // Row and column -8 are outside every difference of two squares.
        for (int k = -8; k <= 7; ++k) {
            EXPECT_EQ(proximity_at(t, -8, k), 0);
            EXPECT_EQ(proximity_at(t, k, -8), 0);
        }
    }
}

// The spot checks pin the level and the loop pins the shape. As the curve never falls and holds 96
// at both 31 and 63, it has to be flat from 31 on.
TEST(Constants, AttackCurveCheckValuesAndShape) {
    const int checks[][2] = {{0, -95}, {8, -79}, {16, 0}, {24, 80}, {31, 96}, {63, 96}};
    for (const auto& c : checks) EXPECT_EQ(attack_curve[c[0]], c[1]) << "n = " << c[0];
    for (int n = 1; n < 64; ++n) EXPECT_GE(attack_curve[n], attack_curve[n - 1]) << n;
}

// The index is the material count, 0 to 255. Since the opening weight never falls, 0 at index 10
// and 1 at both 50 and 255 fix both flat ends; the blend lies between, with equal halves at 30.
// The two weights must add up to 1 throughout, so a blended term keeps its scale.
TEST(Constants, PhaseWeightsCheckValues) {
    EXPECT_EQ(opening_weight[0], 0.0f);
    EXPECT_EQ(opening_weight[10], 0.0f);
    EXPECT_EQ(endgame_weight[10], 1.0f);
    EXPECT_EQ(opening_weight[30], 0.5f);
    EXPECT_EQ(endgame_weight[30], 0.5f);
    EXPECT_NEAR(opening_weight[35], 0.9907f, 1e-4);
    EXPECT_NEAR(endgame_weight[35], 0.0093f, 1e-4);
    EXPECT_EQ(opening_weight[50], 1.0f);
    EXPECT_EQ(endgame_weight[50], 0.0f);
    EXPECT_EQ(opening_weight[255], 1.0f);
    for (int m = 0; m < 256; ++m) {
        EXPECT_NEAR(opening_weight[m] + endgame_weight[m], 1.0f, 1e-6f) << m;
        if (m) {
            EXPECT_GE(opening_weight[m], opening_weight[m - 1]) << m;
        }
    }
}

// --- Whole builds ------------------------------------------------------------

bool multiple_of_64th(float v) { return std::rint(v * 64.0f) == v * 64.0f; }

// Every entry of the twelve tables a multiple of 1/64, table 0 all zero.
void expect_quantised(const Position& p, const std::string& what) {
    for (int s = 0; s < 128; ++s) ASSERT_EQ(p.eval_tables[6][s], 0.0f) << what << " table 0 entry " << s;
    for (PieceType t = -KING; t <= KING; ++t)
        for (int r = 0; r < 8; ++r)
            for (int f = 0; f < 8; ++f) {
                const float v = p.eval_tables[t + 6][f + 16 * r];
                ASSERT_TRUE(multiple_of_64th(v)) << what << " type " << t << " square " << f << "," << r << " = " << v;
            }
}

// Recomputes the evaluation from scratch by adding, for each square, the entry of whatever stands
// there. Empty squares read table 0 and add nothing. The result leaves out any constant that the
// build adds to its running sum separately.
float table_sum(const Position& p) {
    float sum = 0.0f;
    for (int r = 0; r < 8; ++r)
        for (int f = 0; f < 8; ++f) {
            const SquareOffset s = square_at(f, r);
            sum += eval_table(p, piece_on(p, s), s);
        }
    return sum;
}

// Runs the mirror check with engine_out pointed at a temporary file, and returns the printed text;
// the mismatch count goes out through the pointer. The global stream must be restored before the
// sink is closed, or later engine output would go to a closed file.
std::string captured_mirror_check(const Position& p, int* mismatches) {
    std::FILE* sink = std::tmpfile();
    std::FILE* saved = engine_out;
    engine_out = sink;
    *mismatches = check_table_mirror(p);
    engine_out = saved;
    // Rewinding is needed between writing and reading the same stream; it also flushes the text
    // and moves back to its start.
    std::rewind(sink);
    std::string text;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, sink)) text += buffer;
    std::fclose(sink);
    return text;
}

class BuildTest : public testing::Test {};

TEST_F(BuildTest, StartPositionSumsToZeroAndIsItsOwnMirror) {
    Position& p = setup(START_FEN_FOR_TESTS);
    // A non-zero score is planted first, so the zero sum expected below has to come from the build
    // and not from a leftover.
    top_entry(p).move.score = 3.0f;
    build_eval_tables(p);
    EXPECT_EQ(running_sum(p), 0.0f);
    expect_quantised(p, "start");
    int mismatches = -1;
    EXPECT_EQ(captured_mirror_check(p, &mismatches), "");
    EXPECT_EQ(mismatches, 0);
}

// Entries worked out by hand: base data, development, king-zone rays (the
// bishop ray through e7 halves at the pawn) and the pawn storm.
TEST_F(BuildTest, StartPositionEntries) {
    Position& p = setup(START_FEN_FOR_TESTS);
    build_eval_tables(p);
    struct {
        PieceType t;
        const char* square;
        int sixty_fourths;
    } const cases[] = {
        {PAWN, "e2", 42},    {PAWN, "e4", 85},    {KNIGHT, "g1", 154},  {BISHOP, "f6", 208},
        {QUEEN, "f6", 591},  {ROOK, "f6", 332},   {KING, "e4", -64},    {KING, "g1", 0},
        {-PAWN, "e7", -42},  {-PAWN, "e5", -85},  {-KNIGHT, "g8", -154}, {-BISHOP, "f3", -208},
    };
    for (const auto& c : cases)
        EXPECT_EQ(entry(p, c.t, c.square), c.sixty_fourths * P64) << piece_letter(c.t) << " " << c.square;
}

// Damages one White and one Black entry. The report names White's square in both cases and prints
// White's value against the negated Black value: e2 now holds 0.5 while e7 still holds -42/64,
// hence 0.656250; Black's a8 at 0.25 shows up as a1, where 0 should equal -0.25.
TEST_F(BuildTest, MirrorCheckReportsEachBrokenSquare) {
    Position& p = setup(START_FEN_FOR_TESTS);
    build_eval_tables(p);
    eval_table(p, PAWN, square("e2")) = 0.5f;
    eval_table(p, -KING, square("a8")) = 0.25f;
    int mismatches = 0;
    EXPECT_EQ(captured_mirror_check(p, &mismatches), "e2 0.500000!=0.656250\na1 0.000000!=-0.250000\n");
    EXPECT_EQ(mismatches, 2);
}

// A lone white pawn on e4 in a pawn ending: the half-open and passed file
// rules, the outposts, and the trade incentive of 1/8, with no phase terms.
TEST_F(BuildTest, PassedPawnFileEntries) {
    Position& p = setup("4k3/8/8/8/4P3/8/8/4K3 w - -");
    build_eval_tables(p);
    struct {
        PieceType t;
        const char* square;
        int sixty_fourths;
    } const cases[] = {
        {ROOK, "e2", 320 + 11},    {ROOK, "e6", 320 - 19},    {ROOK, "a3", 320 + 8},     {ROOK, "d7", 320 + 14},
        {-ROOK, "e6", -320 - 27},  {-ROOK, "e3", -320 - 29},  {-ROOK, "a3", -320 - 26},  {KNIGHT, "e6", 164},
        {KNIGHT, "e8", 147},       {KNIGHT, "a1", 169},       {-KNIGHT, "e6", -202},     {-KNIGHT, "d3", -196},
        {-KNIGHT, "d5", -188},     {BISHOP, "e7", 171},       {-BISHOP, "e7", -209},     {PAWN, "e4", 57},
        {KING, "e1", -4},          {-KING, "e8", 4},
    };
    for (const auto& c : cases)
        EXPECT_EQ(entry(p, c.t, c.square) * 64, static_cast<float>(c.sixty_fourths))
            << piece_letter(c.t) << " " << c.square;
    // Follows from the entries above: pawn e4 gives 57, the king on e1 -4 and the king on e8 +4,
    // so the kings cancel and 57/64 remains.
    EXPECT_EQ(running_sum(p), 57 * P64);
}

// The bishop on c1 shares its colour with e3, while e4 is of the other colour. Both pawn tables
// must tell these squares apart, White's with 54 against 57 and Black's with -60 against -59.
TEST_F(BuildTest, LoneBishopMarksBothPawnTablesOnItsColour) {
    Position& p = setup("4k3/8/8/8/8/8/4P3/2B1K3 w - -");  // c1: the colour of a1
    build_eval_tables(p);
    EXPECT_EQ(entry(p, PAWN, "e3") * 64, 54.0f);
    EXPECT_EQ(entry(p, PAWN, "e4") * 64, 57.0f);
    EXPECT_EQ(entry(p, -PAWN, "e3") * 64, -60.0f);
    EXPECT_EQ(entry(p, -PAWN, "e4") * 64, -59.0f);
}

// The middle pair shows the blend. Material 30 weighs opening and endgame equally, so e4 becomes
// (-64 + 6) / 2 = -29 and h1 becomes (0 - 16) / 2 = -8. The start position gives the pure opening
// values, and material 3 the pure endgame ones. Pawns do not count as material here.
TEST_F(BuildTest, KingTablesFollowThePhase) {
    struct {
        const char* fen;
        const char* square;
        int sixty_fourths;
    } const cases[] = {
        {START_FEN_FOR_TESTS, "e4", -64},
        {START_FEN_FOR_TESTS, "h1", 0},
        {"2bqkn2/pppppppp/8/8/8/8/PPPPPPPP/2BQKN2 w - -", "e4", -29},  // material 30
        {"2bqkn2/pppppppp/8/8/8/8/PPPPPPPP/2BQKN2 w - -", "h1", -8},
        {"4k3/pppppppp/8/8/8/8/PPPPPPPP/1N2K3 w - -", "e4", 6},  // material 3
        {"4k3/pppppppp/8/8/8/8/PPPPPPPP/1N2K3 w - -", "h1", -16},
    };
    for (const auto& c : cases) {
        Position& p = setup(c.fen);
        build_eval_tables(p);
        EXPECT_EQ(entry(p, KING, c.square) * 64, static_cast<float>(c.sixty_fourths)) << c.fen << " " << c.square;
    }
}

// A king on the a- or h-file has the zone of a king on the b- or g-file.
TEST_F(BuildTest, KingZoneOfAnEdgeKingCoversThreeFiles) {
    const char* pairs[][2] = {
        {"r1bq1r1k/pppp1ppp/2n2n2/4p3/4P3/2N2N2/PPPP1PPP/R1BQ1RK1 w - -",
         "r1bq1rk1/pppp1ppp/2n2n2/4p3/4P3/2N2N2/PPPP1PPP/R1BQ1RK1 w - -"},
        {"k1r5/ppp5/8/8/8/8/PPP5/K1R5 w - -", "1kr5/ppp5/8/8/8/8/PPP5/1KR5 w - -"},
    };
    // Holds the first build in a position of its own, so that its tables are still there when
    // setup supplies the second one.
    static Position first;
    for (const auto& pair : pairs) {
        ASSERT_EQ(parse_fen(first, pair[0]), 0);
        build_eval_tables(first);
        Position& second = setup(pair[1]);
        build_eval_tables(second);
        // The king and knight tables are left out of the comparison. memcmp covers whole tables,
        // off-board entries included, and compares bits, so even 0.0 against -0.0 would count as a
        // difference.
        for (PieceType t : {ROOK, BISHOP, QUEEN, PAWN, -ROOK, -BISHOP, -QUEEN, -PAWN})
            EXPECT_EQ(std::memcmp(first.eval_tables[t + 6], second.eval_tables[t + 6], sizeof first.eval_tables[0]), 0)
                << pair[0] << " table " << t;
    }
    // One file further in, the zone moves.
    ASSERT_EQ(parse_fen(first, "r1bq1k1r/pppp1ppp/2n2n2/4p3/4P3/2N2N2/PPPP1PPP/R1BQ1RK1 w - -"), 0);
    build_eval_tables(first);
    Position& g8 = setup(pairs[0][1]);
    build_eval_tables(g8);
    // Guards against the equalities above holding merely because the zone has no effect: with the
    // black king on f8 instead of g8, the rook entry on e5 has to change.
    EXPECT_NE(entry(first, ROOK, "e5"), entry(g8, ROOK, "e5"));
}

// --- Early stop ---------------------------------------------------------------

struct StopCase {
    const char* name;
    const char* fen;
    // True when the build is expected to leave the piece tables alone and set the running sum to
    // zero.
    bool stops;
};

class EarlyStopTest : public testing::TestWithParam<StopCase> {};

// Fills the twelve piece tables with 0.5 and plants a score of 7, then looks at what the build
// left behind. A stopped build must keep each on-board entry yet still reset the sum to 0; for
// other material a single changed entry is enough to show that the build ran on.
TEST_P(EarlyStopTest, DrawnMaterialKeepsTheLastTables) {
    const StopCase& c = GetParam();
    Position& p = setup(c.fen);
    for (PieceType t = -KING; t <= KING; ++t)
        if (t != NO_PIECE)
            for (float& v : p.eval_tables[t + 6]) v = 0.5f;
    top_entry(p).move.score = 7.0f;
    build_eval_tables(p);
    bool untouched = true;
    for (PieceType t = -KING; t <= KING; ++t)
        if (t != NO_PIECE)
            for (int s = 0; s < 128; ++s)
                if (s % 16 < 8) untouched &= p.eval_tables[t + 6][s] == 0.5f;
    EXPECT_EQ(untouched, c.stops);
    if (c.stops) {
        EXPECT_EQ(running_sum(p), 0.0f);
    }
}

// The stopping cases have no pawns and at most one minor piece a side. Any pawn, a rook, or two
// knights on one side lets the build run on. The last argument turns the case name into the test
// name, so names must be unique and use only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Material, EarlyStopTest,
    testing::Values(StopCase{"bare_kings", "4k3/8/8/8/8/8/8/4K3 w - -", true},
                    StopCase{"bishop", "4k3/8/8/8/8/8/8/2B1K3 w - -", true},
                    StopCase{"knight", "4k3/8/8/8/8/8/8/4K1N1 b - -", true},
                    StopCase{"black_knight", "4k1n1/8/8/8/8/8/8/4K3 w - -", true},
                    StopCase{"bishop_against_knight", "4k1n1/8/8/8/8/8/8/2B1K3 w - -", true},
                    StopCase{"bishops_of_both", "2b1k3/8/8/8/8/8/8/2B1K3 w - -", true},
                    StopCase{"three_pawns", "4k3/8/8/8/8/8/PPP5/4K3 w - -", false},
                    StopCase{"pawn", "4k3/8/8/8/8/8/4P3/4K3 w - -", false},
                    StopCase{"rook", "4k3/8/8/8/8/8/8/R3K3 w - -", false},
                    StopCase{"two_knights", "4k3/8/8/8/8/8/8/1N2K1N1 w - -", false},
                    StopCase{"minor_against_minor_and_pawn", "4k1n1/p7/8/8/8/8/8/2B1K3 w - -", false}),
    [](const testing::TestParamInfo<StopCase>& info) { return std::string(info.param.name); });

// --- Pawnless endings -----------------------------------------------------------

TEST_F(BuildTest, RookAgainstBareKing) {
    Position& p = setup("4k3/8/8/8/8/8/8/R3K3 w - -");
    build_eval_tables(p);
    const float unit = 1.0f / 128;
    EXPECT_EQ(entry(p, KING, "a1"), -14 * unit);
    EXPECT_EQ(entry(p, KING, "h8"), -14 * unit);
    EXPECT_EQ(entry(p, KING, "d4"), -2 * unit);
    EXPECT_EQ(entry(p, KING, "e1"), -8 * unit);
    EXPECT_EQ(entry(p, -KING, "a8"), 42 * unit);
    EXPECT_EQ(entry(p, -KING, "e5"), 6 * unit);
    EXPECT_EQ(entry(p, -KING, "e8"), 24 * unit);
    // a = 1/4 off every piece table of both colours, added back to the sum.
    EXPECT_EQ(entry(p, ROOK, "a1"), 4.75f);
    EXPECT_EQ(entry(p, KNIGHT, "e4") * 64, 164.0f);
    EXPECT_EQ(entry(p, -KNIGHT, "e4") * 64, -197.0f);
    EXPECT_EQ(entry(p, -QUEEN, "d8") * 64, -(576.0f + 1 + 16));
    EXPECT_EQ(entry(p, BISHOP, "c1") * 64, 192.0f - 5 - 16);
    // Traced by hand: rook 4.75, white king -8/128 = -0.0625 and black king 24/128 = 0.1875 make
    // 4.875 on the board; the 0.25 taken off the tables brings it to 5.125.
    EXPECT_EQ(running_sum(p), 5.125f);
    EXPECT_EQ(running_sum(p), table_sum(p) + 0.25f);
}

// With level material White's king takes the threefold weight, just as when White is behind, so
// the first sum is (-24 + 8) / 128 = -0.125 once the rooks cancel. In the second case the quarter
// is added to every piece table: -4.75 - 0.125 = -4.875 on the board, and -0.25 more gives -5.125.
TEST_F(BuildTest, RookAgainstRookAndTheSideBehind) {
    struct {
        const char* fen;
        int white_king_e1, black_king_e8;  // 1/128
        float rook_a1, rook_a8, sum;
    } const cases[] = {
        {"r3k3/8/8/8/8/8/8/R3K3 w - -", -24, 8, 5.0f, -5.0f, -0.125f},
        {"r3k3/8/8/8/8/8/8/4K3 w - -", -24, 8, 5.25f, -4.75f, -5.125f},
    };
    for (const auto& c : cases) {
        Position& p = setup(c.fen);
        build_eval_tables(p);
        EXPECT_EQ(entry(p, KING, "e1") * 128, static_cast<float>(c.white_king_e1)) << c.fen;
        EXPECT_EQ(entry(p, -KING, "e8") * 128, static_cast<float>(c.black_king_e8)) << c.fen;
        EXPECT_EQ(entry(p, ROOK, "a1"), c.rook_a1) << c.fen;
        EXPECT_EQ(entry(p, -ROOK, "a8"), c.rook_a8) << c.fen;
        EXPECT_EQ(running_sum(p), c.sum) << c.fen;
    }
}

// Bishop and knight against the bare king: the lone king's table drives it
// to a corner of the bishop's colour, the strong king's table to the lone
// king.
struct MatingCase {
    const char* fen;
    // +1 for White, -1 for Black; used both to pick a king table and to turn its values to the
    // stronger side's view.
    int strong;                 // side with bishop and knight
    const char* corners[2];     // corners of the bishop's colour
    // The two corners of the other colour, where the lone king cannot be mated by force.
    const char* wrong[2];
};

class BishopKnightTest : public testing::TestWithParam<MatingCase> {};

// Checks the whole shape of the lone king's table: two equal peaks in the bishop's corners, every
// other square strictly lower, the lowest value in the centre, and a steady climb along the edges.
// Any flat stretch on an edge would leave the search without a direction there.
TEST_P(BishopKnightTest, LoneKingIsWorstOffInTheBishopsCorners) {
    const MatingCase& c = GetParam();
    Position& p = setup(c.fen);
    build_eval_tables(p);
    expect_quantised(p, c.fen);
    // The lone king's table seen by the stronger side: higher is better.
    auto lone = [&](int f, int r) { return c.strong * p.eval_tables[-c.strong * KING + 6][f + 16 * r]; };
    const float best = lone(file_of(square(c.corners[0])), rank_of(square(c.corners[0])));
    EXPECT_EQ(best, lone(file_of(square(c.corners[1])), rank_of(square(c.corners[1]))));
    float refuge = best;
    int refuge_centre_distance = 0;
    for (int r = 0; r < 8; ++r)
        for (int f = 0; f < 8; ++f) {
            const SquareOffset s = square_at(f, r);
            if (lone(f, r) < refuge) {
                refuge = lone(f, r);
                // Doubled coordinates avoid halves: the distance is 1 only on d4, e4, d5 and e5,
                // and 7 on the edge. On e4, for instance, |8 - 7| and |6 - 7| both give 1.
                refuge_centre_distance = std::max(std::abs(2 * f - 7), std::abs(2 * r - 7));
            }
            if (s == square(c.corners[0]) || s == square(c.corners[1])) continue;
            EXPECT_LT(lone(f, r), best) << f << "," << r;
        }
    EXPECT_EQ(refuge_centre_distance, 1) << "the defender's best square is a centre square";
    // Along each edge the value rises step by step from the wrong corner to
    // the right one.
    for (const char* wrong : c.wrong) {
        const int wf = file_of(square(wrong)), wr = rank_of(square(wrong));
        // Both edges leading inwards from the corner. From a1 they run to h1 and to a8, which are
        // the bishop's corners whenever a1 is a wrong one.
        const int dirs[2][2] = {{wf == 0 ? 1 : -1, 0}, {0, wr == 0 ? 1 : -1}};
        for (const auto& d : dirs) {
            for (int k = 1; k < 8; ++k)
                EXPECT_GT(lone(wf + k * d[0], wr + k * d[1]), lone(wf + (k - 1) * d[0], wr + (k - 1) * d[1]))
                    << "from " << wrong << " step " << k;
        }
    }
    // The defender's refuge in the centre is better for it than any edge
    // square, the wrong corner included.
    for (int k = 0; k < 8; ++k) {
        EXPECT_LT(refuge, lone(k, 0));
        EXPECT_LT(refuge, lone(k, 7));
        EXPECT_LT(refuge, lone(0, k));
        EXPECT_LT(refuge, lone(7, k));
    }
}

// Distance is counted in king moves. Every single step that brings the strong king closer to the
// lone king must raise its value strictly, so there is no square from which approaching fails to
// pay.
TEST_P(BishopKnightTest, StrongKingIsDrawnToTheLoneKing) {
    const MatingCase& c = GetParam();
    Position& p = setup(c.fen);
    build_eval_tables(p);
    const SquareOffset lone_king = king_square(p, -c.strong);
    auto strong = [&](int f, int r) { return c.strong * p.eval_tables[c.strong * KING + 6][f + 16 * r]; };
    auto distance = [&](int f, int r) {
        return std::max(std::abs(f - file_of(lone_king)), std::abs(r - rank_of(lone_king)));
    };
    for (int r = 0; r < 8; ++r)
        for (int f = 0; f < 8; ++f)
            for (int dr = -1; dr <= 1; ++dr)
                for (int df = -1; df <= 1; ++df) {
                    const int tf = f + df, tr = r + dr;
                    // Skips targets off the board and steps that do not shorten the distance,
                    // standing still among them.
                    if (tf < 0 || tf > 7 || tr < 0 || tr > 7 || distance(tf, tr) >= distance(f, r)) continue;
                    EXPECT_GT(strong(tf, tr), strong(f, r)) << "step " << f << "," << r << " -> " << tf << "," << tr;
                }
}

// A square has the colour of a1 when its file and rank indices, counted from 0, add up to an even
// number. A bishop on f1 has 5 + 0, odd, so its corners are h1 and a8; on f8 it has 5 + 7, even,
// so they are a1 and h8.
INSTANTIATE_TEST_SUITE_P(
    Corners, BishopKnightTest,
    testing::Values(MatingCase{"8/8/8/4k3/8/8/8/4KBN1 w - -", 1, {"h1", "a8"}, {"a1", "h8"}},
                    MatingCase{"8/8/8/4k3/8/8/8/2B1K1N1 w - -", 1, {"a1", "h8"}, {"h1", "a8"}},
                    MatingCase{"4kbn1/8/8/8/4K3/8/8/8 b - -", -1, {"a1", "h8"}, {"h1", "a8"}},
                    MatingCase{"1n2k3/8/8/8/3K4/8/5b2/8 w - -", -1, {"a1", "h8"}, {"h1", "a8"}},
                    MatingCase{"8/8/3k4/8/8/8/8/1B2K1N1 w - -", 1, {"h1", "a8"}, {"a1", "h8"}}));

// Two bishops must not trigger the corner tables: both corners of the first rank are worth the
// same 42/128 that a bare king gets against a rook.
TEST_F(BuildTest, TwoBishopsUseThePlainPawnlessTables) {
    Position& p = setup("8/8/8/4k3/8/8/8/2B1KB2 w - -");
    build_eval_tables(p);
    EXPECT_EQ(entry(p, -KING, "a1"), entry(p, -KING, "h1"));
    EXPECT_EQ(entry(p, -KING, "a1") * 128, 42.0f);
    EXPECT_EQ(entry(p, KING, "e4") * 128, -2.0f);
}

// --- Colour symmetry ------------------------------------------------------------

const char* const SYMMETRY_FENS[] = {
    "r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq -",
    "r2q1rk1/pp2bppp/2n1pn2/3p4/3P4/2NBPN2/PP3PPP/R2Q1RK1 w - -",
    "8/5pk1/6p1/1P5p/8/6P1/5PKP/8 w - -",
    "4k3/8/8/8/4P3/8/8/4K3 w - -",
    "2r3k1/1p3ppp/p7/8/3P4/8/PP3PPP/2R3K1 b - -",
    "6k1/5ppp/8/8/8/8/1B3PPP/6K1 w - -",
    "r4rk1/1b3ppp/p3p3/1p6/3P4/P1N5/1PQ2PPP/R4RK1 w - -",
    "k7/p7/8/8/8/8/7P/7K w - -",
    "4k3/8/8/8/8/8/8/R3K3 w - -",
    "8/8/8/4k3/8/8/8/4KBN1 w - -",
    "3qk3/8/8/8/8/8/8/3RK3 w - -",
    "8/3k4/8/8/8/8/2B5/2B1K3 w - -",
    "QQQQQQQQ/QQQQQQQ1/8/8/8/3k4/8/K7 w - -",
};

// Swapping colours must negate the evaluation exactly. Entry (t, file, rank) is compared with the
// negated entry (-t, file, 7 - rank) of the flipped position, so a white pawn on e2 is matched
// with a black pawn on e7. The comparison is exact and covers the empty table too.
TEST(Symmetry, ColourFlippedPositionsGiveMirroredTables) {
    static Position original;
    for (const char* fen : SYMMETRY_FENS) {
        ASSERT_EQ(parse_fen(original, fen), 0) << fen;
        build_eval_tables(original);
        expect_quantised(original, fen);
        const std::string flipped = colour_flipped(fen);
        Position& mirror = setup(flipped);
        build_eval_tables(mirror);
        for (PieceType t = -KING; t <= KING; ++t)
            for (int r = 0; r < 8; ++r)
                for (int f = 0; f < 8; ++f)
                    ASSERT_EQ(mirror.eval_tables[-t + 6][f + 16 * (7 - r)], -original.eval_tables[t + 6][f + 16 * r])
                        << fen << " / " << flipped << " type " << t << " file " << f << " rank " << r + 1;
        EXPECT_EQ(running_sum(mirror), -running_sum(original)) << fen;
    }
}

// --- The dump -----------------------------------------------------------------

// Every search rewrites "eval.csv" in the working directory, and other test
// programs search in the build directory at the same time: the dump tests
// read theirs in a directory of their own.
class DumpTest : public testing::Test {
protected:
    // The path is absolute and carries the process id, so it stays valid after the directory
    // change and differs between programs running at once. Leftovers under the same name are
    // cleared before the directory is created.
    void SetUp() override {
        home_ = std::filesystem::current_path();
        dir_ = home_ / ("eval_dump_test." + std::to_string(::getpid()));
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        std::filesystem::current_path(dir_);
    }
    void TearDown() override {
        // Step out before deleting, so that the process is not left in a removed directory and
        // later tests start from the usual place.
        std::filesystem::current_path(home_);
        std::filesystem::remove_all(dir_);
    }

private:
    std::filesystem::path home_, dir_;
};

TEST_F(DumpTest, HoldsTheTwelveTablesAsText) {
    Position& p = setup("r2q1rk1/pp2bppp/2n1pn2/3p4/3P4/2NBPN2/PP3PPP/R2Q1RK1 w - -");
    // With no earlier file left, one found after the build must have been written by it.
    std::remove("eval.csv");
    build_eval_tables(p);
    std::ifstream in("eval.csv");
    ASSERT_TRUE(in) << "eval.csv written in the working directory";
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    ASSERT_EQ(lines.size(), 96u);
    int index = 0;
    for (PieceType t : {-6, -5, -4, -3, -2, -1, 1, 2, 3, 4, 5, 6})
        for (int r = 7; r >= 0; --r, ++index) {
            std::istringstream fields(lines[index]);
            std::vector<std::string> words;
            for (std::string w; fields >> w;) words.push_back(w);
            ASSERT_EQ(words.size(), 8u) << "line " << index;
            for (int f = 0; f < 8; ++f) {
                char expected[32];
                std::snprintf(expected, sizeof expected, "%f", p.eval_tables[t + 6][f + 16 * r]);
                EXPECT_EQ(words[f], expected) << "line " << index << " file " << f;
            }
            // Reading words with >> skips any run of blanks, so the separators have to be counted
            // on their own.
            EXPECT_EQ(std::count(lines[index].begin(), lines[index].end(), ' '), 7) << "one blank between values";
        }
}

// The dump's own number formatting gives exactly what "%f" gives.
TEST(Dump, TextMatchesPrintf) {
    static Position p;
    const float values[] = {0.0f,  -0.0f,      0.015625f,   -0.015625f, 123.984375f, -1000.5f,
                            5.25f, 1e-7f,      3.3f,        -2.71828f,  1e9f,        0.5f};
    int i = 0;
    for (PieceType t = -KING; t <= KING; ++t)
        for (int s = 0; s < 128; ++s) p.eval_tables[t + 6][s] = values[i++ % 12] * (s % 3 ? 1.0f : -1.0f);
    std::string expected;
    for (PieceType t : {-6, -5, -4, -3, -2, -1, 1, 2, 3, 4, 5, 6})
        for (int r = 7; r >= 0; --r)
            for (int f = 0; f < 8; ++f) {
                char word[64];
                std::snprintf(word, sizeof word, "%f%c", p.eval_tables[t + 6][f + 16 * r], f < 7 ? ' ' : '\n');
                expected += word;
            }
    static char text[EVAL_DUMP_CAPACITY];
    const size_t length = format_eval_tables(p, text);
    // The string is built from the returned length, so the test does not rely on a terminating
    // zero.
    EXPECT_EQ(std::string(text, length), expected);
}

// A dump shorter than the file it replaces leaves nothing of the old one.
TEST_F(DumpTest, ReplacesALongerFileWhole) {
    {
        // The inner block closes the stream, so the long file is complete on disk before the build
        // replaces it.
        std::ofstream old("eval.csv");
        for (int i = 0; i < 5000; ++i) old << "stale line " << i << "\n";
    }
    Position& p = setup("4k3/8/8/8/8/8/8/R3K3 w - -");
    build_eval_tables(p);
    static char text[EVAL_DUMP_CAPACITY];
    const size_t length = format_eval_tables(p, text);
    // Binary mode compares the bytes as written, without newline translation.
    std::ifstream in("eval.csv", std::ios::binary);
    const std::string written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(written, std::string(text, length));
    EXPECT_EQ(std::count(written.begin(), written.end(), '\n'), 96);
}

// A dump that cannot be opened must not disturb the evaluation: the sum is the same 5.125 as in
// the rook ending above. This fixture does not switch directories by itself, so the test does so
// and returns home before checking.
TEST_F(BuildTest, UnwritableDumpIsIgnored) {
    namespace fs = std::filesystem;
    const fs::path home = fs::current_path();
    const fs::path dir = home / "unwritable_dump";
    fs::remove_all(dir);
    fs::create_directories(dir / "eval.csv");  // a directory cannot be opened for writing
    fs::current_path(dir);
    Position& p = setup("4k3/8/8/8/8/8/8/R3K3 w - -");
    build_eval_tables(p);
    fs::current_path(home);
    EXPECT_TRUE(fs::is_directory(dir / "eval.csv"));
    EXPECT_EQ(running_sum(p), 5.125f);
    fs::remove_all(dir);
}

}  // namespace
