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

// Leaves p as make_move then unmake_move would, without making m: both
// restore everything but the order of the piece lists, where a captured
// piece and a promoting pawn go back at the end of their lists. For a move
// found illegal without making it, so that the search goes on exactly as if
// it had been made and taken back.
void make_unmake_list_order(Position& p, const Move& m);
