// The Modern search below the root: principal variation search with its
// pruning and reductions, and the quiescence search. Shared by the root
// search of this folder only.
#pragma once

#include <atomic>

#include "search/search.h"
#include "search/settings.h"
#include "search/thread_flags.h"
#include "eval/evaluate.h"
#include "position/position.h"
#include "search/modern/context.h"
#include "search/modern/value.h"

namespace modern {

// The network's centipawns in the search's unit, short of the mate range.
// In 64 bits: a network file's weights may give any 32-bit output.
inline Value network_value(int32_t centipawns) {
    const int64_t v = static_cast<int64_t>(centipawns) * VALUE_PAWN / 100;
    return v >= VALUE_MATE_IN_MAX_PLY ? VALUE_MATE_IN_MAX_PLY - 1
                                      : (v <= -VALUE_MATE_IN_MAX_PLY ? -VALUE_MATE_IN_MAX_PLY + 1 : static_cast<Value>(v));
}

// The static evaluation from the side to move's point of view: the
// network's, or the hand-written one with the bonus for having the move.
inline Value evaluate(Context& c, const Position& p, int ply) {
    if (c.use_network) {
        nnue::bring_up_to_date(*c.network, c.accumulators, ply, p, c.refresh_cache);
        return network_value(nnue::evaluate(*c.network, c.accumulators[ply], p.side_to_move,
                                                     c.network->output_buckets > 1 ? nnue::piece_count(p) : 0));
    }
    const float e = evaluate_static(p, *c.caches);
    return to_value(static_cast<float>(p.side_to_move) * (e + running_sum(p)) + settings.tempo_bonus);
}

// The root's accumulator, from scratch, when the network evaluates.
void prepare_network(Context& c, const Position& root);

// Raised by the main thread when it has finished, for the helpers only.
extern std::atomic<bool> helpers_stop;

// The main thread takes a stop request only once its first iteration has
// ended (search.h: the hold on a stop), so that it always answers with a
// searched move.
inline bool stop_requested(const Context& c) {
    if (abort_search.load(std::memory_order_relaxed))
        return !c.main_thread || c.completed_depth > 0 || first_iteration_hold_over();
    return !c.main_thread && helpers_stop.load(std::memory_order_relaxed);
}

// Late-move reductions by depth and move number, in plies.
int reduction(int depth, int move_number);
void init_reductions();

template <bool Pv>
Value search(Context& c, Position& p, Value alpha, Value beta, int depth, int ply, bool cut_node);
template <bool Pv>
Value quiescence(Context& c, Position& p, Value alpha, Value beta, int ply);

// Makes m and hands the move to the other side; false (and nothing made)
// when m would leave the mover's king attacked.
bool make_legal(Position& p, const Move& m);
// make_legal for a move of the search at `ply`: the child's key goes into
// its stack entry, and its table bucket and cache entries start loading.
bool make_child(Context& c, Position& p, const Move& m, int ply);
void unmake(Position& p);

// A child's variation behind m becomes this ply's.
inline void update_variation(Variation& pv, const Move& m, const Variation& child) {
    pv.moves[0] = m;
    const int n = child.length < MAX_PLY ? child.length : MAX_PLY;
    for (int i = 0; i < n; ++i) pv.moves[i + 1] = child.moves[i];
    pv.length = n + 1;
}

}  // namespace modern
