// The program arguments of a test client's bench: "bench [DEPTH]", after
// any number of UCI "setoption" commands of one argument each, as in
//   kerto "setoption name EvalFile value FILE" bench quit
// The program ends with the bench, so words after the depth are ignored.
// Any other arguments stay one xboard command line.
#pragma once

#include "engine/bench.h"

constexpr int BENCH_ARGUMENT_MAX_DEPTH = 64;

// Whether the arguments (up to a null) ask for the bench.
bool is_bench_command_line(char* const* words);
// Runs the setoption commands, then the bench from a fresh state: each
// position's count, then the closing lines test clients read, the total
// ("Nodes searched: N nodes") and the speed ("Nodes/second: M nps").
// Returns the program's exit status: 0, or 2 for a depth outside 1 to 64.
int run_bench_command_line(char** words);
