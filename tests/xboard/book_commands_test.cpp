// The books as the xboard front end shows and uses them: "Book File" with a
// Polyglot book written here, refused files, "bk" with percentages or book
// scores, "hint" from the book or else from the engine, OwnBook switching
// either book off, "Book Best Move", the option lines that show the
// settings, "memory" and the option errors.
#include <gtest/gtest.h>
#include <unistd.h>

#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "../book/book_support.h"
#include "xboard_fixture.h"
#include "book/book.h"
#include "book/book_file.h"
#include "book/polyglot.h"
#include "engine/game.h"
#include "eval/evaluate.h"
#include "movegen/movegen.h"
#include "position/fen.h"
#include "search/memory_plan.h"
#include "search/root_common.h"
#include "search/search.h"
#include "search/settings.h"
#include "search/thread_flags.h"
#include "search/classic/tt.h"

namespace {

// White to move can take the queen; the test book says to give check instead.
constexpr const char* QUEENS = "4k3/8/8/8/3q4/8/8/3QK3 w - -";
constexpr const char* AFTER_E4 = "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3";

struct BookLine {
    const char* fen;
    const char* move;  // coordinates
    uint16_t weight;
};

// The legal move `text` (coordinates) of the position `fen`.
Move coordinate_move(const char* fen, const std::string& text) {
    Position p;
    parse_fen(p, fen);
    Move list[MAX_MOVES];
    Move* end = generate_moves(p, list);
    for (Move* m = list; m != end; ++m)
        if (coordinates(m->from, m->to, m->type) == text) return *m;
    ADD_FAILURE() << text << " is no move of " << fen;
    return Move{};
}

void write_polyglot(const char* path, const std::vector<BookLine>& lines) {
    std::vector<PolyglotEntry> entries;
    for (const BookLine& l : lines) {
        Position p;
        parse_fen(p, l.fen);
        entries.push_back({polyglot_key(p), polyglot_move_code(coordinate_move(l.fen, l.move)), l.weight, 0});
    }
    ASSERT_EQ(write_polyglot_book(path, entries), "");
}

class BookCommands : public ::testing::Test {
protected:
    void SetUp() override {
        init_engine_core();
        write_book({});  // an empty shipped book in this test's directory
        run_lines({"force", "new", "book", "nopost"});
        book_best_move.store(false);
        write_polyglot("book.bin", {{START_FEN, "e2e4", 3}, {START_FEN, "d2d4", 1}, {AFTER_E4, "c7c5", 2},
                                    {AFTER_E4, "e7e5", 2}, {QUEENS, "d1a4", 5}});
        out.take();
    }
    void TearDown() override {
        run_lines({"option Book File=", "option Book Best Move=0", "book", "option Style=Modern", "new"});
    }
    std::string reply(const std::string& line) {
        run_lines({line});
        return out.take();
    }
    // The move the root search plays in `fen`, book step included.
    static std::string searched_move(const char* fen) {
        read_fen(fen);
        search_root(2 * ONE_PLY);
        return coordinates(best_move.from, best_move.to, best_move.type);
    }
    TestDirectory directory_;
    CapturedOutput out;
};

TEST_F(BookCommands, BkShowsPolyglotMovesWithPercentages) {
    EXPECT_EQ(reply("option Book File=book.bin"), "\n");
    EXPECT_EQ(book_file(), "book.bin");
    EXPECT_EQ(reply("bk"), "\n e2-e4     75.0%\n d2-d4     25.0%\n\n");
    run_lines({"e2e4"});
    out.take();
    const std::string after = reply("bk");
    EXPECT_TRUE(after == "\n c7-c5     50.0%\n e7-e5     50.0%\n\n" || after == "\n e7-e5     50.0%\n c7-c5     50.0%\n\n")
        << after;
    run_lines({"d7d5"});
    out.take();
    EXPECT_EQ(reply("bk"), "\n no book moves in this position\n\n");
}

TEST_F(BookCommands, BkShowsTheShippedBookWithScoresBestFirst) {
    write_book({make_book_entry(key_after(INITIAL, "e4"), 0.25f), make_book_entry(key_after(INITIAL, "d4"), 0.5f),
                make_book_entry(key_after(INITIAL, "Nf3"), -0.125f)});
    run_lines({"new"});
    out.take();
    EXPECT_EQ(reply("bk"), "\n d2-d4    +0.50\n e2-e4    +0.25\n Ng1-f3   -0.12\n\n");
    EXPECT_EQ(reply("hint"), "\nHint: d2-d4\n");
    // A Polyglot book replaces it, and an empty Book File brings it back.
    run_lines({"option Book File=book.bin"});
    out.take();
    EXPECT_EQ(reply("bk"), "\n e2-e4     75.0%\n d2-d4     25.0%\n\n");
    run_lines({"option Book File="});
    out.take();
    EXPECT_EQ(book_file(), "");
    EXPECT_EQ(reply("bk"), "\n d2-d4    +0.50\n e2-e4    +0.25\n Ng1-f3   -0.12\n\n");
}

// The book move first; with the book off the engine's own choice. Either
// way the move is legal and the book is consulted again once it is on.
TEST_F(BookCommands, HintFromTheBookUnlessItIsOff) {
    run_lines({"option Book File=book.bin", "setboard " + std::string(QUEENS)});
    out.take();
    EXPECT_EQ(reply("hint"), "\nHint: Qd1-a4+\n");
    EXPECT_EQ(searched_move(QUEENS), "d1a4") << "the root search plays the Polyglot move";
    for (const char* off : {"option OwnBook=0", "nobook"}) {
        run_lines({off, "setboard " + std::string(QUEENS)});
        out.take();
        const std::string hint = reply("hint");
        EXPECT_EQ(hint, "\nHint: Qd1-d4\n") << off;
        EXPECT_EQ(searched_move(QUEENS), "d1d4") << off;
        run_lines({"option OwnBook=1"});
        EXPECT_EQ(searched_move(QUEENS), "d1a4");
    }
}

// No legal move, no hint.
TEST_F(BookCommands, NoHintWithoutALegalMove) {
    for (const char* fen : {"R5k1/5ppp/8/8/8/8/5PPP/6K1 b - -", "7k/5Q2/6K1/8/8/8/8/8 b - -"}) {
        run_lines({std::string("setboard ") + fen});
        out.take();
        EXPECT_EQ(reply("hint"), "\n") << fen;
    }
}

// A file that is no Polyglot book is refused visibly; the engine then plays
// without any book until the option is set again.
TEST_F(BookCommands, RefusedBookFileLeavesNoBook) {
    write_text_file("odd.bin", std::string(17, 'x'));
    write_text_file("empty.bin", "");
    for (const char* file : {"missing.bin", "odd.bin", "empty.bin", "."}) {
        SCOPED_TRACE(file);
        run_lines({"option Book File=book.bin", "setboard " + std::string(QUEENS)});
        out.take();
        const std::string refusal = reply(std::string("option Book File=") + file);
        EXPECT_EQ(refusal.rfind(std::string("\ntellusererror book ") + file + ": ", 0), 0u) << refusal;
        EXPECT_EQ(refusal.find('\n', 1), refusal.size() - 1) << "one line";
        EXPECT_EQ(book_in_use(), BookInUse::None);
        EXPECT_EQ(reply("bk"), "\n no book: the book file was refused\n\n");
        EXPECT_NE(reply("hint"), "\nHint: Qd1-a4+\n");
        EXPECT_EQ(searched_move(QUEENS), "d1d4");
    }
    run_lines({"option Book File=book.bin"});
    EXPECT_EQ(searched_move(QUEENS), "d1a4");
}

// "Book Best Move" plays the heaviest Polyglot move and the best scored move
// of the shipped book every time.
TEST_F(BookCommands, BookBestMoveAlwaysPlaysTheBest) {
    write_polyglot("heavy.bin", {{START_FEN, "a2a3", 1}, {START_FEN, "e2e4", 1000}, {START_FEN, "h2h3", 1}});
    write_book({make_book_entry(key_after(INITIAL, "e4"), 0.25f), make_book_entry(key_after(INITIAL, "d4"), 0.3f),
                make_book_entry(key_after(INITIAL, "c4"), 0.2f)});
    run_lines({"new", "option Book Best Move=1"});
    for (const char* book : {"heavy.bin", ""}) {
        SCOPED_TRACE(book);
        run_lines({std::string("option Book File=") + book});
        const std::string best = *book ? "e2e4" : "d2d4";
        for (int i = 0; i < 40; ++i) {
            read_fen(START_FEN);
            Move list[MAX_MOVES];
            ASSERT_TRUE(choose_book_move(current_position, list));
            ASSERT_EQ(coordinates(best_move.from, best_move.to, best_move.type), best) << i;
        }
    }
    out.take();
    EXPECT_EQ(reply("option Book Best Move=x"), "\nError (bad value): option Book Best Move=x\n");
}

// The option lines show the settings as they are.
TEST_F(BookCommands, FeatureLinesShowTheCurrentSettings) {
    run_lines({"option Style=Classic", "option Hash=16", "option OwnBook=0", "option Book File=book.bin",
               "option Book Best Move=1"});
    EXPECT_EQ(settings.style.load(), SearchStyle::Classic);
    EXPECT_EQ(main_hash.byte_size, (16u << 20) - 5632u * 1024) << "16 MB asked, less the caches";
    EXPECT_TRUE(book_disabled.load());
    EXPECT_TRUE(book_best_move.load());
    EXPECT_EQ(out.take(), std::string(5, '\n')) << "each option is answered by an empty line";
    const std::string features = reply("protover 2");
    // The five settings show their new values, and every other line stays.
    std::string expected = "\n";
    expected += default_features();
    const std::pair<std::string, std::string> shown[] = {
        {"Style -combo *Modern /// Classic", "Style -combo Modern /// *Classic"},
        {"Hash -spin 32 1 33554432", "Hash -spin 16 1 33554432"},
        {"OwnBook -check 1", "OwnBook -check 0"},
        {"Book File -file \"", "Book File -file book.bin\""},
        {"Book Best Move -check 0", "Book Best Move -check 1"},
    };
    for (const auto& [before, after] : shown) {
        const size_t at = expected.find("option=\"" + before);
        ASSERT_NE(at, std::string::npos) << before;
        expected.replace(at + 8, before.size(), after);
    }
    EXPECT_EQ(features, expected);
    run_lines({"option Hash=1", "option Clear Hash"});
    EXPECT_EQ(main_hash.entry_count, 57344u) << "1 MB less 352 KB of caches, in 24-byte buckets";
    EXPECT_TRUE(main_hash_classic_layout) << "Clear Hash fills the table with cleared entries";
}

struct OptionError {
    const char* line;
    const char* reply;
};

TEST_F(BookCommands, OptionAndMemoryErrors) {
    const OptionError cases[] = {
        {"option", "\n\nusage: option <name>[=<value>]\n\n"},
        {"option Tempo=4", "\nError (unknown option): option Tempo\n"},
        {"option Threads=many", "\nError (bad value): option Threads=many\n"},
        {"option hash", "\nError (bad value): option hash\n"},
        {"option Hash=lots", "\nError (bad value): option Hash=lots\n"},
        {"option Style=Fast", "\nError (bad value): option Style=Fast\n"},
        {"option OwnBook=2", "\nError (bad value): option OwnBook=2\n"},
        {"memory", "\n\nusage: memory <MBytes for all tables>\n\n"},
        {"memory 0", "\n\nusage: memory <MBytes for all tables>\n\n"},
        {"memory lots", "\n\nusage: memory <MBytes for all tables>\n\n"},
    };
    for (const OptionError& c : cases) EXPECT_EQ(reply(c.line), c.reply) << c.line;
    EXPECT_FALSE(book_disabled.load()) << "a refused value changes nothing";
    EXPECT_EQ(settings.style.load(), SearchStyle::Modern);
}

// "memory" shares the total out: an eighth to each cache (8 MB at most),
// each taking the largest power of two of entries that fits, and all the
// rest to the main table.
TEST_F(BookCommands, MemorySharesTheTotalOut) {
    struct Case {
        const char* line;
        uint64_t main, pawn, piece;  // bytes
        const char* reply;
    };
    const Case cases[] = {
        {"memory 64", 42u << 20, 6u << 20, 8u << 20,
         "\n\nmemory 64 MBytes: main hashtable 42 MBytes, pawn hashtable 6 MBytes, piece hashtables 8 MBytes each\n\n"},
        {"memory 16", 11010048, 1572864, 2u << 20,
         "\n\nmemory 16 MBytes: main hashtable 11 MBytes, pawn hashtable 2 MBytes, piece hashtables 2 MBytes each\n\n"},
        {"memory 1", 688128, 98304, 131072,
         "\n\nmemory 1 MBytes: main hashtable 1 MBytes, pawn hashtable 0 MBytes, piece hashtables 0 MBytes each\n\n"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(reply(c.line), c.reply);
        EXPECT_EQ(main_hash.byte_size, c.main) << c.line;
        EXPECT_EQ(pawn_hash.byte_size, c.pawn) << c.line;
        EXPECT_EQ(white_piece_hash.byte_size, c.piece) << c.line;
        EXPECT_EQ(black_piece_hash.byte_size, c.piece) << c.line;
        EXPECT_EQ(c.main + c.pawn + 2 * c.piece, uint64_t{std::stoul(c.line + 7)} << 20) << "the whole total";
    }
    run_lines({"hash 1", "hashp 0.25", "hasha 0.25"});
}

// A new thread count shares the memory out again at once (the helpers'
// caches come out of it), and "new" touches the tables sized since, so that
// the first search does not pay for their page faults.
TEST_F(BookCommands, CoresResharesTheMemoryAndNewTouchesTheTables) {
    run_lines({"memory 64"});
    EXPECT_EQ(main_hash.byte_size, hash_table_bytes(MAIN_HASH_ENTRY_SIZE, true, plan_memory(64 << 20, 1).main_table));
    run_lines({"cores 4"});
    EXPECT_EQ(main_hash.byte_size, hash_table_bytes(MAIN_HASH_ENTRY_SIZE, true, plan_memory(64 << 20, 4).main_table));
    run_lines({"memory 32"});
    for (const HashTableDescriptor* t : {&main_hash, &pawn_hash, &white_piece_hash, &black_piece_hash})
        EXPECT_TRUE(t->untouched);
    run_lines({"new"});
    for (const HashTableDescriptor* t : {&main_hash, &pawn_hash, &white_piece_hash, &black_piece_hash})
        EXPECT_FALSE(t->untouched);
    run_lines({"cores 1", "hash 1", "hashp 0.25", "hasha 0.25"});
    out.take();
}

// More than the machine has, through "memory" or the Hash option: refused
// with a message the GUI shows that names the sizes, and the tables in use
// stay. The largest setting (32 TB) is no machine's; beyond it "memory" asks
// for the largest.
TEST_F(BookCommands, MemoryBeyondTheMachineIsRefused) {
    const uint64_t physical = static_cast<uint64_t>(sysconf(_SC_PAGESIZE)) * sysconf(_SC_PHYS_PAGES);
    if (physical >= (uint64_t{64} << 30)) GTEST_SKIP() << "the machine has more than the middle size asked";
    run_lines({"memory 16"});
    out.take();
    const uint64_t main_bytes = main_hash.byte_size, pawn_bytes = pawn_hash.byte_size;
    const void* entries = main_hash.entries;
    const struct {
        const char* line;
        const char* what;  // the size refused, as the message names it
    } cases[] = {
        {"memory 1048576", "memory 1048576"},
        {"option Hash=65536", "Hash 65536"},
        {"option Hash=33554432", "Hash 33554432"},
        {"memory 33554432", "memory 33554432"},
        {"memory 99999999999", "memory 33554432"},
    };
    for (const auto& c : cases) {
        const std::regex refusal(std::string("\ntellusererror ") + c.what +
                                 " MB refused: the machine cannot give that much memory \\(the tables would take "
                                 "[0-9]+ MB; it has [0-9]+ MB, [0-9]+ MB of it free for them now\\)\n");
        const std::string text = reply(c.line);
        EXPECT_TRUE(std::regex_match(text, refusal)) << c.line << ": " << text;
        EXPECT_EQ(main_hash.byte_size, main_bytes) << c.line;
        EXPECT_EQ(main_hash.entries, entries) << c.line;
        EXPECT_EQ(pawn_hash.byte_size, pawn_bytes) << c.line;
    }
    EXPECT_NE(reply("protover 2").find("feature option=\"Hash -spin 16 1 33554432\""), std::string::npos)
        << "the option shows the size in use, which \"memory 16\" set";
    run_lines({"hash 1", "hashp 0.25", "hasha 0.25"});
}

}  // namespace
