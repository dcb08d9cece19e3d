// What both root searches share: the book move choice and the stop rule of
// the test positions ("benchsearch").
#pragma once

#include "position/position.h"

// A book move into best_move from the book in use (book.h): for the shipped
// book random among those within book_margin of the best score. Returns
// false when the position is not in the book, and always under a
// searchmoves filter or in an analysis. `list` has room for MAX_MOVES moves.
bool choose_book_move(Position& p, Move* list);

// The shipped book's moves of p that do not leave the own king attacked,
// each with its book score, at the start of `list`; returns their count.
int legal_book_moves(Position& p, Move* list);
// The least score the choice rule accepts among `count` (at least one) such
// moves: the best less book_margin; a move scoring this or more may be chosen.
float book_choice_floor(const Move* list, int count);

// Test positions ("benchsearch"): notes when the expected move is best and
// stops the search once it has stood long enough.
void check_expected_move(const Move& m);
