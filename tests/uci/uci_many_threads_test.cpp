// More search threads than the machine has processors, through the real
// binary in both protocols: every go of every kind gets its one bestmove,
// the moves and lines are legal, timed searches end within the limits the
// engine's own time manager sets, and new games and changes of the thread
// count between searches keep it so. Under ThreadSanitizer a smaller count,
// still beyond the processors of the test machines.
#include <sys/resource.h>

#include <algorithm>
#include <regex>
#include <string>
#include <vector>

#include "../protocol/engine_process.h"
#include "../protocol/scratch_directory.h"
#include "engine_lines.h"
#include "position/make_move.h"
#include "search/modern/threads.h"
#include "search/numa_nodes.h"
#include "uci_fixture.h"

namespace {

using namespace uci_fixture;

#if defined(__SANITIZE_THREAD__)
constexpr bool UNDER_TSAN = true;
const int MANY = std::max(20, usable_processors() + 4);
#else
constexpr bool UNDER_TSAN = false;
constexpr int MANY = 256;
#endif

bool is_bestmove(const std::string& line) { return line.rfind("bestmove ", 0) == 0; }

std::vector<std::string> words_of(const std::string& text) {
    std::vector<std::string> out;
    for (size_t i = 0; i < text.size();) {
        const size_t j = std::min(text.find(' ', i), text.size());
        out.push_back(text.substr(i, j - i));
        i = j + 1;
    }
    return out;
}

// Whether the moves are legal one after the other from the position.
bool legal_line(const std::string& position, const std::vector<std::string>& moves) {
    ensure_engine();
    set_position(position);
    for (const std::string& text : moves) {
        Move move{};
        if (!uci_find_move(current_position, text.c_str(), move)) return false;
        make_move(current_position, move);
        current_position.side_to_move = -current_position.side_to_move;
    }
    return true;
}

// The last "time" an info line of the search reported, in ms; -1 if none.
int64_t last_reported_time(const std::vector<std::string>& lines) {
    static const std::regex time_field(" time ([0-9]+)");
    int64_t last = -1;
    for (const std::string& line : lines) {
        std::smatch m;
        if (line.rfind("info ", 0) == 0 && std::regex_search(line, m, time_field)) last = std::stoll(m[1]);
    }
    return last;
}

class ManyThreads : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(engine_.started());
        engine_.send("uci");
        engine_.read_until_prefix("uciok");
        set_threads(MANY);
    }

    void set_threads(int n) {
        engine_.send("setoption name Threads value " + std::to_string(n));
        engine_.send("isready");
        const auto lines = engine_.read_until_prefix("readyok");
        ASSERT_FALSE(engine_.timed_out()) << n << " threads";
        for (const std::string& line : lines) EXPECT_EQ(line.find("refused"), std::string::npos) << line;
    }

    // The lines up to the bestmove of a go already sent: exactly one
    // bestmove, legal, with a legal ponder move and legal info lines.
    std::vector<std::string> answer(const std::string& position, const std::string& what) {
        std::vector<std::string> lines = engine_.read_until(is_bestmove);
        EXPECT_FALSE(engine_.timed_out()) << what;
        if (lines.empty() || !is_bestmove(lines.back())) return lines;
        EXPECT_EQ(std::count_if(lines.begin(), lines.end(), is_bestmove), 1) << what;
        const std::vector<std::string> best = words_of(lines.back());
        EXPECT_NE(best[1], "0000") << what;
        EXPECT_TRUE(legal_line(position, {best[1]})) << what << ": " << lines.back();
        if (best.size() == 4) {
            EXPECT_TRUE(legal_line(position, {best[1], best[3]})) << what << ": " << lines.back();
        }
        for (const std::string& line : lines) {
            const size_t pv = line.find(" pv ");
            if (line.rfind("info depth", 0) == 0 && pv != std::string::npos) {
                EXPECT_TRUE(legal_line(position, words_of(line.substr(pv + 4)))) << what << ": " << line;
            }
        }
        return lines;
    }

    std::vector<std::string> search(const std::string& position, const std::string& go) {
        engine_.send("position " + position);
        engine_.send(go);
        return answer(position, go);
    }

    const std::string folder_ = scratch_directory_without_book();
    EngineLines engine_{folder_};
};

const std::string SICILIAN = "startpos moves e2e4 c7c5 g1f3 d7d6";
const std::string ENDGAME = "fen 8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1";

TEST_F(ManyThreads, GoDepthAndGoInfiniteThenStop) {
    search(SICILIAN, "go depth 8");
    engine_.send("position " + ENDGAME);
    engine_.send("go infinite");
    engine_.read_until_prefix("info depth 6");
    ASSERT_FALSE(engine_.timed_out());
    engine_.send("stop");
    answer(ENDGAME, "go infinite, stop");
}

// The search ends within the hard limit the engine's time manager sets for
// the clock (the same function as the engine's, Move Overhead at its
// default), and the reserve it keeps for the reply: the last time the engine
// reports stays inside the time the GUI gave.
TEST_F(ManyThreads, TimedSearchesEndWithinTheirLimits) {
    const struct {
        const char* go;
        UciGoParams clock;
    } cases[] = {
        {"go movetime 300", [] {
             UciGoParams g;
             g.movetime_ms = 300;
             return g;
         }()},
        {"go wtime 4000 btime 4000 winc 40 binc 40", [] {
             UciGoParams g;
             g.wtime_ms = g.btime_ms = 4000;
             g.winc_ms = g.binc_ms = 40;
             return g;
         }()},
        {"go wtime 600 btime 600", [] {
             UciGoParams g;
             g.wtime_ms = g.btime_ms = 600;
             return g;
         }()},
    };
    constexpr int64_t OVERHEAD_MS = 50;
    for (const auto& c : cases) {
        const UciSearchLimits limits = uci_search_limits(c.clock, 1, OVERHEAD_MS);
        const int64_t bound_ms = static_cast<int64_t>(limits.max_us / 1000) + OVERHEAD_MS + UCI_REPLY_RESERVE_MS;
        for (int round = 0; round < 3; ++round) {
            const auto lines = search(SICILIAN, c.go);
            // Timing under ThreadSanitizer says nothing of the engine's.
            if (!UNDER_TSAN) {
                EXPECT_LE(last_reported_time(lines), bound_ms) << c.go;
            }
        }
    }
}

TEST_F(ManyThreads, PonderHitAndPonderMiss) {
    // Hit: the GUI ponders on the expected reply and it comes.
    const std::string hit = SICILIAN + " d2d4";
    engine_.send("position " + hit);
    engine_.send("go ponder wtime 3000 btime 3000 winc 30 binc 30");
    engine_.read_until_prefix("info depth 5");
    engine_.send("ponderhit");
    answer(hit, "ponderhit");
    // Miss: another reply comes; the ponder search is stopped and its
    // bestmove read, then the real position searched.
    engine_.send("position " + hit);
    engine_.send("go ponder wtime 3000 btime 3000 winc 30 binc 30");
    engine_.read_until_prefix("info depth 5");
    engine_.send("stop");
    answer(hit, "ponder miss, stop");
    search(SICILIAN + " b1c3", "go wtime 3000 btime 3000 winc 30 binc 30");
}

TEST_F(ManyThreads, NewGameAndThreadCountsBetweenSearches) {
    engine_.send("ucinewgame");
    search("startpos", "go depth 6");
    for (int threads : {7, MANY, 1, MANY + 5}) {
        set_threads(threads);
        engine_.send("ucinewgame");
        search(SICILIAN, "go depth 6");
        search(ENDGAME, "go movetime 150");
    }
}

// A process that may map little (its address space limited, as a small
// machine or a container would): the threads it cannot have are refused with
// the count that it gives, and the engine goes on playing with those.
TEST(ManyThreadsLimited, ThreadsTheProcessCannotHaveAreRefusedAndTheEngineStillPlays) {
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizers map more than the limit themselves";
#endif
    constexpr rlim_t LIMIT = rlim_t{1} << 30;  // each helper maps its stack and its state
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_AS, &old), 0);
    if (old.rlim_max < LIMIT) GTEST_SKIP() << "the address space is limited below the test's limit already";
    rlimit limited = old;
    limited.rlim_cur = LIMIT;
    ASSERT_EQ(setrlimit(RLIMIT_AS, &limited), 0);
    EngineLines engine(scratch_directory_without_book());  // the child keeps the limit
    ASSERT_EQ(setrlimit(RLIMIT_AS, &old), 0);
    ASSERT_TRUE(engine.started());
    engine.send("uci");
    engine.read_until_prefix("uciok");
    engine.send("setoption name Threads value 1024");
    engine.send("isready");
    const auto lines = engine.read_until_prefix("readyok");
    ASSERT_FALSE(engine.timed_out());
    static const std::regex refusal("info string Threads 1024 refused: the machine gives ([0-9]+) threads? now \\(1023 "
                                    "helper threads take [0-9]+ MB besides their caches; it has [0-9]+ MB free\\)");
    std::smatch m;
    ASSERT_TRUE(std::any_of(lines.begin(), lines.end(),
                            [&](const std::string& l) { return std::regex_match(l, m, refusal); }))
        << lines.front();
    const int given = std::stoi(m[1]);
    EXPECT_GE(given, 1);
    EXPECT_LT(given, 1024);
    engine.send("uci");
    const auto options = engine.read_until_prefix("uciok");
    EXPECT_NE(std::find(options.begin(), options.end(),
                        "option name Threads type spin default " + std::to_string(given) + " min 1 max " +
                            std::to_string(modern::max_thread_setting())),
              options.end())
        << "the option shows the threads in use";
    engine.send("position " + SICILIAN);
    engine.send("go depth 7");
    const auto played = engine.read_until(is_bestmove);
    ASSERT_FALSE(engine.timed_out());
    EXPECT_TRUE(legal_line(SICILIAN, {words_of(played.back())[1]})) << played.back();
    engine.send("quit");
    EXPECT_EQ(engine.wait_exit(), 0);
}

// xboard: "cores" starts as many, and the game's moves come legal.
TEST(ManyThreadsXboard, CoresThenAGameMove) {
    EngineProcess e({}, scratch_directory_without_book());
    e.send("xboard\nprotover 2\ncores " + std::to_string(MANY) + "\nnew\nst 1\ne2e4\n");
    static const std::regex move_line("\nmove ([a-h][1-8])-?([a-h][1-8])=?([qrbnQRBN]?)\n");
    std::smatch m;
    ASSERT_TRUE(e.read_until([&](const std::string& o) { return std::regex_search(o, m, move_line); })) << e.output();
    const std::string move = m[1].str() + m[2].str() + m[3].str();
    EXPECT_TRUE(legal_line("startpos moves e2e4", {move})) << m[0];
    e.send("option Threads=" + std::to_string(MANY + 1) + "\nping 7\n");
    ASSERT_TRUE(e.read_until_text("pong 7\n")) << e.output();
    EXPECT_EQ(e.output().find("tellusererror"), std::string::npos) << e.output();
    e.send("quit\n");
    EXPECT_EQ(e.wait_exit(), 0);
}

}  // namespace
