// Playing levels and win/draw/loss odds through the real engine binary:
// the options and their limits, a level that still answers stop, quit and
// ponderhit at once, never leaves a piece en prise above 1800, and the
// thinking lines (each depth once, with odds when asked for).
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "engine_lines.h"
#include "search/strength.h"

namespace {

using uci_fixture::EngineLines;

// A clock so long that a level thinking like a player would not move for
// hours: only a stop, quit or ponder hit ends such a search within the
// fixture's hang guard.
const std::string ENDLESS_CLOCK = "wtime 100000000 btime 100000000";
const std::string MIDDLE_GAME = "fen r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4";

bool is_bestmove(const std::string& line) { return line.rfind("bestmove ", 0) == 0; }

// The depths of the "info depth" lines, in order.
std::vector<int> depths(const std::vector<std::string>& lines) {
    std::vector<int> out;
    static const std::regex depth("^info depth (\\d+) ");
    std::smatch m;
    for (const std::string& line : lines)
        if (std::regex_search(line, m, depth)) out.push_back(std::stoi(m[1]));
    return out;
}

int deepest(const std::vector<std::string>& lines) {
    int d = 0;
    for (int x : depths(lines)) d = std::max(d, x);
    return d;
}

class LevelSession : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(engine_.started());
        engine_.send("uci");
        engine_.read_until_prefix("uciok");
        ASSERT_FALSE(engine_.timed_out());
        engine_.send("setoption name OwnBook value false");
    }

    std::vector<std::string> set(const std::string& name, const std::string& value) {
        engine_.send("setoption name " + name + " value " + value);
        engine_.send("isready");
        auto lines = engine_.read_until_prefix("readyok");
        EXPECT_FALSE(engine_.timed_out());
        return lines;
    }

    void level(int elo) {
        set("UCI_LimitStrength", "true");
        set("UCI_Elo", std::to_string(elo));
    }

    std::vector<std::string> search(const std::string& position, const std::string& go) {
        engine_.send("position " + position);
        engine_.send(go);
        auto lines = engine_.read_until(is_bestmove);
        EXPECT_FALSE(engine_.timed_out()) << go;
        return lines;
    }

    // Starts a search on an endless clock and checks that no move comes
    // while the level is still thinking.
    void start_endless(const std::string& go) {
        engine_.send("position " + MIDDLE_GAME);
        engine_.send(go + " " + ENDLESS_CLOCK);
        for (const std::string& line : engine_.read_for(300)) ASSERT_FALSE(is_bestmove(line)) << line;
    }

    EngineLines engine_{scratch_directory()};
};

TEST_F(LevelSession, OutOfRangeLevelsAreClampedWithAMessage) {
    const std::string range = "info string UCI_Elo is " + std::to_string(LEVEL_MIN_ELO) + " to " +
                              std::to_string(LEVEL_MAX_ELO) + "; ";
    struct Case {
        const char* value;
        int kept;
    };
    const Case cases[] = {{"100", LEVEL_MIN_ELO}, {"99999", LEVEL_MAX_ELO}, {"-5", LEVEL_MIN_ELO},
                          {"twelve", LEVEL_MIN_ELO}};
    for (const Case& c : cases) {
        const auto lines = set("UCI_Elo", c.value);
        ASSERT_EQ(lines.size(), 2u) << c.value;
        EXPECT_EQ(lines[0], range + std::to_string(c.kept) + " is used") << c.value;
    }
    EXPECT_EQ(set("UCI_Elo", "1800").size(), 1u) << "a value in range is taken silently";
}

TEST_F(LevelSession, ALevelCapsTheSearchAndSwitchesOffAgain) {
    const int cap = level_plan(LEVEL_MIN_ELO).depth;
    ASSERT_LT(cap, 9);
    level(LEVEL_MIN_ELO);
    for (const char* style : {"Classic", "Modern"}) {
        set("Style", style);
        EXPECT_LE(deepest(search(MIDDLE_GAME, "go depth 9")), cap) << style;
    }
    set("UCI_Elo", std::to_string(LEVEL_MAX_ELO));
    EXPECT_EQ(deepest(search(MIDDLE_GAME, "go depth 9")), 9) << "the top of the range is full strength";
    set("UCI_Elo", std::to_string(LEVEL_MIN_ELO));
    set("UCI_LimitStrength", "false");
    EXPECT_EQ(deepest(search(MIDDLE_GAME, "go depth 9")), 9);
}

TEST_F(LevelSession, StopQuitAndPonderhitEndALevelAtOnce) {
    level(LEVEL_MIN_ELO);
    for (const char* threads : {"1", "4"}) {
        set("Threads", threads);
        start_endless("go");
        engine_.send("stop");
        EXPECT_TRUE(is_bestmove(engine_.read_until(is_bestmove).back())) << threads;
        ASSERT_FALSE(engine_.timed_out()) << "stop ends the level's thinking, threads " << threads;
    }
    // A ponder hit: the level has thought on the opponent's time.
    start_endless("go ponder");
    engine_.send("ponderhit");
    engine_.read_until(is_bestmove);
    ASSERT_FALSE(engine_.timed_out()) << "ponderhit is answered at once";
    start_endless("go");
    engine_.send("quit");
    EXPECT_EQ(engine_.wait_exit(), 0);
}

// Positions with one capture that wins a piece or more.
struct Capture {
    const char* fen;
    const char* move;
};
constexpr Capture WINNING_CAPTURES[] = {
    {"rnb1kbnr/pppp1ppp/8/4p3/4P2q/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3", "f3h4"},
    {"4k3/8/8/3r4/8/8/3R4/4K3 w - - 0 1", "d2d5"},
    {"rnbqkb1r/pppppppp/8/8/4n3/3P4/PPP1PPPP/RNBQKBNR w KQkq - 0 1", "d3e4"},
    {"rn1qkbnr/ppp1pppp/8/3p4/6b1/5P2/PPPPP1PP/RNBQKBNR w KQkq - 0 1", "f3g4"},
    {"rnbqkb1r/pppp1ppp/5n2/4p2Q/4P3/8/PPPP1PPP/RNB1KBNR b KQkq - 3 3", "f6h5"},
};

TEST_F(LevelSession, AboveEighteenHundredNoPieceIsLeftEnPrise) {
    set("UCI_LimitStrength", "true");
    for (int elo : {1801, 1900, 2100, 2300, LEVEL_MAX_ELO - 1}) {
        set("UCI_Elo", std::to_string(elo));
        for (const Capture& c : WINNING_CAPTURES) {
            // The level's choice is random: each position several times.
            for (int round = 0; round < 4; ++round) {
                const auto lines = search(std::string("fen ") + c.fen, "go nodes 20000");
                ASSERT_FALSE(lines.empty());
                EXPECT_EQ(lines.back().substr(0, 13), std::string("bestmove ") + c.move) << elo << " " << c.fen;
            }
        }
    }
}

TEST_F(LevelSession, EachDepthIsReportedOnceWithOddsWhenAskedFor) {
    set("UCI_ShowWDL", "true");
    const auto lines = search(MIDDLE_GAME, "go depth 6");
    EXPECT_EQ(depths(lines), (std::vector<int>{1, 2, 3, 4, 5, 6}));
    static const std::regex odds(" score (cp -?\\d+|mate -?\\d+) wdl (\\d+) (\\d+) (\\d+) nodes ");
    std::smatch m;
    for (const std::string& line : lines) {
        if (line.find(" score ") == std::string::npos) continue;
        ASSERT_TRUE(std::regex_search(line, m, odds)) << line;
        EXPECT_EQ(std::stoi(m[2]) + std::stoi(m[3]) + std::stoi(m[4]), 1000) << line;
    }
    // A mate in one: certain.
    const auto mate = search("fen 6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1", "go depth 4");
    ASSERT_GE(mate.size(), 2u);
    EXPECT_NE(mate[mate.size() - 2].find(" score mate 1 wdl 1000 0 0 "), std::string::npos) << mate[mate.size() - 2];
    set("UCI_ShowWDL", "false");
    for (const std::string& line : search(MIDDLE_GAME, "go depth 3")) EXPECT_EQ(line.find(" wdl "), std::string::npos);
}

}  // namespace
