// A loaded machine: the real engine plays timed moves while every processor
// is kept busy by spinning threads, and no search reports a time beyond the
// hard limit that its own time rules give for the clock it was sent.
#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "../protocol/engine_process.h"
#include "uci/uci.h"

namespace {

constexpr int64_t DEFAULT_MOVE_OVERHEAD_MS = 50;
// Between two looks at the clock the search makes a thousand nodes, and a
// descheduled thread wakes after others' slices: a few ms each. A search
// that ignored its limit would finish an iteration, far beyond.
constexpr int64_t POLL_SLACK_MS = 40;

struct LoadedClock {
    const char* name;
    int64_t time_ms;
    int64_t increment_ms;
    int moves_to_go;
};

const LoadedClock clocks[] = {
    {"one_second_plus_10ms", 1000, 10, 0},
    {"forty_moves_in_5s", 5000, 0, 40},
    {"last_moves_of_a_control", 600, 0, 2},
    {"a_third_of_a_second", 300, 0, 0},
};

// Keeps every processor busy while it lives, as background work does: the
// spinning threads run at the idle priority, so that what the engine loses is
// its caches and the scheduler's turns, not its share of the processors (a
// search that gets no processor cannot look at the clock).
class Load {
public:
    Load() {
        const unsigned n = std::max(2u, std::thread::hardware_concurrency());
        for (unsigned i = 0; i < n; ++i)
            threads_.emplace_back([this] {
                sched_param idle{};
                pthread_setschedparam(pthread_self(), SCHED_IDLE, &idle);
                volatile uint64_t x = 0;
                while (!stop_.load(std::memory_order_relaxed)) x = x * 6364136223846793005ULL + 1;
            });
    }
    ~Load() {
        stop_ = true;
        for (std::thread& t : threads_) t.join();
    }

private:
    std::atomic<bool> stop_{false};
    std::vector<std::thread> threads_;
};

// The "time" of the last info line before the n-th bestmove, in ms.
int64_t last_reported_time(const std::string& output, int n) {
    std::istringstream in(output);
    static const std::regex time_field(" time ([0-9]+)");
    int64_t last = -1;
    int seen = 0;
    for (std::string line; std::getline(in, line);) {
        std::smatch m;
        if (line.rfind("info ", 0) == 0 && std::regex_search(line, m, time_field)) last = std::atoll(m[1].str().c_str());
        if (line.rfind("bestmove ", 0) == 0 && ++seen == n) return last;
    }
    return -2;
}

class LoadedMachine : public ::testing::TestWithParam<LoadedClock> {};

TEST_P(LoadedMachine, NoSearchReportsATimeBeyondItsHardLimit) {
    const LoadedClock& c = GetParam();
    EngineProcess engine;
    ASSERT_TRUE(engine.started());
    engine.send("uci\nsetoption name OwnBook value false\nisready\n");
    ASSERT_TRUE(engine.read_until_text("readyok"));
    Load load;
    const std::vector<std::string> line = {"e2e4", "e7e5", "g1f3", "b8c6", "f1b5", "a7a6"};
    std::string moves;
    for (size_t i = 0; i < line.size(); ++i) {
        std::ostringstream go;
        go << "go wtime " << c.time_ms << " btime " << c.time_ms << " winc " << c.increment_ms << " binc "
           << c.increment_ms;
        if (c.moves_to_go > 0) go << " movestogo " << c.moves_to_go;
        engine.send("position startpos" + (moves.empty() ? "" : " moves" + moves) + "\n" + go.str() + "\n");
        const int n = static_cast<int>(i) + 1;
        ASSERT_TRUE(engine.read_until([n](const std::string& out) {
            int count = 0;
            for (size_t at = out.find("bestmove "); at != std::string::npos; at = out.find("bestmove ", at + 1)) ++count;
            return count >= n;
        })) << "no bestmove for move " << n;
        UciGoParams params;
        params.wtime_ms = params.btime_ms = c.time_ms;
        params.winc_ms = params.binc_ms = c.increment_ms;
        params.movestogo = c.moves_to_go;
        const int side = i % 2 == 0 ? 1 : -1;
        const UciSearchLimits limits = uci_search_limits(params, side, DEFAULT_MOVE_OVERHEAD_MS);
        const int64_t reported = last_reported_time(engine.output(), n);
        ASSERT_GE(reported, 0) << "move " << n << " printed no time";
        EXPECT_LE(reported, static_cast<int64_t>(limits.max_us / 1000) + POLL_SLACK_MS)
            << "move " << n << " of " << c.name << ": hard limit " << limits.max_us / 1000 << " ms";
        moves += " " + line[i];
    }
    engine.send("quit\n");
    EXPECT_EQ(engine.wait_exit(), 0);
}

INSTANTIATE_TEST_SUITE_P(Uci, LoadedMachine, ::testing::ValuesIn(clocks),
                         [](const ::testing::TestParamInfo<LoadedClock>& info) { return info.param.name; });

}  // namespace
