// The console commands "test", "bench" and "benchsearch".
#pragma once

#include <cstddef>

// words point at the command word; arguments follow it.
void command_test(char** words);
void command_bench();
void command_benchsearch();
// Copies the value of an EPD opcode (key with its trailing blank) into dst,
// which has room for `room` characters with the zero; a longer value is cut.
void epd_field(char* dst, size_t room, const char* key, const char* line);
// One line of the "test" suite: its position becomes the game position and
// its message "position <id> (<comment>) loaded" is printed. The line is
// changed in place.
void load_test_line(char* line);
