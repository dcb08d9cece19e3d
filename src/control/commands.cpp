// The command interpreter (first version: stubs).
#include "control/commands.h"

void interpret_command(char**) {}
