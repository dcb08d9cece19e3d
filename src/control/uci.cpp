// The UCI front end: command dispatch, the position command, go/stop/ponderhit
// and the single bestmove line of every go.
#include "control/uci.h"

#include <cstring>

bool is_uci_handshake(const char* line) {
    while (*line == ' ') ++line;
    return std::strncmp(line, "uci", 3) == 0 && (line[3] == '\0' || line[3] == ' ');
}

void uci_command(char* line) { (void)line; }

void uci_handle_finished_search() {}
