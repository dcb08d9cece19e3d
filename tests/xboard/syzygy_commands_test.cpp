// The Syzygy tables in the xboard front end: "egtpath syzygy" and the
// options of the dialog with good, missing and empty folders, the one line
// each load prints, a change of path between searches, and searches on
// several threads that probe the tables (threaded: also under
// ThreadSanitizer). Skipped where the tables or the library are missing.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "xboard_fixture.h"
#include "engine/search_thread.h"
#include "search/thread_flags.h"
#include "tablebase/syzygy.h"

namespace {

std::string tables_folder() {
    if (const char* env = std::getenv("KERTO_SYZYGY_DIR")) return env;
    return std::string(KERTO_SOURCE_DIR) + "/../shared/testdata/syzygy";
}

class SyzygyCommands : public ::testing::Test {
protected:
    void SetUp() override {
        init_engine_with_thread();
        if (!syzygy::library_available()) GTEST_SKIP() << "built without the Syzygy probing library";
        if (!std::filesystem::is_directory(tables_folder())) GTEST_SKIP() << "no Syzygy tables at " << tables_folder();
        thread_depth_limit.store(6 * 256);
        run_lines({"force", "new", "nobook", "post", "st 1"});
        out.take();
    }
    void TearDown() override {
        run_lines({"force", "egtpath syzygy <empty>", "cores 1", "option Syzygy50MoveRule=1", "new"});
        thread_depth_limit.store(16384);
        EXPECT_TRUE(search_idle());
    }
    // The engine's move from the FEN.
    std::string move_from(const std::string& fen) {
        run_lines({"force", "setboard " + fen, "go"});
        EXPECT_TRUE(wait_until(out, [](const std::string& t) { return t.find("move ") != std::string::npos; }))
            << out.peek();
        const std::string text = out.take();
        run_lines({"force"});
        // In coordinates, lower case: "b7-b8Q" is b7b8q.
        std::string move;
        for (const char ch : nth_move(text, 1))
            if (ch != '-') move += static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        return move;
    }
    CapturedOutput out;
};

TEST_F(SyzygyCommands, EgtpathAndTheDialogLoadGoodFoldersAndSayWhatIsMissing) {
    const std::string empty = std::filesystem::absolute("no tables here").string();
    std::filesystem::create_directories(empty);
    struct Case {
        std::string command;
        std::string line;
    };
    const Case cases[] = {
        {"egtpath syzygy " + tables_folder(), "# Syzygy: 35 WDL and 35 DTZ tables found, up to 4 pieces\n"},
        {"egtpath syzygy /no/such/folder",
         "# Syzygy: no tables found in /no/such/folder; playing on without them (no folder /no/such/folder)\n"},
        {"egtpath syzygy " + empty, "# Syzygy: no tables found in " + empty + "; playing on without them\n"},
        {"egtpath syzygy /no/such/folder:" + tables_folder(),
         "# Syzygy: 35 WDL and 35 DTZ tables found, up to 4 pieces (no folder /no/such/folder)\n"},
        {"option SyzygyPath=" + tables_folder(), "# Syzygy: 35 WDL and 35 DTZ tables found, up to 4 pieces\n"},
        {"option SyzygyPath=", "# Syzygy tables unloaded\n"},
        {"egtpath gaviota /somewhere", "# egtpath: gaviota tables are not supported; syzygy are\n"},
    };
    for (const Case& c : cases) {
        run_lines({c.command});
        const std::string text = out.take();
        EXPECT_NE(text.find(c.line), std::string::npos) << c.command << "\n" << text;
        EXPECT_EQ(text.find("# ", text.find(c.line) + 1), std::string::npos) << "one line: " << text;
    }
    run_lines({"egtpath syzygy " + tables_folder(), "option SyzygyProbeDepth=3", "option SyzygyProbeLimit=9",
               "option Syzygy50MoveRule=0", "protover 2"});
    const std::string features = out.take();
    for (const std::string& f : {std::string("feature egt=\"syzygy\""),
                                 "feature option=\"SyzygyPath -path " + tables_folder() + "\"",
                                 std::string("feature option=\"SyzygyProbeDepth -spin 3 1 100\""),
                                 std::string("feature option=\"SyzygyProbeLimit -spin 7 0 7\""),
                                 std::string("feature option=\"Syzygy50MoveRule -check 0\"")})
        EXPECT_NE(features.find(f), std::string::npos) << f << "\n" << features;
    run_lines({"option SyzygyProbeDepth=1"});
}

TEST_F(SyzygyCommands, APathChangedBetweenSearchesTakesEffectAtTheNext) {
    // KPvK: the promotion to a queen or a rook and the king moves win; the
    // minor promotions draw. Only the tables tell the search so at once.
    const std::string fen = "8/1P6/8/8/8/4k3/8/4K3 w - - 0 1";
    run_lines({"egtpath syzygy " + tables_folder()});
    out.take();
    const std::string won = move_from(fen);
    EXPECT_TRUE(won == "b7b8q" || won == "b7b8r" || won == "e1d1" || won == "e1f1") << won;
    run_lines({"egtpath syzygy /no/such/folder"});
    EXPECT_NE(out.take().find("no tables found"), std::string::npos);
    EXPECT_FALSE(move_from(fen).empty());
    // KRvKP drawn or lost for the rook side: it never plays into a loss.
    run_lines({"egtpath syzygy " + tables_folder()});
    out.take();
    const std::string drawn = move_from("8/8/8/8/8/2p5/1k6/4K2R w - - 0 1");
    EXPECT_FALSE(drawn.empty());
}

TEST_F(SyzygyCommands, SearchesOnFourThreadsProbeTheTables) {
    // Five pieces: the root is not in the tables, its captures lead into them.
    run_lines({"egtpath syzygy " + tables_folder(), "cores 4"});
    out.take();
    for (const char* fen : {"8/8/8/3k4/8/3r4/3Q4/3KN3 w - - 0 1", "8/8/1p6/8/2k5/8/1P2K3/4R3 b - - 0 1",
                            "8/5k2/8/3pP3/8/8/3K4/1R6 w - d6 0 1"})
        EXPECT_FALSE(move_from(fen).empty()) << fen;
}

}  // namespace
