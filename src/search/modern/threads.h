// The helper threads of the Modern search (lazy SMP): each searches the
// same root on a copy of the position with move-order tables of its own,
// and the threads meet only in the main table. The main thread starts them
// after preparing the root and stops them before it publishes; no helper
// runs between searches. Each helper's state (its context, position and
// caches) is its own, of fixed size, set up once by the helper's thread on
// its memory node (search/numa_nodes.h) and kept until the count drops.
#pragma once

#include <atomic>
#include <cstdint>

#include "position/position.h"
#include "search/modern/context.h"

namespace modern {

constexpr int MAX_SEARCH_THREADS = 4096;

// The main search thread's context.
Context& main_context();

// The highest thread count the settings offer: the hardware's threads, and
// at least 1024, unless the host has set a limit.
int max_thread_setting();
// A host that has only so many threads for the search (the browser, whose
// workers come from a pool made at start-up, or none beside the one that
// takes the commands) caps the setting; 0 for no cap. Before the first search.
void limit_thread_setting(int most);

// The memory a helper takes besides its caches: its state, and room for
// the stack of its search.
int64_t helper_memory_bytes();

// Threads searching from the next search on, the main thread included
// (1 to MAX_SEARCH_THREADS). Only while no search runs. New helpers start
// all at once and set up their state each on its own thread; returns when
// all are ready. Returns the count in use: fewer than asked when the
// machine has the memory for fewer added helpers now (only those start) or
// refuses a thread.
int set_search_threads(int count);
int search_threads();

// Starts every helper on a copy of the prepared root and its moves.
void start_helpers(const Position& root, const Context& main, int last_depth);
// Stops the helpers and waits until each is idle again.
void stop_helpers();

// The helpers' counts of the running search (published every few
// thousand nodes; exact once stop_helpers has returned).
uint64_t helper_moves();
uint64_t helper_qmoves();
// The helper that finished the deepest iteration, if it went deeper than
// `depth`; null otherwise. Only after stop_helpers.
const Context* deepest_helper(int depth);
// Whether helper `index` (1 on) leaves out iteration `depth`.
bool skips_depth(int index, int depth);
// New game: the helpers' move-order tables are emptied, each by its thread.
void clear_helper_tables();

// Iterative deepening on one thread's root (the root search's own loop):
// `lines` are searched, the first `report_lines` of them reported.
void iterate(Context& c, Position& p, int last_depth, int lines, int report_lines, int helper_index);

}  // namespace modern
