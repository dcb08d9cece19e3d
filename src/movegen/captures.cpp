#include "movegen/movegen.h"

Move* generate_captures(const Position&, Move* out) { return out; }
