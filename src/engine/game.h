// The game position as the rest of the engine sees it: FEN set-up, the
// preparation after every change of the game position, and the root moves.
#pragma once

#include "engine/book_calls.h"  // prepare_root
#include "position/position.h"

extern Move root_moves[MAX_MOVES];
extern Move* root_moves_end;

// Reads a FEN onto current_position and prepares it; a refused board sets up
// the start position instead and returns 1.
int read_fen(const char* text);
// New game: start position, opening book, tables and their mirror self-check.
void setup_start_position();
// prepare_root(), which builds the evaluation tables and regenerates
// root_moves, is declared in book_calls.h.

constexpr const char* START_FEN = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -";
