// The search thread and its start/stop protocol (first version: stubs).
#include "control/search_thread.h"

Move ponder_move{};

void start_search_thread() {}
void search_thread_main() {}
bool search_idle() { return true; }
void stop_search() {}
void wake_search() {}
void cancel_ponder() {}
void handle_finished_search() {}
