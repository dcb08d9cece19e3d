// The network in the xboard front end: the EvalFile and Use NNUE options of
// the dialog, refused files reported to the user with the network in use
// kept, "eval", and a game move after each change.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "xboard_fixture.h"
#include "engine/search_thread.h"
#include "nnue/network.h"
#include "search/settings.h"
#include "search/thread_flags.h"

namespace {

// Feeds xboard command lines to the engine and judges it by its captured text and by the network
// state. Each check drains the shared capture buffer, so a later search of the text sees only what
// followed. The fixture keeps searches short and puts the network options back afterwards, because
// that state is global and would reach later tests. The test moves from the built-in network to a
// loaded copy, through two refused files, and back to the built-in one before turning the network
// off.
class NetworkCommands : public ::testing::Test {
protected:
    void SetUp() override {
        init_engine_with_thread();
        thread_depth_limit.store(3 * 256);  // every search ends after three plies
        run_lines({"force", "new", "nobook", "nopost", "st 1"});
        out.take();
    }
    void TearDown() override {
        run_lines({"option EvalFile=", "option Use NNUE=1", "force", "new"});
        // The limit counts 256 to a ply, so this is 64 plies, against 768 for the three plies of
        // SetUp.
        thread_depth_limit.store(16384);
        EXPECT_TRUE(search_idle());
    }
    // The eval command's centipawns, checking the evaluation it names.
    int eval(const std::string& source) {
        run_lines({"eval"});
        const std::string text = out.take();
        static const std::regex format("\\neval (-?[0-9]+) cp for the side to move \\((.*)\\)\\n");
        std::smatch m;
        EXPECT_TRUE(std::regex_search(text, m, format) && m[2] == source) << text;
        // Without a match there is no number to convert and std::stoi would throw; 99999 lets the
        // test go on after the failure above.
        return m.empty() ? 99999 : std::stoi(m[1]);
    }
    // The engine answers a move with a legal one.
    void plays_a_move() {
        run_lines({"go"});
        // A failed ASSERT leaves only this helper, so the calling test still goes on to remove its
        // files.
        ASSERT_TRUE(wait_until(out, [](const std::string& t) { return t.find("move ") != std::string::npos; }))
            << out.peek();
        const std::string move = nth_move(out.take(), 1);
        Replay game("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
        EXPECT_TRUE(game.play(move)) << move;
        // Back to the starting position, which the next call's Replay assumes.
        run_lines({"force", "new"});
        out.take();
    }
    CapturedOutput out;
};

TEST_F(NetworkCommands, EvalFileTakesAGoodFileAndReportsARefusedOne) {
    const int built_in = eval("network");
    const std::string source = std::string(KERTO_SOURCE_DIR) + "/data/kerto.nnue";
    std::ifstream in(source, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string good = std::filesystem::absolute("copy of the network.nnue").string();
    // The temporary stream closes at the end of the statement, so the file is complete before the
    // engine opens it.
    std::ofstream(good, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    const std::string cut = std::filesystem::absolute("cut.nnue").string();
    std::ofstream(cut, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size() - 1));

    run_lines({"option EvalFile=" + good});
    EXPECT_EQ(out.take().find("tellusererror"), std::string::npos);
    EXPECT_FALSE(nnue::built_in_active());
    // Equal scores alone could also come from the built-in network, hence the check before this
    // one.
    EXPECT_EQ(eval("network"), built_in);
    run_lines({"protover 2"});
    EXPECT_NE(out.take().find("feature option=\"EvalFile -file " + good + "\""), std::string::npos);

    for (const std::string& bad : {cut, std::string("/no/such/file.nnue")}) {
        run_lines({"option EvalFile=" + bad});
        const std::string text = out.take();
        EXPECT_NE(text.find("tellusererror network file " + bad + ": "), std::string::npos) << text;
        EXPECT_FALSE(nnue::built_in_active()) << "the loaded network stays";
        plays_a_move();
    }
    run_lines({"option EvalFile="});
    EXPECT_TRUE(nnue::built_in_active());
    run_lines({"option Use NNUE=0"});
    EXPECT_FALSE(settings.use_network.load());
    // Only the name of the evaluation matters here; the score is dropped.
    eval("hand-written");
    plays_a_move();
    std::remove(good.c_str());
    std::remove(cut.c_str());
}

}  // namespace
