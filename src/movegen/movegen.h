// Move generators. Both write complete Move records (score, piece, check
// flag, type, squares) from `out` on and return the end of what they wrote.
// Callers provide room for MAX_MOVES moves.
#pragma once

#include "position/position.h"

// All pseudo-legal moves of the side to move, in the fixed generation order.
Move* generate_moves(Position& p, Move* out);
// The same, after stamping the check maps around the enemy king, so that
// the moves' check flags are right.
Move* generate_moves_with_checks(Position& p, Move* out);
// Captures and queen promotions for the quiescence search.
Move* generate_captures(const Position& p, Move* out);
