// The report line of the thinking output and the log's score text.
#include <regex>
#include <string>

#include "../search/search_fixture.h"
#include "report/thinking.h"

namespace {

using namespace search_test;

// Runs searches with the output captured, splits each printed line back into its fields with
// parse_report, and compares these with the search's counters and the expected variation. The
// front-end switches are set after setup and before search_root, because the reports are printed
// while the search runs. A separate table checks format_score alone, without a position.
class ThinkingTest : public SearchTest {};

TEST(FormatScore, ScoreTexts) {
    // Mate texts count differently by sign: a positive score gives 513 - score (500 becomes M13),
    // a negative one 512 + score (-500 becomes M12). A magnitude of 128 is still printed as a
    // plain number.
    const struct {
        float score;
        const char* text;
    } cases[] = {
        {512.0f, " +M01"},   {511.0f, " +M02"},  {500.0f, " +M13"},   {-512.0f, " -M00"},
        {-511.0f, " -M01"},  {-500.0f, " -M12"}, {0.0f, "+0.00"},     {0.25f, "+0.25"},
        {-1.5f, "-1.50"},    {128.0f, "+128.00"}, {-128.0f, "-128.00"}, {3.140625f, "+3.14"},
    };
    for (const auto& c : cases) EXPECT_EQ(std::string(format_score(c.score)), c.text) << c.score;
}

// "%2d %5.0f %8.0f %12lld %s": depth, centipawns, centiseconds, nodes, PV.
struct ReportLine {
    int depth;
    long score;
    long centiseconds;
    long long nodes;
    std::string pv;
};

// The pattern fixes each column's width and wants a digit at its right edge, so a number too wide
// for its column fails the match. Padding is harmless to the conversions: " 2" reads as 2. On a
// mismatch out is left untouched.
bool parse_report(const std::string& line, ReportLine& out) {
    static const std::regex format(R"(^([ 0-9][0-9]) ([- 0-9]{4}[0-9]) ([ 0-9]{7}[0-9]) ([ 0-9]{11}[0-9]) (.*)$)");
    std::smatch m;
    if (!std::regex_match(line, m, format)) return false;
    out = {std::stoi(m[1]), std::stol(m[2]), std::stol(m[3]), std::stoll(m[4]), m[5]};
    return true;
}

TEST_F(ThinkingTest, EveryNewBestMoveAndTheEndPrintAReportLine) {
    setup("6k1/5ppp/8/8/8/8/8/R5K1 w - -");
    xboard_mode = true;
    post_thinking = true;
    CapturedOutput out;
    search_root(8 * ONE_PLY);
    const std::vector<std::string> lines = out.lines();
    // Needed before the lines are indexed from the end below.
    ASSERT_GE(lines.size(), 2u);
    long long last_nodes = 0;
    for (const std::string& line : lines) {
        ReportLine r;
        ASSERT_TRUE(parse_report(line, r)) << "'" << line << "'";
        // The mate is found at depth 2, so no deeper line may follow despite the limit of eight
        // plies.
        EXPECT_EQ(r.depth, 2) << line;
        EXPECT_GE(r.nodes, last_nodes) << line;
        last_nodes = r.nodes;
    }
    // The mate is the last new best move; the final report repeats it.
    ReportLine mate, final;
    ASSERT_TRUE(parse_report(lines[lines.size() - 2], mate));
    ASSERT_TRUE(parse_report(lines.back(), final));
    // The mate score of 512 in centipawns, 512 * 100; this column carries the number, not the
    // "+M01" text.
    EXPECT_EQ(mate.score, 51200);
    EXPECT_EQ(mate.pv, "1. Ra8+");
    EXPECT_EQ(final.score, 51200);
    EXPECT_EQ(final.pv, "1. Ra8+");
    EXPECT_EQ(final.nodes, static_cast<long long>(stat_moves + stat_qmoves));
}

TEST_F(ThinkingTest, TheFinalReportShowsTheLastCompletedDepth) {
    const struct {
        // A limit of 511 ends with depth 1 and an empty variation.
        PlyDepth max_depth;
        int shown;
        bool has_pv;
    } cases[] = {{511, 1, false}, {3 * ONE_PLY, 3, true}, {4 * ONE_PLY, 4, true}};
    for (const auto& c : cases) {
        setup(START_FEN);
        xboard_mode = true;
        post_thinking = true;
        CapturedOutput out;
        search_root(c.max_depth);
        ReportLine final;
        ASSERT_TRUE(parse_report(out.lines().back(), final)) << out.lines().back();
        EXPECT_EQ(final.depth, c.shown) << c.max_depth;
        EXPECT_EQ(final.pv.empty(), !c.has_pv) << final.pv;
        if (c.has_pv) {
            EXPECT_EQ(final.pv.rfind("1. ", 0), 0u) << final.pv;
        }
    }
}

TEST_F(ThinkingTest, NothingIsPrintedWithoutPostOrOutsideXboardButThePositionStays) {
    const struct {
        bool xboard, post;
    } cases[] = {{true, false}, {false, true}, {false, false}};
    for (const auto& c : cases) {
        Position& p = setup("r1b1r1k1/ppp2ppp/2nb1q2/8/2B5/1P1Q1N2/P1PP1PPP/R1B2RK1 w - -");
        xboard_mode = c.xboard;
        post_thinking = c.post;
        CapturedOutput out;
        search_root(4 * ONE_PLY);
        const Snapshot before(p);
        // Called directly as well, so the silence doesn't depend on whether the search reports.
        print_thinking();
        EXPECT_EQ(out.text(), "");
        EXPECT_EQ(Snapshot(p).diff(before), "");
    }
}

TEST_F(ThinkingTest, TheUciFrontEndPrintsItsInfoLineInstead) {
    setup(START_FEN);
    xboard_mode = true;
    post_thinking = true;
    // Takes precedence although both xboard switches are on.
    uci_mode = true;
    CapturedOutput out;
    search_root(3 * ONE_PLY);
    const std::vector<std::string> lines = out.lines();
    ASSERT_FALSE(lines.empty());
    for (const std::string& line : lines) EXPECT_EQ(line.rfind("info ", 0), 0u) << line;
}

}  // namespace
