// Move text: the opponent's move text matched against a list of moves, and
// the text of the engine's own moves.
#pragma once

#include "position/position.h"

// The one listed move the text names (coordinates, SAN, castling as O-O or
// as the king taking its rook on the squares of `geometry`); 0 if none or
// more than one.
int parse_move(const char* text, Move& out, const Move* begin, const Move* end,
               const Position& geometry = current_position);
const char* move_text(const Move& move);
