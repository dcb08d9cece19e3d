// The Modern search below the root. Fail-soft principal variation search:
// the first move of a node gets the full window, the others a null window
// and a re-search when they beat alpha. Each step says what it prunes.
#include "search/modern/node_search.h"

#include <algorithm>
#include <cmath>

#include "movegen/attacks.h"
#include "movegen/legal.h"
#include "position/keys.h"
#include "position/make_move.h"
#include "search/modern/move_picker.h"
#include "search/modern/search_key.h"
#include "search/modern/see.h"
#include "search/modern/threads.h"
#include "search/modern/transposition.h"
#include "search/modern/tunables.h"
#include "search/modern/turns.h"
#include "search/search.h"
#include "tablebase/syzygy.h"

namespace modern {

namespace {

// --- Fixed numbers (the tuned ones are in tunables.h) -----------------------
constexpr int POLL_INTERVAL = 1024;              // nodes between two looks at the clock
constexpr int RAZOR_DEPTH = 2;
constexpr int NULL_MOVE_DEPTH = 2;
constexpr int NULL_MOVE_VERIFY_DEPTH = 12;
constexpr int IIR_DEPTH = 4;
constexpr int SEE_PRUNE_DEPTH = 8;
constexpr int LMR_DEPTH = 3;
constexpr int MAX_QUIETS_REMEMBERED = 64;
constexpr int MAX_CAPTURES_REMEMBERED = 32;
constexpr int SINGULAR_DEPTH = 8;
constexpr int SINGULAR_ENTRY_MARGIN = 3;  // the entry may be this much shallower
constexpr int MAX_DOUBLE_EXTENSIONS = 6;           // on one path
constexpr int CORRECTION_WEIGHT_SCALE = 256;
constexpr int CORRECTION_MAX = CORRECTION_GRAIN * VALUE_PAWN;  // a pawn at most
constexpr int TB_DEPTH_BONUS = 6;  // a table's result is stored as this much deeper than the node

// A tuned margin in the search's unit.
inline Value margin(Tune t) { return cp(tuned(t)); }

int reductions[MAX_PLY + 1][MAX_MOVES + 1];

// Quiet moves searched before the rest are pruned (late move pruning).
inline int late_move_count(int depth, bool improving) {
    const int base = tuned(Tune::LateMoveBase);
    return improving ? base + depth * depth : (base + depth * depth) / 2;
}

// A cutoff's history reward: steep from the first plies, where most cutoffs
// happen, and capped so that one deep cutoff does not outweigh many shallow ones.
inline int history_bonus(int depth) {
    return std::min(tuned(Tune::HistoryBonusPerPly) * depth - tuned(Tune::HistoryBonusOffset), tuned(Tune::HistoryBonusMax));
}

// Whether a timed search has run past its hard limit (and the grace).
inline bool past_hard_limit() {
    const uint64_t max_us = time_budget.max_us.load(std::memory_order_relaxed);
    if (max_us == 0) return false;
    const int64_t elapsed = clock_us() - static_cast<int64_t>(search_start_us);
    return elapsed > static_cast<int64_t>(max_us) + time_grace_us.load(std::memory_order_relaxed);
}

// 1. Clock and node limits, read by the main thread every POLL_INTERVAL
// nodes; every thread watches the stop flag. The helpers look at the clock
// too: with more threads than processors the main thread may wait long for
// its turn, and whichever thread runs at the hard limit stops them all.
inline bool poll(Context& c) {
    if (!c.main_thread) {
        if (++c.poll_counter >= POLL_INTERVAL) {
            c.poll_counter = 0;
            c.shared_moves.store(c.moves, std::memory_order_relaxed);
            c.shared_qmoves.store(c.qmoves, std::memory_order_relaxed);
            if (past_hard_limit()) abort_search.store(true, std::memory_order_relaxed);
            pass_turn();
        }
    } else {
        host_poll();
        const uint64_t nodes_allowed = search_node_limit();
        if (nodes_allowed != 0 && c.moves + c.qmoves + c.helper_nodes >= nodes_allowed)
            abort_search.store(true, std::memory_order_relaxed);
        if (++c.poll_counter >= POLL_INTERVAL) {
            c.poll_counter = 0;
            if (nodes_allowed != 0) c.helper_nodes = helper_moves() + helper_qmoves();
            if (past_hard_limit()) abort_search.store(true, std::memory_order_relaxed);
        }
    }
    return stop_requested(c);
}

inline bool has_pieces(const Position& p, int side) {
    return piece_list(p, ROOK * side).count + piece_list(p, BISHOP * side).count + piece_list(p, QUEEN * side).count +
               piece_list(p, KNIGHT * side).count >
           0;
}

inline bool bound_allows(Bound bound, Value v, Value alpha, Value beta) {
    return bound == BOUND_EXACT || (bound == BOUND_LOWER && v >= beta) || (bound == BOUND_UPPER && v <= alpha);
}

// The table move's entry, when its bound says more than the static value.
inline Value refine_eval(Value eval, const TableHit& hit) {
    if (hit.value == VALUE_NONE || is_mate_value(hit.value)) return eval;
    if (hit.bound == BOUND_EXACT || (hit.bound == BOUND_LOWER && hit.value > eval) ||
        (hit.bound == BOUND_UPPER && hit.value < eval))
        return hit.value;
    return eval;
}

// Moves the node's correction towards `error` (search result minus raw
// evaluation), the more the deeper the search was.
void update_correction(Context& c, const Position& p, Value error, int depth) {
    int32_t& entry = pawn_correction(c, p);
    const int weight = std::min(depth + 1, 16);
    const int64_t moved = (static_cast<int64_t>(entry) * (CORRECTION_WEIGHT_SCALE - weight) +
                           static_cast<int64_t>(error) * CORRECTION_GRAIN * weight) /
                          CORRECTION_WEIGHT_SCALE;
    entry = static_cast<int32_t>(std::clamp<int64_t>(moved, -CORRECTION_MAX, CORRECTION_MAX));
}

// A quiet move that cut off: it becomes a killer and the counter-move, its
// history rises and that of the quiet moves tried before it falls.
void reward_quiet_cutoff(Context& c, StackEntry* ss, int side, const Move& best, const Move* quiets, int quiet_count,
                         int depth) {
    const PackedMove pm = pack(best);
    if (ss->killers[0] != pm) {
        ss->killers[1] = ss->killers[0];
        ss->killers[0] = pm;
    }
    if (ss[-1].moved_piece != 0) c.counter_moves[piece_index(ss[-1].moved_piece)][ss[-1].moved_to] = pm;
    const int bonus = history_bonus(depth);
    history_update(quiet_history(c, side, best), bonus);
    continuation_update(ss, best, bonus);
    for (int i = 0; i < quiet_count; ++i) {
        if (same_move(quiets[i], best)) continue;
        history_update(quiet_history(c, side, quiets[i]), -bonus);
        continuation_update(ss, quiets[i], -bonus);
    }
}

// Any cutoff: the captures tried before it failed here; a capture that cut
// off gains.
void reward_capture_cutoff(Context& c, const Position& p, const Move& best, const Move* captures, int capture_count,
                           int depth) {
    const int bonus = history_bonus(depth);
    for (int i = 0; i < capture_count; ++i)
        history_update(capture_history(c, p, captures[i]), same_move(captures[i], best) ? bonus : -bonus);
}

}  // namespace

void init_reductions() {
    for (int d = 0; d <= MAX_PLY; ++d)
        for (int m = 0; m <= MAX_MOVES; ++m)
            reductions[d][m] = (d == 0 || m == 0) ? 0
                                                  : static_cast<int>(tuned(Tune::LmrBase) / 100.0 +
                                                                     std::log(d) * std::log(m) / (tuned(Tune::LmrDivisor) / 100.0));
}

int reduction(int depth, int move_number) {
    return reductions[depth > MAX_PLY ? MAX_PLY : depth][move_number > MAX_MOVES ? MAX_MOVES : move_number];
}

bool make_legal(Position& p, const Move& m) {
    const int side = p.side_to_move;
    make_move(p, m);
    if (king_attacked(p, side)) {
        unmake_move(p);
        return false;
    }
    p.side_to_move = -side;
    return true;
}

namespace {

// The child's stack entry, once m is made and the other side is to move.
// Its table bucket and cache entries are on their way while it starts.
inline void enter_child(Context& c, Position& p, int ply) {
    const uint64_t key = search_key(p);
    table_prefetch(key);
    prefetch_eval_caches(p, *c.caches);
    StackEntry& child = c.stack()[ply + 1];
    child.key = key;
    child.in_check = king_attacked(p, p.side_to_move) != 0;
    if (c.use_network) {
        nnue::Accumulator& acc = c.accumulators[ply + 1];
        acc.dirty = nnue::dirty_pieces_of_last_move(p);
        acc.mark_stale();
    }
}

// make_child in check, where most moves leave the king attacked: the checks
// and pins, found once, tell them without making them. `legal` is the
// answer of move_is_legal.
inline bool make_evasion(Context& c, Position& p, bool legal, const Move& m, int ply) {
    if (!legal) {
        make_unmake_list_order(p, m);
        return false;
    }
    make_move(p, m);
    p.side_to_move = -p.side_to_move;
    enter_child(c, p, ply);
    return true;
}

}  // namespace

void prepare_network(Context& c, const Position& root) {
    c.use_network = settings.use_network.load(std::memory_order_relaxed);
    if (!c.use_network) return;
    c.network = &nnue::active_network();
    nnue::refresh(*c.network, root, c.accumulators[0], c.refresh_cache);
}

bool make_child(Context& c, Position& p, const Move& m, int ply) {
    if (!make_legal(p, m)) return false;
    enter_child(c, p, ply);
    return true;
}

void unmake(Position& p) {
    p.side_to_move = -p.side_to_move;
    unmake_move(p);
}

template <bool Pv>
Value search(Context& c, Position& p, Value alpha, Value beta, int depth, int ply, bool cut_node) {
    // 1. The horizon: the quiescence search takes over, unless the move
    // into this node repeated a position (a repetition needs at least four
    // reversible half-moves).
    if (depth <= 0) {
        if (p.reversible_moves >= 4 && repetition_probe(p) == REPETITION_FOUND) {
            if constexpr (Pv) c.stack()[ply].pv.length = 0;
            return VALUE_DRAW;
        }
        return quiescence<Pv>(c, p, alpha, beta, ply);
    }

    StackEntry* const ss = c.stack() + ply;
    if constexpr (Pv) {
        ss->pv.length = 0;
        if (ply > c.seldepth) c.seldepth = ply;
    }
    const int side = p.side_to_move;

    // 2. Stop requests, the clock and the node limit.
    if (poll(c)) return VALUE_DRAW;

    // 3. Draws by repetition, by the fifty-move rule and with bare kings.
    const int rep_slot = repetition_probe(p);
    if (rep_slot == REPETITION_FOUND || p.reversible_moves >= 100) return VALUE_DRAW;
    if (Score bare; bare_kings_draw(p, bare)) return VALUE_DRAW;

    const bool in_check = ss->in_check;  // found by the move into this node
    if (ply >= MAX_PLY - 1 || p.undo_top >= p.undo_limit) return in_check ? VALUE_DRAW : evaluate(c, p, ply);

    // 4. Mate-distance pruning: no line here can beat a mate already found
    // nearer the root.
    alpha = alpha > mated_in(ply) ? alpha : mated_in(ply);
    beta = beta < mate_in(ply + 1) ? beta : mate_in(ply + 1);
    if (alpha >= beta) return alpha;

    ss->double_extensions = ss[-1].double_extensions;

    // 5. The table: a deep enough bound that decides the node ends it
    // outside the principal variation.
    const uint64_t key = ss->key;
    TableHit hit;
    const PackedMove excluded = ss->excluded;
    const bool have_entry = table_probe(key, ply, hit);
    const PackedMove table_move = have_entry ? hit.move : NO_PACKED_MOVE;
    if (!Pv && !excluded && have_entry && hit.depth >= depth && hit.value != VALUE_NONE &&
        bound_allows(hit.bound, hit.value, alpha, beta))
        return hit.value;

    // 5.1 The endgame tables, right after a capture or pawn move: a result
    // whose bound decides the node ends it and goes into the table; in the
    // principal variation it bounds the search's result otherwise.
    Value tb_floor = -VALUE_INFINITE;
    Value tb_ceiling = VALUE_INFINITE;
    if (c.tb_cardinality != 0 && !excluded && p.reversible_moves == 0 && p.castling_rights == 0) {
        const int pieces = syzygy::piece_count(p);
        syzygy::Wdl wdl;
        if ((pieces < c.tb_cardinality || (pieces == c.tb_cardinality && depth >= c.tb_probe_depth)) &&
            syzygy::probe_wdl(p, wdl)) {
            const int drawn = c.tb_rule50 ? syzygy::WDL_CURSED_WIN : syzygy::WDL_DRAW;
            const Value v = wdl > drawn ? VALUE_TB_WIN - ply : wdl < -drawn ? -VALUE_TB_WIN + ply : VALUE_DRAW;
            const Bound b = wdl > drawn ? BOUND_LOWER : wdl < -drawn ? BOUND_UPPER : BOUND_EXACT;
            if (bound_allows(b, v, alpha, beta)) {
                table_store(key, ply, v, VALUE_NONE, std::min(depth + TB_DEPTH_BONUS, MAX_PLY - 1), b, NO_PACKED_MOVE);
                return v;
            }
            if constexpr (Pv) {
                if (b == BOUND_LOWER) {
                    tb_floor = v;
                    alpha = std::max(alpha, v);
                } else {
                    tb_ceiling = v;
                }
            }
        }
    }

    // 6. The static evaluation, and whether it improves on our last turn.
    // The table keeps the raw evaluation; the search uses it corrected.
    Value eval = VALUE_NONE;
    Value raw_eval = VALUE_NONE;
    if (in_check) {
        ss->static_eval = VALUE_NONE;
    } else {
        raw_eval = (have_entry && hit.eval != VALUE_NONE) ? hit.eval : evaluate(c, p, ply);
        ss->static_eval = corrected_eval(c, p, raw_eval);
        eval = have_entry ? refine_eval(ss->static_eval, hit) : ss->static_eval;
    }
    const bool improving = !in_check && ss[-2].static_eval != VALUE_NONE && ss->static_eval > ss[-2].static_eval;
    ss->in_check = in_check;
    c.stack()[ply + 2].killers[0] = c.stack()[ply + 2].killers[1] = NO_PACKED_MOVE;

    if (!Pv && !in_check && !excluded) {
        // 7. Razoring: far below alpha near the horizon, only captures can save it.
        if (depth <= RAZOR_DEPTH && eval + margin(Tune::RazorMargin) * depth < alpha) {
            const Value v = quiescence<false>(c, p, alpha - 1, alpha, ply);
            if (v < alpha) return v;
        }

        // 8. Reverse futility: so far above beta that a few plies will not bring it down.
        // Not against a beta of being mated: any static value clears that,
        // and a mate found below would be cut off.
        if (depth <= tuned(Tune::ReverseFutilityDepth) && eval < VALUE_MATE_IN_MAX_PLY && beta > -VALUE_MATE_IN_MAX_PLY &&
            eval - margin(Tune::ReverseFutilityMargin) * (depth - (improving ? 1 : 0)) >= beta)
            return eval;

        // 9. Null move: if passing still holds beta, the node is good enough.
        // Never with pawns alone (zugzwang), never twice in a row; verified
        // by a search without null moves at high depth.
        if (depth >= NULL_MOVE_DEPTH && eval >= beta && ss->static_eval >= beta && ss[-1].moved_piece != 0 &&
            ply >= c.null_move_min_ply && has_pieces(p, side) && beta > -VALUE_MATE_IN_MAX_PLY) {
            int r = tuned(Tune::NullMoveBase) + depth / tuned(Tune::NullMoveDepthDivisor) +
                    std::min((eval - beta) / margin(Tune::NullMoveEvalStep), 3);
            const SquareOffset ep = p.ep_square;
            p.ep_square = 0;
            p.side_to_move = -side;
            ss[1].key = search_key(p);
            ss[1].in_check = false;  // the side that passed was not in check
            c.accumulators[ply + 1].dirty = nnue::DirtyPieces{};  // a pass moves no piece
            c.accumulators[ply + 1].mark_stale();
            ss->move = NO_PACKED_MOVE;
            ss->moved_piece = 0;
            ss->continuation = nullptr;
            const Value v = -search<false>(c, p, -beta, -beta + 1, depth - r, ply + 1, !cut_node);
            p.side_to_move = side;
            p.ep_square = ep;
            if (stop_requested(c)) return VALUE_DRAW;
            if (v >= beta) {
                const Value result = v >= VALUE_MATE_IN_MAX_PLY ? beta : v;
                if (depth < NULL_MOVE_VERIFY_DEPTH || c.null_move_min_ply != 0) return result;
                c.null_move_min_ply = ply + 3 * (depth - r) / 4;
                const Value w = search<false>(c, p, beta - 1, beta, depth - r, ply, false);
                c.null_move_min_ply = 0;
                if (w >= beta) return result;
            }
        }
    }

    // 10. No table move to try first: search this node a ply shallower.
    if (depth >= IIR_DEPTH && table_move == NO_PACKED_MOVE && (Pv || cut_node)) --depth;

    // 10.1 Singular extension: when every other move falls well short of
    // the table move's value, the table move is searched a ply deeper (two
    // plies outside the principal variation when they fall far short, a few
    // times on a path); when even the others reach beta, several moves cut
    // and so does the node.
    int singular_extension = 0;
    if (depth >= SINGULAR_DEPTH && table_move != NO_PACKED_MOVE && !excluded &&
        hit.depth >= depth - SINGULAR_ENTRY_MARGIN && (hit.bound == BOUND_LOWER || hit.bound == BOUND_EXACT) &&
        hit.value != VALUE_NONE && !is_mate_value(hit.value)) {
        const Value singular_beta = hit.value - tuned(Tune::SingularMargin) * depth;
        ss->excluded = table_move;
        const Value v = search<false>(c, p, singular_beta - 1, singular_beta, (depth - 1) / 2, ply, cut_node);
        ss->excluded = NO_PACKED_MOVE;
        if (stop_requested(c)) return VALUE_DRAW;
        if (v < singular_beta) {
            singular_extension = 1;
            if (!Pv && v < singular_beta - margin(Tune::DoubleExtensionMargin) &&
                ss->double_extensions < MAX_DOUBLE_EXTENSIONS) {
                singular_extension = 2;
                ++ss->double_extensions;
            }
        }
        else if (singular_beta >= beta)
            return singular_beta;
    }

    // 11. The move loop. The node joins the path for the repetition test.
    if (rep_slot >= 0) repetition_store_slot(p, rep_slot);
    MovePicker picker(p, c, ply, table_move);
    const float running = running_sum(p);
    Value best = tb_floor;
    Move best_move{};
    int legal = 0;
    Move quiets[MAX_QUIETS_REMEMBERED];
    int quiet_count = 0;
    int quiets_searched = 0;
    Move captures[MAX_CAPTURES_REMEMBERED];
    int capture_count = 0;
    const bool can_prune = has_pieces(p, side);
    KingSafety safety;
    if (in_check) safety = king_safety(p);
    MoveClass kind;

    while (const Move* mp = picker.next(kind)) {
        const Move m = *mp;
        if (excluded != NO_PACKED_MOVE && matches(excluded, m)) continue;
        // In check, trying an illegal move that takes and promotes nothing
        // leaves no trace, so it goes before the pruning tests and their
        // exchange evaluations.
        const bool evasion = in_check && move_is_legal(p, safety, m);
        if (in_check && !evasion && !is_capture(p, m) && !is_promotion(m.type)) continue;
        const bool tactical = is_tactical(p, m) || is_promotion(m.type);
        const int history = tactical ? 0 : quiet_history(c, side, m) + continuation_score(ss, m);

        // 11.1 Shallow pruning, once a move has kept the node from being lost,
        // and not while alpha is a mate: a quicker one may be among the moves.
        if (best > -VALUE_MATE_IN_MAX_PLY && alpha < VALUE_MATE_IN_MAX_PLY && can_prune) {
            const int lmr_depth = std::max(depth - 1 - reduction(depth, legal + 1), 0);
            if (!tactical && !m.gives_check) {
                // Late move pruning.
                if (!Pv && !in_check && quiets_searched >= late_move_count(depth, improving)) {
                    picker.skip_quiets();
                    continue;
                }
                // Futility: even the move's own gain leaves it far below alpha.
                if (!in_check && lmr_depth <= tuned(Tune::FutilityDepth) &&
                    ss->static_eval + to_value(static_cast<float>(side) * (m.score - running)) +
                            margin(Tune::FutilityBase) + margin(Tune::FutilityPerPly) * lmr_depth <=
                        alpha) {
                    picker.skip_quiet_non_checks();
                    continue;
                }
                // A quiet move whose histories say it keeps failing here is not tried near the leaves.
                if (!in_check && lmr_depth < tuned(Tune::HistoryPruneDepth) && kind == MoveClass::Quiet &&
                    history < -tuned(Tune::HistoryPruneMargin) * depth)
                    continue;
                // A quiet move that loses material outright.
                if (lmr_depth <= SEE_PRUNE_DEPTH && !picker.last_see_at_least(-tuned(Tune::SeeQuietMargin) * lmr_depth))
                    continue;
            } else if (depth <= SEE_PRUNE_DEPTH &&
                       !picker.last_see_at_least(-tuned(Tune::SeeCaptureMargin) * depth * depth)) {
                continue;
            }
        }

        // 11.2 Make it; a move that leaves the own king attacked is skipped.
        if (!(in_check ? make_evasion(c, p, evasion, m, ply) : make_child(c, p, m, ply))) continue;
        ++c.moves;
        ++legal;
        const bool gives_check = ss[1].in_check;
        ss->move = pack(m);
        ss->moved_piece = m.piece;
        ss->moved_to = static_cast<int8_t>(square64(m.to));
        ss->continuation = &c.continuation[piece_index(m.piece)][square64(m.to)];

        // 11.3 Checks are extended.
        int new_depth = depth - 1 + (gives_check ? 1 : 0);
        if (kind == MoveClass::TableMove && !gives_check) new_depth += singular_extension;

        // 11.4 Late moves are searched shallower with a null window first.
        Value v;
        if (depth >= LMR_DEPTH && legal > 1 + (Pv ? 1 : 0) && (!tactical || kind == MoveClass::BadCapture)) {
            int r = reduction(depth, legal);
            if (!Pv) ++r;
            if (cut_node) ++r;
            if (improving) --r;
            if (kind == MoveClass::Killer) --r;
            if (gives_check || in_check) --r;
            r -= history / tuned(Tune::LmrHistoryDivisor);
            r = std::clamp(r, 0, new_depth - 1);
            const int reduced_depth = new_depth - r;
            v = -search<false>(c, p, -alpha - 1, -alpha, reduced_depth, ply + 1, true);
            if (v > alpha && r > 0) {
                // How far the reduced search beat the best move so far sets
                // the depth of the full one.
                if (v > best + margin(Tune::DeeperMargin) + margin(Tune::DeeperPerPly) * r) ++new_depth;
                else if (v < best + margin(Tune::ShallowerMargin)) --new_depth;
                if (new_depth > reduced_depth)
                    v = -search<false>(c, p, -alpha - 1, -alpha, new_depth, ply + 1, !cut_node);
            }
        } else if (!Pv || legal > 1) {
            v = -search<false>(c, p, -alpha - 1, -alpha, new_depth, ply + 1, !cut_node);
        }
        if (Pv && (legal == 1 || (v > alpha && v < beta))) v = -search<true>(c, p, -beta, -alpha, new_depth, ply + 1, false);
        unmake(p);

        // 11.5 A stop unwinds at once; nothing half-searched is stored.
        if (stop_requested(c)) {
            if (rep_slot >= 0) repetition_free_slot(p, rep_slot);
            return VALUE_DRAW;
        }

        if (!tactical) {
            ++quiets_searched;
            if (quiet_count < MAX_QUIETS_REMEMBERED) quiets[quiet_count++] = m;
        } else if (capture_count < MAX_CAPTURES_REMEMBERED) {
            captures[capture_count++] = m;
        }

        // 11.6 A new best move; a cutoff ends the node.
        if (v > best) {
            best = v;
            if (v > alpha) {
                best_move = m;
                if constexpr (Pv) update_variation(ss->pv, m, ss[1].pv);
                if (v >= beta) {
                    if (!tactical) reward_quiet_cutoff(c, ss, side, m, quiets, quiet_count, depth);
                    reward_capture_cutoff(c, p, m, captures, capture_count, depth);
                    break;
                }
                alpha = v;
            }
        }
    }
    if (rep_slot >= 0) repetition_free_slot(p, rep_slot);

    // 12. No legal move: mate or stalemate.
    // With the table move left out, there is just nothing above alpha.
    if (legal == 0) return excluded ? alpha : (in_check ? mated_in(ply) : VALUE_DRAW);

    // 13. The table learns the result (not from a search without the table move).
    if (excluded) return best;
    if constexpr (Pv) best = std::min(best, tb_ceiling);
    const Bound bound = best >= beta ? BOUND_LOWER : (Pv && !is_no_move(best_move) ? BOUND_EXACT : BOUND_UPPER);
    table_store(key, ply, best, raw_eval, depth, bound, is_no_move(best_move) ? NO_PACKED_MOVE : pack(best_move));

    // 14. A quiet result that the bound pins down on the far side of the
    // static evaluation tells how far the evaluation is off here.
    if (!in_check && (is_no_move(best_move) || !is_tactical(p, best_move)) && !is_mate_value(best) &&
        std::abs(best) < VALUE_TB_WIN_IN_MAX_PLY &&
        !(bound == BOUND_LOWER && best <= ss->static_eval) && !(bound == BOUND_UPPER && best >= ss->static_eval))
        update_correction(c, p, best - raw_eval, depth);
    return best;
}

template <bool Pv>
Value quiescence(Context& c, Position& p, Value alpha, Value beta, int ply) {
    StackEntry* const ss = c.stack() + ply;
    if constexpr (Pv) {
        ss->pv.length = 0;
        if (ply > c.seldepth) c.seldepth = ply;
    }
    const int side = p.side_to_move;

    // 1. Stop requests, and the fifty-move rule: the search's horizon may
    // fall right after the hundredth reversible half-move.
    if (poll(c) || p.reversible_moves >= 100) return VALUE_DRAW;

    const bool in_check = ss->in_check;  // found by the move into this node
    if (ply >= MAX_PLY - 1 || p.undo_top >= p.undo_limit) return in_check ? VALUE_DRAW : evaluate(c, p, ply);

    // 2. The table.
    const uint64_t key = ss->key;
    TableHit hit;
    const bool have_entry = table_probe(key, ply, hit);
    if (!Pv && have_entry && hit.value != VALUE_NONE && bound_allows(hit.bound, hit.value, alpha, beta)) return hit.value;

    // 3. Stand pat: the side to move may decline every capture (not in check).
    Value best = -VALUE_INFINITE;
    Value static_eval = VALUE_NONE;
    float static_part = 0.0f;
    Value correction = 0;
    if (!in_check) {
        if (c.use_network) {
            static_eval = evaluate(c, p, ply);
        } else {
            static_part = evaluate_static(p, *c.caches);
            static_eval = to_value(static_cast<float>(side) * (static_part + running_sum(p)) + settings.tempo_bonus);
        }
        correction = corrected_eval(c, p, static_eval) - static_eval;
        best = have_entry ? refine_eval(static_eval + correction, hit) : static_eval + correction;
        if (best >= beta) return best;
        if (best > alpha) alpha = best;
    }

    // 4. Captures that do not lose material, or every evasion in check.
    MovePicker picker(p, c, have_entry ? hit.move : NO_PACKED_MOVE, in_check);
    Move best_move{};
    int legal = 0;
    KingSafety safety;
    if (in_check) safety = king_safety(p);
    MoveClass kind;
    while (const Move* mp = picker.next(kind)) {
        const Move m = *mp;
        if (!in_check) {
            if (kind == MoveClass::BadCapture) continue;
            // Delta pruning: even the capture's whole gain stays below alpha.
            if (!is_promotion(m.type)) {
                // With the network the capture's gain comes from the tables
                // of the move's score, on top of the network's value.
                const Value estimate =
                    (c.use_network
                         ? static_eval + to_value(static_cast<float>(side) * (m.score - running_sum(p)))
                         : to_value(static_cast<float>(side) * (static_part + m.score) + settings.tempo_bonus)) +
                    correction + margin(Tune::DeltaMargin);
                if (estimate <= alpha) {
                    if (estimate > best) best = estimate;
                    continue;
                }
            }
        }
        if (!(in_check ? make_evasion(c, p, move_is_legal(p, safety, m), m, ply) : make_child(c, p, m, ply)))
            continue;
        ++c.qmoves;
        ++legal;
        ss->move = pack(m);
        ss->moved_piece = m.piece;
        ss->moved_to = static_cast<int8_t>(square64(m.to));
        ss->continuation = &c.continuation[piece_index(m.piece)][square64(m.to)];
        const Value v = -quiescence<Pv>(c, p, -beta, -alpha, ply + 1);
        unmake(p);
        if (stop_requested(c)) return VALUE_DRAW;
        if (v > best) {
            best = v;
            if (v > alpha) {
                best_move = m;
                if constexpr (Pv) update_variation(ss->pv, m, ss[1].pv);
                if (v >= beta) break;
                alpha = v;
            }
        }
    }

    // 5. In check without a legal move: mated.
    if (in_check && legal == 0) return mated_in(ply);

    const Bound bound = best >= beta ? BOUND_LOWER : (Pv && !is_no_move(best_move) ? BOUND_EXACT : BOUND_UPPER);
    table_store(key, ply, best, static_eval, TABLE_DEPTH_QUIESCENCE, bound,
                is_no_move(best_move) ? NO_PACKED_MOVE : pack(best_move));
    return best;
}

template Value search<true>(Context&, Position&, Value, Value, int, int, bool);
template Value search<false>(Context&, Position&, Value, Value, int, int, bool);
template Value quiescence<true>(Context&, Position&, Value, Value, int);
template Value quiescence<false>(Context&, Position&, Value, Value, int);

}  // namespace modern
