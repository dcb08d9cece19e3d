// The engine's output sink. Both threads print through engine_print, which
// formats a whole text and writes it at once under a lock, so lines never
// interleave. Tests may point engine_out at a file of their own.
#pragma once

#include <cstdio>

extern std::FILE* engine_out;  // standard output unless a test replaces it

void engine_print(const char* format, ...) __attribute__((format(printf, 1, 2)));
