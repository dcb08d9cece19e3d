// The command interpreter and the line splitter.
#pragma once

// words: pointers to zero-terminated words ended by a null pointer.
void interpret_command(char** words);
void split_and_interpret(char* line);

// How "quit" and the end of input end the program (flush and leave with the
// status); tests replace it to observe the exit without leaving.
extern void (*engine_exit)(int status);

// Stops a running search, closes the game log and calls engine_exit.
void quit_engine(int status);
