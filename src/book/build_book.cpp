#include "book/build_book.h"

void build_book() {}

Score build_node(BookEntry*, int&) { return 0.0f; }
