// The game clock and the per-search time budget, with the safety cap that
// keeps every timed search inside the real clock.
#include "engine/time_budget.h"

#include <algorithm>
#include <limits>

#include "search/settings.h"
#include "search/thread_flags.h"

GameClock game_clock{};
ClockReport clock_report;

namespace {

constexpr int64_t MAX_CLOCK_US = std::numeric_limits<int64_t>::max() / 4;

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

}  // namespace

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

namespace {

constexpr int SUDDEN_DEATH_MOVES = 25;       // moves the remaining time must still last
constexpr int MAX_MOVES_TO_GO = 50;          // a longer count plans no finer
constexpr double EXTRA_MOVES = 2.0;          // spare moves added to the count
constexpr double INCREMENT_SHARE = 0.75;     // part of the increment spent at once
constexpr double HARD_FRACTION = 0.5;        // hard limit: share of what is left
constexpr double LAST_MOVE_FRACTION = 0.6;   // ... when the control ends with this move
constexpr double HARD_OVER_TARGET = 5.0;     // hard limit: at most this many targets

// The Modern search's budget from the clock the GUI reports: the moves to
// the next control, or sudden death; "st" gives the whole time per move.
bool modern_budget_from_report(int plies, SearchLimits& limits) {
    if (clock_report.per_move_us > 0) {
        limits = {0, static_cast<uint64_t>(clock_report.per_move_us), 0};
        return true;
    }
    if (clock_report.remaining_us < 0) return false;
    const int moves_made = std::max(plies, 0) / 2;
    const int to_go = clock_report.control_moves > 0
                          ? clock_report.control_moves - moves_made % clock_report.control_moves
                          : 0;
    const ClockShare share = share_of_clock(static_cast<double>(clock_report.remaining_us),
                                            static_cast<double>(clock_report.increment_us), to_go, 1000);
    limits = {share.target_us, share.max_us, 0};
    return true;
}

}  // namespace

ClockShare share_of_clock(double available_us, double increment_us, int moves_to_go, uint64_t min_us) {
    const int moves = moves_to_go > 0 ? std::min(moves_to_go, MAX_MOVES_TO_GO) : SUDDEN_DEATH_MOVES;
    const double hard_cap = available_us * (moves == 1 ? LAST_MOVE_FRACTION : HARD_FRACTION);
    const double target = std::min(available_us / (moves + EXTRA_MOVES) + increment_us * INCREMENT_SHARE, hard_cap);
    const double hard = std::min({hard_cap, target * HARD_OVER_TARGET, 2.0 * available_us / (moves + 1) + increment_us});
    const auto at_least = [min_us](double us) { return us < static_cast<double>(min_us) ? min_us : static_cast<uint64_t>(us); };
    return {at_least(target), at_least(hard)};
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
    // A clock at or below zero gives no limit, as a zero control does. The
    // Modern search plans from the clock the GUI reports instead, when it
    // reports one, and takes an even share as its target otherwise.
    const long double t = static_cast<long double>(game_clock.time_left_us[game_clock.clock_index + 1]);
    const long double m = static_cast<long double>(std::max(game_clock.moves_to_go[game_clock.clock_index + 1], 1));
    SearchLimits limits{to_budget(t * 0.5L / (m + 1.0L)), to_budget(2.0L * t / (m + 1.0L)), DEFAULT_GRACE_US};
    if (settings.style.load() == SearchStyle::Modern && game_clock.clock_index != 0) {
        if (modern_budget_from_report(plies, limits)) {
            // After a ponder hit the search has already run this long.
            const uint64_t ran = static_cast<uint64_t>(std::max<int64_t>(elapsed_us, 0));
            if (limits.target_us != 0) limits.target_us += ran;
            limits.max_us += ran;
        } else {
            limits.target_us = to_budget(t / (m + 1.0L));
        }
    }

    // 6. The safety cap from the GUI's clock, for the engine's own searches.
    // (A Modern search without a target, "st", keeps using its whole time.)
    if (game_clock.clock_index != 0) {
        const bool no_target = settings.style.load() == SearchStyle::Modern && limits.target_us == 0;
        const int64_t cap = safe_search_time_us(clock_report, std::max(plies, 0) / 2);
        if (cap > 0) limits = cap_search_limits(limits, saturating_add(cap, std::max<int64_t>(elapsed_us, 0)));
        if (no_target) limits.target_us = 0;
    }
    time_grace_us.store(limits.grace_us);
    time_budget.max_us.store(limits.max_us);
    time_budget.target_us.store(limits.target_us);
}
