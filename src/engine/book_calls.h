// The two calls book building makes up into the engine, as prototypes alone
// (defined in search_thread.cpp and game.cpp): the search thread is stopped
// before the build uses the position, and the game position is prepared
// again once it is done. A leaf: the book sees nothing else of the engine,
// and game.h and search_thread.h include it so that each is declared once.
#pragma once

// Stops a running search, waits until the thread is idle and closes a game
// log whose close was requested.
void stop_search();
// Builds the evaluation tables and regenerates root_moves.
void prepare_root();
