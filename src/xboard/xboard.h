// The xboard front end: the command interpreter with its line splitter, and
// the handling of a finished search in an xboard game. The input loop hands
// it every line unless the first line was "uci".
#pragma once

#include "position/types.h"

// words: pointers to zero-terminated words ended by a null pointer.
void interpret_command(char** words);
// Splits the line into words at blanks and interprets them.
void split_and_interpret(char* line);

// The main thread's handling of a finished search: plays the engine's move
// and starts a ponder search on the expected reply.
void handle_finished_search();

// The opponent's move the running ponder search assumes.
extern Move ponder_move;

// After a ponder hit the board holds the pondered move while root_moves
// still list the opponent's moves before it (the running search owns the
// Position, so they cannot be rebuilt then). Move input rebuilds them first
// while this is set; playing the engine's move or a new position clears it.
void set_root_moves_outdated(bool outdated);
bool root_moves_outdated();

// The reply the engine expected to the move it played last, while the game
// still stands where that move left it; else no move. For "hint".
Move engine_expected_reply();
