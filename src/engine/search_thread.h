// The search thread and the protocol by which the main thread starts, stops
// and waits for it. What a finished search means is the front end's to say.
#pragma once

#include <cstdint>

#include "engine/book_calls.h"  // stop_search
#include "position/position.h"

void start_search_thread();   // creates the thread and waits until it is idle
void search_thread_main();
bool search_idle();
void wake_search();
void cancel_ponder();

// After search_done was seen: waits until the thread is back in its wait,
// then closes the game log if its close was requested meanwhile.
void await_search_idle();

// True when the search last woken was for the game position as it stands:
// same key, ply count and side to move. A search stopped by a command that
// then changed the game searched another position.
bool searched_game_position();

// A second try for a move the engine still owes: wakes the search like
// wake_search, marked so that last_search_was_retry tells it apart. The mark
// waits for the next wake-up that is taken.
void wake_search_retry();
bool last_search_was_retry();

// The game state a time budget is computed for: the position's side to move
// and ply count while the thread is idle; while it searches, those of the
// root it was woken for and the time since then (the search itself keeps
// changing the Position, so the main thread must not read it then).
struct BudgetContext {
    int side;
    int plies;
    int64_t elapsed_us;
};
BudgetContext budget_context();
// The time budget of the search that is about to start or runs, from the
// game state above.
void compute_time_budget();

// The game position as the front ends may read it: current_position while
// the thread is idle, else a copy of it taken when the running search was
// woken (the search itself keeps changing the Position). Main thread only.
const Position& game_position_view();

// Before the game position is replaced ("new", "setboard", test positions):
// stops the search and forgets the pondering state and any unread result.
void end_search_state();

// Closes the game log now if no search can be writing to it, else as soon as
// the search thread is idle again.
void request_log_close();

// Read end of a pipe that receives a byte whenever a search ends, so the
// input loop notices at once; -1 before the thread is started (and in the
// browser, whose host has no such loop).
int search_end_fd();

// Called by the searching thread whenever a search has ended (search_done
// set), for a host that has no pipe to wait on; null by default.
extern void (*on_search_end)();

#ifdef KERTO_COOPERATIVE
// The cooperative build's stand-in for the thread: searches the request a
// wake-up left, if any, on the caller's stack, and returns whether it did
// (search_done is then set as the thread would have set it).
bool serve_search_request();
#endif
