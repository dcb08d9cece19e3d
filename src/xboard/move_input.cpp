// Move input: the opponent's move, matched against the root moves, and what
// it does to a ponder search.
#include "xboard/move_input.h"

#include "engine/game.h"
#include "engine/game_moves.h"
#include "engine/search_thread.h"
#include "report/output.h"
#include "search/settings.h"
#include "search/thread_flags.h"
#include "xboard/move_text.h"
#include "xboard/xboard.h"

void user_move(const char* text) {
    // An engine move that is ready is played before the opponent's reply is
    // taken, so that the reply meets the position it was made in.
    if (search_done.load()) handle_finished_search();
    // The root moves must be those of the board.
    if (root_moves_outdated() && !pondering.load()) {
        if (!search_idle() && settings.mode.load() == MODE_NORMAL) return;  // thinking: dropped below anyway
        stop_search();
        prepare_root();
        set_root_moves_outdated(false);
    }

    // 1. Exactly one of the side to move's moves must fit the text.
    Move m;
    if (!parse_move(text, m, root_moves, root_moves_end)) {
        engine_print("\nIllegal move: %s\n", text);
        return;
    }
    if (pondering.load()) {
        if (same_move(m, ponder_move)) {
            // 2.1 Ponder hit: the ponder search goes on as the real search.
            compute_time_budget();
            engine_to_move.store(true);
            pondering.store(false);
            set_root_moves_outdated(true);
            // If it has already ended, its result was dropped: search anew.
            if (search_idle() && !search_done.load()) wake_search();
            return;
        }
        // 2.2 Ponder miss: the actual move replaces the pondered one.
        stop_search();
        search_done.store(false);
        take_back_game_move();
        play_game_move(m);
        prepare_root();
        compute_time_budget();
        engine_to_move.store(true);
        pondering.store(false);
        wake_search();
        return;
    }
    // 3.1 Thinking on its own move, the engine takes no opponent move.
    if (!search_idle() && settings.mode.load() == MODE_NORMAL) return;
    // 3.2 Record the move and, unless in force mode, search the reply.
    stop_search();
    play_game_move(m);
    prepare_root();
    compute_time_budget();
    engine_to_move.store(true);
    if (settings.mode.load() != MODE_FORCE) wake_search();
}
