// The search thread, the start/stop protocol between it and the main thread,
// and the main thread's handling of a finished search (playing the engine's
// move and starting a ponder search on the expected reply).
//
// The thread holds the mutex whenever it is not waiting, so a free mutex
// means an idle thread. Every wake-up is a request counted under the mutex:
// the thread searches only for a request it has not served yet, so a
// spurious wake-up starts nothing, and a request that is issued but not yet
// picked up still counts as "busy" for the main thread.
#include "control/search_thread.h"

#include <fcntl.h>
#include <unistd.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "control/game.h"
#include "control/game_moves.h"
#include "control/move_input.h"
#include "control/time_control.h"
#include "movegen/attacks.h"
#include "movegen/movegen.h"
#include "position/make_move.h"
#include "report/game_log.h"
#include "report/output.h"
#include "search/search.h"
#include "search/settings.h"
#include "search/thread_flags.h"

Move ponder_move{};

namespace {

// Never destroyed: the thread may still be waiting on them while the
// process exits.
std::mutex& search_mutex = *new std::mutex;
std::condition_variable& wake_signal = *new std::condition_variable;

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
bool next_search_is_retry = false;
bool last_search_was_retry = false;

int end_pipe[2] = {-1, -1};

// How long stop_search sleeps between two looks at the thread.
constexpr auto STOP_POLL = std::chrono::microseconds(100);

// Main thread, search thread idle.
void close_log_if_pending() {
    if (!log_close_pending) return;
    log_close_pending = false;
    if (log_file) close_game_log();
}

void signal_search_end() {
    if (end_pipe[1] < 0) return;
    const char byte = 1;
    // A full pipe already holds a wake-up for the input loop.
    [[maybe_unused]] ssize_t n = write(end_pipe[1], &byte, 1);
}

// The opponent reply to ponder on: expected_reply when it is one of the
// opponent's moves in the new position and does not leave his king in check.
void start_pondering() {
    if (!settings.ponder.load() || is_no_move(expected_reply)) return;
    const Move* reply = nullptr;
    for (const Move* m = root_moves; m != root_moves_end; ++m)
        if (same_move(*m, expected_reply)) reply = m;
    if (!reply) return;
    const Move move = *reply;
    play_game_move(move);
    // Pseudo-legal only: a reply that leaves the mover's king attacked is
    // taken back and not pondered on.
    if (king_attacked(current_position, -current_position.side_to_move)) {
        take_back_game_move();
        return;
    }
    ponder_move = move;
    pondering.store(true);
    time_budget.max_us.store(0);
    time_budget.target_us.store(0);
    wake_search();
}

// A search that was stopped before it had scored any move leaves no move
// although the game goes on. The engine still owes one: it searches the
// position once more (not after a search that was such a second try, so a
// search that can never find a move cannot loop). False when the game is
// really over.
bool search_again_for_owed_move() {
    if (last_search_was_retry) return false;
    Position& p = current_position;
    if (king_attacked(p, -p.side_to_move)) return false;  // the side to move could take the king
    Move list[MAX_MOVES];
    Move* end = generate_moves(p, list);
    bool legal = false;
    for (Move* m = list; m != end && !legal; ++m) {
        make_move(p, *m);
        legal = !king_attacked(p, p.side_to_move);
        unmake_move(p);
    }
    if (!legal) return false;
    next_search_is_retry = true;
    compute_time_budget();
    wake_search();
    return true;
}

}  // namespace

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
        // 4. Search the current position.
        search_root(thread_depth_limit.load());
        // 5. Publish the end and wait again.
        search_done.store(true);
        signal_search_end();
    }
}

void start_search_thread() {
    if (thread_started) return;
    if (pipe2(end_pipe, O_NONBLOCK | O_CLOEXEC) != 0) end_pipe[0] = end_pipe[1] = -1;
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

void wake_search() {
    if (!thread_started) return;
    std::unique_lock<std::mutex> lock(search_mutex, std::try_to_lock);
    // A busy thread misses the wake-up, as designed: the running search
    // goes on and its result is handled when it ends.
    if (!lock.owns_lock()) return;
    Position& p = current_position;
    if (!first_wake_done) {
        // The very first search starts the clocks afresh.
        first_wake_done = true;
        reset_clocks();
        compute_time_budget_for(p.side_to_move, p.undo_top, 0);
    }
    close_log_if_pending();
    last_search_was_retry = next_search_is_retry;
    next_search_is_retry = false;
    searched_side = p.side_to_move;
    searched_plies = p.undo_top;
    searched_key = p.position_key;
    search_wake_us = clock_us();
    // An unread result is superseded by the search about to start.
    search_done.store(false);
    abort_search.store(false);
    ++wake_requests;
    wake_signal.notify_one();
}

BudgetContext budget_context() {
    if (search_idle()) return {current_position.side_to_move, current_position.undo_top, 0};
    return {searched_side, searched_plies, clock_us() - search_wake_us};
}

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

void handle_finished_search() {
    // 1. The thread has set the flag and is about to wait.
    while (!search_idle()) std::this_thread::yield();
    close_log_if_pending();
    // 2. Take the result. A search stopped by a command that then changed
    // the game (a move recorded in force mode, a new side to move) searched
    // another position: its move must not be played here.
    const int mode = settings.mode.load();
    search_done.store(false);
    const Position& p = current_position;
    if (p.position_key != searched_key || p.undo_top != searched_plies || p.side_to_move != searched_side) return;
    if (mode == MODE_NORMAL) {
        // 3.1 Nobody asked for a move (a ponder search, an overtaken one).
        if (!engine_to_move.load()) return;
        // 3.2 No legal move: the game is over.
        if (is_no_move(best_move)) {
            if (search_again_for_owed_move()) return;
            engine_print("\ngame has ended.\n");
            return;
        }
        // 3.3 The move line.
        const Move move = best_move;
        engine_print("\nmove %s\n\n", move_text(move));
        // 3.4 A forced mate found: announce it and stop playing.
        if (root_score * 100 >= 51200) {
            engine_print("\ncomputer mates\n");
            settings.mode.store(MODE_FORCE);
        }
        // 3.5 Play it and prepare the opponent's turn.
        play_game_move(move);
        compute_time_budget();
        prepare_root();
        set_root_moves_outdated(false);
        // 3.6 Ponder on the expected reply.
        start_pondering();
        // 3.7 The move is paid.
        engine_to_move.store(false);
    } else if (mode == MODE_AUTOPLAY) {
        if (!is_no_move(best_move)) {
            const Move move = best_move;
            engine_print("move %s\n", move_text(move));
            play_game_move(move);
            compute_time_budget();
            prepare_root();
            set_root_moves_outdated(false);
        } else {
            engine_print("\ngame has ended.\n");
            engine_print("\ncomputer mates\n");
        }
    }
}
