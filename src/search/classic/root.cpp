// The Classic root search: a book move, or iterative deepening from two plies on
// over the sorted root list, with the stop rules and the published results.
#include <atomic>
#include <cmath>
#include <cstdlib>

#include "book/book.h"
#include "eval/tables.h"
#include "movegen/attacks.h"
#include "movegen/movegen.h"
#include "position/make_move.h"
#include "report/game_log.h"
#include "report/stats.h"
#include "report/thinking.h"
#include "search/scores.h"
#include "search/search.h"
#include "search/root_common.h"
#include "search/classic/search_internal.h"
#include "search/settings.h"
#include "search/tablebase_root.h"
#include "search/thread_flags.h"
#include "search/classic/tt.h"

namespace {

constexpr PlyDepth FIRST_ITERATION_DEPTH = 2 * ONE_PLY;
constexpr Score ROOT_WINDOW = MATE_THRESHOLD;  // root window (alpha, 128)
constexpr Score FALLING_SCORE_MARGIN = 0.25f;  // a score this far below the last iteration is falling

inline void request_stop() { abort_search.store(true, std::memory_order_relaxed); }

inline int64_t elapsed_us() { return clock_us() - static_cast<int64_t>(search_start_us); }

inline void clear_move(Move& m) { m.from = m.to = 0; }

// After best_move: the reply the main table holds for the position after
// it, if that is a legal move there. The position is restored.
void find_expected_reply(Position& p) {
    const int side = p.side_to_move;
    make_move(p, best_move);
    mark_check_squares(p);  // maps around our king, for the replies' check flags
    p.side_to_move = -side;
    const HashEntry* entry = hash_probe(p);
    if (entry != nullptr && (entry->from_idx != 0 || entry->to_idx != 0)) {
        const SquareOffset from = static_cast<SquareOffset>(entry->from_idx) * 4;
        const SquareOffset to = static_cast<SquareOffset>(entry->to_idx) * 4;
        const uint8_t type = entry->move_type;
        Move replies[MAX_MOVES];
        Move* end = generate_moves(p, replies);
        for (Move* m = replies; m != end; ++m) {
            if (m->from != from || m->to != to || m->type != type) continue;
            make_move(p, *m);
            const bool legal = !king_attacked(p, -side);
            unmake_move(p);
            if (legal) expected_reply = *m;
            break;
        }
    }
    p.side_to_move = side;
    unmake_move(p);
}

// Moves list[i] to the front; the moves before it move down one place.
inline void move_to_front(Move* list, int i) {
    const Move m = list[i];
    for (int k = i; k > 0; --k) list[k] = list[k - 1];
    list[0] = m;
}

// Deletes list[i]; the later moves move up one place.
inline void delete_move(Move* list, int& count, int i) {
    for (int k = i; k + 1 < count; ++k) list[k] = list[k + 1];
    --count;
}

// "go searchmoves": only the named moves stay in the list, in their order;
// when none of them is there, all do.
int keep_allowed_moves(Move* list, int count) {
    int kept = 0;
    for (int i = 0; i < count; ++i)
        if (root_move_allowed(list[i])) list[kept++] = list[i];
    return kept > 0 ? kept : count;
}

// The first legal move of the list, as the answer of a search that was
// stopped before it could score one.
bool take_first_legal_move(Position& p, const Move* list, int count) {
    for (int i = 0; i < count; ++i) {
        make_move(p, list[i]);
        const bool legal = !king_attacked(p, p.side_to_move);
        unmake_move(p);
        if (legal) {
            best_move = list[i];
            best_root_move = list[i];
            return true;
        }
    }
    return false;
}

}  // namespace

bool classic_stop_armed = true;

void classic_search_root(PlyDepth max_depth) {
    Position& p = current_position;
    const int side = p.side_to_move;

    // 1. The game log gets the position first, book moves included.
    if (logging.load()) log_search_start(p);

    // 2. A fresh start.
    solution_time_us = 0;
    abort_search.store(false);
    clear_move(best_move);
    clear_move(best_root_move);  // no report shows a variation of an earlier search
    clear_move(expected_reply);
    stat_pos = stat_qpos = stat_moves = stat_qmoves = 0;
    clear_root_tables();
    classic_table_rule = TableProbeRule{};
    reset_clock_poll();

    // 3. The side to move could capture the king: no move. A game so long
    // that the undo stack has no room for a search gets no move either.
    if (king_attacked(p, -side)) return;
    if (p.undo_top > MAX_UNDO_LIMIT - 1) return;

    // 4. Book.
    Move list[MAX_MOVES];
    if (!book_disabled.load() && !chess960.load() && !p.shuffled_castling && choose_book_move(p, list)) return;

    // 5. Tables for this root, the root moves sorted by their evaluation.
    build_eval_tables(p);
    p.side_to_move = -side;
    mark_check_squares(p);
    p.side_to_move = side;
    Move* const end = generate_moves(p, list);
    int count = static_cast<int>(end - list);
    stat_pos += static_cast<uint64_t>(count);
    if (root_move_filter_count > 0) count = keep_allowed_moves(list, count);
    if (count >= 2) sort_moves(list, list + count - 1, side);
    // 5.1 Where the endgame tables hold the root, only the moves that keep
    // its best result stay.
    classic_table_rule = prepare_root_tables(p, list, count);

    // 6. The clock starts with an empty table.
    search_start_us = static_cast<uint64_t>(clock_us());
    clear_main_hash();
    search_start2_us = static_cast<uint64_t>(clock_us());

    // 7. Iterative deepening from two plies.
    classic_stop_armed = false;
    bool search_over = false;
    iteration_depth = FIRST_ITERATION_DEPTH;
    while (iteration_depth <= max_depth) {
        // 8.1
        root_score = -MATE_SCORE;
        p.undo_limit = p.undo_top + SEARCH_UNDO_ROOM;
        if (p.undo_limit > MAX_UNDO_LIMIT) p.undo_limit = MAX_UNDO_LIMIT;
        if (count == 0) {
            root_move_count = 0;
            search_over = true;
            break;
        }
        Score alpha = -ROOT_WINDOW;

        // 8.2 Every root move with the window (alpha, 128).
        for (int i = 0; i < count;) {
            root_move_index = i;
            // 8.2.1 Illegal moves leave the list for good.
            make_move(p, list[i]);
            if (king_attacked(p, side)) {
                unmake_move(p);
                delete_move(list, count, i);
                continue;
            }
            // 8.2.2
            report_current_move(list[i], i + 1);
            p.side_to_move = -side;
            const Score v = -alpha_beta(p, settings.null_reduction, 1, -ROOT_WINDOW, -alpha, iteration_depth - ONE_PLY);
            p.side_to_move = side;
            unmake_move(p);

            // 8.2.3 A new best move; results after a stop request are ignored.
            bool end_iteration = false;
            if (v > root_score && !stopped()) {
                best_move = list[i];
                best_root_move = list[i];
                root_score = v;
                print_thinking();
                move_to_front(list, i);
                check_expected_move(best_move);
                if (v >= MATE_THRESHOLD && iteration_depth > FIRST_ITERATION_DEPTH) {
                    end_iteration = true;
                } else if (v > alpha) {
                    alpha = v;
                }
            }
            if (end_iteration) break;

            // 8.2.4 Target time, unless the score is falling; the first
            // iteration always ends.
            const uint64_t target_us = time_budget.target_us.load(std::memory_order_relaxed);
            if (classic_stop_armed && root_score > previous_score - FALLING_SCORE_MARGIN && target_us != 0 && i != 0 &&
                elapsed_us() > static_cast<int64_t>(target_us) + time_grace_us.load(std::memory_order_relaxed)) {
                request_stop();
                break;
            }
            ++i;
        }

        // 8.3 Mate, stop request or a single legal move end the search. A
        // stop that came in the first iteration counts from here.
        classic_stop_armed = true;
        root_move_count = count;
        if (std::abs(static_cast<int>(root_score)) > static_cast<int>(MATE_THRESHOLD) || stopped() || count <= 1) {
            search_over = true;
            break;
        }
        previous_score = root_score;
        iteration_depth += ONE_PLY;
    }

    // 9. At the depth limit the printed depth is the last completed one.
    classic_stop_armed = true;
    if (!search_over) iteration_depth -= 1;

    // A stop inside the first root move of an iteration leaves nothing
    // scored in it. An empty best move would mean the game is over, so a
    // search stopped before any move was scored answers with the first
    // legal move of the sorted list; and -512 would report a mate against
    // the root side, so the last completed iteration's depth and score
    // stand for a best move that iteration found.
    if (stopped()) {
        if (is_no_move(best_move)) {
            if (take_first_legal_move(p, list, count)) root_score = draw_score;
        } else if (root_score == -MATE_SCORE && iteration_depth > FIRST_ITERATION_DEPTH) {
            root_score = previous_score;
            iteration_depth -= ONE_PLY;
        }
    }

    // The opponent's expected reply, for pondering.
    if (!is_no_move(best_move)) find_expected_reply(p);

    // 10.
    root_score = table_backed_score(root_score);
    print_thinking();
}
