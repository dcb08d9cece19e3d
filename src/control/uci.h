// The UCI front end: a second protocol over the same core. The input loop
// hands it every line once the first command line began with "uci".
#pragma once

// True when the line's first word is "uci" (checked on the first line only).
bool is_uci_handshake(const char* line);
void uci_command(char* line);
// Called by the input loop instead of handle_finished_search in UCI mode.
void uci_handle_finished_search();
