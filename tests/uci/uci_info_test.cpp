// The UCI info line: scores in centipawns and mate distances in moves,
// coordinate move text, and the principal variation rebuilt from the main
// table, legal from the root.
#include <regex>
#include <string>

#include "movegen/movegen.h"
#include "position/make_move.h"
#include "report/stats.h"
#include "report/uci_info.h"
#include "search/search.h"
#include "search/thread_flags.h"
#include "uci_fixture.h"

namespace {

using namespace uci_fixture;

// Checks the text the engine reports about a search, from single scores and moves up to the
// complete info line. Scores and moves are compared with tables of expected text. The variation
// tests play a line with store_and_play, which leaves a table entry at each position, go back to
// the root with take_back and let collect_pv walk the entries again. The info line tests fill the
// search's result globals through publish and capture what uci_print_info prints. Game position
// and main table are shared globals, so the fixtures clear the table, and a position must be set
// before a move is looked up in it.
struct ScoreCase {
    Score score;
    const char* text;
};

// Root scores: a move that mates at once scores 512, each further move of
// the winner one point less; a root side mated after its move sees -511.
const ScoreCase score_cases[] = {
    {0.0f, "cp 0"},           {0.25f, "cp 25"},          {-1.5f, "cp -150"},
    {3.015625f, "cp 302"},    {-0.004f, "cp 0"},         {127.0f, "cp 12700"},
    {128.0f, "cp 12800"},     {-128.0f, "cp -12800"},    {512.0f, "mate 1"},
    {511.0f, "mate 2"},       {510.0f, "mate 3"},        {500.0f, "mate 13"},
    {-511.0f, "mate -1"},     {-510.0f, "mate -2"},      {-500.0f, "mate -12"},
    {-512.0f, "mate 0"},
};

// Centipawns are rounded, not cut: 3.015625 is 301.5625 and prints 302, while -0.004 prints 0
// without a minus sign. A score of 128 still counts as centipawns. For mates, 500 gives 512 - 500
// + 1 = 13 and -500 gives -(512 - 500) = -12.
TEST(UciScore, CentipawnsAndMateDistances) {
    for (const ScoreCase& c : score_cases) {
        char text[32];
        EXPECT_STREQ(format_uci_score(c.score, text, sizeof text), c.text) << c.score;
    }
}

// The number alone must follow the same rule as the text: 509 gives 512 - 509 + 1 = 4, -509 gives
// -3. Zero means that the score is no mate score.
TEST(UciScore, MateMovesAgreeWithTheText) {
    EXPECT_EQ(uci_mate_moves(512.0f), 1);
    EXPECT_EQ(uci_mate_moves(509.0f), 4);
    EXPECT_EQ(uci_mate_moves(-509.0f), -3);
    EXPECT_EQ(uci_mate_moves(100.0f), 0);
    EXPECT_EQ(uci_mate_moves(-100.0f), 0);
}

struct TextCase {
    const char* fen;
    const char* move;  // found through the move input, printed back
};

// Castling is written as the king's two-file step, en passant like a plain capture, and a
// promotion with a lower-case letter at the end.
const TextCase text_cases[] = {
    {START_FEN, "e2e4"},
    {START_FEN, "b1a3"},
    {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq -", "e1g1"},
    {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq -", "e1c1"},
    {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq -", "e8c8"},
    {"4k3/8/8/3pP3/8/8/8/4K3 w - d6", "e5d6"},
    {"3r2k1/4P3/8/8/8/8/8/4K3 w - -", "e7e8q"},
    {"3r2k1/4P3/8/8/8/8/8/4K3 w - -", "e7d8n"},
    {"3r2k1/4P3/8/8/8/8/8/4K3 w - -", "e7e8b"},
    {"3r2k1/4P3/8/8/8/8/8/4K3 w - -", "e7e8r"},
    {"4k3/8/8/8/8/8/p7/4K3 b - -", "a2a1q"},
    {"7k/8/8/8/8/8/8/K7 w - -", "a1b2"},
    {"k7/8/8/8/8/8/8/7K w - -", "h1g1"},
};

TEST(UciMoveText, RoundTripsThroughTheMoveInput) {
    ensure_engine();
    for (const TextCase& c : text_cases) {
        ASSERT_EQ(read_fen(c.fen), 0) << c.fen;
        Move move{};
        ASSERT_TRUE(uci_find_move(current_position, c.move, move)) << c.move;
        // Two squares, a promotion letter and the closing zero need six bytes at most.
        char text[6];
        EXPECT_STREQ(coordinate_move_text(move, text), c.move);
    }
}

// Stores `text` as the table move of the current game position, then plays it.
void store_and_play(const char* text) {
    Move move{};
    ASSERT_TRUE(uci_find_move(current_position, text, move)) << text;
    // The entry must be stored before the move is made, because it belongs to the position in
    // which the move is chosen.
    hash_store(current_position, 512, 0.0f, -1.0f, 1.0f, move, 0);
    make_move(current_position, move);
    // The side to move is switched by hand after make_move; without this the next text would be
    // looked up for the wrong side.
    current_position.side_to_move = -current_position.side_to_move;
}

// Undoes store_and_play in reverse order: the side is switched back first, so unmake_move runs
// with the same side to move as make_move did. The table entries stay, which is what the variation
// tests rely on.
void take_back(int plies) {
    for (int i = 0; i < plies; ++i) {
        current_position.side_to_move = -current_position.side_to_move;
        unmake_move(current_position);
    }
}

// Joins the moves from collect_pv with single spaces; a count of zero gives an empty string.
std::string pv_text(const Move& first) {
    Move pv[UCI_PV_MAX];
    const int n = collect_pv(current_position, first, pv, UCI_PV_MAX);
    std::string text;
    for (int i = 0; i < n; ++i) {
        char move[6];
        if (i) text.push_back(' ');
        text.append(coordinate_move_text(pv[i], move));
    }
    return text;
}

// Uses EXPECT_TRUE because the ASSERT macros need a function that returns void. After a failed
// lookup the caller still gets a move and the test runs on.
Move root_move(const char* text) {
    Move move{};
    EXPECT_TRUE(uci_find_move(current_position, text, move)) << text;
    return move;
}

class UciPv : public ::testing::Test {
protected:
    void SetUp() override {
        ensure_engine();
        // Entries of an earlier test would otherwise lengthen a line: a reply to e2e4 left in the
        // table would break the test that expects e2e4 alone.
        clear_main_hash();
    }
};

TEST_F(UciPv, FollowsTheTableAndRestoresThePosition) {
    set_position("startpos");
    for (const char* m : {"e2e4", "e7e5", "g1f3", "b8c6"}) store_and_play(m);
    take_back(4);
    const std::string before = game_fen();
    // The FEN text does not show the undo stack, so its top is compared separately to find a move
    // that was played but not taken back.
    const int undo_top = current_position.undo_top;
    EXPECT_EQ(pv_text(root_move("e2e4")), "e2e4 e7e5 g1f3 b8c6");
    EXPECT_EQ(game_fen(), before);
    EXPECT_EQ(current_position.undo_top, undo_top);
    EXPECT_EQ(current_position.side_to_move, 1);
}

// The root entry says d2d4, but the line must begin with the move handed in. Nothing is stored
// after e2e4, so it ends there.
TEST_F(UciPv, StartsFromTheGivenMoveEvenIfTheTableSaysOtherwise) {
    set_position("startpos");
    store_and_play("d2d4");
    take_back(1);
    EXPECT_EQ(pv_text(root_move("e2e4")), "e2e4");
}

TEST_F(UciPv, StopsAtAnIllegalTableMove) {
    // After 1. e4 the table holds a black move that leaves its king in check.
    set_position("fen 4k3/8/8/8/8/8/3Q4/4K3 w - - 0 1");
    store_and_play("d2d7");
    // Built by hand, since uci_find_move accepts legal moves only. The queen on d7 attacks e7, so
    // the king may not step there. The entry is stored with black to move, right after d2d7.
    Move illegal{};
    illegal.from = sq("e8");
    illegal.to = sq("e7");
    hash_store(current_position, 512, 0.0f, -1.0f, 1.0f, illegal, 0);
    take_back(1);
    EXPECT_EQ(pv_text(root_move("d2d7")), "d2d7");
}

// The move that completes the repetition is still part of the line; only what would follow it is
// left out.
TEST_F(UciPv, StopsWhereTheLineRepeats) {
    set_position("startpos");
    for (const char* m : {"g1f3", "g8f6", "f3g1", "f6g8"}) store_and_play(m);
    take_back(4);
    // The fourth move returns to the start: the table would go round for ever.
    EXPECT_EQ(pv_text(root_move("g1f3")), "g1f3 g8f6 f3g1 f6g8");
}

TEST_F(UciPv, CastlingEnPassantAndPromotionInCoordinates) {
    set_position("fen r3k3/6P1/8/3pP3/8/8/8/4K2R w Kq d6 0 1");
    for (const char* m : {"e5d6", "e8c8", "g7g8q", "c8d7", "e1g1"}) store_and_play(m);
    take_back(5);
    EXPECT_EQ(pv_text(root_move("e5d6")), "e5d6 e8c8 g7g8q c8d7 e1g1");
}

TEST_F(UciPv, NoMoveGivesAnEmptyLine) { EXPECT_EQ(pv_text(Move{}), ""); }

// The info line itself, with the search results set by hand.
class UciInfoLine : public ::testing::Test {
protected:
    void SetUp() override {
        ensure_engine();
        clear_main_hash();
        set_position("startpos");
        // The info line reports the sum of both counters, hence the 2000 nodes expected below.
        stat_moves = 1500;
        stat_qmoves = 500;
    }
    // Sets the globals that uci_print_info reads. The move text is looked up in the current game
    // position, so set_position has to come first; a null pointer stands for a search without a
    // best move.
    void publish(const char* move, Score score, int plies, uint64_t start_us) {
        best_move = move ? root_move(move) : Move{};
        best_root_move = best_move;
        root_score = score;
        iteration_depth = plies * ONE_PLY;
        search_start_us = start_us;
    }
    // Each call has its own capture, so the text holds the output of this one call.
    std::string line() {
        CapturedOutput out;
        uci_print_info();
        return out.text();
    }
};

TEST_F(UciInfoLine, CentipawnLine) {
    store_and_play("e2e4");
    store_and_play("c7c5");
    take_back(2);
    // The start lies two seconds back, which bounds the fields that depend on the clock: at least
    // 2000 ms, and 2000 nodes over that time give at most 1000 per second.
    publish("e2e4", 0.37f, 5, static_cast<uint64_t>(clock_us()) - 2000000);
    const std::string text = line();
    const std::regex format(
        "info depth 5 seldepth 5 score cp 37 nodes 2000 nps ([0-9]+) hashfull ([0-9]+) time ([0-9]+) pv e2e4 c7c5\n");
    std::smatch match;
    ASSERT_TRUE(std::regex_match(text, match, format)) << text;
    EXPECT_LE(std::stoll(match[2]), 1000) << "permille";
    EXPECT_GE(std::stoll(match[3]), 2000) << "milliseconds since the search start";
    EXPECT_LE(std::stoll(match[1]), 1000) << "2000 nodes in at least two seconds";
}

TEST_F(UciInfoLine, MateLineIsInMovesOfTheEngine) {
    set_position("fen 6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1");
    publish("a1a8", 512.0f, 2, static_cast<uint64_t>(clock_us()));
    // The space after the number matters: without it, "mate 1" would also match "mate 13".
    EXPECT_NE(line().find(" score mate 1 "), std::string::npos);
    set_position("fen 6k1/5ppp/8/8/8/8/8/R5K1 b - - 0 1");
    publish("h7h6", -511.0f, 3, static_cast<uint64_t>(clock_us()));
    EXPECT_NE(line().find(" score mate -1 "), std::string::npos);
}

TEST_F(UciInfoLine, IterationCutShortKeepsTheLastScore) {
    const uint64_t start = static_cast<uint64_t>(clock_us());
    publish("d2d4", 0.5f, 6, start);
    // The output is dropped, but the call is needed: it shows uci_print_info the 0.5 of depth 6,
    // which the second line must repeat as cp 50.
    line();
    // The next iteration was stopped during its first move: the root score
    // was reset to -512 but the best move of depth 6 stands.
    root_score = -MATE_SCORE;
    iteration_depth = 7 * ONE_PLY;
    const std::string text = line();
    EXPECT_NE(text.find("info depth 7 seldepth 7 score cp 50 "), std::string::npos) << text;
    EXPECT_NE(text.find(" pv d2d4"), std::string::npos) << text;
}

TEST_F(UciInfoLine, StoppedBeforeAnyScoreShowsNoScore) {
    publish(nullptr, -MATE_SCORE, 2, static_cast<uint64_t>(clock_us()) + 1);
    const std::string text = line();
    EXPECT_EQ(text.find("score"), std::string::npos) << text;
    EXPECT_EQ(text.find(" pv"), std::string::npos) << text;
    // Searching backwards from position 0 can match only at the start of the text. The nodes field
    // directly after seldepth confirms that the score was left out.
    EXPECT_EQ(text.rfind("info depth 2 seldepth 2 nodes 2000 ", 0), 0u) << text;
}

// Both roots publish the same score and no move, so only the position can tell them apart: the
// rook on a8 gives check, the queen on b6 does not. The whole line is compared, so further fields
// would fail the test.
TEST_F(UciInfoLine, MatedAndStalematedRoots) {
    set_position("fen R5k1/5ppp/8/8/8/8/8/6K1 b - - 0 1");
    publish(nullptr, -MATE_SCORE, 2, static_cast<uint64_t>(clock_us()) + 2);
    EXPECT_EQ(line(), "info depth 0 score mate 0\n");
    set_position("fen k7/8/1Q6/8/8/8/8/7K b - - 0 1");
    publish(nullptr, -MATE_SCORE, 2, static_cast<uint64_t>(clock_us()) + 3);
    EXPECT_EQ(line(), "info depth 0 score cp 0\n");
}

}  // namespace
