// Playing modes and the time-control commands.
#pragma once

#include <cstdint>

extern int move_counter;

// --- Time-control commands (words point at the command word). -------------
void command_go(char** words);
void command_force();
void command_white_black(int side);
void command_analyze();
void command_auto();
void command_level(char** words);
void command_time(char** words);
void command_otim(char** words);
void command_st(char** words);
void command_sd(char** words);

// Reads a decimal integer the way scanf does (leading white space, a sign,
// digits, anything after them ignored), saturating instead of overflowing.
// False when there is no digit.
bool read_int64(const char* word, int64_t& out);
