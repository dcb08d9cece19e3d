// The program arguments of a test client's opening generator, as OpenBench's
// client gives them:
//   kerto ["setoption ..."]... "genfens N seed S book None|FILE [PLIES]" quit
// The words may also come as separate arguments; a last "quit" is dropped.
// A book whose name holds "FRC", "960" or "FISCHER" (in any case) is read as
// Chess960, as OpenBench's client then plays Chess960.
// The program ends after the openings.
#pragma once

// Whether the arguments (up to a null) ask for genfens: setoption arguments,
// then one beginning with the word "genfens".
bool is_genfens_command_line(char* const* words);

// Runs the setoption commands, then prints N lines "info string genfens FEN"
// and returns the program's exit status: 0, or 1 after a one-line error (an
// argument missing or wrong, a book that cannot be read, a network refused,
// or too few distinct openings to be found), before which no FEN is printed
// but in the last case.
int run_genfens_command_line(char** words);
