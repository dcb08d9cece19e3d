// Move input (the opponent's move text) and move text (the engine's moves).
#pragma once

#include "position/types.h"

void user_move(const char* text);
int parse_move(const char* text, Move& out, const Move* begin, const Move* end);
const char* move_text(const Move& move);
