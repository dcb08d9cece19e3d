// Square-attack tests, the check maps around a king, and the bare-kings draw.
#pragma once

#include "position/position.h"

int square_attacked_by_white(const Position& p, SquareOffset s);
int square_attacked_by_black(const Position& p, SquareOffset s);
// 1 if s is attacked by colour `by` (> 0 White) with the square `gone`
// taken as empty.
int square_attacked_past(const Position& p, SquareOffset s, int by, SquareOffset gone);
// 1 if the king of colour c (> 0 White, else Black) is attacked.
int king_attacked(const Position& p, int colour);
// Stamps, around the king of side_to_move, the squares from which each enemy
// piece type would attack it; returns 1 (stopping early) if it is attacked.
int mark_check_squares(Position& p);
// 1 and draw value stored when only the two kings are left.
int bare_kings_draw(const Position& p, Score& out);
