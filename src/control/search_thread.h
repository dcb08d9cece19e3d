// The search thread and the protocol by which the main thread starts, stops
// and waits for it, and the main thread's handling of a finished search.
#pragma once

#include <cstdint>

#include "position/types.h"

extern Move ponder_move;

void start_search_thread();   // creates the thread and waits until it is idle
void search_thread_main();
bool search_idle();
void stop_search();
void wake_search();
void cancel_ponder();
void handle_finished_search();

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

// Before the game position is replaced ("new", "setboard", test positions):
// stops the search and forgets the pondering state and any unread result.
void end_search_state();

// Closes the game log now if no search can be writing to it, else as soon as
// the search thread is idle again.
void request_log_close();

// Read end of a pipe that receives a byte whenever a search ends, so the
// input loop notices at once; -1 before the thread is started.
int search_end_fd();
