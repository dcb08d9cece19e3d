// What both root searches share: the book move choice and the stop rule of
// the test positions ("benchsearch").
#include "search/root_common.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>

#include "book/book.h"
#include "search/settings.h"
#include "search/thread_flags.h"
#include "movegen/attacks.h"
#include "position/make_move.h"
#include "search/scores.h"
#include "search/search.h"

namespace {

// Test positions: stop this long after the expected move was first found.
constexpr int64_t TEST_GRACE_US = 2000000;
constexpr int64_t TEST_SETTLED_US = 10000000;

inline void request_stop() { abort_search.store(true, std::memory_order_relaxed); }
inline int64_t elapsed_us() { return clock_us() - static_cast<int64_t>(search_start_us); }

}  // namespace

// A book move: random among those within book_margin of the best score,
// or from the Polyglot book when one is in use. Returns false when the
// position is not in the book.
bool choose_book_move(Position& p, Move* list) {
    // A search restricted to some root moves is asked for a search, and so
    // is an analysis (UCI_AnalyseMode, "go infinite", xboard's "analyze"):
    // the GUI shows the lines, of which a book move has none.
    if (root_move_filter_count > 0) return false;
    if (settings.analyse_mode.load(std::memory_order_relaxed) || infinite_search.load(std::memory_order_relaxed) ||
        settings.mode.load(std::memory_order_relaxed) == MODE_ANALYZE)
        return false;
    switch (book_in_use()) {
    case BookInUse::None: return false;
    case BookInUse::Polyglot: return choose_polyglot_move(p, best_move);
    case BookInUse::Shipped: break;
    }
    const int count = legal_book_moves(p, list);
    if (count == 0) return false;
    if (book_best_move.load(std::memory_order_relaxed)) {
        float best_score = list[0].score;
        for (int i = 1; i < count; ++i) best_score = std::max(best_score, list[i].score);
        for (int i = 0; i < count; ++i)
            if (list[i].score == best_score) {
                best_move = list[i];
                return true;
            }
    }
    const float floor = book_choice_floor(list, count);
    int index;
    do {
        index = std::rand() % count;
    } while (list[index].score < floor);
    best_move = list[index];
    return true;
}

int legal_book_moves(Position& p, Move* list) {
    Move* end = book_moves(p, list);
    // A book entry that would leave the own king attacked is never played.
    Move* kept = list;
    for (Move* m = list; m != end; ++m) {
        make_move(p, *m);
        const bool legal = !king_attacked(p, p.side_to_move);
        unmake_move(p);
        if (legal) *kept++ = *m;
    }
    return static_cast<int>(kept - list);
}

float book_choice_floor(const Move* list, int count) {
    float best_score = list[0].score;
    for (int i = 1; i < count; ++i)
        if (list[i].score > best_score) best_score = list[i].score;
    float top = best_score > -MATE_THRESHOLD ? best_score : -MATE_THRESHOLD;
    // The best move must always qualify, or the choice would never end.
    if (best_score < top - settings.book_margin) top = best_score;
    return top - settings.book_margin;
}

// Test positions ("benchsearch"): note when the expected move is best and
// stop once it has stood long enough.
void check_expected_move(const Move& m) {
    if (is_no_move(expected_move)) return;
    if (m.from != expected_move.from || m.to != expected_move.to) {
        solution_time_us = 0;
        return;
    }
    const uint64_t max_us = time_budget.max_us.load(std::memory_order_relaxed);
    // Without a hard limit (ponder, analysis) the test rules do not apply.
    if (max_us == 0) return;
    const int64_t now = elapsed_us();
    if (solution_time_us != 0 && now + TEST_GRACE_US > TEST_SETTLED_US) request_stop();
    if (solution_time_us == 0) solution_time_us = static_cast<uint64_t>(now);
    if (now + TEST_GRACE_US > static_cast<int64_t>(max_us / 2)) request_stop();
}

