// Perft: the number of legal leaf nodes of the move tree to a depth, counted
// with the engine's own generator, make/unmake and the legality test; the
// last ply is counted without making its moves. The position is left as it
// was found.
#pragma once

#include <cstdint>

#include "position/position.h"

uint64_t perft(Position& p, int depth);
