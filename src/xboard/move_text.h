// Move input (the opponent's move text) and move text (the engine's moves).
#pragma once

#include "position/position.h"

void user_move(const char* text);
// The one listed move the text names (coordinates, SAN, castling as O-O or
// as the king taking its rook on the squares of `geometry`); 0 if none or
// more than one.
int parse_move(const char* text, Move& out, const Move* begin, const Move* end,
               const Position& geometry = current_position);
const char* move_text(const Move& move);

// After a ponder hit the board holds the pondered move while root_moves
// still list the opponent's moves before it (the running search owns the
// Position, so they cannot be rebuilt then). Move input rebuilds them first
// while this is set; playing the engine's move or a new position clears it.
void set_root_moves_outdated(bool outdated);
