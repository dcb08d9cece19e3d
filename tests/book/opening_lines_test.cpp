// SAN moves read against the legal moves, and opening lines (PGN and the
// TSV rows of named openings) turned into book keys.
#include <gtest/gtest.h>

#include <set>
#include <sstream>

#include "book/opening_lines.h"
#include "book/san.h"
#include "book_support.h"
#include "position/fen.h"

namespace {

// --- SAN ------------------------------------------------------------------------
struct SanCase {
    const char* fen;
    const char* san;
    const char* from;  // null: no move may be found
    // When from is null the test returns before it reads to or type, so rejected rows fill them
    // with nullptr and 0.
    const char* to;
    int type;
};

// Turns a name into file and rank counted from 0: "e4" gives square_at(4, 3). The name is not
// checked, so it must be non-null and hold a letter from a to h and a digit from 1 to 8.
SquareOffset square(const char* name) { return square_at(name[0] - 'a', name[1] - '1'); }

class SanTest : public ::testing::TestWithParam<SanCase> {
protected:
    void SetUp() override { init_engine_for_tests(); }
};

TEST_P(SanTest, FindsTheOneLegalMoveNamed) {
    const SanCase c = GetParam();
    // Static, so one Position is shared by all the cases run in this process and still holds the
    // previous case's board; it has to be cleared before the next FEN is parsed.
    static Position p;
    clear_position(p);
    ASSERT_EQ(parse_fen(p, c.fen), 0);
    Move m{};
    const int found = find_san_move(p, c.san, m);
    if (c.from == nullptr) {
        EXPECT_EQ(found, 0) << c.san;
        return;
    }
    // An assertion rather than an expectation: without a found move, m is still the empty Move and
    // the comparisons below would mean nothing.
    ASSERT_EQ(found, 1) << c.san;
    EXPECT_EQ(m.from, square(c.from)) << c.san;
    EXPECT_EQ(m.to, square(c.to)) << c.san;
    EXPECT_EQ(m.type, c.type) << c.san;
}

constexpr const char* START = INITIAL;
// Two white knights can reach d2 (b1, f3); the one on f3 is pinned in the second.
constexpr const char* KNIGHTS = "4k3/8/8/8/8/5N2/8/1N2K3 w - -";
// The bishop on d5 looks through e4, f3 and g2 to the king on h1, so Nfd2 is illegal and plain
// "Nd2" can mean only the knight on b1.
constexpr const char* PINNED = "4k3/8/8/3b4/8/5N2/8/1N5K w - -";
constexpr const char* CASTLE = "r3k2r/8/8/8/8/8/8/R3K2R w KQkq -";
// The rook on g2 attacks g1, where the king would land, which rules out O-O. It does not reach c1,
// d1 or e1, so O-O-O stays legal from the same position.
constexpr const char* CASTLE_ATTACKED = "r3k2r/8/8/8/8/8/6r1/R3K2R w KQkq -";
constexpr const char* PROMOTE = "3r3k/2P5/8/8/8/8/8/K7 w - -";
constexpr const char* EN_PASSANT = "4k3/8/8/3pP3/8/8/8/4K3 w - d6";
// The king stands on e2, off the first rank, so the rooks on a1 and h1 both reach d1 and "Rd1" is
// ambiguous.
constexpr const char* TWO_ROOKS = "4k3/8/8/8/8/8/4K3/R6R w - -";
// Both rooks share the a-file, so a file letter could not tell them apart; the rank digit in
// "R7a4" or "R1a4" must.
constexpr const char* ROOKS_ON_FILE = "4k3/R7/8/8/8/8/8/R3K3 w - -";

INSTANTIATE_TEST_SUITE_P(
    Moves, SanTest,
    ::testing::Values(
        SanCase{START, "e4", "e2", "e4", DoublePawnPush}, SanCase{START, "Nf3", "g1", "f3", Normal},
        SanCase{START, "Nf3+!?", "g1", "f3", Normal}, SanCase{START, "e2e4", "e2", "e4", DoublePawnPush},
        SanCase{START, "Ng1-f3", "g1", "f3", Normal}, SanCase{START, "e5", nullptr, nullptr, 0},
        SanCase{START, "Nd4", nullptr, nullptr, 0}, SanCase{START, "Ke2", nullptr, nullptr, 0},
        SanCase{START, "nf3", nullptr, nullptr, 0}, SanCase{START, "", nullptr, nullptr, 0},
        SanCase{START, "Zz9", nullptr, nullptr, 0}, SanCase{START, "1-0", nullptr, nullptr, 0},
        // Disambiguation: required when two pieces can go, not when one is pinned.
        SanCase{KNIGHTS, "Nd2", nullptr, nullptr, 0}, SanCase{KNIGHTS, "Nbd2", "b1", "d2", Normal},
        SanCase{KNIGHTS, "Nfd2", "f3", "d2", Normal}, SanCase{PINNED, "Nd2", "b1", "d2", Normal},
        SanCase{TWO_ROOKS, "Rd1", nullptr, nullptr, 0}, SanCase{TWO_ROOKS, "Rad1", "a1", "d1", Normal},
        SanCase{ROOKS_ON_FILE, "Ra4", nullptr, nullptr, 0}, SanCase{ROOKS_ON_FILE, "R7a4", "a7", "a4", Normal},
        SanCase{ROOKS_ON_FILE, "R1a4", "a1", "a4", Normal},
        // Castling, in letters and digits; not through an attacked square.
        SanCase{CASTLE, "O-O", "e1", "g1", CastleKingSide}, SanCase{CASTLE, "0-0-0", "e1", "c1", CastleQueenSide},
        SanCase{CASTLE_ATTACKED, "O-O", nullptr, nullptr, 0},
        SanCase{CASTLE_ATTACKED, "O-O-O", "e1", "c1", CastleQueenSide},
        // Promotions must name the piece.
        SanCase{PROMOTE, "c8=Q", "c7", "c8", PromoteQueen}, SanCase{PROMOTE, "c8N", "c7", "c8", PromoteKnight},
        SanCase{PROMOTE, "cxd8=R+", "c7", "d8", PromoteRook}, SanCase{PROMOTE, "c8", nullptr, nullptr, 0},
        SanCase{PROMOTE, "Nc8=Q", nullptr, nullptr, 0},
        SanCase{EN_PASSANT, "exd6", "e5", "d6", EnPassant}, SanCase{EN_PASSANT, "e6", "e5", "e6", Normal}),
    [](const ::testing::TestParamInfo<SanCase>& info) { return case_name(info.index, info.param.san); });

// --- opening lines -----------------------------------------------------------------
class OpeningLinesTest : public ::testing::Test {
protected:
    void SetUp() override { init_engine_for_tests(); }

    // Adds what it reads to lines and returns the messages. The format is passed in explicitly,
    // and "lines.txt" is the name expected at the front of each message.
    static std::string read(const char* text, LineFormat format, OpeningLines& lines) {
        return capture_file([&](std::FILE* messages) { read_opening_text(text, "lines.txt", format, lines, messages); });
    }

    // Gives action a temporary stream to write to, then returns all that was written. The rewind
    // is required between writing and reading the same stream, and closing it deletes the file.
    template <typename Action>
    static std::string capture_file(Action action) {
        std::FILE* f = std::tmpfile();
        action(f);
        std::rewind(f);
        std::string text;
        char chunk[1024];
        size_t got;
        while ((got = std::fread(chunk, 1, sizeof chunk, f)) > 0) text.append(chunk, got);
        std::fclose(f);
        return text;
    }

    // The keys of a line, one per move, as the book stores them.
    static std::vector<uint64_t> keys_of(const char* moves) {
        // Each key is computed by replaying the whole prefix from the initial position: "e4 e5"
        // yields the key after " e4" and then the one after " e4 e5". This bypasses the reader
        // under test.
        std::vector<uint64_t> keys;
        std::string played;
        std::istringstream words(moves);
        std::string san;
        while (words >> san) {
            played += " " + san;
            keys.push_back(key_after(INITIAL, played));
        }
        return keys;
    }
};

TEST_F(OpeningLinesTest, PgnGamesWithTagsCommentsVariationsAndResults) {
    const char* pgn =
        "[Event \"one\"]\n"
        "[Site \"?\"]\n"
        "\n"
        "1. e4 {a comment\n"
        "over two lines} e5 (1... c5 2. Nf3) 2.Nf3 $1 Nc6 ; rest of line ignored\n"
        "3. Bb5 1-0\n"
        "\n"
        "[Event \"two\"]\n"
        "\n"
        "1. d4 d5 2. c4 *\n"
        "% an escaped line\n"
        "1.c4 e5 2.Nc3\n"
        "\n"
        "1. e4 e5 2. Nf3\r\n"
        "2... Nf6 3. Nxe5\n";
    OpeningLines lines;
    EXPECT_EQ(read(pgn, LineFormat::Pgn, lines), "");
    std::vector<uint64_t> expected;
    // The variation 1... c5 2. Nf3 adds no keys. The third game has no result, yet the next "1.
    // e4" must start a new line, and "2... Nf6" must continue that line after its CRLF. The totals
    // below follow from 5 + 3 + 3 + 5 moves.
    for (const char* line : {"e4 e5 Nf3 Nc6 Bb5", "d4 d5 c4", "c4 e5 Nc3", "e4 e5 Nf3 Nf6 Nxe5"}) {
        const std::vector<uint64_t> keys = keys_of(line);
        expected.insert(expected.end(), keys.begin(), keys.end());
    }
    // Compared as vectors, so order counts and repeats stay: the keys after e4, e4 e5 and e4 e5
    // Nf3 each appear twice, from the first and the last game.
    EXPECT_EQ(lines.keys, expected);
    EXPECT_EQ(lines.lines, 4);
    EXPECT_EQ(lines.moves, 16);
    EXPECT_EQ(lines.errors, 0);
}

TEST_F(OpeningLinesTest, FenTagStartsTheGameFromItsPosition) {
    OpeningLines lines;
    read("[FEN \"4k3/8/8/8/8/8/4P3/4K3 w - - 0 1\"]\n\n1. e4 Kd7 *\n1. e4 *\n", LineFormat::Pgn, lines);
    // Stops here on a wrong count, since the lines below index the first three keys.
    ASSERT_EQ(lines.keys.size(), 3u);
    EXPECT_EQ(lines.keys[0], key_after("4k3/8/8/8/8/8/4P3/4K3 w - -", "e4"));
    EXPECT_EQ(lines.keys[1], key_after("4k3/8/8/8/8/8/4P3/4K3 w - -", "e4 Kd7"));
    EXPECT_EQ(lines.keys[2], key_after(INITIAL, "e4")) << "the next game starts from the initial position";
}

TEST_F(OpeningLinesTest, TsvRowsWithAnIllegalMoveAndABrokenRow) {
    const char* tsv =
        "eco\tname\tpgn\n"
        "C20\tKing's Pawn Game\t1. e4 e5\n"
        "B00\tBroken\t1. e4 e5 2. Ke3 Nc6\n"
        "only one field\n"
        "\n"
        "A40\tQueen's Pawn\t1. d4\r\n";
    OpeningLines lines;
    const std::string messages = read(tsv, LineFormat::Tsv, lines);
    EXPECT_NE(messages.find("lines.txt:3: illegal or unreadable move, line kept up to it: Ke3\n"), std::string::npos)
        << messages;
    EXPECT_NE(messages.find("lines.txt:4: not a row of eco, name and moves\n"), std::string::npos) << messages;
    EXPECT_EQ(lines.errors, 2);
    // The broken row keeps its two good moves; the rows after it are read.
    std::vector<uint64_t> expected = keys_of("e4 e5");
    // The same two keys again: one pair comes from the C20 row, the other from the B00 row up to
    // Ke3. Nc6 after the bad move is dropped.
    for (uint64_t k : keys_of("e4 e5")) expected.push_back(k);
    expected.push_back(key_after(INITIAL, "d4"));
    EXPECT_EQ(lines.keys, expected);
    // Counts the C20, B00 and A40 rows. A line cut short still counts; the header, the single
    // field and the blank line do not.
    EXPECT_EQ(lines.lines, 3);
}

TEST_F(OpeningLinesTest, UnreadableFileIsReportedByName) {
    OpeningLines lines;
    const std::string messages = capture_file([&](std::FILE* f) {
        EXPECT_FALSE(read_opening_file("no-such-file.pgn", lines, f));
        // On Linux a directory can be opened for reading and fails only at the first read, so this
        // exercises a different failure from the missing file above.
        EXPECT_FALSE(read_opening_file(".", lines, f));  // a directory
    });
    EXPECT_EQ(messages, "no-such-file.pgn: cannot read the file\n.: cannot read the file\n");
    // Both calls share one OpeningLines, so the error count accumulates across files.
    EXPECT_EQ(lines.errors, 2);
    EXPECT_TRUE(lines.keys.empty());
}

TEST_F(OpeningLinesTest, FormatFollowsTheFileName) {
    EXPECT_EQ(format_of_file("a.tsv"), LineFormat::Tsv);
    EXPECT_EQ(format_of_file("eco.pgn"), LineFormat::Pgn);
    // Without a dot "tsv" is a bare name, not an ending, so it falls to PGN.
    EXPECT_EQ(format_of_file("tsv"), LineFormat::Pgn);
}

}  // namespace
