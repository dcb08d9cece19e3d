// What the main thread and the search thread share besides the Position:
// the flags, the time budget and the clock. A leaf header.
#pragma once

#include <atomic>
#include <cstdint>

extern std::atomic<bool> search_ready;    // the search thread exists and waits
extern std::atomic<bool> abort_search;    // the running search must stop
extern std::atomic<bool> search_done;     // a search finished, result unread
extern std::atomic<bool> pondering;       // a ponder search runs on the expected reply
extern std::atomic<bool> engine_to_move;  // the engine owes a move

// Microsecond limits of the running search, 0 meaning no limit.
struct TimeBudget {
    std::atomic<uint64_t> max_us{0};     // hard limit
    std::atomic<uint64_t> target_us{0};  // target limit
};
extern TimeBudget time_budget;

// Wall-clock time of day in microseconds.
int64_t clock_us();
