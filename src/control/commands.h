// The command interpreter and the line splitter.
#pragma once

#include "position/types.h"

// words: pointers to zero-terminated words ended by a null pointer.
void interpret_command(char** words);
void split_and_interpret(char* line);

// The main thread's handling of a finished search: plays the engine's move
// and starts a ponder search on the expected reply.
void handle_finished_search();

// The opponent's move the running ponder search assumes.
extern Move ponder_move;
