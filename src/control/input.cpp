// The input loop and the line splitter (first version: stubs).
#include "control/commands.h"

void split_and_interpret(char*) {}
