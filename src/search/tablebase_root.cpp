// The endgame tables at the root, shared by both searches.
#include "search/tablebase_root.h"

#include <cmath>
#include <cstdio>

#include "position/make_move.h"
#include "report/output.h"
#include "search/scores.h"
#include "search/settings.h"

syzygy::RootVerdict root_tables;

namespace {

const char* wdl_text(syzygy::Wdl wdl) {
    switch (wdl) {
        case syzygy::WDL_WIN: return "a win";
        case syzygy::WDL_CURSED_WIN: return "a win the fifty-move rule draws";
        case syzygy::WDL_DRAW: return "a draw";
        case syzygy::WDL_BLESSED_LOSS: return "a loss the fifty-move rule draws";
        case syzygy::WDL_LOSS: return "a loss";
    }
    return "";
}

// A copy the game is taken back on; the root runs on one thread at a time.
Position history_copy;

}  // namespace

bool repeated_since_zeroing(const Position& p) {
    constexpr int MAX_BACK = 100;
    uint64_t keys[MAX_BACK + 1];
    int sides[MAX_BACK + 1];
    history_copy = p;
    Position& q = history_copy;
    int n = 0;
    keys[n] = q.position_key;
    sides[n++] = q.side_to_move;
    const int back = p.reversible_moves < MAX_BACK ? p.reversible_moves : MAX_BACK;
    for (int i = 0; i < back && q.undo_top > 0; ++i) {
        q.side_to_move = -q.side_to_move;
        unmake_move(q);
        keys[n] = q.position_key;
        sides[n++] = q.side_to_move;
    }
    for (int i = 0; i < n; ++i)
        for (int j = i + 2; j < n; j += 2)
            if (keys[i] == keys[j] && sides[i] == sides[j]) return true;
    return false;
}

void clear_root_tables() {
    syzygy::hits.store(0, std::memory_order_relaxed);
    root_tables = syzygy::RootVerdict{};
}

TableProbeRule prepare_root_tables(Position& p, Move* list, int& count) {
    clear_root_tables();
    TableProbeRule rule;
    const int largest = syzygy::largest();
    if (largest == 0) return rule;
    const int limit = syzygy::options.probe_limit.load(std::memory_order_relaxed);
    rule.cardinality = limit < largest ? limit : largest;
    rule.depth = syzygy::options.probe_depth.load(std::memory_order_relaxed);
    rule.rule50 = syzygy::options.rule50.load(std::memory_order_relaxed);
    if (rule.cardinality == 0) return rule;

    const bool repeated = p.castling_rights == 0 && syzygy::piece_count(p) <= rule.cardinality &&
                          repeated_since_zeroing(p);
    root_tables = syzygy::rank_root_moves(p, list, count, repeated);
    if (!root_tables.in_tables) return rule;
    // With DTZ the kept moves all hold the result: the nodes below would
    // all probe the same and tell the search nothing. With WDL alone the
    // probes still show a winning side the way to the next capture.
    if (root_tables.by_dtz || root_tables.wdl <= syzygy::WDL_DRAW) rule.cardinality = 0;
    const bool uci = uci_mode.load();
    if (uci || (xboard_mode.load() && post_thinking.load())) {
        char dtz[24] = "";
        if (root_tables.dtz >= 0) std::snprintf(dtz, sizeof dtz, ", DTZ %d", root_tables.dtz);
        engine_print("%s Syzygy: %s%s, ranked by %s; %d of %d moves keep it\n", uci ? "info string" : "#",
                     wdl_text(root_tables.wdl), dtz, root_tables.by_dtz ? "DTZ" : "WDL", root_tables.kept,
                     root_tables.total);
    }
    return rule;
}

Score table_backed_score(Score s) {
    if (!root_tables.in_tables || std::fabs(s) > MATE_THRESHOLD) return s;
    return root_tables.score;
}
