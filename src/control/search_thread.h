// The search thread and the protocol by which the main thread starts, stops
// and waits for it, and the main thread's handling of a finished search.
#pragma once

#include "position/types.h"

extern Move ponder_move;

void start_search_thread();   // creates the thread and waits until it is idle
void search_thread_main();
bool search_idle();
void stop_search();
void wake_search();
void cancel_ponder();
void handle_finished_search();
