// The walk over the engine's book that turns it into Polyglot entries.
#include "book/polyglot_export.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>

#include "book/book.h"
#include "position/make_move.h"
#include "search/root_common.h"

namespace {

// Lines are followed no deeper than this, leaving the undo stack room.
constexpr int EXPORT_PATH_LIMIT = UNDO_STACK_SIZE / 2;

void walk(Position& p, Score margin, std::unordered_set<uint64_t>& visited, std::vector<PolyglotEntry>& out) {
    const uint64_t key = polyglot_key(p);
    if (p.undo_top >= EXPORT_PATH_LIMIT || !visited.insert(key).second) return;

    // 1. The legal book moves, as the engine's own choice sees them.
    Move list[MAX_MOVES];
    const int count = legal_book_moves(p, list);
    if (count == 0) return;
    Move* const kept = list + count;

    // 2. An entry for each move within the margin of the best.
    Score best = list[0].score;
    for (Move* m = list; m != kept; ++m) best = std::max(best, m->score);
    for (Move* m = list; m != kept; ++m) {
        if (m->score < best - margin) continue;
        out.push_back(PolyglotEntry{key, polyglot_move_code(*m),
                                    static_cast<uint16_t>(export_weight(best - m->score, margin)), 0});
    }

    // 3. On through every book move, the weaker ones included.
    const int side = p.side_to_move;
    for (Move* m = list; m != kept; ++m) {
        make_move(p, *m);
        p.side_to_move = -side;
        walk(p, margin, visited, out);
        p.side_to_move = side;
        unmake_move(p);
    }
}

}  // namespace

int export_weight(Score behind, Score margin) {
    if (margin <= 0.0f || behind <= 0.0f) return EXPORT_BEST_WEIGHT;
    const double share = std::min(1.0, static_cast<double>(behind) / margin);
    return static_cast<int>(std::lround(EXPORT_BEST_WEIGHT - share * (EXPORT_BEST_WEIGHT - EXPORT_EDGE_WEIGHT)));
}

std::vector<PolyglotEntry> export_polyglot_entries(Position& p, Score margin) {
    std::vector<PolyglotEntry> out;
    std::unordered_set<uint64_t> visited;
    walk(p, margin, visited, out);
    return out;
}
