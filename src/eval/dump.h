// The text dump of the twelve tables ("eval.csv"): Black's tables from the
// king to the rook, then White's from the rook to the king, each as eight
// lines from rank 8 down, eight "%f" values to a line.
#pragma once

#include <cstddef>

#include "position/position.h"

// Room for the whole text with any values the tables can hold.
constexpr size_t EVAL_DUMP_CAPACITY = 96 * 8 * 48;

// Writes the text into buffer (EVAL_DUMP_CAPACITY bytes) and returns its
// length.
size_t format_eval_tables(const Position& p, char* buffer);

// Rewrites the file with the text; a file that cannot be written is ignored.
void dump_eval_tables(const Position& p, const char* path);
