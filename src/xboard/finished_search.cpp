// The main thread's handling of a finished search in an xboard game: playing
// the engine's move and starting a ponder search on the expected reply.
#include "xboard/xboard.h"

#include "engine/game.h"
#include "engine/game_moves.h"
#include "engine/search_thread.h"
#include "movegen/attacks.h"
#include "movegen/movegen.h"
#include "position/make_move.h"
#include "report/output.h"
#include "search/search.h"
#include "search/settings.h"
#include "search/thread_flags.h"
#include "xboard/move_text.h"

Move ponder_move{};

namespace {

bool root_moves_stale = false;

// The expected reply to the engine's last move and where it applies.
Move reply_to_last_move{};
uint64_t reply_key = 0;
int reply_plies = -1;

// The opponent reply to ponder on: expected_reply when it is one of the
// opponent's moves in the new position and does not leave his king in check.
void start_pondering() {
    if (!settings.ponder.load() || is_no_move(expected_reply)) return;
    const Move* reply = nullptr;
    for (const Move* m = root_moves; m != root_moves_end; ++m)
        if (same_move(*m, expected_reply)) reply = m;
    if (!reply) return;
    const Move move = *reply;
    play_game_move(move);
    // Pseudo-legal only: a reply that leaves the mover's king attacked is
    // taken back and not pondered on.
    if (king_attacked(current_position, -current_position.side_to_move)) {
        take_back_game_move();
        return;
    }
    ponder_move = move;
    pondering.store(true);
    time_budget.max_us.store(0);
    time_budget.target_us.store(0);
    wake_search();
}

// A search that was stopped before it had scored any move leaves no move
// although the game goes on. The engine still owes one: it searches the
// position once more (not after a search that was such a second try, so a
// search that can never find a move cannot loop). False when the game is
// really over.
bool search_again_for_owed_move() {
    if (last_search_was_retry()) return false;
    Position& p = current_position;
    if (king_attacked(p, -p.side_to_move)) return false;  // the side to move could take the king
    Move list[MAX_MOVES];
    Move* end = generate_moves(p, list);
    bool legal = false;
    for (Move* m = list; m != end && !legal; ++m) {
        make_move(p, *m);
        legal = !king_attacked(p, p.side_to_move);
        unmake_move(p);
    }
    if (!legal) return false;
    compute_time_budget();
    wake_search_retry();
    return true;
}

}  // namespace

void handle_finished_search() {
    // 1. The thread has set the flag and is about to wait.
    await_search_idle();
    // 2. Take the result. A search stopped by a command that then changed
    // the game (a move recorded in force mode, a new side to move) searched
    // another position: its move must not be played here.
    const int mode = settings.mode.load();
    search_done.store(false);
    if (!searched_game_position()) return;
    if (mode == MODE_NORMAL) {
        // 3.1 Nobody asked for a move (a ponder search, an overtaken one).
        if (!engine_to_move.load()) return;
        // 3.2 No legal move: the game is over.
        if (is_no_move(best_move)) {
            if (search_again_for_owed_move()) return;
            engine_print("\ngame has ended.\n");
            return;
        }
        // 3.3 The move line.
        const Move move = best_move;
        engine_print("\nmove %s\n\n", move_text(move));
        // 3.4 A forced mate found: announce it and stop playing.
        if (root_score * 100 >= 51200) {
            engine_print("\ncomputer mates\n");
            settings.mode.store(MODE_FORCE);
        }
        // 3.5 Play it and prepare the opponent's turn.
        play_game_move(move);
        compute_time_budget();
        prepare_root();
        set_root_moves_outdated(false);
        reply_to_last_move = expected_reply;
        reply_key = current_position.position_key;
        reply_plies = current_position.undo_top;
        // 3.6 Ponder on the expected reply.
        start_pondering();
        // 3.7 The move is paid.
        engine_to_move.store(false);
    } else if (mode == MODE_AUTOPLAY) {
        if (!is_no_move(best_move)) {
            const Move move = best_move;
            engine_print("move %s\n", move_text(move));
            play_game_move(move);
            compute_time_budget();
            prepare_root();
            set_root_moves_outdated(false);
        } else {
            engine_print("\ngame has ended.\n");
            engine_print("\ncomputer mates\n");
        }
    }
}

void set_root_moves_outdated(bool outdated) { root_moves_stale = outdated; }
bool root_moves_outdated() { return root_moves_stale; }

Move engine_expected_reply() {
    const Position& p = current_position;
    if (p.position_key != reply_key || p.undo_top != reply_plies) return Move{};
    return reply_to_last_move;
}
