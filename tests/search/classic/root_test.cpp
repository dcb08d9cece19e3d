// The root search: mates found with their exact scores, games already over
// at the root, the single legal move, the depth limit, draws the root must
// see, the expected reply, the book hook, the node limit, the test-position
// stop and a position left as it was.
#include <fstream>
#include <set>

#include "book/book.h"
#include "../search_fixture.h"

namespace {

using namespace search_test;

class RootTest : public SearchTest {};

constexpr PlyDepth DEEP = 8 * ONE_PLY;

struct MateCase {
    const char* fen;
    Score score;             // from the root side's view
    const char* best;        // the only move that reaches it, or null
};

// Mate in n scores 513 - n at the root: the root does not lower its own
// mate score, every node below it does. (Inside the tree any mate fails
// high against the root's window, which ends at 128, so where a longer mate
// is met first the score shows that one; these positions have one pattern.)
TEST_F(RootTest, MatesAreFoundWithTheirExactScores) {
    const MateCase cases[] = {
        {"6k1/5ppp/8/8/8/8/8/R5K1 w - -", 512.0f, "a1a8"},                    // back rank
        {"r5k1/8/8/8/8/8/5PPP/6K1 b - -", 512.0f, "a8a1"},                    // the same for Black
        {"6rk/6pp/8/6N1/8/8/8/6K1 w - -", 512.0f, "g5f7"},                    // smothered
        {"4k3/8/4K3/8/8/8/8/7R w - -", 512.0f, "h1h8"},                       // king and rook
        {"7k/8/8/8/8/8/R7/1R4K1 w - -", 511.0f, nullptr},                      // the ladder
        {"2k5/8/1K6/8/8/8/8/7R w - -", 511.0f, nullptr},
        {"r5rk/5p1p/5R2/4B3/8/8/7P/7K w - -", 510.0f, "f6a6"},
        {"7k/7p/8/8/4b3/5r2/5P1P/R5RK b - -", 510.0f, "f3a3"},                // the same for Black
        {"7k/R7/8/8/8/8/8/1R4K1 b - -", -511.0f, "h8g8"},                     // mated next move
    };
    for (const MateCase& c : cases) {
        Position& p = setup(c.fen);
        search_root(DEEP);
        EXPECT_EQ(root_score, c.score) << c.fen;
        ASSERT_FALSE(is_no_move(best_move)) << c.fen;
        if (c.best) {
            EXPECT_EQ(move_name(best_move), c.best) << c.fen;
        }
        EXPECT_TRUE(legal_in(p, best_move)) << c.fen;
        // A mate ends the search before the depth limit.
        EXPECT_LT(iteration_depth, DEEP) << c.fen;
    }
}

TEST_F(RootTest, AGameOverAtTheRootGivesNoMove) {
    const char* fens[] = {
        "R5k1/5ppp/8/8/8/8/8/6K1 b - -",  // checkmate
        "7k/5Q2/6K1/8/8/8/8/8 b - -",     // stalemate
        "4k3/4R3/8/8/8/8/8/4K3 w - -",    // Black's king can be taken: illegal
    };
    for (const char* fen : fens) {
        Position& p = setup(fen);
        const Snapshot before(p);
        search_root(DEEP);
        EXPECT_TRUE(is_no_move(best_move)) << fen;
        EXPECT_TRUE(is_no_move(expected_reply)) << fen;
        EXPECT_EQ(Snapshot(p).diff(before), "") << fen;
    }
}

TEST_F(RootTest, MateAndStalemateAtTheRootAfterTheFirstIteration) {
    setup("R5k1/5ppp/8/8/8/8/8/6K1 b - -");
    search_root(DEEP);
    EXPECT_EQ(root_score, -MATE_SCORE);
    EXPECT_EQ(root_move_count, 0);
}

TEST_F(RootTest, AnIllegalRootReturnsBeforeGeneratingAnything) {
    setup("4k3/4R3/8/8/8/8/8/4K3 w - -");
    xboard_mode = true;
    post_thinking = true;
    CapturedOutput out;
    search_root(DEEP);
    EXPECT_EQ(stat_pos, 0u);
    EXPECT_EQ(out.text(), "");
}

TEST_F(RootTest, ASingleLegalMoveStopsAfterTwoPlies) {
    setup("7k/R7/8/8/8/8/8/1R4K1 b - -");
    search_root(DEEP);
    EXPECT_EQ(move_name(best_move), "h8g8");
    EXPECT_EQ(iteration_depth, 2 * ONE_PLY);
    EXPECT_EQ(root_move_count, 1);
}

// After the last iteration the depth is one unit below the next whole ply,
// so that whole plies show the last completed iteration.
TEST_F(RootTest, TheDepthLimitEndsOneUnitBelowTheNextIteration) {
    const struct {
        PlyDepth max_depth;
        PlyDepth final_depth;
        bool has_move;
    } cases[] = {{0, 511, false}, {511, 511, false}, {512, 767, true}, {767, 767, true}, {768, 1023, true}, {1024, 1279, true}};
    for (const auto& c : cases) {
        setup(START_FEN);
        search_root(c.max_depth);
        EXPECT_EQ(iteration_depth, c.final_depth) << c.max_depth;
        EXPECT_EQ(!is_no_move(best_move), c.has_move) << c.max_depth;
    }
}

// With 99 reversible plies behind, every quiet move of White's rook (mate
// included) reaches the hundredth and is a draw, in both styles.
TEST_F(RootTest, AMateOnTheHundredthReversiblePlyIsADraw) {
    const struct {
        int reversible;
        Score score;
    } cases[] = {{98, 512.0f}, {99, draw_score}};
    for (SearchStyle style : {SearchStyle::Classic, SearchStyle::Modern}) {
        settings.style = style;
        for (const auto& c : cases) {
            Position& p = setup("6k1/5ppp/8/8/8/8/8/R5K1 w - -");
            p.reversible_moves = c.reversible;
            search_root(4 * ONE_PLY);
            EXPECT_EQ(root_score, c.score) << c.reversible << (style == SearchStyle::Modern ? " Modern" : " Classic");
        }
    }
}

TEST_F(RootTest, TheExpectedReplyIsALegalMoveAfterTheBestMove) {
    const char* fens[] = {
        "r1b1r1k1/ppp2ppp/2nb1q2/8/2B5/1P1Q1N2/P1PP1PPP/R1B2RK1 w - -",
        "2krr3/pppb1ppp/3b4/3q4/3P3n/2P2N1P/PP2B1P1/R1BQ1RK1 b - -",
        START_FEN,
    };
    for (const char* fen : fens) {
        Position& p = setup(fen);
        const Snapshot before(p);
        search_root(5 * ONE_PLY);
        ASSERT_FALSE(is_no_move(best_move)) << fen;
        ASSERT_FALSE(is_no_move(expected_reply)) << fen;
        EXPECT_EQ(Snapshot(p).diff(before), "") << fen;
        make_move(p, best_move);
        p.side_to_move = -p.side_to_move;
        EXPECT_TRUE(legal_in(p, expected_reply)) << fen << " " << move_name(expected_reply);
        p.side_to_move = -p.side_to_move;
        unmake_move(p);
    }
}

TEST_F(RootTest, NoExpectedReplyAfterAMate) {
    setup("6k1/5ppp/8/8/8/8/8/R5K1 w - -");
    search_root(DEEP);
    EXPECT_EQ(root_score, 512.0f);
    EXPECT_TRUE(is_no_move(expected_reply));
}

TEST_F(RootTest, SearchesLeaveThePositionAsTheyFoundIt) {
    const char* fens[] = {
        START_FEN,
        "r3k2r/pp1n1ppp/1qpnp3/3bN1PP/3P2Q1/2B1R3/PPP2P2/2KR1B2 w kq -",
        "rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6",
        "8/pp3k2/2p1qp2/2P5/5P2/1R2p1rp/PP2R3/4K2Q b - -",
    };
    for (const char* fen : fens) {
        Position& p = setup(fen);
        play(p, p.side_to_move > 0 ? "a2a3" : "a7a6");
        const Snapshot before(p);
        search_root(5 * ONE_PLY);
        EXPECT_EQ(Snapshot(p).diff(before), "") << fen;
    }
}

TEST_F(RootTest, AFixedDepthSearchIsRepeatable) {
    uint64_t nodes[2];
    Move moves[2];
    Score scores[2];
    for (int run = 0; run < 2; ++run) {
        setup("r1bqk2r/pppp1Npp/8/2bnP3/8/6K1/PB4PP/RN1Q3R b kq -");
        search_root(5 * ONE_PLY);
        nodes[run] = stat_moves + stat_qmoves;
        moves[run] = best_move;
        scores[run] = root_score;
    }
    EXPECT_EQ(nodes[0], nodes[1]);
    EXPECT_TRUE(same_move(moves[0], moves[1]));
    EXPECT_EQ(scores[0], scores[1]);
}

TEST_F(RootTest, TheNodeLimitStopsTheSearch) {
    for (uint64_t limit : {2000u, 20000u}) {
        setup(START_FEN);
        node_limit = limit;
        search_root(REGULAR_DEPTH_LIMIT);
        const uint64_t nodes = stat_moves + stat_qmoves;
        EXPECT_GE(nodes, limit);
        // After the stop every remaining node returns after one descent.
        EXPECT_LT(nodes, 2 * limit);
        EXPECT_LT(iteration_depth, REGULAR_DEPTH_LIMIT);
        node_limit = 0;
    }
}

// A stop that comes before any root move is scored still leaves a legal
// move (an empty one would mean the game is over), unless there is none.
TEST_F(RootTest, AStopBeforeTheFirstScoredMoveStillGivesALegalMove) {
    const struct {
        const char* fen;
        bool has_move;
    } cases[] = {
        {START_FEN, true},
        {"4r2k/8/8/8/3q4/8/4N3/4K3 w - -", true},  // the first moves by the pinned knight are illegal
        {"R5k1/5ppp/8/8/8/8/8/6K1 b - -", false},  // checkmate
    };
    for (const auto& c : cases) {
        Position& p = setup(c.fen);
        node_limit = 1;
        search_root(REGULAR_DEPTH_LIMIT);
        node_limit = 0;
        EXPECT_EQ(!is_no_move(best_move), c.has_move) << c.fen;
        if (c.has_move) {
            EXPECT_TRUE(legal_in(p, best_move)) << c.fen << " " << move_name(best_move);
        }
    }
}

// A stop a few nodes into the third iteration, inside its first root move:
// the move, score and depth of the completed second iteration stand (the
// interrupted iteration's -512 would report a mate that is not there).
TEST_F(RootTest, AStopInsideTheFirstMoveOfAnIterationKeepsTheLastCompletedOne) {
    const char* fens[] = {START_FEN, "r1b1r1k1/ppp2ppp/2nb1q2/8/2B5/1P1Q1N2/P1PP1PPP/R1B2RK1 w - -"};
    for (const char* fen : fens) {
        setup(fen);
        search_root(2 * ONE_PLY);
        const Move completed_move = best_move;
        const Score completed_score = root_score;
        const uint64_t completed_nodes = stat_moves + stat_qmoves;

        setup(fen);
        node_limit = completed_nodes + 3;
        search_root(REGULAR_DEPTH_LIMIT);
        node_limit = 0;
        EXPECT_TRUE(same_move(best_move, completed_move)) << fen << " " << move_name(best_move);
        EXPECT_EQ(root_score, completed_score) << fen;
        EXPECT_EQ(iteration_depth, 2 * ONE_PLY) << fen;
    }
}

// "benchsearch": the expected move of a test position, once best, stops a
// search whose hard limit is one second at once (the two seconds of grace
// exceed half of it). Without a hard limit the rule does not apply.
TEST_F(RootTest, TheExpectedMoveOfATestPositionStopsTheSearch) {
    constexpr const char* HANGING_QUEEN = "4k3/8/8/3q4/8/8/8/3RK3 w - -";
    Position& p = setup(HANGING_QUEEN);
    expected_move = find_move(p, "d1d5");
    time_budget.max_us = 1000000;
    search_root(REGULAR_DEPTH_LIMIT);
    EXPECT_EQ(move_name(best_move), "d1d5");
    EXPECT_EQ(iteration_depth, 2 * ONE_PLY);

    setup(HANGING_QUEEN);
    time_budget.max_us = 0;
    search_root(4 * ONE_PLY);
    EXPECT_EQ(move_name(best_move), "d1d5");
    EXPECT_EQ(iteration_depth, 5 * ONE_PLY - 1);
    EXPECT_EQ(solution_time_us, 0u);
}

// The book hook: a random choice among the book moves within book_margin
// of the best book score, without a search, root_score untouched.
TEST_F(RootTest, ABookMoveIsChosenWithinTheMarginWithoutSearching) {
    Position& p = setup(START_FEN);
    const struct {
        const char* move;
        float score;
    } book[] = {{"e2e4", 0.30f}, {"d2d4", 0.20f}, {"g1f3", 0.06f}, {"a2a3", -1.0f}};
    std::vector<BookEntry> entries;
    for (const auto& b : book) {
        const Move m = find_move(p, b.move);
        make_move(p, m);
        entries.push_back(make_book_entry(book_key(p.position_key, p.side_to_move), b.score));
        unmake_move(p);
    }
    std::sort(entries.begin(), entries.end(),
              [](const BookEntry& a, const BookEntry& b) { return entry_key(a) < entry_key(b); });
    {
        std::ofstream file(BOOK_FILE_NAME, std::ios::binary);
        file.write(reinterpret_cast<const char*>(entries.data()),
                   static_cast<std::streamsize>(entries.size() * sizeof(BookEntry)));
    }
    unload_book();
    load_book();
    ASSERT_EQ(opening_book.count, 4);

    book_disabled = false;
    xboard_mode = true;
    post_thinking = true;
    CapturedOutput out;
    std::set<std::string> chosen;
    for (int i = 0; i < 60; ++i) {
        setup(START_FEN);
        root_score = 1.25f;
        search_root(DEEP);
        chosen.insert(move_name(best_move));
        EXPECT_EQ(root_score, 1.25f);
        EXPECT_EQ(stat_moves + stat_qmoves, 0u);
    }
    EXPECT_EQ(chosen, (std::set<std::string>{"d2d4", "e2e4", "g1f3"}));
    EXPECT_EQ(out.text(), "");

    // Switched off, the same position is searched.
    book_disabled = true;
    setup(START_FEN);
    search_root(3 * ONE_PLY);
    EXPECT_GT(stat_moves, 0u);

    unload_book();
    std::remove(BOOK_FILE_NAME);
}

}  // namespace
