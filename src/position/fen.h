// FEN text in and out, and the board diagram.
#pragma once

#include <cstdio>

#include "position/position.h"

// Clears the position and reads the FEN fields onto it (board, side,
// castling, en passant; the rest is ignored). Returns 0 when read, 1 when the
// board field is refused (a bad character or an impossible board); after a
// refusal the position is not usable and the caller sets up another.
int parse_fen(Position& p, const char* text);

// Writes board, side, castling and en-passant fields; returns a pointer to the
// terminating zero. The buffer needs at least 90 bytes.
char* write_fen(const Position& p, char* buffer);

void print_board(const Position& p, std::FILE* stream);
