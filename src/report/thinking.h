// Thinking output: the per-report line with the principal variation.
#pragma once

#include "position/position.h"

void print_thinking();
// The root move being searched, for a UCI GUI's display: at most a few
// lines a second, and none in the first second of a search.
void report_current_move(const Move& move, int number);
// Writes the principal variation from `first` on, following the main table,
// in short algebraic notation; leaves the position as it found it.
void format_pv(const Move& first, char* out);
const char* format_score(float score);

constexpr int PV_BUFFER_SIZE = 131072;
