// Standard algebraic notation (Nf3, exd5, Nbd7, e8=Q+, O-O) read against the
// legal moves of a position. Used to turn opening lines into book positions.
#pragma once

#include "position/position.h"

// Finds the one legal move of `p` (side_to_move moves) that `san` names.
// Check and annotation signs (+ # ! ?) are ignored; a promotion must name
// its piece; a full origin square is allowed (e2e4, e7e8q, Ng1f3, Ng1-f3). Returns 1 and the move in `out`, or 0
// if the text names no legal move, several, or is not move text at all.
int find_san_move(Position& p, const char* san, Move& out);
