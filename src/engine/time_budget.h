// The game clock and the per-search time budget computed from it, with the
// safety cap that keeps every timed search inside the clock the GUI reports.
// The clock commands of a front end set the controls and the report.
#pragma once

#include <cstdint>

struct GameClock {
    int64_t time_left_us[3];   // [side + 1]
    int32_t moves_to_go[3];
    int clock_index;           // side whose clock runs
    double last_stamp_us;
};
extern GameClock game_clock;

void reset_clocks();

// --- The safety cap. ------------------------------------------------------
// The budget above shares out a full control at every "time" command and adds
// two seconds of grace to every limit, which overruns short controls. The cap
// bounds every timed search by what the GUI says is really left.

// What the GUI reported about the engine's clock.
struct ClockReport {
    int64_t remaining_us = -1;  // last "time", -1 when none was given
    int32_t control_moves = 0;  // moves per control of the last "level", 0 for sudden death
    int64_t increment_us = 0;   // increment of the last "level"
    int64_t per_move_us = 0;    // "st" seconds per move, 0 when not given
};
extern ClockReport clock_report;

// Wall time in microseconds one search may take from now, grace and a margin
// for process latency included; 0 means no cap. moves_made counts the moves
// the side to move has made in this game.
int64_t safe_search_time_us(const ClockReport& report, int moves_made);

struct SearchLimits {
    uint64_t target_us;  // 0: no target
    uint64_t max_us;     // 0: no hard limit
    int64_t grace_us;    // added by the search to both limits
};
// Lowers limits (and their grace) so that max + grace stays within
// allowed_us, counted from the start of the search; allowed_us <= 0 leaves
// them unchanged. A capped result always has a hard limit.
SearchLimits cap_search_limits(SearchLimits limits, int64_t allowed_us);

constexpr int64_t DEFAULT_GRACE_US = 2000000;

// The share of a clock one move may spend, as the UCI time manager and the
// Modern search's xboard budget plan it: a target of an even share of what
// is left over the moves to go (plus a few spare ones) and most of the
// increment; a hard limit of a safe fraction of what is left, at most a few
// targets and two shares plus the increment, so that even a run of moves
// that all go to the hard limit reaches the end of the control.
// moves_to_go 0 is sudden death. Both results are at least min_us.
struct ClockShare {
    uint64_t target_us;
    uint64_t max_us;
};
ClockShare share_of_clock(double available_us, double increment_us, int moves_to_go, uint64_t min_us);

// The budget for a search of `side` (+1/-1) whose game has seen `plies`
// moves and which started `elapsed_us` ago (0 for a search about to start).
void compute_time_budget_for(int side, int plies, int64_t elapsed_us);
