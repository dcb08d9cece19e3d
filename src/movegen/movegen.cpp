#include "movegen/movegen.h"

Move* generate_moves(Position&, Move* out) { return out; }
