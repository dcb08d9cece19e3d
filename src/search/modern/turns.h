// Turns on the processors, for more helper threads than processors: only as
// many helpers search at a time as the processors leave beside the main
// thread; the others wait in line, and a searching helper hands its turn to
// the first in line after 64 ms. The system would share the
// processors out too, but among all threads alike: the main thread, which
// watches the clock and reports, would get one turn in as many as there are
// threads per processor, and a stop would wait until every helper had had
// its next turn. Waiting helpers sleep, and a stop wakes them all at once.
#pragma once

#include <atomic>

namespace modern {

// For the search about to start: `slots` helpers search at a time, and no
// limit when there are no more helpers than that. No helper may search.
void open_turns(int helpers, int slots);
// The search stops: every waiting helper goes on at once, and none waits
// again until the next open_turns.
void release_turns();

// A helper's turn: waited for when its search starts, given back at its end.
void begin_turn();
void end_turn();

extern std::atomic<int> turn_waiters;
void pass_turn_if_due();
// In the helpers' search, between nodes: hands the turn on when helpers
// wait and this one has held it long enough. A relaxed load when none waits.
inline void pass_turn() {
    if (turn_waiters.load(std::memory_order_relaxed) > 0) pass_turn_if_due();
}

}  // namespace modern
