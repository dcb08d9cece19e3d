/*
 * Accepts the test commands without acting; every field reads as empty.
 */
#include "control/test_commands.h"

void command_test(char**) {}
void command_bench() {}
void command_benchsearch() {}

void epd_field(char* dst, const char*, const char*) { dst[0] = 0; }
