// The "setoption" arguments a test client gives before its command, as in
//   kerto "setoption name EvalFile value FILE" bench quit
//   kerto "setoption name EvalFile value FILE" "genfens 100 seed 7 book None" quit
// one UCI setoption command each.
#pragma once

// Whether the argument is a setoption command.
bool is_setoption_argument(const char* word);

// Runs the setoption arguments at the start of `words` and returns the first
// other argument (null at the end of the list). A network that one of them
// names and the engine refuses ends the run: "COMMAND: the network F was
// refused" is printed and the result is null with `refused` set, since the
// client's command would run with another network than it asked for.
char** run_setoption_arguments(char** words, const char* command, bool& refused);
