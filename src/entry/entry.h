// The program entry, above both protocol front ends: start-up, the
// command-line arguments, and the input loop, which picks the front end at
// the first line (UCI when it is "uci", else xboard) and hands it every line.
#pragma once

// The program: start-up, the command-line arguments as one xboard command
// line, then the input loop.
[[noreturn]] void engine_main(int argc, char** argv);

// Takes one byte of input; a completed line is handed on at once (to the
// UCI front end once the first line was "uci", else split_and_interpret).
void input_byte(char byte);

// Handles a finished search the way the active protocol does.
void finish_search();

// Polls standard input (100 ms at most per wait) for ever; ends the program
// cleanly when the input ends.
[[noreturn]] void run_input_loop();
