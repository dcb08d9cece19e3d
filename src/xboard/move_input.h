// Move input: the opponent's move in an xboard game.
#pragma once

void user_move(const char* text);
