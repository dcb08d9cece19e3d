// Polyglot books read in-process: the key table and the keys of positions,
// the move codes, the entry bytes, the refused files, the bisection of the
// file, the matching of entries against the legal moves and the choice.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>

#include "book/polyglot.h"
#include "book_support.h"
#include "engine/game.h"
#include "movegen/movegen.h"
#include "position/fen.h"

namespace {

// The path is joined when the program starts, so KERTO_TESTDATA_DIR must expand to a string and
// the table must still be there when the tests run.
const std::string KEY_TABLE = std::string(KERTO_TESTDATA_DIR) + "/polyglot/polyglot-random64.txt";

// --- Keys ---------------------------------------------------------------

TEST(PolyglotKeyTable, EqualsThePublishedValues) {
    std::ifstream file(KEY_TABLE);
    ASSERT_TRUE(file) << KEY_TABLE;
    std::string line;
    int index = 0;
    while (std::getline(file, line)) {
        // Searching backwards from position 0 can only match at the very start, so this is a
        // prefix test: blank lines, headings and a "0x" further into a line are skipped.
        if (line.rfind("0x", 0) != 0) continue;
        // An assertion rather than an expectation, because a table file with too many values would
        // otherwise index past the end of POLYGLOT_RANDOM.
        ASSERT_LT(index, POLYGLOT_RANDOM_COUNT);
        // With base 16, stoull accepts the "0x" in front and stops at the first character that is
        // no hex digit, so text after the value does no harm.
        EXPECT_EQ(POLYGLOT_RANDOM[index], std::stoull(line, nullptr, 16)) << "value " << index;
        ++index;
    }
    // The loop alone would pass on a file with too few values, even an empty one. This count
    // demands that each table entry was compared.
    EXPECT_EQ(index, POLYGLOT_RANDOM_COUNT);
}

struct KeyCase {
    const char* moves;  // SAN from the initial position
    uint64_t key;
};
// GoogleTest finds PrintTo through the namespace of its argument, so it must stay beside the
// struct. Without it a failing case would be printed as raw bytes.
void PrintTo(const KeyCase& c, std::ostream* os) { *os << '"' << c.moves << '"'; }

// The keys published with the book format.
const KeyCase PUBLISHED_KEYS[] = {
    {"", 0x463B96181691FC9Cull},
    {"e4", 0x823C9B50FD114196ull},
    {"e4 d5", 0x0756B94461C50FB0ull},
    {"e4 d5 e5", 0x662FAFB965DB29D4ull},
    {"e4 d5 e5 f5", 0x22A48B5A8E47FF78ull},           // en passant on f6 is possible
    {"e4 d5 e5 f5 Ke2", 0x652A607CA3F242C1ull},       // castling rights lost
    {"e4 d5 e5 f5 Ke2 Kf7", 0x00FDD303C946BDD9ull},
    {"a4 b5 h4 b4 c4", 0x3C8123EA7B067637ull},        // en passant on c3 is possible
    {"a4 b5 h4 b4 c4 bxc3 Ra3", 0x5C3F9B829B279560ull},
};

class PublishedKeyTest : public ::testing::TestWithParam<KeyCase> {
protected:
    void SetUp() override { init_engine_for_tests(); }
};

TEST_P(PublishedKeyTest, KeyOfThePositionAfterTheMoves) {
    // The moves are played from the initial position instead of being read from a FEN, so en
    // passant and castling rights come from the play itself. After "e4 d5 e5 f5" the double push
    // of the f-pawn must leave the en passant file in the key.
    set_position(INITIAL, GetParam().moves);
    EXPECT_EQ(polyglot_key(current_position), GetParam().key) << std::hex << polyglot_key(current_position);
}

INSTANTIATE_TEST_SUITE_P(Lines, PublishedKeyTest, ::testing::ValuesIn(PUBLISHED_KEYS),
                         [](const ::testing::TestParamInfo<KeyCase>& info) {
                             // Test names may hold only letters, digits and underscores and must
                             // be unique. A move text has spaces and can be empty, so it is not
                             // used directly, and the index is passed along with it.
                             return case_name(info.index, info.param.moves);
                         });

// Two FENs whose keys differ by the values at `indices` (none: equal keys).
struct KeyDifference {
    const char* name;
    const char* fen;
    const char* other;
    // Places in POLYGLOT_RANDOM. The order does not matter, since the values are combined by
    // exclusive or.
    std::vector<int> indices;
};
void PrintTo(const KeyDifference& c, std::ostream* os) { *os << c.name; }

// The cases fix the layout behind the piece values: 768 to 771 for the rights K, Q, k, q, then 772
// plus the en passant file with a = 0, and 780 when white is to move. So e3 gives 772 + 4 = 776,
// g3 gives 778 and c6 gives 774. The file counts only if a pawn of the side to move stands beside
// the pushed pawn. In the h-file case the black pawn on a4 is at the other edge of the board, so a
// neighbour test that wraps round the edge would fail here.
const KeyDifference KEY_DIFFERENCES[] = {
    {"AllFourRights", "r3k2r/8/8/8/8/8/8/R3K2R w KQkq -", "r3k2r/8/8/8/8/8/8/R3K2R w - -", {768, 769, 770, 771}},
    {"WhiteShort", "r3k2r/8/8/8/8/8/8/R3K2R w K -", "r3k2r/8/8/8/8/8/8/R3K2R w - -", {768}},
    {"WhiteLong", "r3k2r/8/8/8/8/8/8/R3K2R w Q -", "r3k2r/8/8/8/8/8/8/R3K2R w - -", {769}},
    {"BlackShort", "r3k2r/8/8/8/8/8/8/R3K2R w k -", "r3k2r/8/8/8/8/8/8/R3K2R w - -", {770}},
    {"BlackLong", "r3k2r/8/8/8/8/8/8/R3K2R w q -", "r3k2r/8/8/8/8/8/8/R3K2R w - -", {771}},
    {"WhiteToMove", "4k3/8/8/8/8/8/8/4K3 w - -", "4k3/8/8/8/8/8/8/4K3 b - -", {780}},
    {"EnPassantBesideAPawn", "rnbqkbnr/ppp1pppp/8/8/3pP3/8/PPPP1PPP/RNBQKBNR b KQkq e3",
     "rnbqkbnr/ppp1pppp/8/8/3pP3/8/PPPP1PPP/RNBQKBNR b KQkq -", {776}},
    {"EnPassantOnTheHFile", "rnbqkbnr/1ppppppp/8/8/p6P/8/PPPPPPP1/RNBQKBNR b KQkq h3",
     "rnbqkbnr/1ppppppp/8/8/p6P/8/PPPPPPP1/RNBQKBNR b KQkq -", {}},
    {"EnPassantFromTheHFile", "rnbqkbnr/ppppppp1/8/8/6Pp/8/PPPPPP1P/RNBQKBNR b KQkq g3",
     "rnbqkbnr/ppppppp1/8/8/6Pp/8/PPPPPP1P/RNBQKBNR b KQkq -", {778}},
    {"EnPassantWithoutACapturer", "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3",
     "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq -", {}},
    {"EnPassantBesideTheMoversOwnPawn", "rnbqkbnr/pppppppp/8/8/3PP3/8/PPP2PPP/RNBQKBNR b KQkq e3",
     "rnbqkbnr/pppppppp/8/8/3PP3/8/PPP2PPP/RNBQKBNR b KQkq -", {}},
    // The capture would expose the king on its rank: the file still counts.
    {"EnPassantThatWouldBeIllegal", "8/8/8/KPp4r/8/8/8/7k w - c6", "8/8/8/KPp4r/8/8/8/7k w - -", {774}},
};

class KeyDifferenceTest : public ::testing::TestWithParam<KeyDifference> {
protected:
    void SetUp() override { init_engine_for_tests(); }
};

TEST_P(KeyDifferenceTest, KeysDifferByTheseValues) {
    const KeyDifference& c = GetParam();
    ASSERT_EQ(read_fen(c.fen), 0);
    // Both FENs are read into the one global position, so the first key has to be taken before the
    // second read replaces it.
    const uint64_t key = polyglot_key(current_position);
    ASSERT_EQ(read_fen(c.other), 0);
    uint64_t expected = key;
    // Exclusive or undoes itself: removing the listed values from the first key must leave the
    // second. With an empty list nothing is removed and the two keys must be equal.
    for (int index : c.indices) expected ^= POLYGLOT_RANDOM[index];
    EXPECT_EQ(polyglot_key(current_position), expected);
}

INSTANTIATE_TEST_SUITE_P(Fens, KeyDifferenceTest, ::testing::ValuesIn(KEY_DIFFERENCES),
                         [](const ::testing::TestParamInfo<KeyDifference>& info) { return info.param.name; });

// --- Move codes and entry bytes ---------------------------------------------

struct CodeCase {
    const char* fen;
    const char* san;
    const char* code;
};
void PrintTo(const CodeCase& c, std::ostream* os) { *os << c.san << " in " << c.fen; }

// Castling is coded as the king going to its own rook's square, so O-O is e1h1 and not e1g1, while
// the plain step Kf1 keeps its real target. A promotion adds the letter of the new piece, in lower
// case for both colours.
const CodeCase CODE_CASES[] = {
    {INITIAL, "e4", "e2e4"},
    {INITIAL, "Nf3", "g1f3"},
    {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq -", "O-O", "e1h1"},
    {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq -", "O-O-O", "e1a1"},
    {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq -", "O-O", "e8h8"},
    {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq -", "O-O-O", "e8a8"},
    {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq -", "Kf1", "e1f1"},
    {"3r4/4P3/8/8/8/8/k7/4K3 w - -", "e8=Q", "e7e8q"},
    {"3r4/4P3/8/8/8/8/k7/4K3 w - -", "e8=R", "e7e8r"},
    {"3r4/4P3/8/8/8/8/k7/4K3 w - -", "e8=B", "e7e8b"},
    {"3r4/4P3/8/8/8/8/k7/4K3 w - -", "exd8=N", "e7d8n"},
    {"4k3/8/8/8/8/8/p7/4K3 b - -", "a1=Q", "a2a1q"},
    {"rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6", "exf6", "e5f6"},
};

class MoveCodeTest : public ::testing::TestWithParam<CodeCase> {
protected:
    void SetUp() override { init_engine_for_tests(); }
};

TEST_P(MoveCodeTest, CodeOfTheMove) {
    const Move m = move_in(GetParam().fen, GetParam().san);
    EXPECT_EQ(move_code_text(polyglot_move_code(m)), GetParam().code);
}

INSTANTIATE_TEST_SUITE_P(Moves, MoveCodeTest, ::testing::ValuesIn(CODE_CASES),
                         [](const ::testing::TestParamInfo<CodeCase>& info) {
                             return case_name(info.index, info.param.code);
                         });

// The shifts bind tighter than the bars. Worked out, e2e4 is 4 + 24 + 256 + 512 = 796, and e7e8q
// is 4 + 56 + 256 + 3072 + 16384 = 19772.
TEST(PolyglotMoveCode, BitLayout) {
    init_engine_for_tests();
    // to file 4, to rank 3, from file 4, from rank 1; a queen promotion sets 4 << 12.
    EXPECT_EQ(polyglot_move_code(move_in(INITIAL, "e4")), 4 | 3 << 3 | 4 << 6 | 1 << 9);
    EXPECT_EQ(polyglot_move_code(move_in("3r4/4P3/8/8/8/8/k7/4K3 w - -", "e8=Q")),
              4 | 7 << 3 | 4 << 6 | 6 << 9 | 4 << 12);
}

TEST(PolyglotEntryBytes, BigEndianFieldsInOrder) {
    // All sixteen bytes of this entry differ, so a swapped byte or two exchanged fields cannot go
    // unnoticed.
    const PolyglotEntry e{0x0123456789ABCDEFull, 0x1234, 0x5678, 0x9ABCDEF0u};
    unsigned char bytes[POLYGLOT_ENTRY_BYTES];
    encode_polyglot_entry(e, bytes);
    const unsigned char expected[POLYGLOT_ENTRY_BYTES] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF,
                                                          0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0};
    // The strings are built from a pair of pointers, so all 16 bytes are compared and a zero byte
    // would not end the comparison early. Decoding the same bytes then checks the way back.
    EXPECT_EQ(std::string(bytes, bytes + 16), std::string(expected, expected + 16));
    const PolyglotEntry back = decode_polyglot_entry(bytes);
    EXPECT_EQ(back.key, e.key);
    EXPECT_EQ(back.move, e.move);
    EXPECT_EQ(back.weight, e.weight);
    EXPECT_EQ(back.learn, e.learn);
}

TEST(PolyglotWriter, SortsByKeyThenHeaviestFirst) {
    TestDirectory directory;
    // The fields are key, move, weight and learn. Key 3 has move 1 with weight 7, which must come
    // first although it is given second. Moves 2 and 3 tie at weight 1 and stay in the order
    // given.
    ASSERT_EQ(write_polyglot_book("book.bin", {{9, 1, 1, 0}, {3, 2, 1, 0}, {3, 1, 7, 0}, {3, 3, 1, 0}, {5, 1, 1, 0}}),
              "");
    const std::string bytes = read_text_file("book.bin");
    // The loop below decodes whole entries straight from the string, so a size that is no multiple
    // of the entry length must stop the test here.
    ASSERT_EQ(bytes.size(), 5u * POLYGLOT_ENTRY_BYTES);
    std::string order;
    for (size_t at = 0; at < bytes.size(); at += POLYGLOT_ENTRY_BYTES) {
        const PolyglotEntry e = decode_polyglot_entry(reinterpret_cast<const unsigned char*>(bytes.data() + at));
        order += std::to_string(e.key) + ":" + std::to_string(e.move) + " ";
    }
    EXPECT_EQ(order, "3:1 3:2 3:3 5:1 9:1 ");
    // A failed write is reported through the returned text, which is empty on success. The
    // directory does not exist, so even a book without entries must give the message with its
    // path.
    EXPECT_NE(write_polyglot_book("no/such/dir/book.bin", {}).find("cannot write no/such/dir/book.bin"),
              std::string::npos);
    remove_file("book.bin");
}

// --- Files ------------------------------------------------------------------

std::string entry_bytes(const std::vector<PolyglotEntry>& entries) {
    // The entries are written in the order given. Unlike write_polyglot_book nothing is sorted
    // here, which is what lets the cases below build books that are out of order.
    std::string bytes;
    for (const PolyglotEntry& e : entries) {
        unsigned char b[POLYGLOT_ENTRY_BYTES];
        encode_polyglot_entry(e, b);
        // The length is passed explicitly because most entries contain zero bytes, at which a
        // plain C string would end.
        bytes.append(reinterpret_cast<const char*>(b), sizeof b);
    }
    return bytes;
}

// Entries with keys 1, 2, ..., n, in order; entry k has move k.
std::vector<PolyglotEntry> counting_entries(int n) {
    std::vector<PolyglotEntry> entries;
    for (int k = 1; k <= n; ++k)
        entries.push_back(PolyglotEntry{static_cast<uint64_t>(k), static_cast<uint16_t>(k), 1, 0});
    return entries;
}

// The list is taken by value, so the caller's copy stays as it was. The index counts from 0 and i
// + 1 must still be inside the list.
std::vector<PolyglotEntry> swapped(std::vector<PolyglotEntry> entries, size_t i) {
    std::swap(entries[i], entries[i + 1]);
    return entries;
}

struct RefusedCase {
    // The name also chooses what the test creates: "missing", "dir" and "fifo" are handled by name
    // and ignore the content. It becomes the test's name as well, so it has to be unique and free
    // of spaces.
    const char* name;
    std::string content;  // written to "book.bin"; the name "dir" is a directory, "missing" absent
    // Entry numbers in the messages count from 1 and name the later entry of the wrong pair.
    // Swapping indices 4095 and 4096 puts key 4097 before key 4096, so the fault is seen at entry
    // 4097, the first of the second block of 4096.
    const char* message;  // part of the refusal
};
void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.name; }

// 4096 entries are checked at a time: the inversions sit at the seam and beyond it.
const RefusedCase REFUSED_CASES[] = {
    {"missing", "", "book missing.bin: cannot open it: No such file or directory"},
    {"dir", "", "book dir: not a file"},
    {"fifo", "", "book fifo: not a file"},  // refused at once: opening it would wait for a writer
    {"empty", "", "book book.bin: empty, no entries"},
    {"OneByteOver", entry_bytes(counting_entries(1)) + "x",
     "book book.bin: not a Polyglot book: 17 bytes is not a whole number of 16-byte entries"},
    {"ShortEntry", std::string(15, '\0'), "15 bytes is not a whole number"},
    {"Unsorted", entry_bytes(swapped(counting_entries(3), 0)), "not sorted by key (entry 2)"},
    {"UnsortedAtTheSeam", entry_bytes(swapped(counting_entries(5000), 4095)), "not sorted by key (entry 4097)"},
    {"UnsortedBeyondIt", entry_bytes(swapped(counting_entries(5000), 4998)), "not sorted by key (entry 5000)"},
};

class RefusedBookTest : public ::testing::TestWithParam<RefusedCase> {
protected:
    TestDirectory directory_;
    void SetUp() override { init_engine_for_tests(); }
};

TEST_P(RefusedBookTest, IsRefusedWithAMessageAndLeavesNoBook) {
    const RefusedCase& c = GetParam();
    std::string path = "book.bin";
    if (std::string(c.name) == "missing") {
        path = "missing.bin";
    } else if (std::string(c.name) == "dir") {
        path = "dir";
        mkdir(path.c_str(), 0755);
    } else if (std::string(c.name) == "fifo") {
        path = "fifo";
        // Opening a fifo for reading normally blocks until someone opens it for writing, and
        // nobody does here. If the refusal came only after such an open, this case would hang
        // instead of failing.
        mkfifo(path.c_str(), 0644);
    } else {
        write_text_file(path.c_str(), c.content);
    }
    // A good book open before is closed by the refused one.
    write_text_file("good.bin", entry_bytes(counting_entries(2)));
    PolyglotBook book;
    ASSERT_EQ(book.open("good.bin"), "");
    const std::string message = book.open(path);
    EXPECT_NE(message.find(c.message), std::string::npos) << message;
    EXPECT_EQ(message.find('\n'), std::string::npos) << "one line";
    EXPECT_FALSE(book.is_open());
    PolyglotEntry found[4];
    // Key 1 is in good.bin, so an answer of 0 shows that nothing of the earlier book can still be
    // reached.
    EXPECT_EQ(book.entries(1, found, 4), 0);
    // choose works on a position, so a valid one is set up first. The refusal must then come from
    // the closed book.
    read_fen(INITIAL);
    Move m{};
    BookRandom random(1);
    EXPECT_FALSE(book.choose(current_position, BookPick::Weighted, random, m));
    remove_file("good.bin");
    remove_file(path.c_str());
    // Only the "dir" case makes this directory. In the others the call just fails, and its result
    // is not looked at.
    rmdir("dir");
}

INSTANTIATE_TEST_SUITE_P(Files, RefusedBookTest, ::testing::ValuesIn(REFUSED_CASES),
                         [](const ::testing::TestParamInfo<RefusedCase>& info) { return info.param.name; });

TEST(PolyglotBookFile, BisectionFindsEachKeysEntriesAndNoOthers) {
    TestDirectory directory;
    // Keys 10, 20, ..., 10 * n; key 10 * k has k % 4 entries (none for k % 4 == 0).
    std::vector<PolyglotEntry> entries;
    constexpr int KEYS = 999;
    // The 999 keys give 249 full rounds of 1 + 2 + 3 + 0 entries and a last 1 + 2 + 3, which makes
    // 1500. Runs of different length and steps of 10 between the keys make the search find both
    // ends of a run and also miss in the gaps.
    for (int k = 1; k <= KEYS; ++k)
        for (int i = 0; i < k % 4; ++i)
            entries.push_back(PolyglotEntry{10ull * k, static_cast<uint16_t>(i), static_cast<uint16_t>(k), 0});
    write_text_file("book.bin", entry_bytes(entries));
    PolyglotBook book;
    ASSERT_EQ(book.open("book.bin"), "");
    EXPECT_EQ(book.entry_count(), entries.size());
    EXPECT_EQ(book.path(), "book.bin");
    PolyglotEntry found[8];
    for (int k = 1; k <= KEYS; ++k) {
        // The room of 8 is more than the longest run of 3, so a count that is too high shows up as
        // a wrong number and is not cut off.
        const int n = book.entries(10ull * k, found, 8);
        ASSERT_EQ(n, k % 4) << "key " << 10 * k;
        for (int i = 0; i < n; ++i) {
            EXPECT_EQ(found[i].key, 10ull * k);
            EXPECT_EQ(found[i].move, i) << "file order";
            EXPECT_EQ(found[i].weight, k);
        }
        // One above and one below lie in the gaps between the keys. A search that returned the
        // nearest entry without comparing its key would be caught here.
        EXPECT_EQ(book.entries(10ull * k + 1, found, 8), 0);
        EXPECT_EQ(book.entries(10ull * k - 1, found, 8), 0);
    }
    // Zero lies before the first key and the largest 64-bit number behind the last, so these two
    // searches run off either end of the file.
    EXPECT_EQ(book.entries(0, found, 8), 0);
    EXPECT_EQ(book.entries(~0ull, found, 8), 0);
    // Key 30 has three entries. With room for two, exactly two may be written and counted.
    EXPECT_EQ(book.entries(30, found, 2), 2) << "room is respected";
    book.close();
    EXPECT_FALSE(book.is_open());
    EXPECT_EQ(book.entries(10, found, 8), 0);
    remove_file("book.bin");
}

// --- Book moves and the choice --------------------------------------------

struct BookLine {
    const char* move;  // as a code text, "e2e4"
    uint16_t weight;
};

// Builds the code from text without using polyglot_move_code. The text needs four characters,
// files a to h and ranks 1 to 8, and a fifth, if there is one, must be n, b, r or q. "e2e4" gives
// 4 | 3 << 3 | 4 << 6 | 1 << 9 = 796.
uint16_t code_of(const char* text) {
    const uint16_t from_file = static_cast<uint16_t>(text[0] - 'a'), from_rank = static_cast<uint16_t>(text[1] - '1');
    const uint16_t to_file = static_cast<uint16_t>(text[2] - 'a'), to_rank = static_cast<uint16_t>(text[3] - '1');
    uint16_t promotion = 0;
    // The leading space puts n at place 1, b at 2, r at 3 and q at 4, which leaves 0 for a move
    // without promotion.
    if (text[4] != '\0') promotion = static_cast<uint16_t>(std::string(" nbrq").find(text[4]));
    return static_cast<uint16_t>(to_file | to_rank << 3 | from_file << 6 | from_rank << 9 | promotion << 12);
}

class PolyglotMovesTest : public ::testing::Test {
protected:
    TestDirectory directory_;
    PolyglotBook book_;
    void SetUp() override { init_engine_for_tests(); }
    void TearDown() override {
        book_.close();
        remove_file("book.bin");
    }

    // A book holding `lines` in this order for the position `fen`, between
    // neighbours, opened, and the position set up.
    void make_book(const char* fen, const std::vector<BookLine>& lines) {
        // These assertions leave only make_book when they fail, and the calling test goes on. They
        // also need the function to return void.
        ASSERT_EQ(read_fen(fen), 0);
        const uint64_t key = polyglot_key(current_position);
        // The neighbours have the keys just below and just above, which keeps the file sorted. If
        // a lookup took one entry too many on either side, a2a3 would turn up among the book
        // moves.
        std::vector<PolyglotEntry> entries = {{key - 1, code_of("a2a3"), 5, 0}};
        for (const BookLine& l : lines) entries.push_back(PolyglotEntry{key, code_of(l.move), l.weight, 0});
        entries.push_back(PolyglotEntry{key + 1, code_of("a2a3"), 5, 0});
        // Written as raw entries and not through write_polyglot_book, which would put the heaviest
        // first. The tests rely on the order of their lines surviving in the file.
        write_text_file("book.bin", entry_bytes(entries));
        ASSERT_EQ(book_.open("book.bin"), "");
        ASSERT_EQ(read_fen(fen), 0);
    }

    // The book moves as "code weight percent" lines, in order.
    std::string listing() {
        BookMove list[MAX_BOOK_MOVES];
        const int n = book_.moves(current_position, list);
        std::string text;
        char line[64];
        for (int i = 0; i < n; ++i) {
            std::snprintf(line, sizeof line, "%s %u %.1f\n", move_code_text(polyglot_move_code(list[i].move)).c_str(),
                          list[i].weight, list[i].percent);
            text += line;
        }
        return text;
    }
};

TEST_F(PolyglotMovesTest, LegalMovesHeaviestFirstWithPercentages) {
    // e2e5 is no move here, and d2d4 is named twice.
    make_book(INITIAL, {{"g1f3", 0}, {"d2d4", 10}, {"e2e5", 1000}, {"e2e4", 30}, {"d2d4", 10}, {"b1c3", 10}});
    EXPECT_EQ(listing(),
              "e2e4 30 50.0\n"
              "d2d4 20 33.3\n"
              "b1c3 10 16.7\n"
              "g1f3 0 0.0\n");
}

TEST_F(PolyglotMovesTest, MovesAreTheGeneratorsRecords) {
    // Bb5+ gives check; the record carries the piece, type and check flag.
    const char* fen = "rnbqkbnr/pp2pppp/3p4/2p5/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq -";
    make_book(fen, {{"f1b5", 3}, {"d2d4", 5}});
    const uint64_t key_before = polyglot_key(current_position);
    BookMove list[MAX_BOOK_MOVES];
    ASSERT_EQ(book_.moves(current_position, list), 2);
    EXPECT_EQ(polyglot_key(current_position), key_before) << "the position is restored";
    // The moves come heaviest first, so d2d4 with weight 5 is at index 0 and the bishop's move
    // with weight 3 at index 1, the reverse of the file.
    const Move& bishop = list[1].move;
    EXPECT_EQ(bishop.piece, BISHOP);
    EXPECT_EQ(bishop.gives_check, 1);
    EXPECT_EQ(bishop.type, Normal);
    EXPECT_EQ(list[0].move.type, DoublePawnPush);
    EXPECT_EQ(list[0].move.gives_check, 0);
    // The scores are those the generator gives the same moves.
    Move generated[MAX_MOVES];
    Move* end = generate_moves(current_position, generated);
    int matched = 0;
    for (Move* m = generated; m != end; ++m)
        for (int i = 0; i < 2; ++i)
            if (same_move(*m, list[i].move)) {
                EXPECT_EQ(m->score, list[i].move.score);
                ++matched;
            }
    // Without this count the test would also pass if no generated move matched and no score had
    // been compared.
    EXPECT_EQ(matched, 2);
}

struct MatchCase {
    const char* name;
    const char* fen;
    std::vector<BookLine> lines;
    // The type is printed as its number, so renumbering the move types changes these texts. In the
    // cases below 7 goes with short castling, 6 with long castling, 5 with en passant and 0 with a
    // plain king move.
    const char* listing;  // code, weight and the move's type
};
void PrintTo(const MatchCase& c, std::ostream* os) { *os << c.name; }

// Entries that fit no legal move vanish without disturbing the rest. The heavy e7e8 names no
// promotion piece and is dropped, and e5d6 is dropped because only f6 can be taken en passant. In
// the king's step case e1g1 and e1h1 are the same castling move, so their weights 2 and 1 become
// 3, while e1c1 is listed as e1a1.
const MatchCase MATCH_CASES[] = {
    {"WhiteCastles", "r3k2r/pppppppp/8/8/8/8/PPPPPPPP/R3K2R w KQkq -", {{"e1h1", 2}, {"e1a1", 1}},
     "e1h1 2 7\ne1a1 1 6\n"},
    {"BlackCastles", "r3k2r/pppppppp/8/8/8/8/PPPPPPPP/R3K2R b KQkq -", {{"e8a8", 2}, {"e8h8", 1}},
     "e8a8 2 6\ne8h8 1 7\n"},
    // Written as the king's step by some programs: read as castling, with
    // the weights of both forms added up.
    {"KingStepForm", "r3k2r/pppppppp/8/8/8/8/PPPPPPPP/R3K2R w KQkq -", {{"e1g1", 2}, {"e1h1", 1}, {"e1c1", 1}},
     "e1h1 3 7\ne1a1 1 6\n"},
    // Castling through the attacked f1 is no legal move.
    {"CastlingThroughCheck", "4kr2/8/8/8/8/8/8/R3K2R w KQ -", {{"e1h1", 5}, {"e1a1", 1}}, "e1a1 1 6\n"},
    // Without the right, the king cannot take its own rook.
    {"NoCastlingRight", "4k3/8/8/8/8/8/8/R3K2R w - -", {{"e1h1", 5}, {"e1d1", 1}}, "e1d1 1 0\n"},
    // The bishop is pinned to its king.
    {"PinnedPiece", "4k3/4r3/8/8/8/8/4B3/4K3 w - -", {{"e2d3", 5}, {"e1d1", 1}}, "e1d1 1 0\n"},
    {"Promotions", "3r4/4P3/8/8/8/8/k7/4K3 w - -", {{"e7e8q", 4}, {"e7d8n", 1}, {"e7e8", 9}},
     "e7e8q 4 1\ne7d8n 1 2\n"},
    {"EnPassant", "rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6", {{"e5f6", 1}, {"e5d6", 1}},
     "e5f6 1 5\n"},
};

// The base fixture is already a Test, so only the parameter interface is added. TestWithParam
// would bring in a second Test base and make the class ambiguous.
class PolyglotMatchTest : public PolyglotMovesTest, public ::testing::WithParamInterface<MatchCase> {};

TEST_P(PolyglotMatchTest, EntriesBecomeTheseLegalMoves) {
    make_book(GetParam().fen, GetParam().lines);
    BookMove list[MAX_BOOK_MOVES];
    const int n = book_.moves(current_position, list);
    std::string text;
    for (int i = 0; i < n; ++i)
        text += move_code_text(polyglot_move_code(list[i].move)) + " " + std::to_string(list[i].weight) + " " +
                std::to_string(list[i].move.type) + "\n";
    // Comparing the whole text checks the number of moves, their order, the summed weights and the
    // types at once.
    EXPECT_EQ(text, GetParam().listing);
}

INSTANTIATE_TEST_SUITE_P(Positions, PolyglotMatchTest, ::testing::ValuesIn(MATCH_CASES),
                         [](const ::testing::TestParamInfo<MatchCase>& info) { return info.param.name; });

// Counts how often each move is chosen in the current position, which the caller must have set up.
// The generator is created afresh from the seed, so equal arguments give equal counts. A draw
// without a move is counted as "none".
std::map<std::string, int> choices(const PolyglotBook& book, BookPick pick, uint64_t seed, int draws) {
    std::map<std::string, int> count;
    BookRandom random(seed);
    for (int i = 0; i < draws; ++i) {
        Move m{};
        if (!book.choose(current_position, pick, random, m)) {
            ++count["none"];
            continue;
        }
        ++count[move_code_text(polyglot_move_code(m))];
    }
    return count;
}

TEST_F(PolyglotMovesTest, WeightedChoiceFollowsTheWeightsAndNeverPlaysWeightZero) {
    make_book(INITIAL, {{"e2e4", 6}, {"d2d4", 3}, {"c2c4", 1}, {"g1f3", 0}});
    constexpr int DRAWS = 10000;
    const std::map<std::string, int> count = choices(book_, BookPick::Weighted, 7, DRAWS);
    EXPECT_EQ(count.count("g1f3"), 0u);
    EXPECT_EQ(count.count("none"), 0u);
    // Expected 6000, 3000 and 1000; the bounds are over five standard deviations wide.
    EXPECT_NEAR(count.at("e2e4"), 6000, 300);
    // The standard deviations for 10000 draws are about 49, 46 and 30, so the allowed 300, 250 and
    // 160 are roughly 6.1, 5.5 and 5.3 of them. Since the seed is fixed, the result changes only
    // if the generator or the way of choosing does.
    EXPECT_NEAR(count.at("d2d4"), 3000, 250);
    EXPECT_NEAR(count.at("c2c4"), 1000, 160);
    EXPECT_EQ(choices(book_, BookPick::Weighted, 7, DRAWS), count) << "a seed repeats its choices";
    // Only the totals per move are compared, not the order of the draws, so the two seeds must
    // lead to different counts.
    EXPECT_NE(choices(book_, BookPick::Weighted, 8, 100), choices(book_, BookPick::Weighted, 7, 100));
}

TEST_F(PolyglotMovesTest, HeaviestChoiceIsAlwaysTheHeaviest) {
    // d2d4 comes first in the file but is lighter. e2e4 and c2c4 tie at 6, and e2e4 must win all
    // 50 draws because it stands earlier.
    make_book(INITIAL, {{"d2d4", 3}, {"e2e4", 6}, {"c2c4", 6}});
    // Equal weights: the one named first in the file.
    EXPECT_EQ(choices(book_, BookPick::Heaviest, 1, 50), (std::map<std::string, int>{{"e2e4", 50}}));
}

TEST_F(PolyglotMovesTest, NoChoiceOutsideTheBookOrWithOnlyWeightZero) {
    // The only entry with weight is the illegal e2e5, which leaves e2e4 with weight 0. Neither way
    // of picking may fall back on it.
    make_book(INITIAL, {{"e2e4", 0}, {"e2e5", 9}});
    for (BookPick pick : {BookPick::Weighted, BookPick::Heaviest})
        EXPECT_EQ(choices(book_, pick, 1, 5), (std::map<std::string, int>{{"none", 5}}));
    // The book stays open, but after d4 the position has another key that the file does not hold,
    // so there is nothing to choose from.
    set_position(INITIAL, "d4");
    EXPECT_EQ(choices(book_, BookPick::Weighted, 1, 5), (std::map<std::string, int>{{"none", 5}}));
}

}  // namespace
