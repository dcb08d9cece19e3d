// The UCI time manager over a table of clock situations, and simulated games
// in which every move spends its whole hard limit: the clock must never fall.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "uci/uci.h"

namespace {

constexpr int64_t OVERHEAD_MS = 50;
constexpr int64_t RESERVE_US = (OVERHEAD_MS + UCI_REPLY_RESERVE_MS) * 1000;

UciGoParams clock_go(int64_t wtime, int64_t btime, int64_t winc, int64_t binc, int movestogo = 0) {
    UciGoParams go;
    go.wtime_ms = wtime;
    go.btime_ms = btime;
    go.winc_ms = winc;
    go.binc_ms = binc;
    go.movestogo = movestogo;
    return go;
}

struct ClockCase {
    const char* name;
    UciGoParams go;
    int side;
    // Bounds on the budget as fractions of the mover's remaining time less
    // the reserve (target) and as an absolute ceiling (hard limit).
    double min_target_share;
    double max_target_share;
};

const ClockCase clock_cases[] = {
    {"sudden_death_5min_white", clock_go(300000, 300000, 0, 0), 1, 0.02, 0.06},
    {"sudden_death_5min_black_uses_btime", clock_go(1000, 300000, 0, 0), -1, 0.02, 0.06},
    {"blitz_10s_plus_100ms", clock_go(10000, 10000, 100, 100), 1, 0.03, 0.08},
    {"increment_dominates_low_clock", clock_go(400, 400, 100, 100), 1, 0.10, 0.50},
    // Below the clock's floor, with an increment smaller than the reserve:
    // the least search, so that the clock grows back (see ClockFloor).
    {"increment_10ms_low_clock", clock_go(200, 200, 10, 10), -1, 0.0, 0.01},
    {"forty_moves_in_20s", clock_go(20000, 20000, 0, 0, 40), 1, 0.015, 0.03},
    {"last_move_of_control", clock_go(5000, 5000, 0, 0, 1), 1, 0.30, 0.60},
    {"two_moves_to_go", clock_go(5000, 5000, 0, 0, 2), -1, 0.20, 0.50},
    {"huge_movestogo_capped", clock_go(60000, 60000, 0, 0, 500), 1, 0.015, 0.03},
    {"one_hour", clock_go(3600000, 3600000, 0, 0), 1, 0.02, 0.06},
};

class ClockSituations : public ::testing::TestWithParam<ClockCase> {};

TEST_P(ClockSituations, BudgetStaysInsideTheClockAndUsesAFairShare) {
    const ClockCase& c = GetParam();
    const UciSearchLimits l = uci_search_limits(c.go, c.side, OVERHEAD_MS);
    const int64_t time_us = (c.side > 0 ? c.go.wtime_ms : c.go.btime_ms) * 1000;
    const double available = static_cast<double>(time_us - RESERVE_US);
    ASSERT_GT(available, 0);
    EXPECT_GT(l.target_us, 0u);
    EXPECT_LE(l.target_us, l.max_us);
    // The hard limit plus the reserve never reaches the remaining time.
    EXPECT_LT(static_cast<int64_t>(l.max_us) + RESERVE_US, time_us);
    const bool last_move = c.go.movestogo == 1;
    EXPECT_LE(static_cast<double>(l.max_us), available * (last_move ? 0.6 : 0.5) + 1.0);
    EXPECT_GE(static_cast<double>(l.target_us), c.min_target_share * available) << l.target_us;
    EXPECT_LE(static_cast<double>(l.target_us), c.max_target_share * available) << l.target_us;
    EXPECT_EQ(l.depth_limit, 16384);
    EXPECT_EQ(l.node_limit, 0u);
}

INSTANTIATE_TEST_SUITE_P(Uci, ClockSituations, ::testing::ValuesIn(clock_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(UciTime, ExactBudgetOfASuddenDeathMove) {
    // 10 s + 0.1 s: (10000 - 65) ms over 25 + 2 moves, plus 3/4 of the
    // increment; the hard limit is two shares over 25 + 1 moves plus the
    // increment, below five targets and half of what is left.
    const UciSearchLimits l = uci_search_limits(clock_go(10000, 10000, 100, 100), 1, OVERHEAD_MS);
    EXPECT_EQ(l.target_us, static_cast<uint64_t>(9935000.0 / 27.0 + 75000.0));
    EXPECT_EQ(l.max_us, static_cast<uint64_t>(2.0 * 9935000.0 / 26.0 + 100000.0));
}

// A clock that lives on its increment keeps eight reserves back: below
// them a move thinks with what the increment leaves over the reserve, and
// half of what lies above them; well above them the floor does not bind.
TEST(UciTime, ClockFloor) {
    struct Case {
        int64_t time_ms, inc_ms, overhead_ms;
        uint64_t target_us;
    };
    const Case cases[] = {
        {200, 10, 50, UCI_MIN_SEARCH_US},            // 10 ms less than the 65 ms reserve: nothing left
        {400, 100, 50, 35000},                       // below the 520 ms floor: 100 - 65
        {1000, 100, 100, UCI_MIN_SEARCH_US},         // a line as slow as the increment
        {1200, 100, 100, (1200000 - 115000 - 920000) / 2},
    };
    for (const Case& c : cases) {
        const UciSearchLimits l = uci_search_limits(clock_go(c.time_ms, c.time_ms, c.inc_ms, c.inc_ms), 1, c.overhead_ms);
        EXPECT_EQ(l.target_us, c.target_us) << c.time_ms << " + " << c.inc_ms;
        EXPECT_LE(l.target_us, l.max_us);
        EXPECT_LE(l.max_us, std::max<uint64_t>(2 * c.target_us, UCI_MIN_SEARCH_US));
    }
    const UciSearchLimits plenty = uci_search_limits(clock_go(10000, 10000, 100, 100), 1, 100);
    EXPECT_EQ(plenty.target_us, static_cast<uint64_t>(9885000.0 / 27.0 + 75000.0));
}

TEST(UciTime, IncrementCountsForTheSideToMoveOnly) {
    const UciSearchLimits white = uci_search_limits(clock_go(60000, 60000, 2000, 0), 1, OVERHEAD_MS);
    const UciSearchLimits black = uci_search_limits(clock_go(60000, 60000, 2000, 0), -1, OVERHEAD_MS);
    EXPECT_EQ(white.target_us - black.target_us, 1500000u);
}

struct FixedCase {
    const char* name;
    UciGoParams go;
    uint64_t target_us;
    uint64_t max_us;
    PlyDepth depth_limit;
    uint64_t node_limit;
};

constexpr int64_t NONE = UCI_NOT_GIVEN;

UciGoParams make_go(int64_t movetime, int depth, uint64_t nodes, bool infinite) {
    UciGoParams go;
    go.movetime_ms = movetime;
    go.depth = depth;
    go.nodes = nodes;
    go.infinite = infinite;
    return go;
}

const FixedCase fixed_cases[] = {
    {"movetime_keeps_the_reserve", make_go(1000, 0, 0, false), 0, 1000000 - RESERVE_US, 16384, 0},
    {"movetime_below_reserve_gets_minimum", make_go(20, 0, 0, false), 0, UCI_MIN_SEARCH_US, 16384, 0},
    {"movetime_zero_gets_minimum", make_go(0, 0, 0, false), 0, UCI_MIN_SEARCH_US, 16384, 0},
    {"depth_five", make_go(NONE, 5, 0, false), 0, 0, 5 * 256, 0},
    {"depth_one_searches_the_first_iteration", make_go(NONE, 1, 0, false), 0, 0, 2 * 256, 0},
    {"depth_beyond_ceiling", make_go(NONE, 500, 0, false), 0, 0, 64 * 256, 0},
    {"nodes", make_go(NONE, 0, 12345, false), 0, 0, 16384, 12345},
    {"infinite_ignores_movetime", make_go(1000, 0, 0, true), 0, 0, 16384, 0},
    {"nothing_given_has_no_limit", make_go(NONE, 0, 0, false), 0, 0, 16384, 0},
    {"movetime_with_depth", make_go(500, 7, 0, false), 0, 500000 - RESERVE_US, 7 * 256, 0},
};

class FixedLimits : public ::testing::TestWithParam<FixedCase> {};

TEST_P(FixedLimits, GiveTheExpectedLimits) {
    const FixedCase& c = GetParam();
    const UciSearchLimits l = uci_search_limits(c.go, 1, OVERHEAD_MS);
    EXPECT_EQ(l.target_us, c.target_us);
    EXPECT_EQ(l.max_us, c.max_us);
    EXPECT_EQ(l.depth_limit, c.depth_limit);
    EXPECT_EQ(l.node_limit, c.node_limit);
}

INSTANTIATE_TEST_SUITE_P(Uci, FixedLimits, ::testing::ValuesIn(fixed_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(UciTime, ClockBelowTheReserveStillGivesALimit) {
    // 0 means no limit to the search: a nearly empty clock must never produce it.
    for (int64_t t : {0, 1, 30, 64, 65, 66}) {
        const UciSearchLimits l = uci_search_limits(clock_go(t, t, 0, 0), 1, OVERHEAD_MS);
        EXPECT_EQ(l.max_us, UCI_MIN_SEARCH_US) << t;
        EXPECT_GE(l.target_us, 1u) << t;
        EXPECT_LE(l.target_us, l.max_us) << t;
    }
    const UciSearchLimits negative = uci_search_limits(clock_go(-1, -500, 0, 0), -1, OVERHEAD_MS);
    EXPECT_EQ(negative.target_us, UCI_MIN_SEARCH_US);
    EXPECT_EQ(negative.max_us, UCI_MIN_SEARCH_US) << "a clock already below zero";
}

TEST(UciTime, OverheadIsKeptBack) {
    const UciSearchLimits small = uci_search_limits(make_go(2000, 0, 0, false), 1, 0);
    const UciSearchLimits large = uci_search_limits(make_go(2000, 0, 0, false), 1, 1000);
    EXPECT_EQ(small.max_us - large.max_us, 1000000u);
    const UciSearchLimits negative = uci_search_limits(make_go(2000, 0, 0, false), 1, -300);
    EXPECT_EQ(negative.max_us, small.max_us) << "a negative overhead counts as none";
}

TEST(UciTime, PonderGetsTheLimitsOfItsClock) {
    UciGoParams go = clock_go(10000, 10000, 100, 100);
    const UciSearchLimits plain = uci_search_limits(go, -1, OVERHEAD_MS);
    go.ponder = true;
    const UciSearchLimits ponder = uci_search_limits(go, -1, OVERHEAD_MS);
    EXPECT_EQ(ponder.target_us, plain.target_us);
    EXPECT_EQ(ponder.max_us, plain.max_us);
}

// Whole games on one clock: moves spend their full hard limit (every move,
// or every n-th with the target on the others) plus the real reply latency;
// the GUI adds the increment, and at a control the next period's time. The
// clock must stay above zero throughout.
struct GameCase {
    const char* name;
    int64_t base_ms;
    int64_t inc_ms;
    int moves_per_control;  // 0: sudden death
    int64_t latency_ms;     // what each move really costs besides searching
    int moves;
    int hard_every;         // every n-th move runs to the hard limit
    int64_t overhead_ms = OVERHEAD_MS;
};

const GameCase game_cases[] = {
    {"ten_seconds_plus_100ms", 10000, 100, 0, 10, 300, 1},
    {"one_second_plus_10ms", 1000, 10, 0, 3, 400, 1},
    {"three_seconds_plus_10ms", 3000, 10, 0, 5, 400, 1},
    {"forty_moves_in_20s", 20000, 0, 40, 10, 200, 1},
    {"five_moves_in_1s", 1000, 0, 5, 5, 100, 1},
    {"one_move_in_200ms", 200, 0, 1, 5, 100, 1},
    {"sudden_death_one_minute", 60000, 0, 0, 10, 100, 4},
    {"sudden_death_five_minutes", 300000, 0, 0, 10, 120, 3},
    // Behind a line as slow as the increment, its delay the Move Overhead:
    // a clock that lives on the increment loses the line's excess every move.
    {"line_as_slow_as_the_increment", 10000, 100, 0, 101, 300, 1, 100},
    {"line_as_slow_as_the_increment_targets", 10000, 100, 0, 102, 300, 4, 100},
};

class SimulatedGames : public ::testing::TestWithParam<GameCase> {};

TEST_P(SimulatedGames, NeverLoseOnTime) {
    const GameCase& c = GetParam();
    int64_t clock_us = c.base_ms * 1000;
    int64_t least_us = clock_us;
    for (int move = 0; move < c.moves; ++move) {
        const int to_go = c.moves_per_control ? c.moves_per_control - move % c.moves_per_control : 0;
        UciGoParams go = clock_go(clock_us / 1000, clock_us / 1000, c.inc_ms, c.inc_ms, to_go);
        const UciSearchLimits l = uci_search_limits(go, 1, c.overhead_ms);
        ASSERT_GT(l.max_us, 0u);
        const uint64_t spent = move % c.hard_every == 0 ? l.max_us : l.target_us;
        clock_us -= static_cast<int64_t>(spent) + c.latency_ms * 1000;
        ASSERT_GT(clock_us, 0) << "lost on time at move " << move + 1;
        least_us = std::min(least_us, clock_us);
        clock_us += c.inc_ms * 1000;
        if (to_go == 1) clock_us += c.base_ms * 1000;
    }
    EXPECT_GT(least_us, 0);
}

INSTANTIATE_TEST_SUITE_P(Uci, SimulatedGames, ::testing::ValuesIn(game_cases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
