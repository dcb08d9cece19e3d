// The capture generator: what it produces, its order, its scores, and its
// agreement with the full generator.
#include <fstream>

#include "../position/board_fixture.h"

using fixture::names;
using fixture::sq;

namespace {

using Names = std::vector<std::string>;

struct CaptureCase {
    const char* fen;
    Names expected;
};

const CaptureCase CAPTURE_CASES[] = {
    {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -", {}},
    // Seventh-rank pawn: blocked gives nothing, free gives the queen push.
    {"1n2k3/1P6/8/8/8/8/8/4K3 w - -", {}},
    {"4k3/1P6/8/8/8/8/8/4K3 w - -", {"b7b8q"}},
    {"n1n1k3/1P6/8/8/8/8/8/4K3 w - -", {"b7c8q", "b7a8q", "b7b8q"}},
    {"4k3/8/8/8/8/8/1p6/R3K3 b - -", {"b2a1q", "b2b1q"}},
    // A rook behind an own piece on one side and a free file on the other.
    {"r3k3/8/8/8/8/8/8/RN2K3 w - -", {"a1a8"}},
    // Two rooks listed a1 then h1: the h1 rook's captures come first.
    {"r3k2r/8/8/8/8/8/8/R3K2R w - -", {"h1h8", "a1a8"}},
    // Kinds in order: rook, bishop, queen, knight, king, pawns.
    {"4k3/2p5/8/3pB3/2P1n3/3Q4/3nR3/4K3 w - -", {"e2e4", "e2d2", "e5c7", "d3d5", "d3d2", "d3e4", "e1d2", "c4d5"}},
    // No en passant.
    {"4k3/8/8/3pP3/8/8/8/4K3 w - d6", {}},
    // The king takes a defended piece all the same.
    {"4k3/8/8/8/8/3p4/3q4/4K3 w - -", {"e1d2"}},
    // Pawn captures, right before left, for both colours.
    {"4k3/8/8/8/8/2p1p3/3P4/4K3 w - -", {"d2e3", "d2c3"}},
    {"4k3/3p4/2P1P3/8/8/8/8/4K3 b - -", {"d7c6", "d7e6"}},
};

class Captures : public ::testing::TestWithParam<CaptureCase> {};

TEST_P(Captures, ProduceTheExpectedListInOrder) {
    const CaptureCase& c = GetParam();
    auto p = fixture::from_fen(c.fen);
    std::vector<Move> buffer(MAX_MOVES);
    Move* end = generate_captures(*p, buffer.data());
    buffer.resize(static_cast<size_t>(end - buffer.data()));
    EXPECT_EQ(names(buffer), c.expected) << c.fen;
    for (const Move& m : buffer) EXPECT_EQ(m.type, is_promotion(m.type) ? PromoteQueen : Normal);
}

INSTANTIATE_TEST_SUITE_P(GenerateCaptures, Captures, ::testing::ValuesIn(CAPTURE_CASES));

TEST(GenerateCaptures, PromotionPushHasNoVictimTerm) {
    auto p = fixture::from_fen("4k3/1P6/8/8/8/8/8/4K3 w - -");
    for (int t = 0; t < 13; ++t)
        for (int i = 0; i < 128; ++i) p->eval_tables[t][i] = t == 6 ? 0.0f : static_cast<float>(t * 128 + i) / 64.0f;
    top_entry(*p).move.score = 0.5f;
    const std::vector<Move> list = fixture::captures_of(*p);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].score, 0.5f - eval_table(*p, PAWN, sq("b7")) + eval_table(*p, QUEEN, sq("b8")));
    EXPECT_EQ(list[0].piece, PAWN);
}

// Pawn moves carry the check flag from the pawn map of the opposing king,
// also for a promotion (whose new queen is not considered).
TEST(GenerateCaptures, PawnMovesCarryTheCheckFlag) {
    struct Case {
        const char* fen;
        const char* move;
        int check;
    };
    const Case cases[] = {
        {"4k3/3n4/4P3/8/8/8/8/4K3 w - -", "e6d7", 1},
        {"4k3/8/5p2/4P3/8/8/8/4K3 w - -", "e5f6", 0},
        {"2n1k3/1P6/8/8/8/8/8/4K3 w - -", "b7c8q", 0},
        {"4k3/8/8/8/8/4p3/5N2/4K3 b - -", "e3f2", 1},
        {"4k3/8/8/8/8/8/3p4/2N3K1 b - -", "d2c1q", 0},
    };
    for (const Case& c : cases) {
        auto p = fixture::from_fen(c.fen);
        p->side_to_move = -p->side_to_move;
        ASSERT_EQ(mark_check_squares(*p), 0);
        p->side_to_move = -p->side_to_move;
        bool found = false;
        for (const Move& m : fixture::captures_of(*p))
            if (fixture::move_name(m) == c.move) {
                found = true;
                EXPECT_EQ(m.gives_check, c.check) << c.fen;
                EXPECT_EQ(m.piece, PAWN * p->side_to_move);
                // The full generator gives the same flag.
                EXPECT_EQ(fixture::find_move(*p, c.move).gives_check, c.check) << c.fen;
            }
        EXPECT_TRUE(found) << c.fen << " " << c.move;
    }
}

// On many positions the capture list is exactly the full list's captures
// (no en passant, queen promotions only) in the same order.
TEST(GenerateCaptures, AgreeWithTheFullGenerator) {
    std::ifstream in(std::string(KERTO_TESTDATA_DIR) + "/perft/perft.clean.epd");
    std::string line;
    int positions = 0, compared = 0;
    while (std::getline(in, line)) {
        const std::string fen = line.substr(0, line.find(';'));
        auto p = fixture::from_fen(fen.c_str());
        Names from_full;
        for (const Move& m : fixture::moves_of(*p)) {
            const bool capture = piece_on(*p, m.to) != NO_PIECE && m.type != EnPassant;
            if ((capture && (!is_promotion(m.type) || m.type == PromoteQueen)) || m.type == PromoteQueen)
                from_full.push_back(fixture::move_name(m));
        }
        const Names from_captures = names(fixture::captures_of(*p));
        // Same pieces and directions in the same order: the same sequence.
        EXPECT_EQ(from_captures, from_full) << fen;
        compared += static_cast<int>(from_captures.size());
        ++positions;
    }
    EXPECT_GT(positions, 150);
    EXPECT_GT(compared, 100);
}

}  // namespace
