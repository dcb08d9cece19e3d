// Turns on the processors, for more helper threads than processors: only as
// many helpers search at a time as the processors leave beside the main
// thread; the others wait in line, asleep, and a searching helper hands its
// turn to the first in line after 64 ms. The system would share the
// processors out too, but among all threads alike: the main thread, which
// watches the clock and reports, would get one turn in as many as there are
// threads per processor, and a stop would wait until every helper had had
// its next turn. Here a search wakes only the helpers that take the first
// turns, and a stop wakes only those that have begun; the others never
// woke, and are counted off as done.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>

namespace modern {

// A helper thread's place: the bell it sleeps on, rung to start a job or to
// give it a turn, and what the ringer has told it. Fields other than the
// bell are written by another thread only while the owner sleeps, before
// the ring that wakes it.
struct Seat {
    std::atomic<uint32_t> bell{0};
    uint32_t heard = 0;    // the owner's: the last ring it woke to
    bool holding = false;  // it has a turn
    bool begun = false;    // it has had a turn in this search (guarded by the line while in it)
    std::chrono::steady_clock::time_point since;  // the owner's: when its turn began
};

// Rings a seat's bell: its owner wakes.
void ring(Seat& seat);
// The owner sleeps until its bell rings (at once if it has rung already).
void wait_for_bell(Seat& seat);

// The helper thread's own seat, for pass_turn; set once by the thread.
void sit(Seat* seat);

// A search starts (no helper searches): the first `slots` helpers get
// turns and are rung, the others wait in line for their first turn, asleep;
// without more helpers than slots every one is rung and none waits.
void open_turns(Seat* const* seats, int count, int slots);
// The search stops: the helpers in line that had begun are rung to go on
// without a turn (they unwind); returns how many had not begun. Those were
// never woken for this search, and the caller counts them off for them.
int release_turns();
// At the end of a helper's search: its turn goes to the first in line.
void end_turn();

extern std::atomic<int> turn_waiters;
void pass_turn_if_due();
// In the helpers' search, between nodes: hands the turn on when helpers
// wait and this one has held it long enough. A relaxed load when none waits.
inline void pass_turn() {
    if (turn_waiters.load(std::memory_order_relaxed) > 0) pass_turn_if_due();
}

}  // namespace modern
