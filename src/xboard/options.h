// The engine's settings as xboard shows them in its options dialog
// ("feature option=..."), the "option" command that sets them, and "memory".
#pragma once

// The feature lines of the options and of "memory", sent before "done=1".
void print_option_features();
// "option NAME=VALUE" or "option NAME" (a button); words at the command.
void command_option(char** words);
// "memory N": N megabytes for all tables together.
void command_memory(char** words);
