// The input loop: bytes from standard input collected into command lines.
#pragma once

// Takes one byte of input; a completed line is handed on at once (to the
// UCI front end once the first line was "uci", else split_and_interpret).
void input_byte(char byte);

// Handles a finished search the way the active protocol does.
void finish_search();

// Polls standard input (100 ms at most per wait) for ever; ends the program
// cleanly when the input ends.
[[noreturn]] void run_input_loop();

// The program: start-up, the command-line arguments as one command line,
// then the input loop.
[[noreturn]] void engine_main(int argc, char** argv);
