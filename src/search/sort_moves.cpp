// The partial quicksort of move lists.
#include "search/search.h"

void sort_moves(Move*, Move*, int) {}
