// Move input and move text (first version: stubs).
#include "control/move_input.h"

void user_move(const char*) {}
int parse_move(const char*, Move&, const Move*, const Move*) { return 0; }
const char* move_text(const Move&) { return ""; }
