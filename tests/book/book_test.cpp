// Book play: loading "openings.bin", the lookup of book moves by key, and
// the random choice among the best-scored book moves in the root search.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <set>

#include "book/book.h"
#include "book/embedded_book.h"
#include "book_support.h"
#include "engine/game.h"
#include "movegen/movegen.h"
#include "position/fen.h"
#include "position/make_move.h"
#include "report/stats.h"
#include "search/search.h"
#include "search/settings.h"

namespace {

class BookTest : public ::testing::Test {
protected:
    TestDirectory directory_;
    void SetUp() override {
        init_engine_for_tests();
        remove_file(BOOK_FILE_NAME);
        unload_book();
        read_fen(INITIAL);
    }
    void TearDown() override {
        remove_file(BOOK_FILE_NAME);
        unload_book();
        book_disabled = false;
    }

    // Loads the book and returns the book moves of the current position,
    // checking that the lookup leaves the position as it found it.
    std::vector<Move> lookup() {
        load_book();
        Position& p = current_position;
        const uint64_t key = p.position_key;
        const int top = p.undo_top;
        const int side = p.side_to_move;
        Move list[MAX_MOVES];
        Move* end = book_moves(p, list);
        EXPECT_EQ(p.position_key, key);
        EXPECT_EQ(p.undo_top, top);
        EXPECT_EQ(p.side_to_move, side);
        return std::vector<Move>(list, end);
    }
};

TEST_F(BookTest, MissingFileGivesTheBookCompiledInThatIsNotReadAgain) {
    load_book();
    const size_t count = embedded_book_size() / sizeof(BookEntry);
    ASSERT_NE(opening_book.entries, nullptr);
    ASSERT_EQ(opening_book.count, static_cast<int>(count));
    EXPECT_EQ(std::memcmp(opening_book.entries, embedded_book_data(), count * sizeof(BookEntry)), 0);
    // A file that appears later is not read by this process.
    write_text_file(BOOK_FILE_NAME, std::string(32, '\x01'));
    load_book();
    EXPECT_EQ(opening_book.count, static_cast<int>(count));
}

// A file in the working directory wins over the book compiled in, even an
// empty one, which leaves the engine without a book.
TEST_F(BookTest, EmptyFileGivesAnEmptyBook) {
    write_text_file(BOOK_FILE_NAME, "");
    EXPECT_TRUE(lookup().empty());
    EXPECT_NE(opening_book.entries, nullptr);
    EXPECT_EQ(opening_book.count, 0);
}

// The book compiled in is the shipped file as it is now (the build follows
// a change of the file), whole records sorted for the bisection, with moves
// for the start position.
TEST_F(BookTest, TheBookCompiledInIsTheShippedFileInOrder) {
    const std::string shipped = read_text_file(KERTO_SOURCE_DIR "/data/openings.bin");
    if (shipped.empty()) GTEST_SKIP() << "no data/openings.bin in this tree";
    ASSERT_EQ(embedded_book_size(), shipped.size());
    EXPECT_EQ(std::memcmp(embedded_book_data(), shipped.data(), shipped.size()), 0);
    ASSERT_EQ(shipped.size() % sizeof(BookEntry), 0u);
    load_book();
    for (int i = 1; i < opening_book.count; ++i)
        ASSERT_LT(entry_key(opening_book.entries[i - 1]), entry_key(opening_book.entries[i])) << "record " << i;
    EXPECT_FALSE(lookup().empty());
}

TEST_F(BookTest, PositionAfterE4GivesExactlyE4WithItsScore) {
    write_book({make_book_entry(key_after(INITIAL, "e4"), 0.3f)});
    const std::vector<Move> moves = lookup();
    ASSERT_EQ(moves.size(), 1u);
    EXPECT_EQ(moves[0].from, square_at(4, 1));  // e2
    EXPECT_EQ(moves[0].to, square_at(4, 3));    // e4
    EXPECT_FLOAT_EQ(moves[0].score, 0.3f);
    // The key of a White move is the position key with its lowest bit inverted.
    make_move(current_position, moves[0]);
    EXPECT_EQ(entry_key(opening_book.entries[0]), current_position.position_key ^ 1);
    unmake_move(current_position);
}

TEST_F(BookTest, PositionStoredForTheWrongSideIsNotFound) {
    // The position after 1. e4 under the key of a Black move.
    const uint64_t white_key = key_after(INITIAL, "e4");
    const uint64_t black_key = book_key(white_key ^ 1, -1);
    ASSERT_NE(black_key, white_key);
    write_book({make_book_entry(black_key, 0.3f)});
    EXPECT_TRUE(lookup().empty());
}

TEST_F(BookTest, PartialLastRecordIsDropped) {
    // Two whole records, then the first 15 bytes of the record of 1. d4.
    std::vector<BookEntry> whole = {make_book_entry(key_after(INITIAL, "e4"), 0.1f),
                                    make_book_entry(key_after(INITIAL, "Nf3"), 0.2f)};
    std::sort(whole.begin(), whole.end(),
              [](const BookEntry& a, const BookEntry& b) { return entry_key(a) < entry_key(b); });
    std::string bytes(reinterpret_cast<const char*>(whole.data()), whole.size() * sizeof(BookEntry));
    BookEntry partial = make_book_entry(~0ull - 1, 0.5f);  // sorts last
    bytes.append(reinterpret_cast<const char*>(&partial), sizeof(BookEntry) - 1);
    write_text_file(BOOK_FILE_NAME, bytes);
    unload_book();
    const std::vector<Move> moves = lookup();
    EXPECT_EQ(opening_book.count, 2);
    EXPECT_EQ(moves.size(), 2u);
    EXPECT_EQ(find_book_entry(~0ull - 1), nullptr);
}

// Every move of the start position stored among filler keys chosen to test
// the unsigned order of both halves: equal high halves with different low
// halves, keys with the top bit set, keys next to the real ones.
TEST_F(BookTest, BisectionFindsEveryStoredMoveAmongNeighbours) {
    read_fen(INITIAL);
    std::vector<BookEntry> entries;
    std::set<uint64_t> real;
    Move list[MAX_MOVES];
    Move* end = generate_moves(current_position, list);
    Position& p = current_position;
    float score = 0.0f;
    for (Move* m = list; m != end; ++m) {
        make_move(p, *m);
        const uint64_t key = book_key(p.position_key, p.side_to_move);
        unmake_move(p);
        real.insert(key);
        entries.push_back(make_book_entry(key, score += 0.125f));
    }
    std::vector<BookEntry> fillers;
    for (uint64_t key : real) {
        for (uint64_t neighbour : {key - 1, key + 1, key ^ uint64_t{0x80000000}, key ^ (uint64_t{1} << 63), key ^ uint64_t{0xFFFFFFFF}})
            if (!real.count(neighbour)) fillers.push_back(make_book_entry(neighbour, -50.0f));
    }
    for (uint64_t k = 0; k < 64; ++k) fillers.push_back(make_book_entry(0xFFFFFFFF00000000ull | k, -50.0f));
    entries.insert(entries.end(), fillers.begin(), fillers.end());
    write_book(entries);
    const std::vector<Move> moves = lookup();
    ASSERT_EQ(moves.size(), real.size());
    // Each move keeps its place in generation order and carries its own score.
    float expected = 0.0f;
    for (const Move& m : moves) EXPECT_FLOAT_EQ(m.score, expected += 0.125f);
}

TEST_F(BookTest, BookMovesCarryTheirCheckFlags) {
    // A search on another position leaves its check maps behind first.
    const char* fen = "4k3/8/8/8/8/8/8/R3K3 w - -";
    book_disabled = true;
    read_fen("k7/8/8/8/8/8/8/4K2R w - -");
    search_root(2 * ONE_PLY);
    book_disabled = false;
    write_book({make_book_entry(key_after(fen, "Ra8"), 0.1f), make_book_entry(key_after(fen, "Ra2"), 0.2f),
                make_book_entry(key_after(fen, "Kd2"), 0.3f)});
    read_fen(fen);
    const std::vector<Move> moves = lookup();
    ASSERT_EQ(moves.size(), 3u);
    for (const Move& m : moves) EXPECT_EQ(m.gives_check, m.to == square_at(0, 7) ? 1 : 0) << m.from << "-" << m.to;
}

// The root search plays from the book: only moves scored at least the best
// book score minus book_margin (0.25) are chosen, without any search. With
// 0.50 the bound is 0.25: 0.30 and 0.26 qualify, 0.24 does not.
struct MarginCase {
    const char* name;
    float e4_score;
    float d4_score;
    bool d4_may_be_chosen;
};

class BookChoiceTest : public BookTest, public ::testing::WithParamInterface<MarginCase> {};

TEST_P(BookChoiceTest, OnlyMovesWithinTheMarginAreChosen) {
    const MarginCase c = GetParam();
    write_book({make_book_entry(key_after(INITIAL, "e4"), c.e4_score),
                make_book_entry(key_after(INITIAL, "d4"), c.d4_score)});
    load_book();
    const Move e4 = move_in(INITIAL, "e4");
    const Move d4 = move_in(INITIAL, "d4");
    root_score = 7.0f;
    int chosen_d4 = 0;
    for (int i = 0; i < 64; ++i) {
        read_fen(INITIAL);
        search_root(REGULAR_DEPTH_LIMIT);
        ASSERT_TRUE(same_move(best_move, e4) || same_move(best_move, d4));
        if (same_move(best_move, d4)) ++chosen_d4;
        EXPECT_EQ(root_score, 7.0f) << "a book move leaves the score alone";
        EXPECT_EQ(stat_pos, 0u) << "a book move is played without searching";
    }
    if (c.d4_may_be_chosen) {
        EXPECT_GT(chosen_d4, 0);
        EXPECT_LT(chosen_d4, 64);
    } else {
        EXPECT_EQ(chosen_d4, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Margins, BookChoiceTest,
                         ::testing::Values(MarginCase{"Point30", 0.50f, 0.30f, true},
                                           MarginCase{"Point26", 0.50f, 0.26f, true},
                                           MarginCase{"Point24", 0.50f, 0.24f, false},
                                           MarginCase{"Equal", 0.50f, 0.50f, true},
                                           MarginCase{"ExactlyTheMargin", -100.0f, -100.25f, true},
                                           MarginCase{"BelowTheMargin", -100.0f, -100.375f, false}),
                         [](const ::testing::TestParamInfo<MarginCase>& info) { return std::string(info.param.name); });

TEST_F(BookTest, NobookSearchesInsteadOfPlayingTheBook) {
    // The only book move is a poor one; with the book off the root search
    // generates and searches the root moves.
    write_book({make_book_entry(key_after(INITIAL, "a3"), 0.3f)});
    load_book();
    book_disabled = true;
    read_fen(INITIAL);
    search_root(2 * ONE_PLY);
    EXPECT_GT(stat_pos, 0u);
    EXPECT_FALSE(is_no_move(best_move));
}

}  // namespace
