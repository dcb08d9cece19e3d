// kerto-book end to end: the program is run on small line files, and the
// book it writes is read back and checked against keys the test computes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>

#include "book/build_book.h"
#include "book/san.h"
#include "../../book/book_support.h"
#include "engine/game.h"
#include "eval/evaluate.h"
#include "position/keys.h"
#include "position/make_move.h"
#include "search/classic/tt.h"
#include "search/modern/modern.h"
#include "search/scores.h"
#include "search/settings.h"

namespace {

const std::string TOOL = std::string(KERTO_BINARY_DIR) + "/kerto-book";

struct ToolRun {
    int status;
    std::string out;
    std::string err;
};

ToolRun run_tool(const std::string& arguments) {
    const std::string command = TOOL + " " + arguments + " >tool.out 2>tool.err";
    const int status = std::system(command.c_str());
    ToolRun run{WIFEXITED(status) ? WEXITSTATUS(status) : -1, read_text_file("tool.out"), read_text_file("tool.err")};
    remove_file("tool.out");
    remove_file("tool.err");
    return run;
}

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
    TestDirectory directory_;
    void SetUp() override {
        init_engine_for_tests();
        remove_file("book.out");
    }
    void TearDown() override {
        for (const char* f : {"book.out", "three.pgn", "bad.pgn", "rows.tsv", BOOK_FILE_NAME}) remove_file(f);
        unload_book();
    }
};

TEST_F(BookMakerTest, ThreeLinePgnGivesTheKeysOfItsPositions) {
    write_text_file("three.pgn",
                    "1. e4 e5 2. Nf3 *\n"
                    "1. d4 d5 *\n"
                    "1. e4 c5 *\n");
    const ToolRun run = run_tool("--depth 2 --leaves-only --min-score -1000 --max-loss 1000 --jobs 2 -o book.out three.pgn");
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
    EXPECT_FLOAT_EQ(scores.at(e4), -std::max(scores.at(e4e5), scores.at(c5)));
    EXPECT_FLOAT_EQ(scores.at(d4), -scores.at(d4d5));

    // The engine plays from it: in the start position the book moves are 1. e4 and 1. d4.
    std::rename("book.out", BOOK_FILE_NAME);
    unload_book();
    load_book();
    read_fen(INITIAL);
    Move list[MAX_MOVES];
    Move* end = book_moves(current_position, list);
    std::set<std::pair<SquareOffset, SquareOffset>> moves;
    for (Move* m = list; m != end; ++m) moves.insert({m->from, m->to});
    EXPECT_EQ(moves, (std::set<std::pair<SquareOffset, SquareOffset>>{{square_at(4, 1), square_at(4, 3)},
                                                                        {square_at(3, 1), square_at(3, 3)}}));
}

TEST_F(BookMakerTest, BadInputIsReportedAndTheRestIsBuilt) {
    write_text_file("bad.pgn",
                    "1. e4 e5 *\n"
                    "1. d4 Ke7 2. c4 *\n"
                    "1. c4 *\n");
    write_text_file("rows.tsv", "eco\tname\tpgn\nA00\tGood\t1. Nf3\nA00\tBad\t1. Nf3 Nf6 2. Nf3\n");
    const ToolRun run = run_tool("--depth 2 --min-score -1000 --max-loss 1000 -o book.out bad.pgn missing.pgn rows.tsv");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("bad.pgn:2: illegal or unreadable move, line kept up to it: Ke7\n"), std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("missing.pgn: cannot read the file\n"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("rows.tsv:3: illegal or unreadable move, line kept up to it: Nf3\n"), std::string::npos)
        << run.err;

    std::set<uint64_t> keys;
    for (const BookEntry& e : read_book_file("book.out")) keys.insert(entry_key(e));
    EXPECT_EQ(keys, (std::set<uint64_t>{key_after(INITIAL, "e4"), key_after(INITIAL, "e4 e5"),
                                        key_after(INITIAL, "d4"), key_after(INITIAL, "c4"),
                                        key_after(INITIAL, "Nf3"), key_after(INITIAL, "Nf3 Nf6")}));
}

TEST_F(BookMakerTest, MovesBelowTheMinimumScoreAreLeftOut) {
    // 2. g4 allows mate in one: its value for White is the book's lower
    // limit, and so is that of 1. f3, whose only book reply leads there.
    write_text_file("three.pgn", "1. f3 e5 2. g4 *\n1. e4 *\n");
    const ToolRun run = run_tool("--depth 2 --leaves-only --min-score -50 -o book.out three.pgn");
    ASSERT_EQ(run.status, 0) << run.err;
    const std::map<uint64_t, float> scores = scores_of(read_book_file("book.out"));
    EXPECT_EQ(scores.count(key_after(INITIAL, "f3 e5 g4")), 0u);
    EXPECT_EQ(scores.count(key_after(INITIAL, "f3")), 0u);
    EXPECT_FLOAT_EQ(scores.at(key_after(INITIAL, "f3 e5")), BOOK_SCORE_LIMIT);
    EXPECT_EQ(scores.count(key_after(INITIAL, "e4")), 1u);
    EXPECT_NE(run.out.find("(2 below -50.00 left out, 0 more than 0.25 below the best move before them)"),
              std::string::npos)
        << run.out;
}

TEST_F(BookMakerTest, UsageAndNothingToBuild) {
    EXPECT_EQ(run_tool("").status, 2);
    for (const char* bad : {"--depth 1", "--depth 31", "--style fast", "--style", "--jobs 0", "--jobs 257", "--jobs x",
                            "--threads 0", "--threads 2 --style classic", "--hash 0", "--hash 4097", "--max-loss -1",
                            "--max-loss x"})
        EXPECT_EQ(run_tool(std::string(bad) + " x.pgn").status, 2) << bad;
    write_text_file("three.pgn", "[Event \"no moves\"]\n\n*\n");
    const ToolRun run = run_tool("-o book.out three.pgn");
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("no moves read"), std::string::npos);
    FILE* f = std::fopen("book.out", "rb");
    EXPECT_EQ(f, nullptr) << "no book is written";
    if (f) std::fclose(f);
}

// Whatever the number of workers, the book is the same, byte for byte: each
// position is searched from the same state, by whichever worker claims it.
TEST_F(BookMakerTest, WorkersGiveTheSameBook) {
    write_text_file("three.pgn",
                    "1. e4 e5 2. Nf3 Nc6 3. Bb5 *\n"
                    "1. e4 c5 2. Nf3 d6 *\n"
                    "1. d4 d5 2. c4 e6 *\n"
                    "1. d4 Nf6 2. c4 g6 3. Nc3 *\n"
                    "1. Nf3 d5 2. g3 *\n");
    for (const char* valuation : {"", "--leaves-only"}) {
        std::string first;
        for (const char* jobs : {"--jobs 1", "--jobs 3", "--jobs 2 --threads 1"}) {
            const ToolRun run = run_tool(std::string("--depth 5 --min-score -1000 ") + valuation + " " + jobs +
                                         " -o book.out three.pgn");
            ASSERT_EQ(run.status, 0) << run.err;
            const std::string book = read_text_file("book.out");
            ASSERT_FALSE(book.empty());
            if (first.empty()) first = book;
            EXPECT_EQ(book, first) << valuation << " " << jobs;
        }
    }
}

// A line end gets the value of a search of the named style to the given
// depth, in the position its line reaches, from empty tables.
TEST_F(BookMakerTest, LineEndsAreSearchedInTheNamedStyle) {
    write_text_file("three.pgn", "1. e4 e5 2. Nf3 *\n");
    const struct {
        const char* option;
        SearchStyle style;
    } cases[] = {{"", SearchStyle::Modern}, {"--style modern", SearchStyle::Modern}, {"--style classic", SearchStyle::Classic}};
    for (const auto& c : cases) {
        const ToolRun run =
            run_tool(std::string("--depth 5 --leaves-only --min-score -1000 --hash 1 --jobs 1 ") + c.option +
                     " -o book.out three.pgn");
        ASSERT_EQ(run.status, 0) << run.err;
        const std::map<uint64_t, float> scores = scores_of(read_book_file("book.out"));

        set_position(INITIAL, "");
        Position& p = current_position;
        for (const char* san : {"e4", "e5", "Nf3"}) {
            Move m{};
            ASSERT_EQ(find_san_move(p, san, m), 1);
            make_move(p, m);
            p.side_to_move = -p.side_to_move;
            repetition_insert(p);
        }
        const SearchStyle saved_style = settings.style;
        const bool saved_book = book_disabled;
        settings.style = c.style;
        book_disabled = true;
        book_leaf_depth = 5 * ONE_PLY;
        modern_new_game();
        for (HashTableDescriptor* cache : {&pawn_hash, &white_piece_hash, &black_piece_hash})
            std::memset(cache->entries, 0, cache->byte_size);
        Score leaf = 0;
        capture_output([&] { leaf = search_book_leaf(p); });
        book_leaf_depth = BOOK_LEAF_DEPTH;
        settings.style = saved_style;
        book_disabled = saved_book;
        EXPECT_FLOAT_EQ(scores.at(key_after(INITIAL, "e4 e5 Nf3")), -leaf) << c.option;
    }
}

// Every book position is searched too: a move whose only book answer is
// poor is worth what the best answer makes of it, not what the book's answer
// does. 2... Qg5 loses the queen to 3. Nxg5; the lists answer only 3. d3.
TEST_F(BookMakerTest, InnerPositionsAreWorthAtLeastTheirSearch) {
    write_text_file("three.pgn", "1. e4 e5 2. Nf3 Qg5 3. d3 *\n");
    const uint64_t queen_out = key_after(INITIAL, "e4 e5 Nf3 Qg5");
    // The Classic search values them: its figures do not move with the network.
    const ToolRun leaves =
        run_tool("--style classic --depth 4 --leaves-only --min-score -1000 --max-loss 1000 -o book.out three.pgn");
    ASSERT_EQ(leaves.status, 0) << leaves.err;
    EXPECT_GT(scores_of(read_book_file("book.out")).at(queen_out), -1.5f);

    const ToolRun all = run_tool("--style classic --depth 4 --min-score -1000 --max-loss 1000 -o book.out three.pgn");
    ASSERT_EQ(all.status, 0) << all.err;
    EXPECT_LT(scores_of(read_book_file("book.out")).at(queen_out), -5.0f);
    EXPECT_NE(all.out.find("6 positions searched to 4 plies"), std::string::npos) << all.out;
}

// --max-loss: a book move much worse than the search of the position it is
// played in is left out (2... Ba3 gives a bishop away), the others stay.
TEST_F(BookMakerTest, MovesFarBelowTheSearchBeforeThemAreLeftOut) {
    write_text_file("three.pgn", "1. e4 e5 2. Nf3 Nc6 *\n1. e4 e5 2. Nf3 Ba3 *\n");
    const uint64_t bishop = key_after(INITIAL, "e4 e5 Nf3 Ba3"), knight = key_after(INITIAL, "e4 e5 Nf3 Nc6");
    const ToolRun sharp = run_tool("--depth 4 --min-score -1000 --max-loss 1 -o book.out three.pgn");
    ASSERT_EQ(sharp.status, 0) << sharp.err;
    std::map<uint64_t, float> scores = scores_of(read_book_file("book.out"));
    EXPECT_EQ(scores.count(bishop), 0u);
    EXPECT_EQ(scores.size(), 4u) << "e4, e5, Nf3 and Nc6 stay";
    EXPECT_EQ(scores.count(knight), 1u);
    EXPECT_NE(sharp.out.find("(0 below -1000.00 left out, 1 more than 1.00 below the best move before them)"),
              std::string::npos)
        << sharp.out;

    const ToolRun loose = run_tool("--depth 4 --min-score -1000 --max-loss 1000 -o book.out three.pgn");
    ASSERT_EQ(loose.status, 0) << loose.err;
    scores = scores_of(read_book_file("book.out"));
    ASSERT_EQ(scores.count(bishop), 1u);
    EXPECT_LT(scores.at(bishop), scores.at(knight) - 1.0f);
}

// A book move and the move the position's own search plays are valued the
// same way, by the position they lead to, so a move that is the search's
// own choice stays however small the allowed loss. A position's own search,
// a ply shallower than its moves' values, left out every move of these lines
// at an even depth. The Classic search values them, whose choices stay the
// same when the network changes.
TEST_F(BookMakerTest, TheSearchsOwnMovesStayWithoutAnyAllowedLoss) {
    write_text_file("three.pgn", "1. e4 d5 2. exd5 Qxd5 *\n1. d4 d5 2. c4 dxc4 *\n");
    const ToolRun run = run_tool("--style classic --depth 4 --min-score -1000 --max-loss 0 -o book.out three.pgn");
    ASSERT_EQ(run.status, 0) << run.err;
    const std::map<uint64_t, float> scores = scores_of(read_book_file("book.out"));
    // The search's own moves there, 1... d5 on either first move and
    // 2... Qxd5 at the even depths among them; 2. c4 is not one.
    for (const char* line : {"d4", "e4 d5", "e4 d5 exd5", "e4 d5 exd5 Qxd5", "d4 d5"})
        EXPECT_EQ(scores.count(key_after(INITIAL, line)), 1u) << line;
    EXPECT_EQ(scores.size(), 5u);
    EXPECT_NE(run.out.find("and 2 after the best moves that leave the book"), std::string::npos) << run.out;
}

// The later walks over the tree meet its positions in the order of the
// walk that searched them, so that each position's own move is matched with
// it: the valuers that look at a position's moves work on a copy (making and
// taking back moves reorders the piece lists, and with them the walk). A
// list of a few thousand positions met another position's move there.
TEST_F(BookMakerTest, EveryPositionIsMatchedWithItsOwnSearchedMove) {
    const std::string lines = std::string(KERTO_SOURCE_DIR) + "/data/lichess-chess-openings/a.tsv";
    const ToolRun run = run_tool("--depth 2 --jobs 2 -o book.out " + lines);
    ASSERT_EQ(run.status, 0) << run.err.substr(run.err.size() > 2000 ? run.err.size() - 2000 : 0);
    EXPECT_EQ(run.err.find("out of its order"), std::string::npos);
    EXPECT_GT(read_book_file("book.out").size(), 900u);
}

// kerto-book-check: the moves the rule can choose are marked, each searched
// alone, and a choosable move that loses too much fails the check.
TEST_F(BookMakerTest, CheckMarksTheChoosableMovesAndFailsOnALosingOne) {
    const std::string check = std::string(KERTO_BINARY_DIR) + "/kerto-book-check";
    auto run_check = [&](float g4_score) {
        write_book({make_book_entry(key_after(INITIAL, "e4"), 0.30f), make_book_entry(key_after(INITIAL, "g4"), g4_score),
                    make_book_entry(key_after(INITIAL, "d4"), -1.0f)},
                   "book.out");
        const std::string command = check + " --book book.out --depth 5 --limit 0.6 startpos \"startpos moves a2a3\" >tool.out 2>tool.err";
        const int status = std::system(command.c_str());
        ToolRun run{WIFEXITED(status) ? WEXITSTATUS(status) : -1, read_text_file("tool.out"), read_text_file("tool.err")};
        remove_file("tool.out");
        remove_file("tool.err");
        return run;
    };
    auto row = [](const std::string& out, const char* move) {
        const size_t at = out.find(std::string("  ") + move + " ");
        return at == std::string::npos ? std::string() : out.substr(at, out.find('\n', at) - at);
    };
    const ToolRun losing = run_check(0.20f);
    EXPECT_EQ(losing.status, 1) << losing.out << losing.err;
    EXPECT_NE(row(losing.out, "g2g4").find("yes, loses too much"), std::string::npos) << losing.out;
    EXPECT_NE(row(losing.out, "e2e4").find("  yes"), std::string::npos) << losing.out;
    EXPECT_EQ(row(losing.out, "e2e4").find("too much"), std::string::npos) << losing.out;
    EXPECT_NE(row(losing.out, "d2d4").find("  no"), std::string::npos) << losing.out;
    EXPECT_NE(losing.out.find("startpos moves a2a3 (Black to move): not in the book"), std::string::npos) << losing.out;
    EXPECT_NE(losing.out.find("1 move the book may choose loses more than 0.60"), std::string::npos) << losing.out;

    const ToolRun fine = run_check(-0.50f);
    EXPECT_EQ(fine.status, 0) << fine.out << fine.err;
    EXPECT_NE(row(fine.out, "g2g4").find("  no"), std::string::npos) << fine.out;
    EXPECT_NE(fine.out.find("every move the book may choose is within 0.60 of the best"), std::string::npos)
        << fine.out;

    // With no good move in the book, the free search's best move, searched
    // alone like the book moves, is what a book move loses against.
    write_book({make_book_entry(key_after(INITIAL, "g4"), 0.30f), make_book_entry(key_after(INITIAL, "a3"), 0.20f)},
               "book.out");
    const int only_weak = std::system(
        (check + " --book book.out --depth 5 --limit 0.6 startpos >tool.out 2>/dev/null").c_str());
    const std::string weak_out = read_text_file("tool.out");
    remove_file("tool.out");
    EXPECT_EQ(WEXITSTATUS(only_weak), 1) << weak_out;
    EXPECT_NE(row(weak_out, "g2g4").find("yes, loses too much"), std::string::npos) << weak_out;
    EXPECT_EQ(weak_out.find("picks g2g4"), std::string::npos) << weak_out;
    EXPECT_EQ(weak_out.find("picks a2a3"), std::string::npos) << weak_out;

    EXPECT_EQ(std::system((check + " --book missing.bin >/dev/null 2>&1").c_str()) >> 8, 2);
    EXPECT_EQ(std::system((check + " --depth 0 >/dev/null 2>&1").c_str()) >> 8, 2);
    EXPECT_EQ(std::system((check + " --depth 5 --depths 6 >/dev/null 2>&1").c_str()) >> 8, 2);
    EXPECT_EQ(std::system((check + " --depths 0 >/dev/null 2>&1").c_str()) >> 8, 2);
}

// The book shipped in data/ must still match the engine's keys and format.
TEST(ShippedBookTest, IsSortedInRangeAndPlayableFromTheStart) {
    TestDirectory directory;
    init_engine_for_tests();
    const std::string path = std::string(KERTO_SOURCE_DIR) + "/data/openings.bin";
    const std::vector<BookEntry> entries = read_book_file(path.c_str());
    ASSERT_GT(entries.size(), 1000u) << path;
    EXPECT_EQ(read_text_file(path.c_str()).size() % sizeof(BookEntry), 0u);
    scores_of(entries);
    write_book(entries);
    load_book();
    // Several first moves within the book's margin of the best.
    read_fen(INITIAL);
    Move list[MAX_MOVES];
    EXPECT_GE(book_moves(current_position, list) - list, 5);
    remove_file(BOOK_FILE_NAME);
    unload_book();
}

}  // namespace
