// FEN text in and out, and the board diagram.
#pragma once

#include <cstdio>

#include "position/position.h"

// Clears the position and reads the FEN fields onto it (board, side,
// castling, en passant and the full-move number; the halfmove clock is
// ignored). Returns 0 when read, 1 when the board field is refused (a bad
// character or an impossible board); after a refusal the position is not
// usable and the caller sets up another.
//
// Castling: KQkq need the king on e1/e8 and the rook on its corner, else the
// right is dropped; A and H (a and h) name the corners too. With chess960
// the field is X-FEN or Shredder-FEN: K and Q are the outermost rook on
// that side of the king, a file letter the rook on that file; a right
// without its king and rook on the back rank, or two rooks for one right,
// refuse the position.
int parse_fen(Position& p, const char* text, bool chess960 = false);

// Writes board, side, castling and en-passant fields; returns a pointer to the
// terminating zero. The buffer needs at least 90 bytes. Castling is X-FEN: K
// or Q when the right's rook is the outermost on its side, else its file
// letter, so a normal position prints KQkq.
char* write_fen(const Position& p, char* buffer);

void print_board(const Position& p, std::FILE* stream);
