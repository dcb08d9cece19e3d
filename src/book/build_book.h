// "minmaxbook": re-scores the book by minimax into "openings.tmp".
#pragma once

#include "book/book.h"

void build_book();
Score build_node(BookEntry* out, int& n);
