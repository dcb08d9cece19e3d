// Playing and taking back moves of the game.
#include "control/game_moves.h"

#include "control/game.h"
#include "position/fen.h"
#include "position/keys.h"
#include "position/make_move.h"

namespace {

// Entries the undo stack must keep free above a game move: a whole search,
// a pondered move and a little slack.
constexpr int UNDO_RESERVE = SEARCH_UNDO_ROOM + 8;

// Restarts the game from the current position so that the undo stack is
// nearly empty again; the half-move count survives, the repetition history
// does not.
void rebase_game() {
    Position& p = current_position;
    char fen[128];
    write_fen(p, fen);
    const int32_t reversible = p.reversible_moves;
    read_fen(fen);
    p.reversible_moves = reversible;
}

}  // namespace

void play_game_move(const Move& m) {
    Position& p = current_position;
    if (p.undo_top >= UNDO_STACK_SIZE - UNDO_RESERVE) rebase_game();
    make_move(p, m);
    p.side_to_move = -p.side_to_move;
    repetition_insert(p);
}

void take_back_game_move() {
    Position& p = current_position;
    if (p.undo_top <= 0) return;
    repetition_remove(p);
    p.side_to_move = -p.side_to_move;
    unmake_move(p);
}
