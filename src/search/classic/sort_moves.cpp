// The partial quicksort of move lists: only the first five places come out
// exact, which is all the move loops need; the rest is merely partitioned.
#include "search/search.h"

#include <utility>

namespace {

constexpr int EXACT_PLACES = 5;

// "Better" means a higher score for White (side > 0), a lower one for Black.
template <int Side>
inline bool better(float a, float b) {
    if constexpr (Side > 0) {
        return a > b;
    } else {
        return a < b;
    }
}

// Sorts list[lo..hi] (inclusive); parts that start beyond `limit` are left
// partitioned but unsorted. Indices are used so that no pointer is ever
// formed before the start of the list.
template <int Side>
void sort_range(Move* list, int lo, int hi, int limit) {
    if (better<Side>(list[hi].score, list[lo].score)) std::swap(list[lo], list[hi]);
    while (hi - lo >= 2) {
        // Partition around the last move's score. The smaller end holds a
        // move at least as good as the pivot, so the downward scan stops
        // there at the latest; the pivot itself stops the upward scan.
        const float pivot = list[hi].score;
        int i = lo - 1;
        int j = hi;
        for (;;) {
            do ++i; while (better<Side>(list[i].score, pivot));
            do --j; while (better<Side>(pivot, list[j].score));
            if (j <= i) break;
            std::swap(list[i], list[j]);
        }
        std::swap(list[i], list[hi]);
        if (lo > limit) return;
        if (i - 1 - lo >= 1) sort_range<Side>(list, lo, i - 1, limit);
        lo = i + 1;
        if (lo > limit || hi - lo < 1) return;
        if (better<Side>(list[hi].score, list[lo].score)) std::swap(list[lo], list[hi]);
    }
}

}  // namespace

void sort_moves(Move* first, Move* last, int side) {
    const int hi = static_cast<int>(last - first);
    if (hi < 1) return;  // fewer than two moves
    if (side > 0) {
        sort_range<1>(first, 0, hi, EXACT_PLACES - 1);
    } else {
        sort_range<-1>(first, 0, hi, EXACT_PLACES - 1);
    }
}
