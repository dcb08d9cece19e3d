// The quiescence search: stand pat, then the captures (and queen
// promotions) in generation order, each skipped when even winning it cannot
// lift the score, each tested for legality after it is made.
#include "eval/evaluate.h"
#include "movegen/attacks.h"
#include "movegen/movegen.h"
#include "position/make_move.h"
#include "report/stats.h"
#include "search/classic/search_internal.h"
#include "search/scores.h"
#include "search/search.h"
#include "search/settings.h"
#include "search/thread_flags.h"

Score quiesce(Position& p, PlyDepth depth, Score alpha, Score beta) {
    const int side = p.side_to_move;

    // 1. Stand pat: the static value plus the bonus of the side to move.
    const float e = evaluate_static(p);
    const Score stand = static_cast<float>(side) * (e + running_sum(p)) + settings.tempo_bonus;

    // 2. The side to move may simply decline every capture.
    if (stand >= beta) return stand;

    // 3. Fail soft above, never below alpha.
    Score best = stand > alpha ? stand : alpha;

    // 4. Captures; a full undo stack ends the capture search here, and so
    // does a stop request: in set-up positions with many queens the capture
    // tree alone can take minutes, and the caller discards what a stopped
    // search returns.
    Move list[MAX_MOVES];
    Move* const end = generate_captures(p, list);
    if (end == list || p.undo_top >= p.undo_limit || stopped()) return best;

    // 5. Counted for the benchmark.
    stat_qpos += static_cast<uint64_t>(end - list);

    const float delta_margin = 1.0f - settings.tempo_bonus;
    for (const Move* m = list; m != end; ++m) {
        // 6.1 Delta test: the capture's incremental value cannot raise best.
        if (best >= static_cast<float>(side) * (e + m->score) + delta_margin) continue;

        // 6.2 Make it; a capture that leaves the own king attacked is skipped.
        make_move(p, *m);
        prefetch_eval_caches(p);
        ++stat_qmoves;
        if (king_attacked(p, side)) {
            unmake_move(p);
            continue;
        }

        // 6.3 The opponent's answer.
        p.side_to_move = -side;
        const Score v = -quiesce(p, depth - ONE_PLY, -beta, -best);
        p.side_to_move = side;
        unmake_move(p);

        // 6.4 A cutoff returns the value found; mate scores lose a point.
        if (v > best) {
            if (v >= beta) return lower_mate(v);
            best = v;
        }
    }

    // 7.
    return best;
}
