// What both root searches share: the book move choice and the stop rule of
// the test positions ("benchsearch").
#pragma once

#include "position/position.h"

// A book move into best_move: random among those within book_margin of the
// best score. Returns false when the position is not in the book. `list`
// has room for MAX_MOVES moves.
bool choose_book_move(Position& p, Move* list);

// Test positions ("benchsearch"): notes when the expected move is best and
// stops the search once it has stood long enough.
void check_expected_move(const Move& m);
