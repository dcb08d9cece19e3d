// "minmaxbook": the tree walk over the book positions, the negamax values,
// transpositions, repetitions, illegal book moves and the leaf values.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "book/build_book.h"
#include "book_support.h"
#include "engine/game.h"
#include "search/search.h"
#include "search/settings.h"
#include "search/thread_flags.h"

namespace {

// Leaf searches run at a small depth here so that the tests stay quick; the
// values are compared with a search of the same depth made by the test.
constexpr PlyDepth TEST_LEAF_DEPTH = 3 * ONE_PLY;

class BuildBookTest : public ::testing::Test {
protected:
    TestDirectory directory_;
    void SetUp() override {
        init_engine_for_tests();
        book_leaf_depth = TEST_LEAF_DEPTH;
        remove_file(BOOK_FILE_NAME);
        remove_file(BUILT_BOOK_FILE_NAME);
        unload_book();
    }
    void TearDown() override {
        remove_file(BOOK_FILE_NAME);
        remove_file(BUILT_BOOK_FILE_NAME);
        unload_book();
        book_leaf_depth = BOOK_LEAF_DEPTH;
        book_disabled = false;
    }

    // Writes the book, sets up `fen`, runs "minmaxbook"; returns its output.
    std::string build(const std::vector<BookEntry>& book, const char* fen = INITIAL) {
        write_book(book);
        load_book();
        read_fen(fen);
        return capture_output([] { build_book(); });
    }

    // The built book as key -> score, checking that it is sorted.
    std::map<uint64_t, float> built() {
        const std::vector<BookEntry> entries = read_book_file(BUILT_BOOK_FILE_NAME);
        std::map<uint64_t, float> scores;
        for (size_t i = 0; i < entries.size(); ++i) {
            if (i > 0) {
                EXPECT_LT(entry_key(entries[i - 1]), entry_key(entries[i])) << "sorted, each key once";
            }
            EXPECT_EQ(entries[i].reserved, 0u);
            scores[entry_key(entries[i])] = entries[i].score;
        }
        return scores;
    }

    // The value a leaf search gives `fen` for its side to move.
    static float leaf_value(const char* fen) {
        const bool saved = book_disabled;
        book_disabled = true;
        read_fen(fen);
        capture_output([] { search_root(TEST_LEAF_DEPTH); });
        book_disabled = saved;
        return std::clamp(root_score, -BOOK_SCORE_LIMIT, BOOK_SCORE_LIMIT);
    }
};

size_t count_of(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

TEST_F(BuildBookTest, TwoLeavesAreSearchedAndStoredWithNegatedScores) {
    const uint64_t e4 = key_after(INITIAL, "e4");
    const uint64_t d4 = key_after(INITIAL, "d4");
    const std::string output = build({make_book_entry(e4, 3.0f), make_book_entry(d4, -3.0f)});
    const std::string book_bytes = read_text_file(BOOK_FILE_NAME);

    // Progress line per leaf, then the summary.
    EXPECT_NE(output.find("\nprevious: 2, now 0, endpoints 1\n"), std::string::npos) << output;
    EXPECT_NE(output.find("\nprevious: 2, now 1, endpoints 2\n"), std::string::npos) << output;
    EXPECT_EQ(output.substr(output.size() - 19), "previous: 2, now 2\n") << output;

    const std::map<uint64_t, float> scores = built();
    ASSERT_EQ(scores.size(), 2u);
    const float after_e4 = leaf_value("rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq -");
    const float after_d4 = leaf_value("rnbqkbnr/pppppppp/8/8/3P4/8/PPP1PPPP/RNBQKBNR b KQkq -");
    EXPECT_FLOAT_EQ(scores.at(e4), -after_e4);
    EXPECT_FLOAT_EQ(scores.at(d4), -after_d4);

    // The installed book is not touched; the settings of the build stay.
    EXPECT_EQ(read_text_file(BOOK_FILE_NAME), book_bytes);
    EXPECT_TRUE(book_disabled);
    // The game position is back, with its own root moves.
    EXPECT_EQ(current_position.undo_top, 0);
    EXPECT_EQ(root_moves_end - root_moves, 20);
    EXPECT_EQ(time_budget.max_us.load(), 0u);
    EXPECT_EQ(time_budget.target_us.load(), 0u);
}

TEST_F(BuildBookTest, SecondBuildInTheSameProcessWritesEverythingAgain) {
    const std::vector<BookEntry> book = {make_book_entry(key_after(INITIAL, "e4"), 0.0f),
                                         make_book_entry(key_after(INITIAL, "d4"), 0.0f)};
    build(book);
    const std::map<uint64_t, float> first = built();
    const std::string output = build(book);
    EXPECT_EQ(count_of(output, "endpoints"), 2u) << "the leaves are valued again";
    EXPECT_EQ(built(), first);
}

TEST_F(BuildBookTest, TranspositionIsSearchedOnceAndWrittenOnce) {
    // 1. Nf3 Nf6 2. Nc3 and 1. Nc3 Nf6 2. Nf3 reach the same position.
    const std::vector<BookEntry> book = {
        make_book_entry(key_after(INITIAL, "Nf3"), 0.0f), make_book_entry(key_after(INITIAL, "Nc3"), 0.0f),
        make_book_entry(key_after(INITIAL, "Nf3 Nf6"), 0.0f), make_book_entry(key_after(INITIAL, "Nc3 Nf6"), 0.0f),
        make_book_entry(key_after(INITIAL, "Nf3 Nf6 Nc3"), 0.0f)};
    ASSERT_EQ(key_after(INITIAL, "Nf3 Nf6 Nc3"), key_after(INITIAL, "Nc3 Nf6 Nf3"));
    const std::string output = build(book);
    EXPECT_EQ(count_of(output, "endpoints"), 1u) << output;
    EXPECT_NE(output.find("previous: 5, now 5\n"), std::string::npos) << output;

    const std::map<uint64_t, float> scores = built();
    ASSERT_EQ(scores.size(), 5u);
    const float leaf = leaf_value("rnbqkb1r/pppppppp/5n2/8/8/2N2N2/PPPPPPPP/R1BQKB1R b KQkq -");
    const float joined = scores.at(key_after(INITIAL, "Nf3 Nf6 Nc3"));
    EXPECT_FLOAT_EQ(joined, -leaf);
    // Both move orders back the same value up.
    EXPECT_FLOAT_EQ(scores.at(key_after(INITIAL, "Nf3 Nf6")), -joined);
    EXPECT_FLOAT_EQ(scores.at(key_after(INITIAL, "Nc3 Nf6")), -joined);
    EXPECT_FLOAT_EQ(scores.at(key_after(INITIAL, "Nf3")), joined);
    EXPECT_FLOAT_EQ(scores.at(key_after(INITIAL, "Nc3")), joined);
}

TEST_F(BuildBookTest, LineReturningToAnEarlierPositionIsADraw) {
    // 1. e4 Nf6 2. Nc3 Ng8 3. Nb1 is the position after 1. e4 again, still on
    // the line: that move is worth 0, and so, backed up, is the whole line.
    const std::vector<BookEntry> book = {
        make_book_entry(key_after(INITIAL, "e4"), 5.0f), make_book_entry(key_after(INITIAL, "e4 Nf6"), 5.0f),
        make_book_entry(key_after(INITIAL, "e4 Nf6 Nc3"), 5.0f),
        make_book_entry(key_after(INITIAL, "e4 Nf6 Nc3 Ng8"), 5.0f)};
    ASSERT_EQ(key_after(INITIAL, "e4 Nf6 Nc3 Ng8 Nb1"), key_after(INITIAL, "e4"));
    const std::string output = build(book);
    EXPECT_EQ(count_of(output, "endpoints"), 0u) << output;
    const std::map<uint64_t, float> scores = built();
    ASSERT_EQ(scores.size(), 4u);
    for (const auto& [key, score] : scores) EXPECT_EQ(score, 0.0f);
}

TEST_F(BuildBookTest, IllegalBookMoveIsSkipped) {
    // The bishop on e2 is pinned: Bd3 is in the book but illegal.
    const char* fen = "4r2k/8/8/8/8/8/4B3/4K3 w - -";
    const uint64_t pinned_bd3 = placement_key("4r2k/8/8/8/8/3B4/8/4K3 b - -", 1);
    const uint64_t kd1 = key_after(fen, "Kd1");
    const std::string output = build({make_book_entry(pinned_bd3, 50.0f), make_book_entry(kd1, -50.0f)}, fen);
    EXPECT_EQ(count_of(output, "endpoints"), 1u) << output;
    const std::map<uint64_t, float> scores = built();
    ASSERT_EQ(scores.size(), 1u);
    EXPECT_EQ(scores.count(kd1), 1u);
    EXPECT_FLOAT_EQ(scores.at(kd1), -leaf_value("4r2k/8/8/8/8/8/4B3/3K4 b - -"));
}

TEST_F(BuildBookTest, StartWithoutBookMovesIsALeafAndWritesAnEmptyBook) {
    const std::string output = build({make_book_entry(key_after(INITIAL, "e4 e5"), 1.0f)});
    EXPECT_EQ(count_of(output, "endpoints"), 1u);
    EXPECT_NE(output.find("previous: 1, now 0\n"), std::string::npos) << output;
    EXPECT_TRUE(read_text_file(BUILT_BOOK_FILE_NAME).empty());
    EXPECT_TRUE(read_book_file(BUILT_BOOK_FILE_NAME).empty());
    FILE* f = std::fopen(BUILT_BOOK_FILE_NAME, "rb");
    EXPECT_NE(f, nullptr) << "openings.tmp is written, empty";
    if (f) std::fclose(f);
}

// Leaves without legal moves and leaves with a mate: the stored values stay
// inside the book's range, stalemate is a draw.
struct LeafCase {
    const char* name;
    const char* fen;
    const char* move;
    float stored;  // the value of the move for its mover
};

class LeafValueTest : public BuildBookTest, public ::testing::WithParamInterface<LeafCase> {};

TEST_P(LeafValueTest, StoredValueOfTheMoveToTheLeaf) {
    const LeafCase c = GetParam();
    const uint64_t key = key_after(c.fen, c.move);
    build({make_book_entry(key, 0.0f)}, c.fen);
    const std::map<uint64_t, float> scores = built();
    ASSERT_EQ(scores.size(), 1u);
    EXPECT_FLOAT_EQ(scores.at(key), c.stored);
}

INSTANTIATE_TEST_SUITE_P(
    Leaves, LeafValueTest,
    ::testing::Values(
        // Qf7 leaves the black king on h8 without a move and not in check.
        LeafCase{"Stalemate", "7k/8/6K1/8/8/8/5Q2/8 w - -", "Qf7", 0.0f},
        // Qh4 mates: the mated leaf is worth the book's limit to the mover.
        LeafCase{"Mated", "rnbqkbnr/pppp1ppp/8/4p3/6P1/5P2/PPPPP2P/RNBQKBNR b KQkq -", "Qh4", BOOK_SCORE_LIMIT},
        // g4 allows a mate in one: the leaf search's mate score is clamped.
        LeafCase{"AllowsMate", "rnbqkbnr/pppp1ppp/8/4p3/8/5P2/PPPPP1PP/RNBQKBNR w KQkq -", "g4", -BOOK_SCORE_LIMIT}),
    [](const ::testing::TestParamInfo<LeafCase>& info) { return std::string(info.param.name); });

}  // namespace
