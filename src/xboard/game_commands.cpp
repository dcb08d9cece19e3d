// Take-backs, hints and the book display: the commands a player sends about
// the game rather than about the engine.
#include "xboard/game_commands.h"

#include "book/book.h"
#include "book/book_file.h"
#include "engine/game.h"
#include "engine/game_moves.h"
#include "engine/search_thread.h"
#include "position/make_move.h"
#include "report/output.h"
#include "search/search.h"
#include "search/settings.h"
#include "search/thread_flags.h"
#include "xboard/move_text.h"
#include "xboard/xboard.h"

namespace {

// The short search of "hint": a few plies, and never long.
constexpr PlyDepth HINT_DEPTH = 5 * ONE_PLY;
constexpr uint64_t HINT_TARGET_US = 100000;
constexpr uint64_t HINT_MAX_US = 250000;

// The legal move of the current position that is `m`, or null.
const Move* root_move(const Move& m) {
    if (is_no_move(m)) return nullptr;
    for (const Move* r = root_moves; r != root_moves_end; ++r)
        if (same_move(*r, m)) return r;
    return nullptr;
}

// The position the player is to move in, as a copy: while the engine
// ponders, the board holds the pondered move, which is taken back here.
Position& player_position() {
    static Position view;
    view = game_position_view();
    if (pondering.load() && view.undo_top > 0) {
        view.side_to_move = -view.side_to_move;
        unmake_move(view);
    }
    return view;
}

// Runs a short search of the current position on this thread (the search
// thread is idle) and returns its move, or no move. Everything the search
// would leave behind for the game is restored.
Move short_search_move() {
    const bool post = post_thinking.load();
    const bool log = logging.load();
    const uint64_t max_us = time_budget.max_us.load();
    const uint64_t target_us = time_budget.target_us.load();
    const int64_t grace_us = time_grace_us.load();
    const uint64_t nodes = node_limit.load();
    const Score score = previous_score;
    post_thinking.store(false);
    logging.store(false);
    time_budget.max_us.store(HINT_MAX_US);
    time_budget.target_us.store(HINT_TARGET_US);
    time_grace_us.store(0);
    node_limit.store(0);
    search_root(HINT_DEPTH);
    const Move* found = root_move(best_move);
    post_thinking.store(post);
    logging.store(log);
    time_budget.max_us.store(max_us);
    time_budget.target_us.store(target_us);
    time_grace_us.store(grace_us);
    node_limit.store(nodes);
    previous_score = score;
    if (found) return *found;
    return root_moves != root_moves_end ? root_moves[0] : Move{};
}

// The hint when neither the book nor the pondered move gives one.
Move searched_hint() {
    if (search_idle()) {
        if (root_moves == root_moves_end) return Move{};
        if (const Move* expected = root_move(engine_expected_reply())) return *expected;
        return short_search_move();
    }
    // Analysis: its best move so far, then it goes on.
    stop_search();
    Move hint{};
    if (const Move* best = searched_game_position() ? root_move(best_move) : nullptr)
        hint = *best;
    else if (root_moves != root_moves_end)
        hint = short_search_move();
    wake_search();
    return hint;
}

}  // namespace

void command_take_back(const char* command, int plies) {
    // The game as the GUI sees it: the pondered move is none of its moves.
    const bool ponder = pondering.load();
    const int game_plies = budget_context().plies - (ponder ? 1 : 0);
    if (game_plies < plies) {
        engine_print("Error (cannot undo): %s\n", command);
        return;
    }
    const int mode = settings.mode.load();
    cancel_ponder();
    stop_search();
    search_done.store(false);
    engine_to_move.store(false);
    Position& p = current_position;
    for (int i = 0; i < plies; ++i) {
        // The side of the move taken back is to move again, whatever
        // "white" or "black" said in between.
        const int mover = top_entry(p).move.piece > 0 ? 1 : -1;
        take_back_game_move();
        p.side_to_move = mover;
    }
    prepare_root();
    set_root_moves_outdated(false);
    if (mode == MODE_ANALYZE) wake_search();
}

void command_hint() {
    // The engine thinking on its own move has no move to suggest.
    if (!search_idle() && !pondering.load() && settings.mode.load() != MODE_ANALYZE) return;
    Move hint{};
    if (!book_disabled.load() && !chess960.load()) {  // no book in Chess960 games
        ListedBookMove book[MAX_MOVES];
        bool polyglot = false;
        if (list_book_moves(player_position(), book, polyglot) > 0) hint = book[0].move;
    }
    if (is_no_move(hint) && pondering.load()) hint = ponder_move;
    if (is_no_move(hint)) hint = searched_hint();
    if (!is_no_move(hint)) engine_print("Hint: %s\n", move_text(hint));
}

void command_bk() {
    ListedBookMove book[MAX_MOVES];
    bool polyglot = false;
    const int n = list_book_moves(player_position(), book, polyglot);
    if (book_in_use() == BookInUse::None) {
        engine_print(" no book: the book file was refused\n\n");
        return;
    }
    if (n == 0) {
        engine_print(" no book moves in this position\n\n");
        return;
    }
    for (int i = 0; i < n; ++i) {
        if (polyglot)
            engine_print(" %-8s %5.1f%%\n", move_text(book[i].move), book[i].value);
        else
            engine_print(" %-8s %+.2f\n", move_text(book[i].move), book[i].value);
    }
    engine_print("\n");
}
