// Allowed: the leaf of engine prototypes.
#include "engine/book_calls.h"
#include "position/position.h"
