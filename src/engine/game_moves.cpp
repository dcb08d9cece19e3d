// Playing and taking back moves of the game.
#include "engine/game_moves.h"

#include "position/keys.h"
#include "position/position.h"
#include "position/make_move.h"

void play_game_move(const Move& m) {
    Position& p = current_position;
    make_move(p, m);
    p.side_to_move = -p.side_to_move;
    // Comes after the flip, because entries record the side to move.
    repetition_insert(p);
}

void take_back_game_move() {
    Position& p = current_position;
    if (p.undo_top <= 0) return;
    // Must run first, while side and position still match the entry.
    repetition_remove(p);
    p.side_to_move = -p.side_to_move;
    unmake_move(p);
}
