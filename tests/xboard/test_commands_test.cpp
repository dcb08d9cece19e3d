// The development commands "test", "bench" and "benchsearch", and the EPD
// opcode reader they share.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <cstdlib>
#include <regex>
#include <sstream>

#include "../book/book_support.h"
#include "engine/game.h"
#include "position/fen.h"
#include "search/bench_positions.h"
#include "search/search.h"
#include "search/settings.h"
#include "search/thread_flags.h"
#include "xboard/test_commands.h"

namespace {

// Runs each command with its printout captured, then compares the text and the global state left
// behind: the current position, the time budget, the thinking and book flags. The opcode reader is
// checked on its own, with hand-made buffers. Suite and book files go by bare relative names while
// a TestDirectory is alive, and tests that change the shared depth limit put it back. The position
// is global too, so a test that expects it untouched first sets the start position.
std::string current_fen() {
    char text[128];
    write_fen(current_position, text);
    return text;
}

// --- epd_field ----------------------------------------------------------------
struct FieldCase {
    // The key carries its trailing blank, so the value starts right at the move or the quote.
    const char* key;
    const char* line;
    const char* value;
};

class EpdFieldTest : public ::testing::TestWithParam<FieldCase> {};

TEST_P(EpdFieldTest, ValueUpToTheNextSemicolon) {
    const FieldCase c = GetParam();
    char dst[512];
    // With no zero in the buffer beforehand, the cases that expect an empty value pass only if
    // epd_field writes the terminator itself.
    std::memset(dst, 'x', sizeof dst);
    epd_field(dst, sizeof dst, c.key, c.line);
    EXPECT_STREQ(dst, c.value);
}

// The value is cut to the room of the destination, its zero included.
TEST(EpdFieldRoomTest, ALongValueIsCutToTheRoom) {
    char dst[8];
    std::memset(dst, 'x', sizeof dst);
    // The room passed is 6 although the array holds 8: five characters, "Nf3 N", and the zero fill
    // indexes 0 to 5, and the last byte must keep its 'x'.
    epd_field(dst, 6, "bm ", "fen bm Nf3 Ng5; id \"x\";");
    EXPECT_STREQ(dst, "Nf3 N");
    EXPECT_EQ(dst[7], 'x');
}

// An absent key and an empty value both give "", so a caller cannot tell them apart by the result.
// The index goes into the case name because keys repeat and gtest needs unique names.
INSTANTIATE_TEST_SUITE_P(
    Cases, EpdFieldTest,
    ::testing::Values(
        FieldCase{"bm ", "8/8/8/8/8/8/8/K1k5 w - - bm Kb1; id \"t.1\";\n", "Kb1"},
        FieldCase{"id ", "8/8/8/8/8/8/8/K1k5 w - - bm Kb1; id \"t.1\";\n", "\"t.1\""},
        FieldCase{"bm ", "fen bm Nf3 Ng5; id \"two\";", "Nf3 Ng5"},           // several moves, one value
        FieldCase{"c0 ", "fen id \"x\"; c0 no semicolon\n", "no semicolon\n"},  // the newline stays
        FieldCase{"c0 ", "fen bm e4; id \"x\";\n", ""},                          // key absent
        FieldCase{"id ", "fen id \"first\"; c0 \"id second\";", "\"first\""},     // first occurrence wins
        FieldCase{"bm ", "fen bm ;", ""},                                         // empty value
        FieldCase{"bm ", "fen bm ", ""}),                                         // key at the end
    [](const ::testing::TestParamInfo<FieldCase>& info) { return case_name(info.index, info.param.key); });

// --- "test" -----------------------------------------------------------------------
class TestCommandTest : public ::testing::Test {
protected:
    // As a member it is built before SetUp and destroyed after TearDown, so the clean-up there
    // still runs while it exists.
    TestDirectory directory_;
    void SetUp() override {
        init_engine_for_tests();
        read_fen(INITIAL);
    }
    void TearDown() override { remove_file("testsuite.epd"); }

    // Builds the word list the command gets: its name, the argument, a closing null. A null match
    // leaves the argument slot null, which is the call without a parameter. The argument is copied
    // into a string because the words are mutable char pointers; the copy lives until the capture
    // is over.
    static std::string run_test(const char* match) {
        char word0[] = "test";
        std::string argument = match != nullptr ? match : "";
        char* words[3] = {word0, match != nullptr ? argument.data() : nullptr, nullptr};
        return capture_output([&] { command_test(words); });
    }
};

// Each line has its own irregularity for the cases below: an id that is the prefix of another, an
// id without its semicolon, no id at all, and a c0 that precedes the id.
constexpr const char* SUITE =
    "6k1/8/8/8/8/8/8/K7 w - - bm Kb1; id \"pos.1\"; c0 \"first of two\";\n"
    "7k/8/8/8/8/8/8/1K6 b - - bm Kg8; id \"pos.1b\";\n"
    "8/8/8/8/8/8/5k2/K7 w - - bm Ka2; id \"no.semicolon\"\n"
    "8/8/8/8/8/8/6k1/K7 w - - bm Ka2;\n"
    "8/8/8/8/8/8/7k/K7 w - - c0 \"before\"; id \"c0.first\";\n";

struct TestCase {
    const char* match;
    const char* output;
    const char* fen;  // position after the command, null: the start position
};

class TestCommandCases : public TestCommandTest, public ::testing::WithParamInterface<TestCase> {};

TEST_P(TestCommandCases, LoadsTheFirstMatchingLineAndReportsIt) {
    const TestCase c = GetParam();
    write_text_file("testsuite.epd", SUITE);
    EXPECT_EQ(run_test(c.match), c.output);
    EXPECT_EQ(current_fen(), c.fen != nullptr ? c.fen : INITIAL);
}

// The match is looked for in the whole line, not just in the id: "6k1/K7" is board text, found in
// the fourth line only, since in the first line "6k1/" is followed by an empty rank.
INSTANTIATE_TEST_SUITE_P(
    Suite, TestCommandCases,
    ::testing::Values(
        // "pos.1" also occurs in the second line: the first one is loaded.
        TestCase{"pos.1", "position \"pos.1\" (\"first of two\") loaded", "6k1/8/8/8/8/8/8/K7 w - -"},
        TestCase{"pos.1b", "position \"pos.1b\" loaded", "7k/8/8/8/8/8/8/1K6 b - -"},
        // Without a ';' after the id the rest of the line is the id.
        TestCase{"no.semi", "position \"no.semicolon\"\n loaded", "8/8/8/8/8/8/5k2/K7 w - -"},
        // A line without id loads silently.
        TestCase{"6k1/K7", "", "8/8/8/8/8/8/6k1/K7 w - -"},
        // A comment before the id is not part of the message.
        TestCase{"c0.first", "position \"c0.first\" loaded", "8/8/8/8/8/8/7k/K7 w - -"},
        TestCase{"nowhere", "position nowhere not found\n", nullptr}),
    [](const ::testing::TestParamInfo<TestCase>& info) { return case_name(info.index, info.param.match); });

TEST_F(TestCommandTest, MissingArgumentAndMissingFile) {
    // With the file gone, the call without argument must still give the usage text, so the
    // argument is checked before the file is opened.
    remove_file("testsuite.epd");
    EXPECT_EQ(run_test(nullptr), "\ntest takes one parameter\n\n");
    EXPECT_EQ(run_test("pos.1"), "file testsuite.epd not found\n");
    EXPECT_EQ(current_fen(), INITIAL);
}

TEST_F(TestCommandTest, LongIdAndCommentAreCutToTheMessageBuffer) {
    const std::string id(600, 'i');
    const std::string comment(700, 'c');
    write_text_file("testsuite.epd", "6k1/8/8/8/8/8/8/K7 w - - id \"" + id + "\"; c0 \"" + comment + "\";\n" +
                                         "7k/8/8/8/8/8/8/1K6 b - - id \"short\"; c0 \"" + comment + "\";\n");
    // The 600 characters of the id alone exceed the 255 that may be printed. The message must
    // still end in "loaded", so the cut falls on the id and not on the tail.
    const std::string long_id = run_test("iiii");
    EXPECT_EQ(long_id.size(), 255u);
    // rfind with position 0 tries only the start of the string, so a result of 0 means "begins
    // with".
    EXPECT_EQ(long_id.rfind("position \"iiii", 0), 0u);
    EXPECT_EQ(long_id.substr(long_id.size() - 6), "loaded");
    const std::string long_comment = run_test("short");
    EXPECT_EQ(long_comment.size(), 255u);
    EXPECT_EQ(long_comment.rfind("position \"short\" (\"ccc", 0), 0u);
    EXPECT_EQ(long_comment.substr(long_comment.size() - 6), "loaded");
}

// --- "bench" --------------------------------------------------------------------------
TEST(BenchCommandTest, OutputFormatAtATinyDepth) {
    TestDirectory directory;
    init_engine_for_tests();
    // A book holding the start position's replies must not turn benchmark
    // position 3 (the start position) into a book move without a search.
    write_book({make_book_entry(key_after(INITIAL, "e4"), 0.0f), make_book_entry(key_after(INITIAL, "d4"), 0.0f)});
    load_book();
    // The limit is put back right after the command and before the first ASSERT, which would leave
    // the test early and pass the small depth on to later tests.
    const PlyDepth saved = settings.depth_limit;
    settings.depth_limit = 3 * ONE_PLY;
    // Switched on beforehand so that the check for false at the end shows that the command itself
    // cleared it.
    post_thinking = true;
    const std::string output = capture_output([] { command_bench(); });
    settings.depth_limit = saved;
    remove_file(BOOK_FILE_NAME);
    unload_book();
    EXPECT_FALSE(book_disabled) << "the book is on again after the benchmark";

    std::istringstream lines(output);
    std::string line;
    // Two blanks or digits, then at least one digit, the point and two decimals: a number
    // right-aligned to six or more places, such as "  1.23" or "123.45". regex_match takes the
    // whole line, so extra text fails.
    const std::regex rates[4] = {std::regex(R"(doing/undoing [ \d]{2}\d+\.\d\d M moves per sec)"),
                                 std::regex(R"(generating [ \d]{2}\d+\.\d\d M moves per sec)"),
                                 std::regex(R"(doing/undoing [ \d]{2}\d+\.\d\d M cap moves per sec)"),
                                 std::regex(R"(generating [ \d]{2}\d+\.\d\d M cap moves per sec)")};
    for (const std::regex& rate : rates) {
        ASSERT_TRUE(std::getline(lines, line));
        EXPECT_TRUE(std::regex_match(line, rate)) << line;
    }
    for (int i = 0; i < BENCH_POSITION_COUNT; ++i) {
        ASSERT_TRUE(std::getline(lines, line));
        char prefix[32];
        std::snprintf(prefix, sizeof prefix, "position %2d: pos: ", i);
        EXPECT_EQ(line.rfind(prefix, 0), 0u) << line;
        // The node count is right-aligned to at least ten places, the time has exactly three
        // decimals.
        EXPECT_TRUE(std::regex_match(line.substr(std::strlen(prefix)), std::regex(R"([ \d]{9}\d+, time: \d+\.\d{3})")))
            << line;
        if (i == 3) {
            // atof skips the padding blanks and stops at the comma, so it reads just the count.
            EXPECT_GT(std::atof(line.c_str() + std::strlen(prefix)), 0.0) << "searched, not from the book";
        }
    }
    ASSERT_TRUE(std::getline(lines, line));
    EXPECT_TRUE(std::regex_match(line, std::regex(R"([ \d]{9}\d+ nps)"))) << line;
    EXPECT_FALSE(std::getline(lines, line)) << "nothing after the mean: " << line;

    // No thinking output, the one-second budget kept, the last position left.
    EXPECT_FALSE(post_thinking);
    EXPECT_EQ(time_budget.max_us.load(), 1000000u);
    EXPECT_EQ(time_budget.target_us.load(), 1000000u);
    char last[128];
    write_fen(current_position, last);
    // The text comparison needs the last table entry to be spelled exactly as write_fen prints it.
    EXPECT_EQ(std::string(last), BENCH_POSITIONS[BENCH_POSITION_COUNT - 1]);
}

// --- "benchsearch" ----------------------------------------------------------------------
class BenchsearchTest : public ::testing::Test {
protected:
    TestDirectory directory_;
    void SetUp() override {
        init_engine_for_tests();
        remove_file("all.epd");
        remove_file("100.epd");
        // One test makes a directory of this name, others a file, so both kinds of leftover are
        // removed; rmdir merely fails if there is none.
        rmdir("100.epd");
        saved_depth_ = settings.depth_limit;
    }
    void TearDown() override {
        settings.depth_limit = saved_depth_;
        remove_file("all.epd");
        remove_file("100.epd");
        rmdir("100.epd");
    }
    PlyDepth saved_depth_ = 0;
};

// True for a directory as well as for a file.
bool exists(const char* path) {
    struct stat info;
    return stat(path, &info) == 0;
}

TEST_F(BenchsearchTest, MissingSuiteIsOneLineAndCreatesNothing) {
    const std::string output = capture_output([] { command_benchsearch(); });
    EXPECT_EQ(output, "\nbenchsearch: cannot read all.epd\n");
    // The suite must be opened before the selection file is created, or a failed run would leave
    // an empty one.
    EXPECT_FALSE(exists("100.epd"));
}

TEST_F(BenchsearchTest, UnwritableSelectionIsOneLineAndReadsNothing) {
    write_text_file("all.epd", "6k1/8/8/8/8/8/8/K7 w - - bm Kb1; id \"x\";\n");
    // A directory in the file's place makes opening it for appending fail whatever the user's
    // permissions.
    ASSERT_EQ(mkdir("100.epd", 0755), 0);
    read_fen(INITIAL);
    const std::string output = capture_output([] { command_benchsearch(); });
    EXPECT_EQ(output, "\nbenchsearch: cannot append to 100.epd\n");
    EXPECT_EQ(current_fen(), INITIAL) << "no suite position was set up";
}

TEST_F(BenchsearchTest, UnsolvedPositionsCountAHundredSecondsAndAreNotSelected) {
    // In both positions White wins the queen at once; the listed move does not.
    write_text_file("all.epd",
                    "k7/8/8/3q4/8/8/8/K2R4 w - - bm Kb1; id \"miss.1\"; c0 \"first\";\n"
                    "k7/8/8/8/8/8/8/K2R3q w - - bm Ka2; id \"miss.2\";\n");
    // Three plies are enough to see the queen capture and keep the test short.
    settings.depth_limit = 3 * ONE_PLY;
    const std::string output = capture_output([] { command_benchsearch(); });
    EXPECT_NE(output.find("***** \"first\" ***** Kb1\n"), std::string::npos) << output;
    // Without a c0 the comment is empty, which leaves two blanks between the asterisks.
    EXPECT_NE(output.find("*****  ***** Ka2\n"), std::string::npos) << output;
    EXPECT_NE(output.find("\"miss.1\": 100.000 solution time\n\n"), std::string::npos) << output;
    EXPECT_NE(output.find("\"miss.2\": 100.000 solution time\n\n"), std::string::npos) << output;
    // Both positions count 100 s, and the geometric mean is sqrt(100 * 100) = 100.
    const std::string mean = "Mean time (geometric) 100.000 s\n";
    // Guards the subtraction below: on a shorter output it would wrap round and substr would
    // throw.
    ASSERT_GE(output.size(), mean.size());
    EXPECT_EQ(output.substr(output.size() - mean.size()), mean) << output;
    EXPECT_NE(output.find("+---+---+"), std::string::npos) << "the board is printed";
    EXPECT_TRUE(post_thinking);
    EXPECT_FALSE(book_disabled) << "the book is on again after the suite";
    EXPECT_TRUE(exists("100.epd"));
    // The file is opened in any case, but an unsolved position adds no line to it.
    EXPECT_TRUE(read_text_file("100.epd").empty());
}

}  // namespace
