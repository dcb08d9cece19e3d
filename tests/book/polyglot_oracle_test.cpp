// Polyglot books against Debian's polyglot program: books it makes from
// opening lines are read here with the engine's keys and move decoding, its
// dumps of a book are compared with the book moves read here, and the books
// kerto-book writes are read back by it. Skipped where it is not installed
// (.ci/run installs it).
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <set>
#include <sstream>

#include "book/opening_lines.h"
#include "book/polyglot.h"
#include "book/polyglot_export.h"
#include "book/san.h"
#include "book_support.h"
#include "engine/game.h"
#include "search/settings.h"
#include "position/make_move.h"

namespace {

// The ECO lines of pgn-extract: the project's shared test data beside the
// source tree, else the Debian package's copy (.ci/run installs pgn-extract);
// empty when neither is there.
std::string eco_pgn_path() {
    const std::string candidates[] = {std::string(KERTO_SOURCE_DIR) + "/../shared/testdata/eco.pgn",
                                      "/usr/share/pgn-extract/eco.pgn"};
    for (const std::string& path : candidates)
        if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
            std::fclose(f);
            return path;
        }
    return "";
}
const std::string ECO_PGN = eco_pgn_path();
const std::string TOOL = std::string(KERTO_BINARY_DIR) + "/kerto-book";

std::string quoted(const std::string& text) { return "'" + text + "'"; }

// Every entry of a Polyglot file, as (key, move) pairs.
std::set<std::pair<uint64_t, uint16_t>> pairs_in_file(const char* path) {
    std::set<std::pair<uint64_t, uint16_t>> pairs;
    const std::string bytes = read_text_file(path);
    EXPECT_EQ(bytes.size() % POLYGLOT_ENTRY_BYTES, 0u);
    for (size_t at = 0; at + POLYGLOT_ENTRY_BYTES <= bytes.size(); at += POLYGLOT_ENTRY_BYTES) {
        const PolyglotEntry e = decode_polyglot_entry(reinterpret_cast<const unsigned char*>(bytes.data() + at));
        pairs.insert({e.key, e.move});
    }
    return pairs;
}

std::set<std::pair<uint64_t, uint16_t>> pairs_played(const OpeningLines& lines) {
    std::set<std::pair<uint64_t, uint16_t>> pairs;
    for (const PolyglotEntry& e : lines.played) pairs.insert({e.key, e.move});
    return pairs;
}

// What a dump shows for one position: move code -> percentage text.
using ShownMoves = std::map<std::string, std::string>;

struct DumpComparison {
    int positions = 0;  // positions whose moves were compared
    int castles = 0;    // castling moves among them
};

class PolyglotOracleTest : public ::testing::Test {
protected:
    TestDirectory directory_;
    std::string polyglot_;

    void SetUp() override {
        init_engine_for_tests();
        polyglot_ = polyglot_program();
        if (polyglot_.empty()) GTEST_SKIP() << "polyglot is not installed";
    }
    void TearDown() override {
        for (const char* f : {"book.bin", "lines.pgn", "dump.txt", "run.out", "kerto.bin", BOOK_FILE_NAME})
            remove_file(f);
        polyglot_book.close();
        unload_book();
    }

    // polyglot make-book; `options` "-min-game 1" keeps every move of the lines.
    void make_book(const std::string& pgn, const std::string& options) {
        const std::string command =
            polyglot_ + " make-book -pgn " + quoted(pgn) + " -bin book.bin " + options + " >run.out 2>&1";
        ASSERT_EQ(run_command(command), 0) << read_text_file("run.out");
    }

    OpeningLines read_lines(const std::string& path) {
        OpeningLines lines;
        EXPECT_TRUE(read_opening_file(path.c_str(), lines, stderr));
        EXPECT_EQ(lines.errors, 0);
        return lines;
    }

    // Runs polyglot dump-book for `colour` and compares, for every position
    // in which it shows the moves of that colour, the moves and their
    // percentages with those polyglot_book (opened on `bin`) gives.
    DumpComparison compare_dump(const char* bin, const char* colour) {
        DumpComparison result;
        const std::string command =
            polyglot_ + " dump-book -bin " + bin + " -color " + colour + " -out dump.txt >run.out 2>&1";
        EXPECT_EQ(run_command(command), 0) << read_text_file("run.out");
        EXPECT_EQ(polyglot_book.open(bin), "");

        std::map<uint64_t, ShownMoves> shown, ours;
        std::istringstream dump(read_text_file("dump.txt"));
        std::string line;
        int lines = 0;
        while (std::getline(dump, line)) {
            const size_t colon = line.find(": ");
            if (colon == std::string::npos || line.rfind("Dump of", 0) == 0) continue;
            ++lines;
            std::string moves = line.substr(colon + 2);
            moves = moves.substr(0, moves.find("{trans"));
            read_fen(INITIAL);
            Position& p = current_position;
            std::istringstream words(moves);
            std::string word;
            while (words >> word) {
                if (word.back() == '.') continue;  // move number
                const size_t brace = word.find('{');
                const std::string san = word.substr(0, brace);
                Move m{};
                if (find_san_move(p, san.c_str(), m) != 1) {
                    ADD_FAILURE() << "dump move " << san << " in line: " << line;
                    break;
                }
                if (brace != std::string::npos) {
                    const uint64_t key = polyglot_key(p);
                    const std::string code = move_code_text(polyglot_move_code(m));
                    shown[key][code] = word.substr(brace + 1, word.find('%') - brace - 1);
                    if (m.type == CastleKingSide || m.type == CastleQueenSide) ++result.castles;
                    if (ours.count(key) == 0) {
                        BookMove list[MAX_BOOK_MOVES];
                        const int n = polyglot_book.moves(p, list);
                        ShownMoves& mine = ours[key];
                        for (int i = 0; i < n; ++i) {
                            char percent[16];
                            std::snprintf(percent, sizeof percent, "%.0f", list[i].percent);
                            mine[move_code_text(polyglot_move_code(list[i].move))] = percent;
                        }
                    }
                }
                const int mover = p.side_to_move;
                make_move(p, m);
                p.side_to_move = -mover;
            }
        }
        EXPECT_GT(lines, 0) << read_text_file("dump.txt");
        for (const auto& [key, moves] : shown) EXPECT_EQ(moves, ours[key]) << "position " << std::hex << key;
        result.positions = static_cast<int>(shown.size());
        return result;
    }
};

TEST_F(PolyglotOracleTest, EveryMoveOfTheEcoLinesIsAnEntryOfPolyglotsBookAndNothingElse) {
    if (ECO_PGN.empty()) GTEST_SKIP() << "eco.pgn (pgn-extract) is not installed";
    make_book(ECO_PGN, "-min-game 1");
    const OpeningLines lines = read_lines(ECO_PGN);
    ASSERT_GT(lines.played.size(), 10000u);
    // Equal sets: the same key for every position and the same code for every move.
    const auto played = pairs_played(lines);
    const auto in_book = pairs_in_file("book.bin");
    std::vector<std::pair<uint64_t, uint16_t>> missing, extra;
    std::set_difference(played.begin(), played.end(), in_book.begin(), in_book.end(), std::back_inserter(missing));
    std::set_difference(in_book.begin(), in_book.end(), played.begin(), played.end(), std::back_inserter(extra));
    EXPECT_TRUE(missing.empty()) << missing.size() << " moves of the lines not in the book, first key " << std::hex
                                 << missing[0].first << " move " << move_code_text(missing[0].second);
    EXPECT_TRUE(extra.empty()) << extra.size() << " entries not among the lines";
    EXPECT_GT(in_book.size(), 4000u);

    // And the reader finds each position's entries in the file, each one a legal move.
    ASSERT_EQ(polyglot_book.open("book.bin"), "");
    std::map<uint64_t, std::set<uint16_t>> by_key;
    for (const auto& [key, move] : in_book) by_key[key].insert(move);
    ASSERT_EQ(polyglot_book.entry_count(), in_book.size());
    for (const auto& [key, moves] : by_key) {
        PolyglotEntry found[MAX_BOOK_MOVES];
        const int n = polyglot_book.entries(key, found, MAX_BOOK_MOVES);
        std::set<uint16_t> codes;
        for (int i = 0; i < n; ++i) codes.insert(found[i].move);
        EXPECT_EQ(codes, moves) << std::hex << key;
    }
}

TEST_F(PolyglotOracleTest, DumpedMovesOfTheEcoBookAreTheBookMovesReadHere) {
    if (ECO_PGN.empty()) GTEST_SKIP() << "eco.pgn (pgn-extract) is not installed";
    make_book(ECO_PGN, "");  // polyglot's own defaults: moves of at least three lines
    const DumpComparison white = compare_dump("book.bin", "white");
    const DumpComparison black = compare_dump("book.bin", "black");
    EXPECT_GT(white.positions, 100);
    EXPECT_GT(black.positions, 100);
    EXPECT_GT(white.castles + black.castles, 5) << "castling entries compared";
}

// Lines around the en-passant file of the key, for both colours: the pawn
// beside the one that advanced may take (3. exd6), may and does not, may
// not because it is pinned (7. h3 after 6... f5), or is not there at all.
const char* const EN_PASSANT_LINES =
    "1. e4 c6 2. e5 Qc7 3. d4 a6 4. Ke2 a5 5. Kf3 a4 6. Kg3 f5 7. h3 *\n\n"
    "1. e4 a6 2. e5 d5 3. exd6 *\n\n"
    "1. d4 e6 2. d5 e5 3. a3 *\n\n"
    "1. d4 a6 2. d5 a5 3. f4 a4 4. f5 e5 5. dxe6 *\n\n"
    "1. a3 d5 2. h3 d4 3. e4 dxe3 4. fxe3 *\n\n"
    "1. h4 a6 2. h5 g5 3. hxg6 *\n\n"
    "1. e4 e5 2. d4 *\n";

TEST_F(PolyglotOracleTest, EnPassantKeysAgreeWithPolyglot) {
    write_text_file("lines.pgn", EN_PASSANT_LINES);
    make_book("lines.pgn", "-min-game 1");
    const OpeningLines lines = read_lines("lines.pgn");
    EXPECT_EQ(pairs_played(lines), pairs_in_file("book.bin"));
}

// A book of the engine's format, written by hand, converted by kerto-book.
struct KertoLine {
    const char* moves;
    float score;  // of the last move, for its mover
};

const KertoLine KERTO_BOOK[] = {
    {"e4", 0.30f}, {"d4", 0.20f}, {"Nf3", 0.25f}, {"c4", 0.0f},  // c4 is beyond the margin
    {"e4 e5", -0.30f}, {"e4 c5", -0.40f}, {"e4 f5", -1.0f},      // so is f5
    {"e4 f5 exf5", 1.0f},                                         // the reply to it is kept
    {"c4 e5", 0.0f},
    {"Nf3 Nf6", 0.0f}, {"Nf3 Nf6 g3", 0.0f}, {"Nf3 Nf6 g3 g6", 0.0f}, {"Nf3 Nf6 g3 g6 Bg2", 0.0f},
    {"Nf3 Nf6 g3 g6 Bg2 Bg7", 0.0f}, {"Nf3 Nf6 g3 g6 Bg2 Bg7 O-O", 0.1f}, {"Nf3 Nf6 g3 g6 Bg2 Bg7 d3", 0.0f},
};

TEST_F(PolyglotOracleTest, KertoBookConvertedIsReadByPolyglot) {
    std::vector<BookEntry> entries;
    for (const KertoLine& l : KERTO_BOOK) entries.push_back(make_book_entry(key_after(INITIAL, l.moves), l.score));
    write_book(entries, "kerto.bin");
    ASSERT_EQ(run_command(TOOL + " --polyglot book.bin --book kerto.bin >run.out 2>&1"), 0)
        << read_text_file("run.out");
    EXPECT_NE(read_text_file("run.out").find("14 Polyglot entries for 10 positions written to"), std::string::npos)
        << read_text_file("run.out");

    // The entries, position by position: weights fall from 100 at the best
    // move to 50 at the margin, and moves beyond it have none.
    struct Expected {
        const char* before;  // moves to the position
        const char* moves;   // its entries: code and weight, heaviest first
    };
    const Expected expected[] = {
        {"", "e2e4 100, g1f3 90, d2d4 80, "},
        {"e4", "e7e5 100, c7c5 80, "},
        {"e4 f5", "e4f5 100, "},
        {"c4", "e7e5 100, "},
        {"Nf3", "g8f6 100, "},
        {"Nf3 Nf6", "g2g3 100, "},
        {"Nf3 Nf6 g3", "g7g6 100, "},
        {"Nf3 Nf6 g3 g6", "f1g2 100, "},
        {"Nf3 Nf6 g3 g6 Bg2", "f8g7 100, "},
        {"Nf3 Nf6 g3 g6 Bg2 Bg7", "e1h1 100, d2d3 80, "},
    };
    ASSERT_EQ(polyglot_book.open("book.bin"), "");
    for (const Expected& e : expected) {
        set_position(INITIAL, e.before);
        PolyglotEntry found[8];
        const int n = polyglot_book.entries(polyglot_key(current_position), found, 8);
        std::string text;
        for (int i = 0; i < n; ++i)
            text += move_code_text(found[i].move) + " " + std::to_string(found[i].weight) + ", ";
        EXPECT_EQ(text, e.moves) << "after " << e.before;
    }

    const DumpComparison white = compare_dump("book.bin", "white");
    const DumpComparison black = compare_dump("book.bin", "black");
    EXPECT_EQ(white.positions, 5);
    EXPECT_EQ(white.castles, 1);
    EXPECT_EQ(black.positions, 5);
}

TEST_F(PolyglotOracleTest, BookBuiltFromLinesIsAlsoWrittenForPolyglot) {
    write_text_file("lines.pgn",
                    "1. e4 e5 2. Nf3 Nc6 3. Bc4 Nf6 4. O-O *\n"
                    "1. e4 c5 2. Nf3 d6 *\n"
                    "1. d4 d5 2. c4 e6 *\n"
                    "1. d4 Nf6 2. c4 g6 *\n");
    // No move is left out, so that every position of the lines is reached.
    const std::string command =
        TOOL + " --depth 2 --min-score -1000 --max-loss 1000 -o kerto.bin --polyglot book.bin lines.pgn";
    ASSERT_EQ(run_command(command + " >run.out 2>&1"), 0) << read_text_file("run.out");
    EXPECT_NE(read_text_file("run.out").find("Polyglot entries for"), std::string::npos) << read_text_file("run.out");

    // The engine's book and the Polyglot one name the same choices.
    std::rename("kerto.bin", BOOK_FILE_NAME);
    unload_book();
    load_book();
    ASSERT_EQ(polyglot_book.open("book.bin"), "");
    for (const char* before : {"", "e4", "d4", "e4 e5 Nf3 Nc6 Bc4 Nf6"}) {
        set_position(INITIAL, before);
        Move list[MAX_MOVES];
        Move* end = book_moves(current_position, list);
        ASSERT_NE(end, list) << before;
        Score best = list[0].score;
        for (Move* m = list; m != end; ++m) best = std::max(best, m->score);
        std::set<std::string> engine, polyglot;
        for (Move* m = list; m != end; ++m)
            if (m->score >= best - settings.book_margin) engine.insert(move_code_text(polyglot_move_code(*m)));
        BookMove moves[MAX_BOOK_MOVES];
        const int n = polyglot_book.moves(current_position, moves);
        for (int i = 0; i < n; ++i) polyglot.insert(move_code_text(polyglot_move_code(moves[i].move)));
        EXPECT_EQ(polyglot, engine) << "after " << before;
    }
    EXPECT_GT(compare_dump("book.bin", "white").positions, 0);
    EXPECT_GT(compare_dump("book.bin", "black").positions, 0);
}

TEST_F(PolyglotOracleTest, ConversionOfAMissingOrBrokenBookFails) {
    EXPECT_EQ(run_command(TOOL + " --polyglot book.bin --book missing.bin >run.out 2>&1"), 1);
    EXPECT_NE(read_text_file("run.out").find("cannot read"), std::string::npos) << read_text_file("run.out");
    write_text_file("kerto.bin", std::string(20, '\1'));
    EXPECT_EQ(run_command(TOOL + " --polyglot book.bin --book kerto.bin >run.out 2>&1"), 1);
    EXPECT_NE(read_text_file("run.out").find("not a book of the engine's format"), std::string::npos);
    EXPECT_EQ(run_command(TOOL + " --book kerto.bin >run.out 2>&1"), 2) << "--book without --polyglot";
    EXPECT_EQ(run_command(TOOL + " --book kerto.bin --polyglot book.bin lines.pgn >run.out 2>&1"), 2);
    EXPECT_EQ(read_text_file("book.bin"), "") << "no book is written";
}

}  // namespace
