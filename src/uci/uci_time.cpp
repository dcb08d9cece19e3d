// The UCI time manager: turns the clock fields of "go" into the search's
// target and hard limits, and its depth and node limits.
#include <algorithm>

#include "uci/uci.h"

namespace {

constexpr int MAX_UCI_PLIES = 64;            // the root search's own ceiling
constexpr int MIN_UCI_PLIES = 2;             // the first iteration searches two plies
constexpr int SUDDEN_DEATH_MOVES = 25;       // moves the remaining time must still last
constexpr int MAX_MOVES_TO_GO = 50;          // a longer count plans no finer
constexpr double EXTRA_MOVES = 2.0;          // spare moves added to the count
constexpr double INCREMENT_SHARE = 0.75;     // part of the increment spent at once
constexpr double HARD_FRACTION = 0.5;        // hard limit: share of what is left
constexpr double LAST_MOVE_FRACTION = 0.6;   // ... when the control ends with this move
constexpr double HARD_OVER_TARGET = 5.0;     // hard limit: at most this many targets

uint64_t at_least_minimum(double us) {
    return us < static_cast<double>(UCI_MIN_SEARCH_US) ? UCI_MIN_SEARCH_US : static_cast<uint64_t>(us);
}

}  // namespace

UciSearchLimits uci_search_limits(const UciGoParams& go, int side, int64_t move_overhead_ms) {
    UciSearchLimits limits;

    // 1. Depth and node limits apply whatever the clock says.
    if (go.depth > 0) limits.depth_limit = std::clamp(go.depth, MIN_UCI_PLIES, MAX_UCI_PLIES) * ONE_PLY;
    if (go.nodes > 0) limits.node_limit = go.nodes;
    if (go.infinite) return limits;

    // 2. Every move keeps back the GUI's overhead and the engine's own reply time.
    const double reserve_us = static_cast<double>(std::max<int64_t>(move_overhead_ms, 0) + UCI_REPLY_RESERVE_MS) * 1000.0;

    // 3. A fixed time per move: all of it, less the reserve, as the hard limit.
    if (go.movetime_ms != UCI_NOT_GIVEN) {
        limits.max_us = at_least_minimum(static_cast<double>(go.movetime_ms) * 1000.0 - reserve_us);
        return limits;
    }

    // 4. Without a clock of the side to move the search has no time limit.
    const int64_t time_ms = side > 0 ? go.wtime_ms : go.btime_ms;
    if (time_ms == UCI_NOT_GIVEN) return limits;
    const double increment_us = static_cast<double>(std::max<int64_t>(side > 0 ? go.winc_ms : go.binc_ms, 0)) * 1000.0;
    const double available_us = static_cast<double>(time_ms) * 1000.0 - reserve_us;

    // 5. Target: an even share of what is left over the moves to go (plus a
    // few spare ones) and most of the increment. Hard limit: a safe fraction
    // of what is left, not more than a few targets, and no more than two
    // shares of the time plus the increment, so that even a run of moves that
    // all go to the hard limit reaches the end of the control.
    const int moves = go.movestogo > 0 ? std::min(go.movestogo, MAX_MOVES_TO_GO) : SUDDEN_DEATH_MOVES;
    const double hard_cap = available_us * (moves == 1 ? LAST_MOVE_FRACTION : HARD_FRACTION);
    const double target = std::min(available_us / (moves + EXTRA_MOVES) + increment_us * INCREMENT_SHARE, hard_cap);
    const double hard = std::min({hard_cap, target * HARD_OVER_TARGET, 2.0 * available_us / (moves + 1) + increment_us});
    limits.target_us = at_least_minimum(target);
    limits.max_us = at_least_minimum(hard);
    return limits;
}
