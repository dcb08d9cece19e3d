// kerto-book end to end: the program is run on small line files, and the
// book it writes is read back and checked against keys the test computes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <set>

#include "book/build_book.h"
#include "book_support.h"
#include "engine/game.h"
#include "search/scores.h"

namespace {

// The tests work in a temporary directory, so the program is reached through KERTO_BINARY_DIR,
// which has to be an absolute path.
const std::string TOOL = std::string(KERTO_BINARY_DIR) + "/kerto-book";

// status is the exit status of the command, or -1 when it did not exit normally.
struct ToolRun {
    int status;
    std::string out;
    std::string err;
};

// The arguments go through the shell unquoted, so a file name with a blank would be split. Both
// output streams are caught in files in the current directory, which are deleted after reading.
ToolRun run_tool(const std::string& arguments) {
    const std::string command = TOOL + " " + arguments + " >tool.out 2>tool.err";
    const int status = std::system(command.c_str());
    ToolRun run{WIFEXITED(status) ? WEXITSTATUS(status) : -1, read_text_file("tool.out"), read_text_file("tool.err")};
    remove_file("tool.out");
    remove_file("tool.err");
    return run;
}

// Checks each entry while filling the map. The strict key order matters: a repeated key would
// otherwise just overwrite its first score and go unnoticed.
std::map<uint64_t, float> scores_of(const std::vector<BookEntry>& entries) {
    std::map<uint64_t, float> scores;
    for (size_t i = 0; i < entries.size(); ++i) {
        if (i > 0) {
            EXPECT_LT(entry_key(entries[i - 1]), entry_key(entries[i])) << "sorted, each key once";
        }
        EXPECT_EQ(entries[i].reserved, 0u);
        EXPECT_GE(entries[i].score, -BOOK_SCORE_LIMIT);
        EXPECT_LE(entries[i].score, MATE_THRESHOLD);
        scores[entry_key(entries[i])] = entries[i].score;
    }
    return scores;
}

class BookMakerTest : public ::testing::Test {
protected:
    // As a member it is built before SetUp and destroyed after TearDown, so the file names used in
    // both refer to the test's own directory.
    TestDirectory directory_;
    void SetUp() override {
        init_engine_for_tests();
        remove_file("book.out");
    }
    void TearDown() override {
        for (const char* f : {"book.out", "three.pgn", "bad.pgn", "rows.tsv", BOOK_FILE_NAME}) remove_file(f);
        // The book in memory outlives the deleted file and would otherwise be seen by the next
        // test.
        unload_book();
    }
};

TEST_F(BookMakerTest, ThreeLinePgnGivesTheKeysOfItsPositions) {
    // The lines have 3 + 2 + 2 = 7 moves. 1. e4 is played twice but leads to one position, which
    // leaves 6.
    write_text_file("three.pgn",
                    "1. e4 e5 2. Nf3 *\n"
                    "1. d4 d5 *\n"
                    "1. e4 c5 *\n");
    // The minimum is set very low so that all six positions stay in the book and the key set below
    // can be compared exactly.
    const ToolRun run = run_tool("--depth 2 --min-score -1000 -o book.out three.pgn");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_NE(run.out.find("3 lines, 7 moves, 6 positions\n"), std::string::npos) << run.out;

    const std::map<uint64_t, float> scores = scores_of(read_book_file("book.out"));
    const uint64_t e4 = key_after(INITIAL, "e4"), e4e5 = key_after(INITIAL, "e4 e5"),
                   nf3 = key_after(INITIAL, "e4 e5 Nf3"), d4 = key_after(INITIAL, "d4"),
                   d4d5 = key_after(INITIAL, "d4 d5"), c5 = key_after(INITIAL, "e4 c5");
    std::set<uint64_t> keys;
    for (const auto& [key, score] : scores) keys.insert(key);
    EXPECT_EQ(keys, (std::set<uint64_t>{e4, e4e5, nf3, d4, d4d5, c5}));

    // Negamax back-up: a move is worth minus the best reply in the book.
    EXPECT_FLOAT_EQ(scores.at(e4e5), -scores.at(nf3));
    // 1. e4 has two book replies and Black takes the better one: if e5 were worth 0.2 and c5 0.3,
    // e4 would be worth -0.3.
    EXPECT_FLOAT_EQ(scores.at(e4), -std::max(scores.at(e4e5), scores.at(c5)));
    EXPECT_FLOAT_EQ(scores.at(d4), -scores.at(d4d5));

    // The engine plays from it: in the start position the book moves are 1. e4 and 1. d4.
    std::rename("book.out", BOOK_FILE_NAME);
    // Any book already in memory is dropped, so that load_book reads the file just renamed.
    unload_book();
    load_book();
    read_fen(INITIAL);
    Move list[MAX_MOVES];
    Move* end = book_moves(current_position, list);
    std::set<std::pair<SquareOffset, SquareOffset>> moves;
    for (Move* m = list; m != end; ++m) moves.insert({m->from, m->to});
    // square_at counts file and rank from 0: (4, 1) is e2 and (4, 3) is e4. Comparing sets makes
    // the order of the book moves irrelevant.
    EXPECT_EQ(moves, (std::set<std::pair<SquareOffset, SquareOffset>>{{square_at(4, 1), square_at(4, 3)},
                                                                        {square_at(3, 1), square_at(3, 3)}}));
}

TEST_F(BookMakerTest, BadInputIsReportedAndTheRestIsBuilt) {
    write_text_file("bad.pgn",
                    "1. e4 e5 *\n"
                    "1. d4 Ke7 2. c4 *\n"
                    "1. c4 *\n");
    write_text_file("rows.tsv", "eco\tname\tpgn\nA00\tGood\t1. Nf3\nA00\tBad\t1. Nf3 Nf6 2. Nf3\n");
    // missing.pgn is never created. It must be reported without changing the exit status or
    // stopping the files after it.
    const ToolRun run = run_tool("--depth 2 --min-score -1000 -o book.out bad.pgn missing.pgn rows.tsv");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("bad.pgn:2: illegal or unreadable move, line kept up to it: Ke7\n"), std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("missing.pgn: cannot read the file\n"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("rows.tsv:3: illegal or unreadable move, line kept up to it: Nf3\n"), std::string::npos)
        << run.err;

    std::set<uint64_t> keys;
    for (const BookEntry& e : read_book_file("book.out")) keys.insert(entry_key(e));
    // The moves before each error are in the book. 1. Nf3 appears in both rows but gives one key.
    EXPECT_EQ(keys, (std::set<uint64_t>{key_after(INITIAL, "e4"), key_after(INITIAL, "e4 e5"),
                                        key_after(INITIAL, "d4"), key_after(INITIAL, "c4"),
                                        key_after(INITIAL, "Nf3"), key_after(INITIAL, "Nf3 Nf6")}));
}

TEST_F(BookMakerTest, MovesBelowTheMinimumScoreAreLeftOut) {
    // 2. g4 allows mate in one: its value for White is the book's lower
    // limit, and so is that of 1. f3, whose only book reply leads there.
    write_text_file("three.pgn", "1. f3 e5 2. g4 *\n1. e4 *\n");
    const ToolRun run = run_tool("--depth 2 --min-score -50 -o book.out three.pgn");
    ASSERT_EQ(run.status, 0) << run.err;
    const std::map<uint64_t, float> scores = scores_of(read_book_file("book.out"));
    EXPECT_EQ(scores.count(key_after(INITIAL, "f3 e5 g4")), 0u);
    EXPECT_EQ(scores.count(key_after(INITIAL, "f3")), 0u);
    // 2. g4 passes its value up although it is left out itself, so the minimum must be applied
    // after the back-up: g4 is -limit, e5 +limit and f3 -limit again. The two negative ones are
    // the moves counted as left out.
    EXPECT_FLOAT_EQ(scores.at(key_after(INITIAL, "f3 e5")), BOOK_SCORE_LIMIT);
    EXPECT_EQ(scores.count(key_after(INITIAL, "e4")), 1u);
    EXPECT_NE(run.out.find("(2 below -50.00 left out)"), std::string::npos) << run.out;
}

TEST_F(BookMakerTest, UsageAndNothingToBuild) {
    // Status 2 means wrong usage, here no arguments or a depth of 1. Status 1 below means a valid
    // command that found no moves.
    EXPECT_EQ(run_tool("").status, 2);
    EXPECT_EQ(run_tool("--depth 1 x.pgn").status, 2);
    write_text_file("three.pgn", "[Event \"no moves\"]\n\n*\n");
    const ToolRun run = run_tool("-o book.out three.pgn");
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("no moves read"), std::string::npos);
    // SetUp removed any earlier book.out, so a file found here could only come from this run.
    FILE* f = std::fopen("book.out", "rb");
    EXPECT_EQ(f, nullptr) << "no book is written";
    if (f) std::fclose(f);
}

// The book shipped in data/ must still match the engine's keys and format.
TEST(ShippedBookTest, IsSortedInRangeAndPlayableFromTheStart) {
    TestDirectory directory;
    init_engine_for_tests();
    const std::string path = std::string(KERTO_SOURCE_DIR) + "/data/openings.bin";
    const std::vector<BookEntry> entries = read_book_file(path.c_str());
    // read_book_file returns an empty list for a file it cannot open, and the checks in scores_of
    // would then pass without testing anything.
    ASSERT_GT(entries.size(), 1000u) << path;
    // read_book_file drops an incomplete last entry, so only the file size can show one.
    EXPECT_EQ(read_text_file(path.c_str()).size() % sizeof(BookEntry), 0u);
    // Called for its checks alone. They must come before write_book, which sorts its copy and
    // would hide a wrong order.
    scores_of(entries);
    write_book(entries);
    load_book();
    read_fen(INITIAL);
    Move list[MAX_MOVES];
    EXPECT_GE(book_moves(current_position, list) - list, 5);
    remove_file(BOOK_FILE_NAME);
    unload_book();
}

}  // namespace
