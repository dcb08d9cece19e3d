// The command interpreter and the line splitter.
#pragma once

// words: pointers to zero-terminated words ended by a null pointer.
void interpret_command(char** words);
void split_and_interpret(char* line);
