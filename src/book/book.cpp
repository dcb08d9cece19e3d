#include "book/book.h"

OpeningBook opening_book;

void load_book() {}

Move* book_moves(Position&, Move* list) { return list; }
