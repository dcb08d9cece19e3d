// The alpha-beta search of the nodes below the root: fail-soft, full window
// for every child, with the draws, the main table, the null move, enhanced
// transposition cutoffs, internal iterative deepening, check extensions and
// futility pruning at the frontier. The best move of a node goes only into
// the main table; the thinking output rebuilds the variation from there.
#include <atomic>

#include "eval/evaluate.h"
#include "movegen/attacks.h"
#include "movegen/movegen.h"
#include "position/keys.h"
#include "position/make_move.h"
#include "report/stats.h"
#include "search/classic/search_internal.h"
#include "search/classic/tt.h"
#include "search/scores.h"
#include "search/search.h"
#include "search/settings.h"
#include "search/thread_flags.h"
#include "tablebase/syzygy.h"

namespace {

// Node entries since the clock was last read.
uint64_t poll_counter = 0;

// Depth margins of the steps below, in PlyDepth units.
constexpr PlyDepth IN_CHECK_PROBE_REDUCTION = 3 * ONE_PLY;
constexpr PlyDepth ETC_MIN_DEPTH = 3 * ONE_PLY;
constexpr PlyDepth IID_REDUCTION = 2 * ONE_PLY;
constexpr PlyDepth FEW_MOVES_EXTENSION = ONE_PLY / 2;
constexpr int FEW_MOVES = 10;
constexpr PlyDepth TB_DEPTH_BONUS = 6 * ONE_PLY;  // a table's result is stored as this much deeper

inline uint32_t key_check(uint64_t key) { return static_cast<uint32_t>(key >> 32); }

// The entry of `key` in its bucket for `side`, or null.
inline const HashEntry* find_entry(uint64_t key, int side) {
    const HashEntry* slot = main_hash_bucket(key, side);
    const uint32_t check = key_check(key);
    if (slot[0].check == check) return &slot[0];
    if (slot[1].check == check) return &slot[1];
    return nullptr;
}

inline Score entry_score(const HashEntry& e) { return static_cast<float>(e.score64) / 64.0f; }

inline bool entry_has_move(const HashEntry& e) { return e.from_idx != 0 || e.to_idx != 0; }

// Swaps the list move that matches the entry's move to the front.
inline void table_move_to_front(Move* list, Move* end, const HashEntry& e) {
    const SquareOffset from = static_cast<SquareOffset>(e.from_idx) * 4;
    const SquareOffset to = static_cast<SquareOffset>(e.to_idx) * 4;
    const uint8_t type = e.move_type;
    for (Move* m = list; m != end; ++m) {
        if (m->from == from && m->to == to && m->type == type) {
            const Move first = *list;
            *list = *m;
            *m = first;
            return;
        }
    }
}

// Leaves the node: its key leaves the repetition table again.
inline void leave_node(Position& p, int rep_slot) {
    if (rep_slot >= 0) repetition_free_slot(p, rep_slot);
}

// A node without a legal move: mated in check, stalemate otherwise. The
// result holds at any depth, so it is stored as a terminal exact entry.
inline Score no_legal_move(Position& p, bool in_check, PlyDepth depth, int rep_slot) {
    const Score score = in_check ? -MATE_SCORE : draw_score;
    if (!stopped()) hash_store(p, depth, score, -MATE_SCORE, MATE_SCORE, Move{}, 1);
    leave_node(p, rep_slot);
    return score;
}

}  // namespace

TableProbeRule classic_table_rule;

void reset_clock_poll() { poll_counter = 0; }

Score alpha_beta(Position& p, PlyDepth null_move_reduction, int verify_null, Score alpha, Score beta,
                 PlyDepth depth) {
    const int side = p.side_to_move;

    // 1. Clock poll at every second node, with grace beyond the hard limit;
    // the node limit of "go nodes" is checked on the same path.
    host_poll();
    if (poll_counter++ > 0) {
        const uint64_t max_us = time_budget.max_us.load(std::memory_order_relaxed);
        if (max_us != 0) {
            poll_counter = 0;
            const int64_t elapsed = clock_us() - static_cast<int64_t>(search_start_us);
            if (elapsed > static_cast<int64_t>(max_us) + time_grace_us.load(std::memory_order_relaxed)) {
                abort_search.store(true, std::memory_order_relaxed);
                if (stopped()) return draw_score;
            }
        }
    }
    const uint64_t nodes_allowed = search_node_limit();
    if (nodes_allowed != 0 && stat_moves + stat_qmoves >= nodes_allowed) {
        abort_search.store(true, std::memory_order_relaxed);
        if (stopped()) return draw_score;
    }

    // 2. Repetition: a position already on the path or in the game is a draw.
    const int rep_slot = repetition_probe(p);
    if (rep_slot == REPETITION_FOUND) return draw_score;

    // 3. Fifty-move rule: the hundredth reversible ply already draws.
    if (p.reversible_moves >= 100) return draw_score;

    // 4. Table probe: cut off on a usable bound; a bound that decides
    // nothing but lies inside the window forbids the null move.
    const HashEntry* found = find_entry(p.position_key, side);
    HashEntry entry{};
    const bool have_entry = found != nullptr;
    if (have_entry) {
        entry = *found;
        if (entry.depth16 >= depth || entry.terminal) {
            const Score s = entry_score(entry);
            switch (entry.bound) {
                case BOUND_EXACT:
                    return s;
                case BOUND_UPPER:
                    if (s <= alpha) return s;
                    if (s < beta) null_move_reduction = 0;
                    break;
                case BOUND_LOWER:
                    if (s >= beta) return s;
                    if (s > alpha) null_move_reduction = 0;
                    break;
                default:
                    break;
            }
        }
    }

    // 4.1 The endgame tables, right after a capture or pawn move: a result
    // whose bound decides the node ends it and goes into the table.
    if (classic_table_rule.cardinality != 0 && p.reversible_moves == 0 && p.castling_rights == 0) {
        const int pieces = syzygy::piece_count(p);
        const int most = classic_table_rule.cardinality;
        syzygy::Wdl wdl;
        if ((pieces < most || (pieces == most && depth >= classic_table_rule.depth * ONE_PLY)) &&
            syzygy::probe_wdl(p, wdl)) {
            const int drawn = classic_table_rule.rule50 ? syzygy::WDL_CURSED_WIN : syzygy::WDL_DRAW;
            const Score v = wdl > drawn ? TB_WIN_SCORE : wdl < -drawn ? -TB_WIN_SCORE : draw_score;
            if ((wdl >= -drawn && wdl <= drawn) || (wdl > drawn && v >= beta) || (wdl < -drawn && v <= alpha)) {
                hash_store(p, depth + TB_DEPTH_BONUS, v, alpha, beta, Move{}, 0);
                return v;
            }
        }
    }

    // 5. Bare kings.
    {
        Score bare;
        if (bare_kings_draw(p, bare)) return draw_score;
    }

    // 6.
    const bool in_check = king_attacked(p, side) != 0;

    if (in_check) {
        // 7.1 A check the generator did not flag (a discovered one) extends here.
        if (!top_entry(p).move.gives_check) depth += settings.check_extension;
        // 7.2 Null-window probe at alpha: if even that fails low, take back one ply.
        Score v;
        if (depth > IN_CHECK_PROBE_REDUCTION) {
            v = alpha_beta(p, settings.null_reduction, verify_null, alpha, alpha + NULL_WINDOW,
                           depth - IN_CHECK_PROBE_REDUCTION);
        } else {
            v = quiesce(p, depth - IN_CHECK_PROBE_REDUCTION, alpha, alpha + NULL_WINDOW);
        }
        // 7.3
        if (v <= alpha && depth > ONE_PLY) depth -= ONE_PLY;
    } else if (null_move_reduction != 0 && depth > ONE_PLY &&
               null_move_material(p, side) > NULL_MOVE_MIN_MATERIAL) {
        // 8. Null move: pass, and if the opponent still cannot reach beta,
        // trust it (after a verification search where asked for).
        const PlyDepth nd = depth - ONE_PLY - null_move_reduction;
        p.side_to_move = -side;
        const Score v = nd > 0 ? -alpha_beta(p, 0, verify_null, -beta, -beta + NULL_WINDOW, nd)
                               : -quiesce(p, nd, -beta, -beta + NULL_WINDOW);
        p.side_to_move = side;
        if (v >= beta) {
            if (!verify_null) return v;
            const Score w = alpha_beta(p, settings.null_reduction, 0, beta - NULL_WINDOW, beta, depth - ONE_PLY);
            if (w >= beta) return v;
        }
    }

    // 9. Generate, with the check maps around the enemy king stamped for the
    // generator's check flags.
    p.side_to_move = -side;
    mark_check_squares(p);
    p.side_to_move = side;
    Move list[MAX_MOVES];
    Move* const end = generate_moves(p, list);
    const int move_count = static_cast<int>(end - list);
    if (stat_qpos != 0) stat_pos += static_cast<uint64_t>(move_count);

    // 10. Enhanced transposition cutoffs from the children's keys, without
    // making the moves.
    if (depth >= ETC_MIN_DEPTH) {
        for (const Move* m = list; m != end; ++m) {
            const uint64_t child_key = p.position_key ^ keys_of(m->piece, m->from).key[0] ^
                                       keys_of(m->piece, m->to).key[0] ^
                                       keys_of(piece_on(p, m->to), m->to).key[0];
            const HashEntry* child = find_entry(child_key, -side);
            if (child == nullptr) continue;
            if (child->depth16 < depth - ONE_PLY && !child->terminal) continue;
            if (child->bound != BOUND_EXACT && child->bound != BOUND_UPPER) continue;
            Score s = -entry_score(*child);
            if (s < beta) continue;
            s = lower_mate(s);
            hash_store(p, depth, s, alpha, beta, *m, 0);
            return s;
        }
    }

    // 11. Order by the incremental evaluation; the first five places exact.
    if (move_count >= 2) sort_moves(list, end - 1, side);

    // 12. Table move first; without any entry, internal iterative deepening
    // finds one. A shallow entry still triggers the deepening but its move
    // is not used.
    if (have_entry && entry.depth16 >= depth - IID_REDUCTION) {
        if (entry_has_move(entry)) table_move_to_front(list, end, entry);
    } else if (depth > IID_REDUCTION) {
        alpha_beta(p, settings.null_reduction, verify_null, alpha, beta, depth - IID_REDUCTION);
        if (!have_entry) {
            const HashEntry* fresh = find_entry(p.position_key, side);
            if (fresh != nullptr && entry_has_move(*fresh)) table_move_to_front(list, end, *fresh);
        }
    }

    // 13. The node is on the path from now on.
    if (rep_slot >= 0) repetition_store_slot(p, rep_slot);
    const float e = evaluate_static(p);

    // 14. No pseudo-legal move at all.
    if (move_count == 0) return no_legal_move(p, in_check, depth, rep_slot);

    // 15. Move loop.
    Score best = -MATE_SCORE;
    Move best_move_here{};
    Score a = alpha;
    bool no_move = true;
    const bool few_moves = move_count <= FEW_MOVES;
    const PlyDepth check_ext = settings.check_extension;
    const PlyDepth check_ext_scaled = settings.check_extension * settings.check_extension_depth;
    const float futility_margin = 1.0f - settings.tempo_bonus;

    for (const Move* m = list; m != end; ++m) {
        // 15.1 Extensions: checks by remaining depth, half a ply for few moves.
        PlyDepth ext;
        if (m->gives_check) {
            ext = check_ext_scaled / depth;
            if (ext > check_ext) ext = check_ext;
            if (few_moves && ext < FEW_MOVES_EXTENSION) ext = FEW_MOVES_EXTENSION;
        } else {
            ext = few_moves ? FEW_MOVES_EXTENSION : 0;
        }
        const PlyDepth cd = depth - ONE_PLY + ext;

        Score v;
        if (cd > 0 && p.undo_top < p.undo_limit) {
            // 15.2 Full-depth child. (The child stamps the maps around this
            // king itself before it generates, so a plain test suffices.)
            make_move(p, *m);
            prefetch_main_hash(p, -side);
            prefetch_eval_caches(p);
            ++stat_moves;
            if (king_attacked(p, side)) {
                unmake_move(p);
                continue;
            }
            p.side_to_move = -side;
            v = -alpha_beta(p, settings.null_reduction, verify_null, -beta, -a, cd);
            p.side_to_move = side;
            unmake_move(p);
        } else {
            // 15.3 Frontier: prune what cannot beat best, else a capture search.
            const Score est = static_cast<float>(side) * (e + m->score) + futility_margin;
            if (est <= best) {
                v = est;
            } else {
                make_move(p, *m);
                prefetch_eval_caches(p);
                ++stat_moves;
                if (king_attacked(p, side)) {
                    unmake_move(p);
                    continue;
                }
                p.side_to_move = -side;
                v = -quiesce(p, cd, -beta, -a);
                p.side_to_move = side;
                unmake_move(p);
            }
        }

        // 15.4 A stop unwinds at once; nothing half-searched is stored.
        if (stopped()) {
            leave_node(p, rep_slot);
            return lower_mate(best);
        }

        // 15.5
        no_move = false;
        if (v > best) {
            best_move_here = *m;
            if (v >= beta) {
                best = lower_mate(v);
                hash_store(p, depth, best, alpha, beta, best_move_here, 0);
                leave_node(p, rep_slot);
                return best;
            }
            best = v;
            if (v > a) a = v;
        }
    }

    // 16. Every move illegal: mate or stalemate after all.
    if (no_move) return no_legal_move(p, in_check, depth, rep_slot);
    best = lower_mate(best);
    if (!stopped()) hash_store(p, depth, best, alpha, beta, best_move_here, 0);
    leave_node(p, rep_slot);
    return best;
}
