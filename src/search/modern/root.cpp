// The Modern root search: a book move, or iterative deepening from one ply
// with aspiration windows around the last score, the root moves ordered by
// the previous iteration, and a time plan that stops early when one move
// stands out and thinks longer when the best move changes or the score
// falls. The main table is kept between searches and ages instead. Helper
// threads, when there are any, run the same iterations on copies of the
// root and share only the main table; the main thread alone reports,
// watches the clock and publishes the result.
#include <algorithm>
#include <atomic>
#ifdef __GLIBC__
#include <malloc.h>
#endif

#include "eval/tables.h"
#include "movegen/attacks.h"
#include "movegen/movegen.h"
#include "position/make_move.h"
#include "report/game_log.h"
#include "report/stats.h"
#include "report/thinking.h"
#include "search/modern/context.h"
#include "search/modern/move_picker.h"
#include "search/modern/node_search.h"
#include "search/modern/search_key.h"
#include "search/modern/see.h"
#include "search/modern/threads.h"
#include "search/modern/transposition.h"
#include "search/modern/tunables.h"
#include "search/memory_plan.h"
#include "search/root_common.h"
#include "search/search.h"
#include "search/settings.h"
#include "search/tablebase_root.h"
#include "search/strength.h"
#include "search/thread_flags.h"

namespace modern {

namespace {

constexpr int ASPIRATION_DEPTH = 4;
constexpr int MAX_ITERATION = MAX_PLY - 8;

// Time plan: the share of the soft limit after which no new iteration is
// started (tuned), and the factors that stretch or shrink the soft limit.
constexpr double MAX_CHANGE_FACTOR = 2.5;
constexpr double MAX_FALLING_FACTOR = 1.6;
constexpr int STABLE_MAX = 8;

inline double percent(Tune t) { return tuned(t) / 100.0; }

inline int64_t elapsed_us() { return clock_us() - static_cast<int64_t>(search_start_us); }

// The root moves the rules allow (and "go searchmoves" names), table move
// first, then captures of the most valuable pieces, then by the incremental
// evaluation.
void collect_root_moves(Context& c, Position& p) {
    const int side = p.side_to_move;
    Move list[MAX_MOVES];
    Move* const end = generate_moves_with_checks(p, list);
    stat_pos += static_cast<uint64_t>(end - list);
    TableHit hit;
    const PackedMove table_move = table_probe(search_key(p), 0, hit) ? hit.move : NO_PACKED_MOVE;
    struct Ranked {
        Move move;
        int64_t rank;
    };
    Ranked ranked[MAX_MOVES];
    int n = 0;
    int filtered_out = 0;
    for (Move* m = list; m != end; ++m) {
        const PieceType victim = victim_of(p, *m);
        if (victim == KING || victim == -KING) continue;
        if (!make_legal(p, *m)) continue;
        unmake(p);
        if (!root_move_allowed(*m)) {
            ++filtered_out;
            continue;
        }
        int64_t rank = static_cast<int64_t>(to_value(static_cast<float>(side) * m->score));
        if (is_tactical(p, *m)) rank += 1000000 + 1000 * see_value(victim);
        if (matches(table_move, *m)) rank = INT64_MAX;
        ranked[n++] = {*m, rank};
    }
    // "go searchmoves" naming no legal move searches them all.
    if (n == 0 && filtered_out > 0) {
        const int saved = root_move_filter_count;
        root_move_filter_count = 0;
        collect_root_moves(c, p);
        root_move_filter_count = saved;
        return;
    }
    std::stable_sort(ranked, ranked + n, [](const Ranked& a, const Ranked& b) { return a.rank > b.rank; });
    c.root_count = n;
    for (int i = 0; i < n; ++i) {
        c.root_moves[i] = RootMove{};
        c.root_moves[i].move = ranked[i].move;
    }
}

// One pass over the root moves from `first` on (the lines above it are
// already chosen in MultiPV) with the window (alpha, beta). The first move
// gets the full window, the others a null window first. Returns the best
// score; a stop leaves the moves searched so far scored.
Value search_root_moves(Context& c, Position& p, Value alpha, Value beta, int depth, int first) {
    StackEntry* const ss = c.stack();
    RootMove* const list = c.root_moves;
    Value best = -VALUE_INFINITE;
    for (int i = first; i < c.root_count; ++i) {
        RootMove& rm = list[i];
        const Move m = rm.move;
        if (c.main_thread) {
            root_move_index = i;
            report_current_move(m, i + 1);
        }
        // Asked before the move is made: after it, the mover stands on the
        // target and every move would look like a capture.
        const bool tactical = is_tactical(p, m);
        make_child(c, p, m, 0);
        ++c.moves;
        ss->move = pack(m);
        ss->moved_piece = m.piece;
        ss->moved_to = static_cast<int8_t>(square64(m.to));
        ss->continuation = &c.continuation[piece_index(m.piece)][square64(m.to)];
        const bool gives_check = ss[1].in_check;
        const int new_depth = depth - 1 + (gives_check ? 1 : 0);
        Value v;
        if (i == first) {
            v = -search<true>(c, p, -beta, -alpha, new_depth, 1, false);
        } else {
            const bool quiet = !tactical && !gives_check;
            const int number = i - first + 1;
            int r = (depth >= 3 && number >= 4 && quiet) ? std::max(reduction(depth, number) - 1, 0) : 0;
            if (r > new_depth - 1) r = std::max(new_depth - 1, 0);
            v = -search<false>(c, p, -alpha - 1, -alpha, new_depth - r, 1, true);
            if (v > alpha && r > 0) v = -search<false>(c, p, -alpha - 1, -alpha, new_depth, 1, false);
            if (v > alpha && v < beta) v = -search<true>(c, p, -beta, -alpha, new_depth, 1, false);
        }
        unmake(p);
        if (stop_requested(c)) return best;

        if (i == first || v > alpha) {
            rm.score = v;
            update_variation(rm.pv, m, ss[1].pv);
            if (i > first && first == 0) c.best_move_changes += 1.0;
        } else {
            rm.score = -VALUE_INFINITE;
        }
        if (v > best) best = v;
        if (v > alpha) {
            // The new best move goes to the front at once, so that a stop
            // later in this pass still plays it.
            if (i > first) std::rotate(list + first, list + i, list + i + 1);
            alpha = v;
            if (v >= beta) break;
        }
    }
    return best;
}

// Moves scored in this pass first, by score; the others keep their order.
// A stable insertion sort, the order std::stable_sort gives, without the
// buffer it would allocate on every pass of every thread; the list is
// nearly sorted after a pass, so few moves move.
void sort_root_moves(Context& c, int first, int last) {
    RootMove* const list = c.root_moves;
    for (int i = first + 1; i < last; ++i) {
        if (!(list[i].score > list[i - 1].score)) continue;
        const RootMove moving = list[i];
        int j = i;
        for (; j > first && moving.score > list[j - 1].score; --j) list[j] = list[j - 1];
        list[j] = moving;
    }
}

// The MultiPV lines of the report, from the first `lines` root moves.
void publish_lines(const Context& c, int lines) {
    root_line_count = lines > 1 ? lines : 0;
    for (int k = 0; k < root_line_count; ++k) {
        const RootMove& rm = c.root_moves[k];
        RootLine& line = root_lines[k];
        line.score = to_score(rm.score);
        line.length = std::min(rm.pv.length, ROOT_PV_MAX);
        for (int i = 0; i < line.length; ++i) line.moves[i] = rm.pv.moves[i];
        if (line.length == 0) {
            line.moves[0] = rm.move;
            line.length = 1;
        }
    }
}

// The node counters of the report: this thread's and the helpers'.
void publish_counts(const Context& c) {
    stat_moves = c.moves + helper_moves();
    stat_qmoves = c.qmoves + helper_qmoves();
    root_seldepth = c.seldepth;
}

// The results the rest of the engine reads.
void publish(const Context& c, const RootMove& rm, Value score, int depth) {
    best_move = rm.move;
    best_root_move = rm.move;
    root_score = to_score(score);
    const int n = std::min(rm.pv.length, ROOT_PV_MAX);
    for (int i = 0; i < n; ++i) root_pv[i] = rm.pv.moves[i];
    root_pv_length = n;
    if (n == 0) {
        root_pv[0] = rm.move;
        root_pv_length = 1;
    }
    iteration_depth = depth * ONE_PLY;
    publish_counts(c);
}

// The reply to ponder on: the variation's second move, else the table's
// move in the position after best_move when it is legal there.
void find_expected_reply(Position& p) {
    if (root_pv_length >= 2) {
        expected_reply = root_pv[1];
        return;
    }
    make_legal(p, best_move);
    TableHit hit;
    if (table_probe(search_key(p), 1, hit) && hit.move != NO_PACKED_MOVE) {
        Move replies[MAX_MOVES];
        Move* const end = generate_moves_with_checks(p, replies);
        for (Move* m = replies; m != end; ++m) {
            if (!matches(hit.move, *m)) continue;
            if (make_legal(p, *m)) {
                unmake(p);
                expected_reply = *m;
            }
            break;
        }
    }
    unmake(p);
}

// The soft limit of a timed search in microseconds, 0 when there is none:
// the budget's target, an even share of the clock in both protocols.
int64_t soft_limit_us() { return static_cast<int64_t>(time_budget.target_us.load(std::memory_order_relaxed)); }

// After an iteration: is there time for another one?
bool time_for_next_iteration(const Context& c, int stable_iterations, Value score, Value last_score) {
    const int64_t soft = soft_limit_us();
    if (soft == 0) return true;
    double factor = std::min(1.0 + percent(Tune::MoveChangeWeight) * c.best_move_changes, MAX_CHANGE_FACTOR);
    if (last_score != VALUE_NONE && score < last_score - cp(tuned(Tune::FallingScore)))
        factor *= std::min(1.0 + static_cast<double>(last_score - score) / cp(100) * 0.6, MAX_FALLING_FACTOR);
    factor *= percent(Tune::StableStart) - percent(Tune::StableStep) * std::min(stable_iterations, STABLE_MAX);
    double limit = static_cast<double>(soft) * factor;
    const uint64_t hard = time_budget.max_us.load(std::memory_order_relaxed);
    if (hard != 0 && limit > static_cast<double>(hard)) limit = static_cast<double>(hard);
    return static_cast<double>(elapsed_us()) < limit * percent(Tune::NewIterationShare);
}

bool timed_search() { return time_budget.max_us.load(std::memory_order_relaxed) != 0; }

// The main thread's lines of its last finished iteration, for a playing
// level to choose among; and whether the thinking line of the present
// result has been printed, so that the final report does not repeat it.
RootMove level_lines[MAX_LEVEL_CANDIDATES];
int level_line_count = 0;
bool result_printed = false;

// A playing level may play another of the last iteration's lines than the
// best: one within the level's loss bound, less often the more it loses.
// A line found better in a stopped iteration, or a mate, is always played.
void choose_level_move(Context& c) {
    const LevelPlan& plan = running_level();
    if (!plan.active || level_line_count < 2 || !same_move(level_lines[0].move, best_move)) return;
    const Value best = level_lines[0].score;
    if (is_mate_value(best)) return;
    int losses[MAX_LEVEL_CANDIDATES];
    for (int i = 0; i < level_line_count; ++i) {
        const Value v = level_lines[i].score;
        losses[i] = v <= -VALUE_INFINITE || is_mate_value(v) ? -1 : (best - v) * 100 / VALUE_PAWN;
    }
    const int k = choose_level_candidate(plan, losses, level_line_count, level_random());
    if (k > 0) publish(c, level_lines[k], level_lines[k].score, c.completed_depth);
}

}  // namespace

void iterate(Context& c, Position& p, int last_depth, int lines, int report_lines, int helper_index) {
    Value score = VALUE_NONE;
    Value last_score = VALUE_NONE;
    int stable_iterations = 0;  // the context's counters start at zero with its new_search()
    prepare_network(c, p);
    for (int depth = 1; depth <= last_depth; ++depth) {
        // Helpers leave out some depths, each its own, so that the threads
        // spread over the next iterations instead of all searching one.
        if (helper_index > 0 && skips_depth(helper_index, depth)) continue;
        if (c.main_thread) {
            iteration_depth = depth * ONE_PLY;
            result_printed = false;
        }
        for (int i = 0; i < c.root_count; ++i) c.root_moves[i].previous_score = c.root_moves[i].score;
        const Move previous_best = c.root_moves[0].move;

        // 1. Each line in turn (one unless MultiPV asks for more), with an
        // aspiration window around its last score, widened on failure.
        Value alpha = -VALUE_INFINITE;
        Value v = -VALUE_INFINITE;
        for (int line = 0; line < lines && !stop_requested(c); ++line) {
            const Value centre = line == 0 ? score : c.root_moves[line].previous_score;
            Value delta = cp(tuned(Tune::AspirationWindow));
            Value beta = VALUE_INFINITE;
            alpha = -VALUE_INFINITE;
            if (depth >= ASPIRATION_DEPTH && centre != VALUE_NONE && centre > -VALUE_INFINITE && !is_mate_value(centre)) {
                alpha = std::max(centre - delta, -VALUE_INFINITE);
                beta = std::min(centre + delta, VALUE_INFINITE);
            }
            for (;;) {
                const Value found = search_root_moves(c, p, alpha, beta, depth, line);
                sort_root_moves(c, line, c.root_count);
                if (stop_requested(c)) break;
                if (found <= alpha) {
                    beta = (alpha + beta) / 2;
                    alpha = std::max(found - delta, -VALUE_INFINITE);
                } else if (found >= beta) {
                    beta = std::min(found + delta, VALUE_INFINITE);
                } else {
                    if (line == 0) v = found;
                    break;
                }
                delta += delta / 2;
            }
        }
        if (lines > 1 && !stop_requested(c)) sort_root_moves(c, 0, lines);

        // 2. A stopped iteration counts only for a move it proved better.
        const RootMove& first = c.root_moves[0];
        if (stop_requested(c)) {
            if (c.main_thread && c.completed_depth > 0 && first.score > -VALUE_INFINITE &&
                !same_move(first.move, previous_best) && first.score > alpha) {
                publish(c, first, first.score, c.completed_depth);
                result_printed = false;
            }
            break;
        }
        c.completed_depth = depth;
        last_score = score;
        score = lines > 1 ? first.score : v;
        if (!c.main_thread) continue;

        // 3. The main thread reports the iteration.
        publish(c, first, score, depth);
        publish_lines(c, report_lines);
        print_thinking();
        result_printed = true;
        if (running_level().active) {
            level_line_count = std::min(lines, MAX_LEVEL_CANDIDATES);
            for (int i = 0; i < level_line_count; ++i) level_lines[i] = c.root_moves[i];
        }
        check_expected_move(best_move);
        if (stop_requested(c)) break;
        const int mate_goal = mate_goal_plies.load(std::memory_order_relaxed);
        if (mate_goal > 0 && score >= mate_in(mate_goal)) break;

        // 4. Nodes and time: stop when the soft node limit is passed or the
        // next iteration cannot finish in time.
        const uint64_t soft_nodes = soft_node_limit.load(std::memory_order_relaxed);
        if (soft_nodes != 0 && c.moves + c.qmoves + helper_moves() + helper_qmoves() >= soft_nodes) break;
        stable_iterations = same_move(first.move, previous_best) ? stable_iterations + 1 : 0;
        if (timed_search()) {
            if (c.root_count == 1 && depth >= 4) break;
            if (is_mate_value(score) && depth >= 2 * (VALUE_MATE - std::abs(score)) + 2) break;
            if (!time_for_next_iteration(c, stable_iterations, score, last_score)) break;
        }
        c.best_move_changes *= 0.5;
    }
}

void Context::clear_tables() {
    for (auto& side : history)
        for (auto& from : side)
            for (int16_t& h : from) h = 0;
    for (auto& piece : counter_moves)
        for (PackedMove& m : piece) m = NO_PACKED_MOVE;
    for (auto& piece : continuation)
        for (auto& to : piece)
            for (auto& next : to)
                for (int16_t& h : next) h = 0;
    for (auto& side : pawn_correction)
        for (int32_t& e : side) e = 0;
    for (auto& piece : capture_history)
        for (auto& to : piece)
            for (int16_t& h : to) h = 0;
}

void Context::new_search() {
    for (StackEntry& e : stack_storage) e = StackEntry{};
    moves = qmoves = 0;
    seldepth = 0;
    poll_counter = 0;
    null_move_min_ply = 0;
    completed_depth = 0;
    best_move_changes = 0.0;
}

}  // namespace modern

using namespace modern;

void modern_new_game() {
    table_clear();
    main_context().clear_tables();
    clear_helper_tables();
#ifdef __GLIBC__
    // Memory freed during the last game (a network loaded, helpers gone)
    // goes back to the system, so that a long session does not keep what
    // its busiest moment took.
    malloc_trim(0);
#endif
}

void modern_search_root(PlyDepth max_depth) {
    Position& p = current_position;
    const int side = p.side_to_move;
    static const bool reductions_ready = (init_reductions(), true);
    (void)reductions_ready;

    // 1. The game log gets the position first, book moves included.
    if (logging.load()) log_search_start(p);

    // 2. A fresh start.
    solution_time_us = 0;
    abort_search.store(false);
    best_move = best_root_move = expected_reply = Move{};
    root_pv_length = 0;
    root_seldepth = 0;
    root_line_count = 0;
    stat_pos = stat_qpos = stat_moves = stat_qmoves = 0;
    clear_root_tables();
    Context& c = main_context();
    c.new_search();

    // 3. The side to move could capture the king, or the game is too long
    // for the undo stack to hold a search: no move.
    if (king_attacked(p, -side)) return;
    if (p.undo_top > MAX_UNDO_LIMIT - 1) return;

    // 4. Book.
    Move book_list[MAX_MOVES];
    if (!book_disabled.load() && !chess960.load() && !p.shuffled_castling && choose_book_move(p, book_list)) return;

    // 5. The thread count asked for since the last search, with the memory
    // shared out again when one size covers all tables; then the tables
    // for this root, and its legal moves.
    // A playing level searches on one thread: more would make it stronger
    // than its calibration.
    const LevelPlan& level = running_level();
    if (const int wanted = level.active ? 1 : settings.threads.load(); wanted != search_threads()) {
        set_search_threads(wanted);
        if (const int64_t total = settings.memory_bytes.load(); total > 0) share_memory(total, search_threads());
    }
    build_eval_tables(p);
    search_start_us = static_cast<uint64_t>(clock_us());
    table_new_search();
    search_start2_us = static_cast<uint64_t>(clock_us());
    collect_root_moves(c, p);
    // 5.1 Where the endgame tables hold the root, only the moves that keep
    // its best result are searched.
    {
        Move moves[MAX_MOVES];
        int n = c.root_count;
        for (int i = 0; i < n; ++i) moves[i] = c.root_moves[i].move;
        const TableProbeRule rule = prepare_root_tables(p, moves, n);
        if (n != c.root_count) {
            for (int i = 0; i < n; ++i) {
                c.root_moves[i] = RootMove{};
                c.root_moves[i].move = moves[i];
            }
            c.root_count = n;
        }
        c.tb_cardinality = rule.cardinality;
        c.tb_probe_depth = rule.depth;
        c.tb_rule50 = rule.rule50;
    }
    root_move_count = c.root_count;
    if (c.root_count == 0) {
        root_score = king_attacked(p, side) ? -MATE_SCORE : draw_score;
        iteration_depth = 0;
        print_thinking();
        return;
    }
    p.undo_limit = std::min(p.undo_top + MAX_PLY + 8, MAX_UNDO_LIMIT);

    // 6. Iterative deepening, with the helpers on copies of this root.
    const int last_depth = std::clamp(max_depth / ONE_PLY, 1, MAX_ITERATION);
    const int report_lines = std::clamp(settings.multi_pv.load(), 1, std::min(c.root_count, MAX_MULTI_PV));
    const int lines = level.active ? std::min(std::max(report_lines, level.candidates), c.root_count) : report_lines;
    level_line_count = 0;
    result_printed = false;
    start_helpers(p, c, last_depth);
    iterate(c, p, last_depth, lines, report_lines, 0);
    stop_helpers();

    // 7. A search stopped before its first iteration ended still answers.
    if (c.completed_depth == 0 && is_no_move(best_move)) {
        best_move = best_root_move = c.root_moves[0].move;
        root_pv[0] = best_move;
        root_pv_length = 1;
        root_score = draw_score;
        iteration_depth = 0;
    } else if (lines == 1) {
        // A helper that completed a deeper iteration with a better score
        // speaks for the search.
        const Context* voice = deepest_helper(c.completed_depth);
        if (voice != nullptr && voice->root_moves[0].score > c.root_moves[0].score) {
            publish(*voice, voice->root_moves[0], voice->root_moves[0].score, voice->completed_depth);
            result_printed = false;
        }
    }
    if (const Move chosen = best_move; c.completed_depth > 0) {
        choose_level_move(c);
        if (!same_move(chosen, best_move)) result_printed = false;
    }
    publish_counts(c);

    // 8. The opponent's expected reply, for pondering; the final report
    // unless the last iteration's line already said all of it (the lines
    // print the tables' score already).
    root_score = table_backed_score(root_score);
    find_expected_reply(p);
    if (!result_printed) print_thinking();
}
