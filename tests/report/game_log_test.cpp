// The game log: the next free number, one diagram per search with its
// report lines, a new file after the log is closed.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include "../search/search_fixture.h"
#include "position/fen.h"

namespace {

using namespace search_test;

// Each test runs in a fresh directory of its own.
class GameLogTest : public SearchTest {
protected:
    void SetUp() override {
        SearchTest::SetUp();
        char pattern[] = "logtest.XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        ASSERT_NE(getcwd(home_, sizeof home_), nullptr);
        ASSERT_EQ(chdir(dir_.c_str()), 0);
    }
    void TearDown() override {
        close_game_log();
        ASSERT_EQ(chdir(home_), 0);
        std::filesystem::remove_all(dir_);
        SearchTest::TearDown();
    }
    static bool exists(const std::string& name) {
        struct stat info;
        return stat(name.c_str(), &info) == 0;
    }
    static std::string read(const std::string& name) {
        std::ifstream file(name);
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }
    static int count_of(const std::string& text, const std::string& part) {
        int n = 0;
        for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
        return n;
    }

    std::string dir_;
    char home_[4096];
};

TEST_F(GameLogTest, TheFirstLoggedSearchTakesTheNextFreeNumber) {
    std::ofstream("kerto0000.log") << "old\n";
    std::ofstream("kerto0001.log") << "old\n";
    logging = true;
    setup(START_FEN);
    search_root(2 * ONE_PLY);
    EXPECT_TRUE(exists("kerto0002.log"));
    EXPECT_EQ(read("kerto0000.log"), "old\n");

    // Closed (as by "new"), the next search opens the number after it.
    close_game_log();
    EXPECT_EQ(log_file, nullptr);
    setup(START_FEN);
    search_root(2 * ONE_PLY);
    EXPECT_TRUE(exists("kerto0003.log"));
    EXPECT_FALSE(exists("kerto0004.log"));
}

TEST_F(GameLogTest, OneFileHoldsADiagramAndReportLinesPerSearch) {
    logging = true;
    const char* fens[] = {START_FEN, "6k1/5ppp/8/8/8/8/8/R5K1 w - -", "r1bqk2r/pppp1Npp/8/2bnP3/8/6K1/PB4PP/RN1Q3R b kq -"};
    for (const char* fen : fens) {
        setup(fen);
        search_root(3 * ONE_PLY);
    }
    close_game_log();
    EXPECT_FALSE(exists("kerto0001.log"));
    const std::string log = read("kerto0000.log");
    char fen_text[128];
    for (const char* fen : fens) {
        setup(fen);
        write_fen(current_position, fen_text);
        EXPECT_EQ(count_of(log, fen_text), 1) << fen_text;
    }

    // "%4.1f %s %8.1f %s": fractional depth, score text, seconds, variation.
    static const std::regex report(R"(^[ 0-9][0-9]\.[0-9] ( [-+]M[0-9]{2,}|[-+][0-9]+\.[0-9]{2}) [ 0-9]{5}[0-9]+\.[0-9] .*$)");
    std::istringstream lines(log);
    int reports = 0;
    bool mate_seen = false;
    for (std::string line; std::getline(lines, line);) {
        if (!std::regex_match(line, report)) continue;
        ++reports;
        if (line.find(" +M01 ") != std::string::npos) {
            mate_seen = true;
            EXPECT_EQ(line.substr(0, 4), " 2.0") << line;
            EXPECT_NE(line.find("1. Ra8+"), std::string::npos) << line;
        }
    }
    EXPECT_GE(reports, 3);
    EXPECT_TRUE(mate_seen);
}

// The search to a depth limit ends one unit below the next ply: the log's
// float division shows the next whole depth.
TEST_F(GameLogTest, TheLogShowsFractionalDepths) {
    logging = true;
    setup(START_FEN);
    search_root(3 * ONE_PLY);
    close_game_log();
    const std::string log = read("kerto0000.log");
    const std::string last = log.substr(log.rfind('\n', log.size() - 2) + 1);
    EXPECT_EQ(last.substr(0, 5), " 4.0 ") << last;
}

TEST_F(GameLogTest, WithoutLoggingNoFileIsWritten) {
    setup(START_FEN);
    search_root(2 * ONE_PLY);
    EXPECT_FALSE(exists("kerto0000.log"));
    EXPECT_EQ(log_file, nullptr);
}

}  // namespace
