// The "Book File" option of both front ends, and the book moves shown to a
// person ("bk", "hint") from whichever book is in use.
#pragma once

#include <string>

#include "position/position.h"

// "" (or UCI's "<empty>") goes back to the shipped book; a path opens that
// Polyglot book. Returns "" or the one-line refusal, after which the engine
// has no book until the option is set again. Must not run during a search:
// the search reads the book.
std::string set_book_file(const std::string& path);
// The option as last set: "" for the shipped book, else the path given.
const std::string& book_file();

struct ListedBookMove {
    Move move;     // as generated, check flag included
    double value;  // Polyglot: percent of the position's weights; shipped book: its score for the mover
};
// The legal book moves of p (the side to move moves), best first, into
// `out` (room for MAX_MOVES); `polyglot` tells which book they come from.
// The position is restored; its check maps are set for the move texts.
int list_book_moves(Position& p, ListedBookMove* out, bool& polyglot);
