// The playing levels' plans and their choice among candidate moves.
#include <gtest/gtest.h>

#include "search/strength.h"

namespace {

// Walks the rating range in steps of 25, comparing each plan with the one before it, then holds
// the plans against the recorded measurements. The choice tests draw thousands of times from a
// fixed plan and look at which candidates come up and how often. The random word for each draw is
// computed from the loop counter, so each run feeds the same sequence.
TEST(LevelPlan, FullStrengthAtTheTopAndStrongerWithEveryStep) {
    EXPECT_FALSE(level_plan(LEVEL_MAX_ELO).active);
    EXPECT_FALSE(level_plan(LEVEL_MAX_ELO + 500).active);
    EXPECT_TRUE(level_plan(LEVEL_MIN_ELO).active);
    const LevelPlan below = level_plan(LEVEL_MIN_ELO - 1000);
    const LevelPlan lowest = level_plan(LEVEL_MIN_ELO);
    EXPECT_EQ(below.nodes, lowest.nodes) << "levels below the range play as its lowest";
    LevelPlan last = lowest;
    // Starts one step above the lowest level, already held in last, and stops short of
    // LEVEL_MAX_ELO, whose plan is inactive. Neighbours may be equal in any field; only a step in
    // the wrong direction fails.
    for (int elo = LEVEL_MIN_ELO + 25; elo < LEVEL_MAX_ELO; elo += 25) {
        const LevelPlan plan = level_plan(elo);
        ASSERT_TRUE(plan.active) << elo;
        EXPECT_GE(plan.nodes, last.nodes) << elo;
        EXPECT_GE(plan.depth, last.depth) << elo;
        EXPECT_LE(plan.max_loss_cp, last.max_loss_cp) << elo;
        EXPECT_LE(plan.spread_cp, last.spread_cp) << elo;
        EXPECT_GE(plan.time_share, last.time_share) << elo;
        EXPECT_GT(plan.time_share, 0.0) << elo << ": no instant moves";
        EXPECT_LT(plan.time_share, 1.0) << elo;
        EXPECT_LE(plan.candidates, MAX_LEVEL_CANDIDATES);
        // Above 1800 no candidate may give up a piece (or much of a pawn).
        if (elo > 1800) {
            EXPECT_LE(plan.max_loss_cp, 90) << elo;
        }
        last = plan;
    }
    EXPECT_LE(lowest.time_share, 0.5) << "a beginner does not use the whole clock";
}

TEST(LevelPlan, TheMeasuredLevelsStillHaveTheirMeasuredPlans) {
    for (const LevelMeasure& m : LEVEL_MEASURES) {
        EXPECT_EQ(level_plan(m.elo).nodes, m.nodes)
            << m.elo << ": the plan changed since it was measured; run tools/strength/calibrate.sh again";
        EXPECT_GE(m.games, 20) << m.elo;
    }
}

TEST(LevelChoice, OnlyCandidatesWithinTheLossBound) {
    LevelPlan plan = level_plan(2000);
    struct Case {
        const char* what;
        // Centipawns lost against the best move, negative for an unscored line. Shorter lists are
        // filled with zeros, which would look like equal best moves, so count must bound the
        // choice.
        int losses[4];
        int count;
        int allowed_mask;  // bit i set when candidate i may be chosen
    };
    const Case cases[] = {
        {"one candidate", {0}, 1, 0b1},
        {"a piece down beside the best", {0, 300, 320, 900}, 4, 0b1},
        {"close moves", {0, 5, 10, 2000}, 4, 0b0111},
        {"unscored lines are left out", {0, -1, -1, 3}, 4, 0b1001},
        {"exactly the bound", {0, plan.max_loss_cp, plan.max_loss_cp + 1, 400}, 4, 0b0011},
    };
    for (const Case& c : cases) {
        int seen = 0;
        for (uint64_t r = 0; r < 4000; ++r) {
            // The multiplier is odd, so different counters give different 64-bit words, and the
            // wrapping product spreads small counters into the high bits.
            const int k = choose_level_candidate(plan, c.losses, c.count, r * 0x9E3779B97F4A7C15ull);
            ASSERT_TRUE(k >= 0 && k < c.count) << c.what;
            EXPECT_TRUE((c.allowed_mask >> k) & 1) << c.what << ": chose " << k;
            seen |= 1 << k;
        }
        // Equality checks both directions: mask 0b1001 needs candidates 0 and 3 each drawn at
        // least once in 4000 tries.
        EXPECT_EQ(seen, c.allowed_mask) << c.what << ": every allowed candidate comes up at times";
    }
}

TEST(LevelChoice, TheBestIsChosenMostAndLessSoTheMoreAMoveLoses) {
    const LevelPlan plan = level_plan(1500);
    const int losses[4] = {0, 20, 60, 120};
    int counts[4] = {};
    for (uint64_t r = 0; r < 20000; ++r) ++counts[choose_level_candidate(plan, losses, 4, r * 0x9E3779B97F4A7C15ull)];
    EXPECT_GT(counts[0], counts[1]);
    EXPECT_GT(counts[1], counts[2]);
    EXPECT_GT(counts[2], counts[3]);
    // The move losing 120 must still be within the bound at 1500, or it would have no draws.
    EXPECT_GT(counts[3], 0);
}

}  // namespace
