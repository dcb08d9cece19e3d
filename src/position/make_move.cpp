#include "position/make_move.h"

PieceType put_piece(Position&, SquareOffset, PieceType) { return 0; }
PieceType remove_piece(Position&, SquareOffset) { return 0; }
PieceType move_piece(Position&, SquareOffset, SquareOffset) { return 0; }
void unmove_piece(Position&, SquareOffset, SquareOffset, PieceType) {}
void make_move(Position&, const Move&) {}
void unmake_move(Position&) {}
