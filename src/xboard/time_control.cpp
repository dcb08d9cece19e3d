// Playing modes and the time-control commands.
#include "xboard/time_control.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

#include "engine/game.h"
#include "engine/search_thread.h"
#include "engine/time_budget.h"
#include "position/position.h"
#include "report/output.h"
#include "search/settings.h"
#include "search/thread_flags.h"

int move_counter = 0;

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

// Depth of analysis searches in the benchmark's depth setting.
constexpr PlyDepth ANALYSIS_DEPTH_LIMIT = 32;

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
    t = std::clamp<int64_t>(t, -MAX_CENTISECONDS, MAX_CENTISECONDS);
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
        std::clamp<int64_t>(n, std::numeric_limits<PlyDepth>::min(), std::numeric_limits<PlyDepth>::max()));
    engine_print("\ndepth set to %d\n\n", settings.depth_limit);
}
