// The partial sort: the first five places exact for either side, the list
// a permutation of what it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <vector>

#include "search/classic/search_internal.h"

namespace {

// Builds moves that carry nothing but a score and a tag in `from`, everything else zero, so a test
// can follow each move through the sort even when scores tie.
std::vector<Move> moves_with_scores(const std::vector<float>& scores) {
    std::vector<Move> list;
    for (size_t i = 0; i < scores.size(); ++i) {
        Move m{};
        m.score = scores[i];
        // Index 0 gets 4 and index 59 gets 240; the random test turns a tag back into its index
        // with from / 4 - 1.
        m.from = static_cast<SquareOffset>(4 * (i + 1));  // tells the moves apart
        list.push_back(m);
    }
    return list;
}

std::vector<float> scores_of(const std::vector<Move>& list) {
    std::vector<float> out;
    for (const Move& m : list) out.push_back(m.score);
    return out;
}

// Side 1 expects the highest scores first, side -1 the lowest. `first_places` holds at most five
// scores, fewer when the list is shorter.
struct SortCase {
    std::vector<float> scores;
    int side;
    std::vector<float> first_places;
};

TEST(SortMoves, FirstFivePlacesHoldTheBestInOrder) {
    const SortCase cases[] = {
        {{1, 5, 3, 9, 7, 2, 8}, 1, {9, 8, 7, 5, 3}},
        {{1, 5, 3, 9, 7, 2, 8}, -1, {1, 2, 3, 5, 7}},
        {{2, 1}, 1, {2, 1}},
        {{1, 2}, -1, {1, 2}},
        {{4, 4, 4}, 1, {4, 4, 4}},
        {{0.5f, -0.25f, 0.125f}, 1, {0.5f, 0.125f, -0.25f}},
        {{3, 1, 2, 3, 1, 2, 3, 1, 2}, 1, {3, 3, 3, 2, 2}},
        {{3, 1, 2, 3, 1, 2, 3, 1, 2}, -1, {1, 1, 1, 2, 2}},
    };
    for (const SortCase& c : cases) {
        std::vector<Move> list = moves_with_scores(c.scores);
        // The second pointer is the last move itself, not one past it, so the list must not be
        // empty.
        sort_moves(list.data(), list.data() + list.size() - 1, c.side);
        std::vector<float> got = scores_of(list);
        // Seven scores are cut to five here, which leaves the order from the sixth place on
        // unchecked.
        got.resize(c.first_places.size());
        EXPECT_EQ(got, c.first_places) << "side " << c.side << ", " << c.scores.size() << " moves";
    }
}

TEST(SortMoves, ShortListsStayAsTheyAre) {
    std::vector<Move> one = moves_with_scores({7});
    // First and last are the same move here, the smallest range the inclusive bounds can express.
    sort_moves(one.data(), one.data(), 1);
    EXPECT_EQ(one[0].score, 7);
    EXPECT_EQ(one[0].from, 4);
}

// Random lists with many ties, of every length up to 60: the first five
// places are exact and nothing is lost or duplicated.
TEST(SortMoves, RandomListsArePermutedWithExactHead) {
    // The fixed seed gives the same lists on each run, so a reported round can be reproduced.
    std::mt19937 random(12345);
    for (int round = 0; round < 2000; ++round) {
        const int n = 2 + static_cast<int>(random() % 59);
        const int side = round % 2 ? 1 : -1;
        std::vector<float> scores;
        // Nine possible scores, -1 to 1 in quarter steps: exact as floats, and any list longer
        // than nine must contain ties.
        for (int i = 0; i < n; ++i) scores.push_back(static_cast<float>(static_cast<int>(random() % 9) - 4) / 4.0f);
        std::vector<Move> list = moves_with_scores(scores);
        sort_moves(list.data(), list.data() + n - 1, side);

        std::vector<float> expected = scores;
        if (side > 0) {
            std::sort(expected.begin(), expected.end(), std::greater<float>());
        } else {
            std::sort(expected.begin(), expected.end());
        }
        std::vector<float> head = scores_of(list);
        head.resize(std::min(n, 5));
        expected.resize(head.size());
        ASSERT_EQ(head, expected) << "round " << round;

        // Sorted, the tags must read 4, 8, ... 4n; a lost or doubled move breaks the sequence even
        // where equal scores would hide it.
        std::vector<SquareOffset> froms;
        for (const Move& m : list) froms.push_back(m.from);
        std::sort(froms.begin(), froms.end());
        for (int i = 0; i < n; ++i) ASSERT_EQ(froms[i], 4 * (i + 1)) << "round " << round;
        // Each move kept its own score.
        for (const Move& m : list) ASSERT_EQ(m.score, scores[m.from / 4 - 1]);
    }
}

}  // namespace
