// The principal-variation text: move numbers, "...", piece letters,
// disambiguation, captures, checks, promotions, castling, the stop at a
// repeated position and before the undo stack is full; the position is
// restored after every build.
#include <string>
#include <vector>

#include "../search/search_fixture.h"
#include "report/thinking.h"

namespace {

using namespace search_test;

class FormatPvTest : public SearchTest {};

// Stores every move of the line after the first in the main table, under
// the position it is played from, and returns the first move.
Move store_line(Position& p, const std::vector<std::string>& line) {
    clear_main_hash();
    const Move first = find_move(p, line[0]);
    int made = 0;
    for (size_t i = 0; i + 1 < line.size(); ++i) {
        make_move(p, find_move(p, line[i]));
        p.side_to_move = -p.side_to_move;
        ++made;
        hash_store(p, ONE_PLY, 0.0f, -1.0f, 1.0f, find_move(p, line[i + 1]), 0);
    }
    for (; made > 0; --made) {
        p.side_to_move = -p.side_to_move;
        unmake_move(p);
    }
    return first;
}

std::string pv_of(const Move& first) {
    static char text[PV_BUFFER_SIZE];
    format_pv(first, text);
    return text;
}

struct PvCase {
    const char* fen;
    std::vector<std::string> game;  // played before, as game moves
    std::vector<std::string> line;
    const char* text;
};

TEST_F(FormatPvTest, TextsOfTheVariation) {
    const PvCase cases[] = {
        {START_FEN, {}, {"e2e4", "e7e5", "g1f3"}, "1. e4 e5 2. Nf3"},
        {START_FEN, {"e2e4"}, {"e7e5", "g1f3"}, "...e5 2. Nf3"},
        {START_FEN, {"e2e4", "e7e5"}, {"g1f3", "b8c6", "f1b5"}, "2. Nf3 Nc6 3. Bb5"},
        // Promotions, with and without capture and check.
        {"4k3/P7/8/8/8/8/8/4K3 w - -", {}, {"a7a8q"}, "1. a8Q+"},
        {"4k3/P7/8/8/8/8/8/4K3 w - -", {}, {"a7a8n"}, "1. a8N"},
        {"4k3/P7/8/8/8/8/8/4K3 w - -", {}, {"a7a8r"}, "1. a8R+"},
        {"1n6/P7/8/7k/8/8/8/K7 w - -", {}, {"a7b8b"}, "1. axb8B"},
        {"1n6/P7/8/7k/8/8/8/K7 w - -", {}, {"a7b8q"}, "1. axb8Q"},
        // Disambiguation: by file, by rank, by both.
        {"4k3/8/8/8/8/8/8/1N2KN2 w - -", {}, {"b1d2"}, "1. Nbd2"},
        {"4k3/8/8/R7/8/8/8/R3K3 w - -", {}, {"a1a3"}, "1. R1a3"},
        {"4k3/8/8/8/8/Q7/8/Q1Q1K3 w - -", {}, {"a1b2"}, "1. Qa1b2"},
        // Pawn captures carry their file, and only that.
        {"4k3/8/8/3p4/2P1P3/8/8/4K3 w - -", {}, {"c4d5"}, "1. cxd5"},
        {"4k3/8/8/3p4/2P1P3/8/8/4K3 w - -", {}, {"e4d5", "e8e7"}, "1. exd5 Ke7"},
        {"4k3/8/8/3Pp3/8/8/8/4K3 w - e6", {}, {"d5e6"}, "1. dxe6"},
        // Castling, a discovered check, a capture by a piece.
        {"4k3/8/8/8/8/8/8/R3K2R w KQ -", {}, {"e1g1"}, "1. O-O"},
        {"4k3/8/8/8/8/8/8/R3K2R w KQ -", {}, {"e1c1"}, "1. O-O-O"},
        {"4k3/8/8/8/8/8/4N3/4RK2 w - -", {}, {"e2c3"}, "1. Nc3+"},
        {"4k3/8/8/8/8/2q5/8/1N2K3 w - -", {}, {"b1c3", "e8d7"}, "1. Nxc3 Kd7"},
        // Set-up positions: the numbers go on from the FEN's move number
        // and side to move (move 1 without the field).
        {"4k3/8/8/8/8/8/8/4K2R b K -", {}, {"e8d7", "e1g1"}, "...Kd7 2. O-O"},
        {"rnbqkbnr/pppppppp/8/8/8/4P3/PPPP1PPP/RNBQKBNR b KQkq - 0 1", {}, {"e7e5", "d2d4"}, "...e5 2. d4"},
        {"rnbqkbnr/pppppppp/8/8/8/4P3/PPPP1PPP/RNBQKBNR b KQkq - 0 2", {}, {"e7e5", "d2d4"}, "...e5 3. d4"},
        {"rnbqkbnr/pppppppp/8/8/8/4P3/PPPP1PPP/RNBQKBNR b KQkq - 0 2", {"e7e5"}, {"d2d4", "e5d4"}, "3. d4 exd4"},
        {"4k3/8/8/8/8/8/8/4K2R w K - 7 41", {}, {"e1g1", "e8d7", "f1f7"}, "41. O-O Kd7 42. Rf7+"},
        {"4k3/8/8/8/8/8/8/4K2R w K - 7 0", {}, {"e1g1"}, "1. O-O"},           // no move 0
        {"4k3/8/8/8/8/8/8/4K2R w K - 7 x", {}, {"e1g1"}, "1. O-O"},
    };
    for (const PvCase& c : cases) {
        Position& p = setup(c.fen);
        for (const std::string& m : c.game) play(p, m);
        const Move first = store_line(p, c.line);
        const Snapshot before(p);
        EXPECT_EQ(pv_of(first), c.text) << c.fen;
        EXPECT_EQ(Snapshot(p).diff(before), "") << c.fen;
    }
}

TEST_F(FormatPvTest, AVariationThatComesBackToItsPositionsEnds) {
    Position& p = setup(START_FEN);
    const Move first = store_line(p, {"g1f3", "g8f6", "f3g1", "f6g8", "g1f3"});
    const Snapshot before(p);
    EXPECT_EQ(pv_of(first), "1. Nf3 Nf6 2. Ng1 Ng8 3. Nf3");
    EXPECT_EQ(Snapshot(p).diff(before), "");
}

TEST_F(FormatPvTest, AMoveThatIsNotThereGivesAnEmptyVariation) {
    const struct {
        const char* fen;
        const char* text;
    } cases[] = {{START_FEN, ""}, {"4k3/8/8/8/8/8/8/4K2R b K -", "..."}};
    for (const auto& c : cases) {
        setup(c.fen);
        Move bogus{};
        bogus.from = sq("a1");
        bogus.to = sq("h8");
        EXPECT_EQ(pv_of(bogus), c.text) << c.fen;
    }
}

// A stored move the generator knows but that leaves the own king attacked
// (the bishop is pinned) ends the line before it.
TEST_F(FormatPvTest, AStoredMoveThatIsIllegalEndsTheVariation) {
    Position& p = setup("4k3/4b3/8/8/8/8/8/4RK2 w - -");
    const Move first = store_line(p, {"f1g1", "e7d6"});
    EXPECT_EQ(pv_of(first), "1. Kg1");
}

// The knights shuffle until the undo stack is nearly full; the variation
// then stops while two entries are still free, though the table would go on.
TEST_F(FormatPvTest, TheVariationStopsBeforeTheUndoStackIsFull) {
    const struct {
        int plies;
        std::vector<std::string> line;
        const char* text;
    } cases[] = {
        {1020, {"b1c3", "b8c6", "a1b1"}, "511. Nc3 Nc6"},
        {1021, {"b8c6", "b1c3"}, "...Nc6"},
        {1022, {"b1c3"}, ""},
    };
    const char* shuffle[] = {"g1f3", "g8f6", "f3g1", "f6g8"};
    for (const auto& c : cases) {
        Position& p = setup(START_FEN);
        for (int i = 0; i < c.plies; ++i) {
            make_move(p, find_move(p, shuffle[i % 4]));
            p.side_to_move = -p.side_to_move;
        }
        const Move first = store_line(p, c.line);
        const Snapshot before(p);
        EXPECT_EQ(pv_of(first), c.text) << c.plies;
        EXPECT_EQ(Snapshot(p).diff(before), "") << c.plies;
    }
}

}  // namespace
