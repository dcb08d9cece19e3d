// What the main thread and the search thread share besides the Position:
// the flags, the time budget and the clock. A leaf header: it lives with the
// search, the lowest floor that reads it, and every floor above may include it.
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

// Extra limits of the UCI front end; the xboard protocol leaves them at their
// defaults. node_limit 0 means none; thread_depth_limit is the PlyDepth limit
// the search thread hands to the root search; time_grace_us is the grace the
// search adds to the hard and target limits.
extern std::atomic<uint64_t> node_limit;
extern std::atomic<int> thread_depth_limit;
// "go mate N": a search that has proved a mate for the side to move within
// this many plies has reached its goal and ends (0 for no such goal).
extern std::atomic<int> mate_goal_plies;
extern std::atomic<int64_t> time_grace_us;
// The node cap of a playing level (0 for none), on top of node_limit.
extern std::atomic<uint64_t> level_node_limit;
// A soft node limit (0 for none): the Modern search starts no iteration
// once this many nodes are searched, and finishes the one that passed it
// (node_limit stays the hard cap). The data generator's.
extern std::atomic<uint64_t> soft_node_limit;
// UCI "go infinite": the GUI analyses until "stop", and gets lines, not a
// book move.
extern std::atomic<bool> infinite_search;

// The node limit the searches obey: the smaller of the two, 0 for none.
inline uint64_t search_node_limit() {
    const uint64_t asked = node_limit.load(std::memory_order_relaxed);
    const uint64_t level = level_node_limit.load(std::memory_order_relaxed);
    if (asked == 0) return level;
    return level == 0 || asked < level ? asked : level;
}

// Wall-clock time of day in microseconds.
int64_t clock_us();

// The browser's single-threaded build (KERTO_COOPERATIVE) searches on the
// thread that takes the commands: the searches call host_poll at every node
// so that the host can, every few milliseconds, take the messages that came
// in (a "stop" among them), and a level's wait sleeps through the host.
// Elsewhere host_poll is nothing and the wait sleeps on its own thread.
#ifdef KERTO_COOPERATIVE
extern uint32_t host_poll_countdown;
void host_poll_now();
inline void host_poll() {
    if (--host_poll_countdown == 0) host_poll_now();
}
void host_sleep_us(int64_t us);
#else
inline void host_poll() {}
#endif
