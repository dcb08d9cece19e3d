// Moves of the game itself (not of a search): the main thread plays them on
// current_position while the search thread is idle.
#pragma once

#include "position/types.h"

// make_move, then the side to move changes and the new position enters the
// repetition table. The undo stack never fills: prepare_root, which follows
// every game move but a pondered one, gives up the oldest entries in time.
void play_game_move(const Move& m);
// Takes back the last game move: the inverse of play_game_move.
void take_back_game_move();
