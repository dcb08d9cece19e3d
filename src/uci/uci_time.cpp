// The UCI time manager: turns the clock fields of "go" into the search's
// target and hard limits, and its depth and node limits.
#include <algorithm>

#include "engine/time_budget.h"
#include "uci/uci.h"

namespace {

constexpr int MAX_UCI_PLIES = 64;            // the root search's own ceiling
constexpr int MIN_UCI_PLIES = 2;             // the first iteration searches two plies
constexpr double CLOCK_FLOOR_RESERVES = 8.0;  // the clock kept back, in reserves

uint64_t at_least_minimum(double us) {
    return us < static_cast<double>(UCI_MIN_SEARCH_US) ? UCI_MIN_SEARCH_US : static_cast<uint64_t>(us);
}

}  // namespace

UciSearchLimits uci_search_limits(const UciGoParams& go, int side, int64_t move_overhead_ms) {
    UciSearchLimits limits;

    // 1. Depth and node limits apply whatever the clock says.
    if (go.depth > 0) limits.depth_limit = std::clamp(go.depth, MIN_UCI_PLIES, MAX_UCI_PLIES) * ONE_PLY;
    if (go.nodes > 0) limits.node_limit = go.nodes;
    // A mate in n moves lies within 2n - 1 plies, but a pruning search may
    // need more plies than that to see it; so no depth follows from "mate".
    if (go.mate_moves > 0) limits.mate_goal_plies = 2 * go.mate_moves - 1;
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

    // 5. The share of the clock this move may spend (see share_of_clock).
    const ClockShare share = share_of_clock(available_us, increment_us, go.movestogo, UCI_MIN_SEARCH_US);
    limits.target_us = share.target_us;
    limits.max_us = share.max_us;

    // 6. A clock living on its increment keeps a floor of a few reserves,
    // and its increment pays each move's reserve before it pays thinking:
    // where the line's delay takes the whole increment, a clock spent down
    // to the increment is lost a millisecond a move.
    const double floor_us = CLOCK_FLOOR_RESERVES * reserve_us;
    const double room_us = std::max(available_us - floor_us, 0.0) / 2 + std::max(increment_us - reserve_us, 0.0);
    if (static_cast<double>(limits.target_us) > room_us) {
        limits.target_us = at_least_minimum(room_us);
        limits.max_us = std::max(limits.target_us, std::min(limits.max_us, at_least_minimum(2 * room_us)));
    }
    return limits;
}
