// Piece placement primitives and make/unmake. They keep board, piece lists,
// the four keys and piece_material consistent; make/unmake also keep the undo
// stack and the game state. side_to_move is never changed here.
#pragma once

#include "position/position.h"

PieceType put_piece(Position& p, SquareOffset s, PieceType t);
PieceType remove_piece(Position& p, SquareOffset s);
PieceType move_piece(Position& p, SquareOffset from, SquareOffset to);
void unmove_piece(Position& p, SquareOffset at, SquareOffset back, PieceType restored);

void make_move(Position& p, const Move& m);
void unmake_move(Position& p);
