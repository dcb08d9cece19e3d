// Perft: the number of legal leaf nodes of the move tree to a depth, counted
// with the engine's own generator, make/unmake and king-attacked test. The
// position is left as it was found.
#pragma once

#include <cstdint>

#include "position/position.h"

uint64_t perft(Position& p, int depth);
