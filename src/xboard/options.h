// The engine's settings as xboard shows them in its options dialog
// ("feature option=..."), the "option" command that sets them, and "memory".
#pragma once

#include <string>

// The feature lines of the options and of "memory", sent before "done=1".
void print_option_features();
// "option NAME=VALUE" or "option NAME" (a button); words at the command.
void command_option(char** words);
// "eval": the static evaluation of the game position, side to move's view.
void command_eval();
// "memory N": N megabytes for all tables together.
void command_memory(char** words);
// "egtpath syzygy PATH": the Syzygy tables of PATH (folders separated by ':').
void command_egtpath(char** words);
// Loads the Syzygy tables of `path` between searches and says what was found.
void set_syzygy_path(const std::string& path);
// "cores N": N search threads from the next search on (the Threads option).
void command_cores(char** words);
