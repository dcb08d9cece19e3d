// The search thread and the start/stop protocol between it and the main
// thread.
//
// The thread holds the mutex whenever it is not waiting, so a free mutex
// means an idle thread. Every wake-up is a request counted under the mutex:
// the thread searches only for a request it has not served yet, so a
// spurious wake-up starts nothing, and a request that is issued but not yet
// picked up still counts as "busy" for the main thread.
//
// A cooperative build (KERTO_COOPERATIVE: the browser without shared memory)
// has no thread: the host serves each request between two input lines, and
// the search hands control back to the host at its polls. The requests are
// counted the same way; a flag says that one is being served.
#include "engine/search_thread.h"

#include <fcntl.h>
#include <unistd.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "engine/game_moves.h"
#include "engine/time_budget.h"
#include "position/position.h"
#include "report/game_log.h"
#include "search/search.h"
#include "search/thread_flags.h"

namespace {

#ifndef KERTO_COOPERATIVE
// Never destroyed: the thread may still be waiting on them while the
// process exits.
std::mutex& search_mutex = *new std::mutex;
std::condition_variable& wake_signal = *new std::condition_variable;
#endif

// Guarded by search_mutex.
uint64_t wake_requests = 0;
uint64_t served_requests = 0;

// Main thread only.
bool thread_started = false;
bool first_wake_done = false;
bool log_close_pending = false;
int searched_side = 1;          // root of the search last woken
int searched_plies = 0;
uint64_t searched_key = 0;
int64_t search_wake_us = 0;
bool retry_marked = false;     // the next wake-up taken is a second try
bool woken_as_retry = false;   // the search last woken was one

int end_pipe[2] = {-1, -1};

#ifdef KERTO_COOPERATIVE
bool serving = false;  // a request is being searched
#endif

// The game position the running search was woken for.
Position woken_position;

#ifndef KERTO_COOPERATIVE
// How long stop_search sleeps between two looks at the thread.
constexpr auto STOP_POLL = std::chrono::microseconds(100);
#endif

// Main thread, search thread idle.
void close_log_if_pending() {
    if (!log_close_pending) return;
    log_close_pending = false;
    if (log_file) close_game_log();
}

void signal_search_end() {
    if (on_search_end != nullptr) on_search_end();
    if (end_pipe[1] < 0) return;
    const char byte = 1;
    // A full pipe already holds a wake-up for the input loop.
    [[maybe_unused]] ssize_t n = write(end_pipe[1], &byte, 1);
}

}  // namespace

void (*on_search_end)() = nullptr;

#ifdef KERTO_COOPERATIVE

void search_thread_main() {}

void start_search_thread() {
    if (thread_started) return;
    reset_clocks();
    search_ready.store(true);
    thread_started = true;
}

bool serve_search_request() {
    if (serving || wake_requests == served_requests) return false;
    served_requests = wake_requests;
    serving = true;
    search_root(thread_depth_limit.load());
    serving = false;
    search_done.store(true);
    signal_search_end();
    return true;
}

bool search_idle() { return !serving && wake_requests == served_requests; }

void stop_search() {
    if (!thread_started) return;
    // Nothing here can wait for a search: a search being served (this is
    // then a command it took at a poll) ends at its next poll, and a
    // request not yet served is dropped.
    if (serving) {
        abort_search.store(true);
        return;
    }
    served_requests = wake_requests;
    close_log_if_pending();
}

#else

void search_thread_main() {
    // 1. From here on the thread holds the mutex except while it waits.
    std::unique_lock<std::mutex> lock(search_mutex);
    // 2. The clocks start from the control settings.
    reset_clocks();
    search_ready.store(true);
    for (;;) {
        // 3. Wait for a request not served yet.
        wake_signal.wait(lock, [] { return wake_requests != served_requests; });
        served_requests = wake_requests;
        // 4. Search the current position. A book move ends the search with
        // no score of its own: the score of an earlier search (a mate it
        // found) must not be taken for this move's.
        root_score = 0;
        search_root(thread_depth_limit.load());
        // 5. Publish the end and wait again.
        search_done.store(true);
        signal_search_end();
    }
}

void start_search_thread() {
    if (thread_started) return;
#ifndef __EMSCRIPTEN__
    // The browser's host is told by on_search_end instead.
    if (pipe2(end_pipe, O_NONBLOCK | O_CLOEXEC) != 0) end_pipe[0] = end_pipe[1] = -1;
#endif
    std::thread(search_thread_main).detach();
    while (!search_ready.load()) std::this_thread::yield();
    while (!search_idle()) std::this_thread::yield();
    thread_started = true;
}

int search_end_fd() { return end_pipe[0]; }

bool search_idle() {
    std::unique_lock<std::mutex> lock(search_mutex, std::try_to_lock);
    return lock.owns_lock() && wake_requests == served_requests;
}

void stop_search() {
    if (!thread_started) return;
    // The root search clears abort_search when it starts, so the request is
    // repeated until the thread is back in its wait: a stop that falls
    // between the wake-up and that clearing is not lost.
    while (!search_idle()) {
        abort_search.store(true);
        std::this_thread::sleep_for(STOP_POLL);
    }
    close_log_if_pending();
}

#endif

void wake_search() {
    if (!thread_started) return;
#ifdef KERTO_COOPERATIVE
    if (serving) return;
#else
    std::unique_lock<std::mutex> lock(search_mutex, std::try_to_lock);
    // A busy thread misses the wake-up, as designed: the running search
    // goes on and its result is handled when it ends.
    if (!lock.owns_lock()) return;
#endif
    Position& p = current_position;
    if (!first_wake_done) {
        // The very first search starts the clocks afresh.
        first_wake_done = true;
        reset_clocks();
        compute_time_budget_for(p.side_to_move, p.undo_top, 0);
    }
    close_log_if_pending();
    woken_as_retry = retry_marked;
    retry_marked = false;
    searched_side = p.side_to_move;
    searched_plies = p.undo_top;
    searched_key = p.position_key;
    search_wake_us = clock_us();
    woken_position = p;
    // An unread result is superseded by the search about to start.
    search_done.store(false);
    abort_search.store(false);
    ++wake_requests;
#ifndef KERTO_COOPERATIVE
    wake_signal.notify_one();
#endif
}

BudgetContext budget_context() {
    if (search_idle()) return {current_position.side_to_move, current_position.undo_top, 0};
    return {searched_side, searched_plies, clock_us() - search_wake_us};
}

void compute_time_budget() {
    const BudgetContext c = budget_context();
    compute_time_budget_for(c.side, c.plies, c.elapsed_us);
}

const Position& game_position_view() { return search_idle() ? current_position : woken_position; }

void await_search_idle() {
    while (!search_idle()) std::this_thread::yield();
    close_log_if_pending();
}

bool searched_game_position() {
    const Position& p = current_position;
    return p.position_key == searched_key && p.undo_top == searched_plies && p.side_to_move == searched_side;
}

void wake_search_retry() {
    retry_marked = true;
    wake_search();
}

bool last_search_was_retry() { return woken_as_retry; }

void cancel_ponder() {
    if (!pondering.load()) return;
    stop_search();
    take_back_game_move();
    pondering.store(false);
    search_done.store(false);
}

void end_search_state() {
    cancel_ponder();
    stop_search();
    pondering.store(false);
    search_done.store(false);
    engine_to_move.store(false);
}

void request_log_close() {
    log_close_pending = true;
    if (search_idle()) close_log_if_pending();
}
