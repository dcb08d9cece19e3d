// Playing modes, the time-control commands and the per-search time budget,
// with the safety cap that keeps every timed search inside the real clock.
#include "control/time_control.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "control/game.h"
#include "control/search_thread.h"
#include "position/position.h"
#include "report/output.h"
#include "search/settings.h"
#include "search/thread_flags.h"

GameClock game_clock{};
int move_counter = 0;
ClockReport clock_report;

namespace {

// State of the last "level" (all zero until one is given).
int64_t level_moves = 0;
int64_t level_minutes = 0;
bool normal_mode_announced = false;

// Bounds on what the commands accept, so that no product below overflows.
constexpr int64_t MAX_LEVEL_MOVES = 100000;
constexpr int64_t MAX_MINUTES = 10000000;        // about 19 years
constexpr int64_t MAX_SECONDS = 600000000;
constexpr int64_t MAX_CENTISECONDS = 100000000000LL;
constexpr int64_t MAX_CLOCK_US = std::numeric_limits<int64_t>::max() / 4;

// Depth of analysis searches in the benchmark's depth setting.
constexpr PlyDepth ANALYSIS_DEPTH_LIMIT = 32;

int64_t clamp64(int64_t v, int64_t lo, int64_t hi) { return v < lo ? lo : (v > hi ? hi : v); }

int64_t saturating_add(int64_t a, int64_t b) {
    int64_t r;
    if (__builtin_add_overflow(a, b, &r)) return b > 0 ? MAX_CLOCK_US : -MAX_CLOCK_US;
    return clamp64(r, -MAX_CLOCK_US, MAX_CLOCK_US);
}

// A long double truncated toward zero into the clock range.
int64_t to_clock(long double v) {
    if (!(v == v)) return 0;
    if (v >= static_cast<long double>(MAX_CLOCK_US)) return MAX_CLOCK_US;
    if (v <= -static_cast<long double>(MAX_CLOCK_US)) return -MAX_CLOCK_US;
    return static_cast<int64_t>(v);
}

// A non-negative long double truncated into a budget field.
uint64_t to_budget(long double v) {
    if (!(v > 0)) return 0;
    if (v >= static_cast<long double>(std::numeric_limits<uint64_t>::max())) return std::numeric_limits<uint64_t>::max();
    return static_cast<uint64_t>(v);
}

int64_t& per_control(int side) { return settings.time_per_control_us[side + 1]; }

// The argument after the command word, or null when the line ends there.
const char* argument(char** words, int n) {
    for (int i = 1; i <= n; ++i)
        if (words[i] == nullptr) return nullptr;
    return words[n];
}

}  // namespace

bool read_int64(const char* word, int64_t& out) {
    const char* c = word;
    while (*c == ' ' || (*c >= '\t' && *c <= '\r')) ++c;
    bool negative = false;
    if (*c == '+' || *c == '-') negative = *c++ == '-';
    if (*c < '0' || *c > '9') return false;
    int64_t v = 0;
    for (; *c >= '0' && *c <= '9'; ++c) {
        const int digit = *c - '0';
        if (v > (std::numeric_limits<int64_t>::max() - digit) / 10) {
            v = std::numeric_limits<int64_t>::max();
            while (*c >= '0' && *c <= '9') ++c;
            break;
        }
        v = v * 10 + digit;
    }
    out = negative ? -v : v;
    return true;
}

void reset_clocks() {
    for (int i = 0; i < 3; ++i) {
        game_clock.time_left_us[i] = settings.time_per_control_us[i];
        game_clock.moves_to_go[i] = settings.moves_per_control[i];
    }
    game_clock.clock_index = 0;
}

// --- The safety cap. --------------------------------------------------------

int64_t safe_search_time_us(const ClockReport& report, int moves_made) {
    // What one search may take of a clock of t microseconds: a margin for the
    // time between the search's end and the GUI reading the move (process
    // start-up of the move line, scheduling on a loaded machine) comes off.
    auto after_margin = [](int64_t t) {
        const int64_t margin = std::min(t / 4, 150000 + t / 20);
        return std::max<int64_t>(t - margin, 0);
    };
    int64_t cap = 0;
    if (report.per_move_us > 0) cap = std::max<int64_t>(after_margin(report.per_move_us), 1);
    if (report.remaining_us >= 0) {
        const int64_t usable = after_margin(report.remaining_us);
        int64_t share;
        if (report.per_move_us > 0) {
            // Seconds per move: the clock restarts every move.
            share = usable;
        } else if (report.control_moves > 0) {
            // A conventional control: at most one and a half even shares of
            // what is left until the next control, and never more than half
            // of it, so that a miscounted move number cannot empty the clock.
            const int64_t to_go = report.control_moves - moves_made % report.control_moves;
            share = std::min(usable * 3 / (2 * to_go), usable / 2);
        } else {
            // Sudden death: a twenty-fifth of the clock and most of the
            // increment, again never more than half of what is left.
            share = std::min(usable / 25 + report.increment_us * 3 / 4, usable / 2);
        }
        share = std::max<int64_t>(share, 1);
        cap = cap > 0 ? std::min(cap, share) : share;
    }
    return cap;
}

SearchLimits cap_search_limits(SearchLimits limits, int64_t allowed_us) {
    if (allowed_us <= 0) return limits;
    const uint64_t allowed = static_cast<uint64_t>(allowed_us);
    const uint64_t grace = static_cast<uint64_t>(std::max<int64_t>(limits.grace_us, 0));
    const bool fits = limits.max_us != 0 && limits.max_us <= allowed && grace <= allowed - limits.max_us &&
                      limits.target_us <= limits.max_us;
    if (fits) return limits;
    // Half of what is allowed serves as grace (the least a search thinks
    // once it has passed its target), the rest bounds the hard limit.
    SearchLimits capped;
    capped.grace_us = static_cast<int64_t>(std::min(grace, allowed / 2));
    const uint64_t room = allowed - static_cast<uint64_t>(capped.grace_us);
    capped.max_us = std::max<uint64_t>(limits.max_us == 0 ? room : std::min(limits.max_us, room), 1);
    capped.target_us = limits.target_us == 0 ? std::max<uint64_t>(capped.max_us / 4, 1)
                                             : std::min(limits.target_us, capped.max_us);
    return capped;
}

// --- The budget. --------------------------------------------------------------

void compute_time_budget() {
    const BudgetContext c = budget_context();
    compute_time_budget_for(c.side, c.plies, c.elapsed_us);
}

void compute_time_budget_for(int side, int plies, int64_t elapsed_us) {
    // 1. The time now and the clock that has been running.
    const int64_t now = clock_us();
    const int i = std::clamp(game_clock.clock_index, -1, 1) + 1;

    // 2. One move less to the control; a new control adds its time.
    if (--game_clock.moves_to_go[i] <= 0) {
        game_clock.time_left_us[i] = saturating_add(game_clock.time_left_us[i], settings.time_per_control_us[i]);
        game_clock.moves_to_go[i] = std::max(settings.moves_per_control[i], 1);
    }

    // 3. Charge the time since the last computation to that clock.
    game_clock.time_left_us[i] = to_clock(static_cast<long double>(game_clock.time_left_us[i]) +
                                          static_cast<long double>(game_clock.last_stamp_us) -
                                          static_cast<long double>(now));

    // 4. The clock of the side to move runs from now on.
    const int mode = settings.mode.load();
    game_clock.clock_index = (mode == MODE_FORCE || mode == MODE_ANALYZE) ? 0 : (side > 0 ? 1 : -1);
    game_clock.last_stamp_us = static_cast<double>(now);

    // 5. A quarter of an even share as target, twice a share as hard limit.
    // A clock at or below zero gives no limit, as a zero control does.
    const long double t = static_cast<long double>(game_clock.time_left_us[game_clock.clock_index + 1]);
    const long double m = static_cast<long double>(std::max(game_clock.moves_to_go[game_clock.clock_index + 1], 1));
    SearchLimits limits{to_budget(t * 0.5L / (m + 1.0L)), to_budget(2.0L * t / (m + 1.0L)), DEFAULT_GRACE_US};

    // 6. The safety cap from the GUI's clock, for the engine's own searches.
    if (game_clock.clock_index != 0) {
        const int64_t cap = safe_search_time_us(clock_report, std::max(plies, 0) / 2);
        if (cap > 0) limits = cap_search_limits(limits, saturating_add(cap, std::max<int64_t>(elapsed_us, 0)));
    }
    time_grace_us.store(limits.grace_us);
    time_budget.max_us.store(limits.max_us);
    time_budget.target_us.store(limits.target_us);
}

// --- Mode commands. -----------------------------------------------------------

void command_go(char**) {
    settings.mode.store(MODE_NORMAL);
    if (!normal_mode_announced) {
        normal_mode_announced = true;
        engine_print("\nnormal mode on\n\n");
    }
    if (pondering.load()) cancel_ponder();
    engine_to_move.store(true);
    compute_time_budget();
    wake_search();
}

void command_force() {
    settings.mode.store(MODE_FORCE);
    engine_print("\nforce mode on\n\n");
    if (pondering.load()) cancel_ponder();
    engine_to_move.store(false);
    game_clock.clock_index = 0;
    stop_search();
    compute_time_budget();
}

void command_white_black(int side) {
    // Taking the pondered move back first keeps the board and the undo
    // stack in step when the side is changed.
    if (pondering.load()) cancel_ponder();
    stop_search();
    current_position.side_to_move = side;
    // The moves typed next belong to the new side: list them, so that a move
    // of the other colour is refused instead of being made for this one.
    prepare_root();
}

void command_analyze() {
    cancel_ponder();
    settings.mode.store(MODE_ANALYZE);
    time_budget.max_us.store(0);
    time_budget.target_us.store(0);
    game_clock.clock_index = 0;
    settings.depth_limit = ANALYSIS_DEPTH_LIMIT;
    engine_print("\nanalysis mode on \n\n");
    wake_search();
}

void command_auto() {
    settings.mode.store(MODE_AUTOPLAY);
    engine_print("\nautoplay mode on\n\n");
    if (pondering.load()) cancel_ponder();
    engine_to_move.store(true);
    compute_time_budget();
    wake_search();
}

// --- Time-control commands. -------------------------------------------------

void command_level(char** words) {
    // 1. Forget the previous level.
    settings.level_seconds = -1;
    level_minutes = 0;
    level_moves = 0;
    // 2. All three arguments are needed.
    const char* moves_word = argument(words, 1);
    const char* base_word = argument(words, 2);
    const char* increment_word = argument(words, 3);
    if (!moves_word || !base_word || !increment_word) {
        engine_print("\nusage: level <moves> <time> <increment>\n\n");
        return;
    }
    // 3. Moves, minutes[:seconds] and the increment; a value that cannot be
    // read (or is negative) keeps the value of step 1.
    int64_t v;
    if (read_int64(moves_word, v) && v >= 0) level_moves = std::min(v, MAX_LEVEL_MOVES);
    const char* colon = nullptr;
    if (read_int64(base_word, v) && v >= 0) {
        level_minutes = std::min(v, MAX_MINUTES);
        colon = base_word;
        while (*colon == ' ' || (*colon >= '\t' && *colon <= '\r') || *colon == '+') ++colon;
        while (*colon >= '0' && *colon <= '9') ++colon;
        if (*colon == ':' && read_int64(colon + 1, v) && v >= 0) settings.level_seconds = std::min(v, MAX_SECONDS);
    }
    char* end = nullptr;
    const double increment_s = std::strtod(increment_word, &end);
    const int32_t reported_moves = static_cast<int32_t>(level_moves);
    // 4. Sudden death is played as 40 moves a control; no minutes as one.
    if (level_moves == 0) level_moves = 40;
    if (level_minutes == 0) level_minutes = 1;
    // 5./6. The time per control; very short controls get a tiny one.
    int64_t control_us = level_minutes * 60000000;
    if (settings.level_seconds >= 0) control_us += settings.level_seconds * 1000000;
    if (level_minutes < 3) control_us = level_minutes * 1000000;
    per_control(-1) = per_control(1) = control_us;
    // 7. Moves per control.
    settings.moves_per_control[0] = settings.moves_per_control[2] = static_cast<int32_t>(level_moves);
    // What the cap needs: the real control, and no seconds-per-move mode.
    clock_report.control_moves = reported_moves;
    clock_report.increment_us =
        (end != increment_word && increment_s > 0 && increment_s < 1e6) ? static_cast<int64_t>(increment_s * 1e6) : 0;
    clock_report.per_move_us = 0;
    // 8. Start the control.
    reset_clocks();
}

void command_time(char** words) {
    const char* word = argument(words, 1);
    int64_t t;
    if (!word || !read_int64(word, t)) {
        engine_print("\nusage: time <centiseconds>\n\n");
        return;
    }
    t = clamp64(t, -MAX_CENTISECONDS, MAX_CENTISECONDS);
    clock_report.remaining_us = std::max<int64_t>(t, 0) * 10000;
    // 1. "time" counts like a move.
    ++move_counter;
    if (t > 7999 && level_minutes > 2) {
        // 2. Past the first control, 60 % of the base time per control.
        if (move_counter / 2 > level_moves) {
            int64_t reduced = level_minutes * 36000000;
            if (settings.level_seconds >= 0) reduced += settings.level_seconds * 600000;
            per_control(-1) = per_control(1) = reduced;
            settings.moves_per_control[0] = settings.moves_per_control[2] = static_cast<int32_t>(level_moves);
        }
        reset_clocks();
    } else {
        // 3. Little time left or a short control: a tiny control.
        const int64_t control_us = level_minutes == 2 ? 8000000 : level_minutes * 1000000;
        per_control(-1) = per_control(1) = control_us;
        reset_clocks();
    }
}

void command_otim(char**) {}

void command_st(char** words) {
    const char* word = argument(words, 1);
    int64_t n;
    if (!word || !read_int64(word, n) || n < 0) {
        engine_print("\nusage: st <seconds>\n\n");
        return;
    }
    n = std::min<int64_t>(n, MAX_SECONDS);
    if (n == 0) n = 1;
    per_control(-1) = per_control(1) = n * 60000000;
    clock_report.per_move_us = n * 1000000;
}

void command_sd(char** words) {
    const char* word = argument(words, 1);
    int64_t n;
    if (!word || !read_int64(word, n)) {
        engine_print("\nusage: sd <depth>\n\n");
        return;
    }
    settings.depth_limit = static_cast<PlyDepth>(
        clamp64(n, std::numeric_limits<PlyDepth>::min(), std::numeric_limits<PlyDepth>::max()));
    engine_print("\ndepth set to %d\n\n", settings.depth_limit);
}
