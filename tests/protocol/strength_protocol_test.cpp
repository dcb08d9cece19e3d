// Playing levels in the xboard protocol through the real binary: the two
// options of the dialog with their limits, a level that caps the search and
// switches off again, one that stops on "force" and quits at once, and
// the thinking output that shows each depth once.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "engine_process.h"
#include "search/strength.h"

namespace {

const std::string MIDDLE_GAME = "r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4";

// How many thinking lines of each depth the output holds, up to depth 20.
std::vector<int> lines_by_depth(const std::string& output) {
    std::vector<int> count(21, 0);
    static const std::regex line("\n ?(\\d+) +-?\\d+ +\\d+ +\\d+ ");
    for (auto it = std::sregex_iterator(output.begin(), output.end(), line); it != std::sregex_iterator(); ++it) {
        const int depth = std::stoi((*it)[1]);
        if (depth <= 20) ++count[depth];
    }
    return count;
}

int deepest(const std::string& output) {
    const std::vector<int> count = lines_by_depth(output);
    for (int d = 20; d > 0; --d)
        if (count[d] > 0) return d;
    return 0;
}

// Searches MIDDLE_GAME to depth 9 under `options` and returns the output
// up to the move.
std::string search_to_nine(const std::string& options) {
    EngineProcess e({}, scratch_directory_without_book());
    // No pondering: its lines would follow the move.
    e.send("xboard\nprotover 2\nnew\nforce\neasy\npost\noption OwnBook=0\n" + options + "setboard " + MIDDLE_GAME +
           "\nsd 9\ngo\n");
    EXPECT_TRUE(e.read_until_text("\nmove ")) << e.output();
    e.send("quit\n");
    EXPECT_EQ(e.wait_exit(), 0);
    return e.output().substr(0, e.output().find("\nmove "));
}

TEST(XboardLevel, OptionsAreClampedOrRefusedWithAMessage) {
    EngineProcess e({}, scratch_directory_without_book());
    e.send("xboard\nprotover 2\noption UCI_Elo=99999\noption UCI_Elo=100\noption UCI_Elo=strong\n"
           "option UCI_LimitStrength=maybe\noption UCI_LimitStrength=1\noption UCI_Elo=1700\nprotover 2\nquit\n");
    EXPECT_EQ(e.wait_exit(), 0);
    const std::string range = "telluser UCI_Elo is " + std::to_string(LEVEL_MIN_ELO) + " to " +
                              std::to_string(LEVEL_MAX_ELO) + "; ";
    const std::string& out = e.output();
    EXPECT_NE(out.find(range + std::to_string(LEVEL_MAX_ELO) + " is used\n"), std::string::npos) << out;
    EXPECT_NE(out.find(range + std::to_string(LEVEL_MIN_ELO) + " is used\n"), std::string::npos) << out;
    EXPECT_NE(out.find("Error (bad value): option UCI_Elo=strong\n"), std::string::npos) << out;
    EXPECT_NE(out.find("Error (bad value): option UCI_LimitStrength=maybe\n"), std::string::npos) << out;
    // The second feature list shows the settings now in force.
    EXPECT_NE(out.find("feature option=\"UCI_LimitStrength -check 1\"\nfeature option=\"UCI_Elo -spin 1700 " +
                       std::to_string(LEVEL_MIN_ELO) + " " + std::to_string(LEVEL_MAX_ELO) + "\"\n"),
              std::string::npos)
        << out;
}

TEST(XboardLevel, ALevelCapsTheSearchAndSwitchesOffAgain) {
    const int cap = level_plan(LEVEL_MIN_ELO).depth;
    ASSERT_LT(cap, 9);
    const std::string level = "option UCI_LimitStrength=1\noption UCI_Elo=" + std::to_string(LEVEL_MIN_ELO) + "\n";
    for (const char* style : {"Modern", "Classic"})
        EXPECT_LE(deepest(search_to_nine(level + "option Style=" + style + "\n")), cap) << style;
    EXPECT_EQ(deepest(search_to_nine(level + "option UCI_LimitStrength=0\n")), 9);
}

TEST(XboardLevel, EachDepthIsShownOnce) {
    const std::vector<int> count = lines_by_depth(search_to_nine(""));
    for (int d = 1; d <= 9; ++d) EXPECT_EQ(count[d], 1) << "depth " << d;
}

TEST(XboardLevel, ForceAndQuitEndALevelAtOnce) {
    // A clock of many days: a level thinking like a player would not move
    // within the hang guard, so "force" must end its thinking, and the next
    // search (on a short clock) must move.
    EngineProcess e({}, scratch_directory_without_book());
    e.send("xboard\nprotover 2\nnew\noption OwnBook=0\noption UCI_LimitStrength=1\nlevel 0 100000 0\n"
           "e2e4\nping 1\n");
    ASSERT_TRUE(e.read_until_text("pong 1\n"));
    EXPECT_EQ(e.output().find("\nmove "), std::string::npos) << "the level thinks";
    e.send("force\nst 1\ngo\n");
    ASSERT_TRUE(e.read_until_text("\nmove ")) << e.output();
    e.send("force\nlevel 0 100000 0\ngo\nping 2\n");
    ASSERT_TRUE(e.read_until_text("pong 2\n"));
    e.send("quit\n");
    EXPECT_EQ(e.wait_exit(), 0);
}

}  // namespace
