// Definitions of the state shared between the threads and the settings.
#include <sys/time.h>

#include "search/settings.h"
#include "search/thread_flags.h"

// Holds the process's one copy of the flags, limits and settings the threads share. Most are
// atomics, so one thread can raise a stop or change a limit while another polls it.
std::atomic<bool> search_ready{false};
std::atomic<bool> abort_search{false};
std::atomic<bool> search_done{false};
std::atomic<bool> pondering{false};
std::atomic<bool> engine_to_move{false};
TimeBudget time_budget;
std::atomic<uint64_t> node_limit{0};
std::atomic<uint64_t> level_node_limit{0};
std::atomic<uint64_t> soft_node_limit{0};
std::atomic<int> thread_depth_limit{16384};
std::atomic<int> mate_goal_plies{0};
std::atomic<int64_t> time_grace_us{2000000};
std::atomic<bool> infinite_search{false};

EngineSettings settings;
std::atomic<bool> post_thinking{false};
std::atomic<bool> book_disabled{false};
std::atomic<bool> chess960{false};
std::atomic<bool> logging{false};
std::atomic<bool> xboard_mode{false};
std::atomic<bool> uci_mode{false};
int debug_level = 0;

int64_t clock_us() {
    timeval tv;
    gettimeofday(&tv, nullptr);
    // The cast comes first so the product is computed in 64 bits; 5 s and 250000 us give 5250000.
    return static_cast<int64_t>(tv.tv_sec) * 1000000 + tv.tv_usec;
}
