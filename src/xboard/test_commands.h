// The console commands "test", "bench" and "benchsearch".
#pragma once

// words point at the command word; arguments follow it.
void command_test(char** words);
void command_bench();
void command_benchsearch();
// Copies the value of an EPD opcode (key with its trailing blank) into dst.
void epd_field(char* dst, const char* key, const char* line);
