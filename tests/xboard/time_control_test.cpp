// Time control: the commands that set the control, the clocks and budget
// arithmetic (with the worked example), and the safety cap as a pure
// function over clock situations and inside real command sequences.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "xboard_fixture.h"
#include "engine/search_thread.h"
#include "engine/time_budget.h"
#include "position/position.h"
#include "search/settings.h"
#include "search/thread_flags.h"
#include "xboard/time_control.h"

namespace {

// Starts each test from the defaults of a fresh program, with the Classic
// search, whose budget these tests pin.
class TimeControl : public ::testing::Test {
protected:
    void SetUp() override {
        init_engine_core();
        settings.style.store(SearchStyle::Classic);
        settings.time_per_control_us[0] = settings.time_per_control_us[2] = 300000000;
        settings.time_per_control_us[1] = 1000000000000000LL;
        settings.moves_per_control[0] = settings.moves_per_control[2] = 40;
        settings.moves_per_control[1] = 1;
        settings.level_seconds = -1;
        settings.mode.store(MODE_NORMAL);
        clock_report = ClockReport{};
        move_counter = 0;
        current_position.side_to_move = 1;
        reset_clocks();
        out.take();
    }
    // The budget the side to move gets now, with or without the GUI's clock.
    SearchLimits budget() {
        compute_time_budget();
        return {time_budget.target_us.load(), time_budget.max_us.load(), time_grace_us.load()};
    }
    CapturedOutput out;
};

int64_t white_control() { return settings.time_per_control_us[2]; }

// level 40 5 0 and a "time": 300 s over 40 moves, target T/2/41, limit 2T/41.
TEST_F(TimeControl, WorkedExampleWithoutGuiClock) {
    run_lines({"level 40 5 0", "time 30000"});
    clock_report.remaining_us = -1;  // the budget as designed, no cap
    const SearchLimits b = budget();
    EXPECT_EQ(b.target_us, 3658536u);   // 300000000 * 0.5 / 41, truncated
    EXPECT_EQ(b.max_us, 14634146u);     // 2 * 300000000 / 41
    EXPECT_EQ(b.grace_us, DEFAULT_GRACE_US);
}

// With the GUI's 300 s on the clock the target stays, the hard limit and its
// grace are brought inside one and a half even shares of the clock.
TEST_F(TimeControl, WorkedExampleWithGuiClockKeepsTargetAndCapsLimit) {
    run_lines({"level 40 5 0", "time 30000"});
    const int64_t cap = safe_search_time_us(clock_report, 0);
    EXPECT_EQ(cap, 10681875);  // (300 s - 15.15 s margin) * 1.5 / 40
    const SearchLimits b = budget();
    EXPECT_EQ(b.target_us, 3658536u);
    EXPECT_EQ(b.grace_us, DEFAULT_GRACE_US);
    EXPECT_EQ(b.max_us + static_cast<uint64_t>(b.grace_us), static_cast<uint64_t>(cap));
}

struct ModernBudgetCase {
    const char* name;
    std::vector<std::string> lines;
    bool gui_clock;
    uint64_t target_us, max_us;
    int64_t grace_us;
};

class ModernBudget : public TimeControl, public ::testing::WithParamInterface<ModernBudgetCase> {
protected:
    void SetUp() override {
        TimeControl::SetUp();
        settings.style.store(SearchStyle::Modern);
    }
    void TearDown() override { settings.style.store(SearchStyle::Modern); }
};

// The Modern search plans from the clock the GUI reports, as the UCI time
// manager does, inside the same safety cap; without a reported clock it
// takes an even share of its own clock as the target.
TEST_P(ModernBudget, FromTheReportedClock) {
    const ModernBudgetCase& c = GetParam();
    run_lines(c.lines);
    if (!c.gui_clock) clock_report.remaining_us = -1;
    const SearchLimits b = budget();
    EXPECT_EQ(b.target_us, c.target_us);
    EXPECT_EQ(b.max_us, c.max_us);
    EXPECT_EQ(b.grace_us, c.grace_us);
}

const ModernBudgetCase MODERN_BUDGET_CASES[] = {
    // 300 s for 40 moves: target 300/42 s; hard two shares, 300 * 2/41 s,
    // brought down to the cap of one and a half shares after the margin.
    {"FortyMovesInFiveMinutes", {"level 40 5 0", "time 30000"}, true, 7142857, 10681875, 0},
    // Sudden death: 120 s/27 plus 3/4 of the 12 s increment; the cap is a
    // 25th of the clock after the margin plus 3/4 of the increment.
    {"SuddenDeathWithIncrement", {"level 0 2 12", "time 12000"}, true, 13444444, 13554000, 0},
    // One second a move: all of it, less the latency margin.
    {"OneSecondAMove", {"st 1"}, true, 0, 800000, 0},
    // No clock from the GUI: an even share of the engine's own clock.
    {"NoReportedClock", {"level 40 5 0", "time 30000"}, false, 7317073, 14634146, DEFAULT_GRACE_US},
};
INSTANTIATE_TEST_SUITE_P(Cases, ModernBudget, ::testing::ValuesIn(MODERN_BUDGET_CASES),
                         [](const ::testing::TestParamInfo<ModernBudgetCase>& info) { return info.param.name; });

struct ControlCase {
    const char* name;
    std::vector<std::string> lines;
    int start_move_counter;
    int64_t control_us;
    int32_t moves;
    int64_t level_seconds;
};

class ControlCommands : public TimeControl, public ::testing::WithParamInterface<ControlCase> {};

TEST_P(ControlCommands, SetTheControl) {
    const ControlCase& c = GetParam();
    move_counter = c.start_move_counter;
    run_lines(c.lines);
    EXPECT_EQ(settings.time_per_control_us[0], c.control_us);
    EXPECT_EQ(white_control(), c.control_us);
    EXPECT_EQ(settings.moves_per_control[0], c.moves);
    EXPECT_EQ(settings.moves_per_control[2], c.moves);
    EXPECT_EQ(settings.level_seconds, c.level_seconds);
    EXPECT_EQ(settings.time_per_control_us[1], 1000000000000000LL) << "the no-side clock never changes";
}

const ControlCase CONTROL_CASES[] = {
    {"FiveMinutes", {"level 40 5 0"}, 0, 300000000, 40, -1},
    {"SuddenDeathIsFortyMoves", {"level 0 2 12"}, 0, 2000000, 40, -1},
    {"TwoMinutesAfterTimeIsEightSeconds", {"level 0 2 12", "time 100000"}, 0, 8000000, 40, -1},
    {"OneMinuteIsOneSecond", {"level 40 1 0"}, 0, 1000000, 40, -1},
    {"LittleTimeLeftIsTiny", {"level 40 5 0", "time 7999"}, 0, 5000000, 40, -1},
    {"EnoughTimeKeepsTheControl", {"level 40 5 0", "time 8000"}, 0, 300000000, 40, -1},
    {"MinutesAndSeconds", {"level 40 5:30 0"}, 0, 330000000, 40, 30},
    {"SecondsOnlyCountAsOneMinute", {"level 40 0:30 0"}, 0, 1000000, 40, 30},
    {"AfterTheFirstControlSixtyPercent", {"level 60 10 0", "time 50000"}, 200, 360000000, 60, -1},
    {"SixtyPercentOfMinutesAndSeconds", {"level 40 5:30 0", "time 50000"}, 100, 198000000, 40, 30},
    {"WithinTheFirstControlFull", {"level 60 10 0", "time 50000"}, 100, 600000000, 60, -1},
    {"UnreadableLevelIsFortyMovesInOneMinute", {"level x y 0"}, 0, 1000000, 40, -1},
    {"NegativeLevelIsUnreadable", {"level -5 -5 0"}, 0, 1000000, 40, -1},
    {"HugeLevelIsBounded", {"level 99999999999999999999 99999999999999999999 0"}, 0, 600000000000000LL, 100000, -1},
    {"MissingArgumentKeepsTheControl", {"level 40 5 0", "level 40 5"}, 0, 300000000, 40, -1},
    {"TimeWithoutLevelIsNoControl", {"level", "time 3000"}, 0, 0, 40, -1},
    {"StZeroIsOneMinute", {"st 0"}, 0, 60000000, 40, -1},
    {"StIsMinutesPerControl", {"st 5"}, 0, 300000000, 40, -1},
    {"StWithoutNumberChangesNothing", {"st", "st x", "st -3"}, 0, 300000000, 40, -1},
    {"TimeWithoutNumberChangesNothing", {"level 40 5 0", "time", "time x"}, 0, 300000000, 40, -1},
};

INSTANTIATE_TEST_SUITE_P(Commands, ControlCommands, ::testing::ValuesIn(CONTROL_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

struct ReplyCase {
    const char* line;
    const char* reply;
};

TEST_F(TimeControl, UsageAndDepthReplies) {
    const ReplyCase cases[] = {
        {"level", "\n\nusage: level <moves> <time> <increment>\n\n"},
        {"level 40 5", "\n\nusage: level <moves> <time> <increment>\n\n"},
        {"level 40 5 0", "\n"},
        {"time", "\n\nusage: time <centiseconds>\n\n"},
        {"time 12x", "\n"},
        {"otim", "\n"},
        {"otim 100", "\n"},
        {"st", "\n\nusage: st <seconds>\n\n"},
        {"st 3", "\n"},
        {"sd 10", "\n\ndepth set to 10\n\n"},
        {"sd -4", "\n\ndepth set to -4\n\n"},
        {"sd 99999999999", "\n\ndepth set to 2147483647\n\n"},
        {"sd", "\n\nusage: sd <depth>\n\n"},
        {"sd ten", "\n\nusage: sd <depth>\n\n"},
    };
    for (const ReplyCase& c : cases) {
        run_lines({c.line});
        EXPECT_EQ(out.take(), c.reply) << c.line;
    }
}

// "sd" keeps its raw value for the benchmarks and limits regular searches
// to that many plies until "new".
TEST_F(TimeControl, SdLimitsRegularSearchesUntilNew) {
    struct Case {
        const char* line;
        int stored;      // settings.depth_limit, read by the benchmarks
        int thread;      // the regular searches' PlyDepth limit
    };
    const Case cases[] = {
        {"sd 10", 10, 10 * 256}, {"sd x", 10, 10 * 256}, {"sd 0", 0, 256},   {"sd -3", -3, 256},
        {"sd 64", 64, 16384},    {"sd 999", 999, 16384}, {"sd 1", 1, 256},    {"new", 1, 16384},
    };
    for (const Case& c : cases) {
        run_lines({c.line});
        EXPECT_EQ(settings.depth_limit, c.stored) << c.line;
        EXPECT_EQ(thread_depth_limit.load(), c.thread) << c.line;
    }
}

TEST_F(TimeControl, ResetClocksStartsEveryControl) {
    run_lines({"level 30 2 0"});
    game_clock.clock_index = 1;
    game_clock.time_left_us[2] = 5;
    game_clock.moves_to_go[0] = 3;
    reset_clocks();
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(game_clock.time_left_us[i], settings.time_per_control_us[i]);
        EXPECT_EQ(game_clock.moves_to_go[i], settings.moves_per_control[i]);
    }
    EXPECT_EQ(game_clock.clock_index, 0);
}

// Each computation charges the clock that ran, counts its move and switches
// to the side to move; a control's last move adds the next control's time.
TEST_F(TimeControl, BudgetChargesTheRunningClockAndStartsNewControls) {
    run_lines({"level 2 5 0"});
    clock_report.remaining_us = -1;
    current_position.side_to_move = 1;
    budget();  // charges the no-side clock, White's starts
    EXPECT_EQ(game_clock.clock_index, 1);
    EXPECT_EQ(game_clock.moves_to_go[2], 2);
    current_position.side_to_move = -1;
    budget();  // White's clock charged, one move made
    EXPECT_EQ(game_clock.clock_index, -1);
    EXPECT_EQ(game_clock.moves_to_go[2], 1);
    EXPECT_LE(game_clock.time_left_us[2], 300000000);
    EXPECT_GT(game_clock.time_left_us[2], 0);
    current_position.side_to_move = 1;
    budget();
    EXPECT_EQ(game_clock.moves_to_go[0], 1);
    current_position.side_to_move = -1;
    const int64_t before = game_clock.time_left_us[2];
    budget();  // White's second move: a new control adds 300 s
    EXPECT_EQ(game_clock.moves_to_go[2], 2);
    EXPECT_GT(game_clock.time_left_us[2], before + 200000000);
    EXPECT_LE(game_clock.time_left_us[2], before + 300000000);
}

TEST_F(TimeControl, ForceAndAnalysisUseTheNoSideClock) {
    for (int mode : {MODE_FORCE, MODE_ANALYZE}) {
        reset_clocks();
        settings.mode.store(mode);
        const SearchLimits b = budget();
        EXPECT_EQ(game_clock.clock_index, 0);
        EXPECT_GT(b.max_us, 100000000000000ull) << "in effect no limit";
    }
}

// Thousands of budgets on the no-side clock add its huge control each time;
// the clock saturates instead of overflowing.
TEST_F(TimeControl, NoSideClockNeverOverflows) {
    settings.mode.store(MODE_FORCE);
    for (int i = 0; i < 20000; ++i) compute_time_budget();
    EXPECT_GT(game_clock.time_left_us[1], 0);
    EXPECT_GT(time_budget.max_us.load(), 0u);
}

// An exhausted clock gives no limit as designed, but the GUI's clock still
// bounds the search.
TEST_F(TimeControl, ExhaustedClockIsBoundedByTheGuiClock) {
    run_lines({"level 40 5 0"});
    clock_report.remaining_us = -1;
    game_clock.clock_index = 0;
    game_clock.time_left_us[2] = -5000000;
    game_clock.moves_to_go[2] = 10;
    SearchLimits b = budget();
    EXPECT_EQ(b.max_us, 0u);
    EXPECT_EQ(b.target_us, 0u);
    game_clock.time_left_us[2] = -5000000;
    clock_report.remaining_us = 2000000;
    b = budget();
    EXPECT_GT(b.max_us, 0u);
    EXPECT_LE(b.max_us + static_cast<uint64_t>(b.grace_us),
              static_cast<uint64_t>(safe_search_time_us(clock_report, 0)));
}

struct CapCase {
    const char* name;
    ClockReport report;
    int moves_made;
    int64_t cap;
};

class SafeSearchTime : public ::testing::TestWithParam<CapCase> {};

TEST_P(SafeSearchTime, SharesTheReportedClock) {
    const CapCase& c = GetParam();
    EXPECT_EQ(safe_search_time_us(c.report, c.moves_made), c.cap);
}

// ClockReport: remaining, moves per control (0 sudden death), increment, st.
const CapCase CAP_CASES[] = {
    {"NothingReportedNoCap", {-1, 40, 0, 0}, 0, 0},
    {"StOneSecond", {-1, 0, 0, 1000000}, 0, 800000},
    {"StFiveSeconds", {-1, 0, 0, 5000000}, 0, 4600000},
    {"StWithFullClock", {1000000, 0, 0, 1000000}, 0, 800000},
    {"StWithClockRunningOut", {500000, 0, 0, 1000000}, 0, 375000},
    {"SuddenDeathOneMinutePlusOne", {60000000, 0, 1000000, 0}, 0, 3024000},
    {"SuddenDeathNoIncrement", {60000000, 0, 0, 0}, 17, 2274000},
    {"SuddenDeathIncrementLargerThanClock", {500000, 0, 5000000, 0}, 30, 187500},
    {"FortyMovesFirstMove", {60000000, 40, 0, 0}, 0, 2131875},
    {"FortyMovesLastMoveNeverAllOfIt", {10000000, 40, 0, 0}, 39, 4675000},
    {"SecondControlCountsAgain", {60000000, 40, 0, 0}, 45, 2436428},
    {"EmptyClock", {0, 40, 0, 0}, 5, 1},
    {"HugeClock", {1000000000000000LL, 40, 0, 0}, 0, 35624999994375LL},
};

INSTANTIATE_TEST_SUITE_P(Clocks, SafeSearchTime, ::testing::ValuesIn(CAP_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

struct LimitCase {
    const char* name;
    SearchLimits in;
    int64_t allowed;
    SearchLimits out;
};

class CapLimits : public ::testing::TestWithParam<LimitCase> {};

TEST_P(CapLimits, KeepsLimitAndGraceInside) {
    const LimitCase& c = GetParam();
    const SearchLimits r = cap_search_limits(c.in, c.allowed);
    EXPECT_EQ(r.target_us, c.out.target_us);
    EXPECT_EQ(r.max_us, c.out.max_us);
    EXPECT_EQ(r.grace_us, c.out.grace_us);
}

const LimitCase LIMIT_CASES[] = {
    {"NoCapUnchanged", {3658536, 14634146, 2000000}, 0, {3658536, 14634146, 2000000}},
    {"FitsUnchanged", {3658536, 14634146, 2000000}, 16634146, {3658536, 14634146, 2000000}},
    {"LimitLowered", {3658536, 14634146, 2000000}, 10000000, {3658536, 8000000, 2000000}},
    {"StOneSecond", {731707, 2926829, 2000000}, 800000, {400000, 400000, 400000}},
    {"TinyLimitKeptGraceShortened", {12195, 48780, 2000000}, 1500000, {12195, 48780, 750000}},
    {"TinyLimitFitsUnchanged", {12195, 48780, 2000000}, 2131875, {12195, 48780, 2000000}},
    {"NoLimitGetsOne", {0, 0, 2000000}, 1000000, {125000, 500000, 500000}},
    {"OneMicrosecond", {5000, 9000, 2000000}, 1, {1, 1, 0}},
};

INSTANTIATE_TEST_SUITE_P(Limits, CapLimits, ::testing::ValuesIn(LIMIT_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

// Over many random clock situations a capped search never outlasts its
// share: hard limit plus grace within the allowed time, target within limit.
TEST(CapLimits, NeverOutlastTheAllowedTime) {
    std::mt19937_64 random(12345);
    for (int i = 0; i < 100000; ++i) {
        ClockReport r;
        r.remaining_us = static_cast<int64_t>(random() % 4) == 0 ? -1 : static_cast<int64_t>(random() % 2000000000);
        r.control_moves = static_cast<int32_t>(random() % 80);
        r.increment_us = static_cast<int64_t>(random() % 30000000);
        r.per_move_us = random() % 3 == 0 ? static_cast<int64_t>(random() % 60000000) : 0;
        const int moves = static_cast<int>(random() % 300);
        const int64_t cap = safe_search_time_us(r, moves);
        if (r.remaining_us < 0 && r.per_move_us == 0) {
            ASSERT_EQ(cap, 0);
            continue;
        }
        ASSERT_GT(cap, 0);
        if (r.remaining_us >= 0 && r.per_move_us == 0) {
            ASSERT_LE(cap, std::max<int64_t>(r.remaining_us / 2, 1));
        }
        if (r.remaining_us >= 0 && r.per_move_us > 0) {
            ASSERT_LE(cap, std::max<int64_t>(r.remaining_us, 1));
        }
        if (r.per_move_us > 0) {
            ASSERT_LT(cap, r.per_move_us);
        }
        const SearchLimits in{random() % 100000000, random() % 400000000, DEFAULT_GRACE_US};
        const SearchLimits out = cap_search_limits(in, cap);
        ASSERT_GT(out.max_us, 0u);
        ASSERT_LE(out.target_us, out.max_us);
        ASSERT_GE(out.grace_us, 0);
        if (cap > 1) {
            ASSERT_LE(out.max_us + static_cast<uint64_t>(out.grace_us), static_cast<uint64_t>(cap));
        }
    }
}

// The cap as the commands of real GUI games set it up.
struct GameClockCase {
    const char* name;
    std::vector<std::string> lines;
    int plies;
    int64_t elapsed_us;
    int64_t allowed_us;  // what the search may use from its start
};

class CappedGames : public TimeControl, public ::testing::WithParamInterface<GameClockCase> {};

TEST_P(CappedGames, NoSearchOutlastsItsShare) {
    const GameClockCase& c = GetParam();
    run_lines(c.lines);
    compute_time_budget_for(1, c.plies, c.elapsed_us);
    const uint64_t max_us = time_budget.max_us.load();
    const int64_t grace = time_grace_us.load();
    ASSERT_GT(max_us, 0u);
    EXPECT_LE(time_budget.target_us.load(), max_us);
    EXPECT_LE(max_us + static_cast<uint64_t>(grace), static_cast<uint64_t>(c.allowed_us));
}

const GameClockCase GAME_CLOCK_CASES[] = {
    // One minute sudden death: designed as 2 s a move, the clock allows less.
    {"OneMinuteSuddenDeath", {"level 0 1 0", "time 1500"}, 60, 0, 600000},
    {"OneMinutePlusOne", {"level 0 1 1", "time 3000"}, 80, 0, 1932000},
    {"FortyMovesInOneMinute", {"level 40 1 0", "time 6000"}, 0, 0, 2131875},
    {"StOne", {"st 1", "time 100"}, 10, 0, 800000},
    {"StFive", {"st 5", "time 500"}, 10, 0, 4600000},
    // "time" without "level": no control, so no limit but the clock's.
    {"TimeWithoutLevel", {"level", "time 12000"}, 4, 0, 4620000},
    // A ponder hit: the search started 10 s ago, the share counts from now.
    {"PonderHitCountsFromTheHit", {"st 1", "time 100"}, 10, 10000000, 10800000},
};

INSTANTIATE_TEST_SUITE_P(Games, CappedGames, ::testing::ValuesIn(GAME_CLOCK_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(TimeControl, ForceModeIsNeverCapped) {
    run_lines({"st 1", "time 100"});
    settings.mode.store(MODE_FORCE);
    compute_time_budget_for(1, 0, 0);
    EXPECT_EQ(time_grace_us.load(), DEFAULT_GRACE_US);
    EXPECT_GT(time_budget.max_us.load(), 1000000000ull);
}

TEST(ReadInt64, ReadsLikeScanfAndSaturates) {
    struct Case {
        const char* text;
        bool ok;
        int64_t value;
    };
    const Case cases[] = {
        {"42", true, 42},           {"-7", true, -7},        {"+3", true, 3},
        {"  12", true, 12},         {"\t9", true, 9},        {"30000\r", true, 30000},
        {"12abc", true, 12},        {"abc", false, 0},       {"", false, 0},
        {"-", false, 0},            {"- 5", false, 0},       {"99999999999999999999", true, INT64_MAX},
        {"-99999999999999999999", true, -INT64_MAX},
    };
    for (const Case& c : cases) {
        int64_t v = 0;
        EXPECT_EQ(read_int64(c.text, v), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(v, c.value) << c.text;
        }
    }
}

}  // namespace
