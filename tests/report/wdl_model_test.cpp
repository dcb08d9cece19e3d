// The win/draw/loss model: per mille odds that sum to 1000, move the right
// way with the score, are certain for mates, and follow the fitted table.
#include <gtest/gtest.h>

#include "engine/game.h"
#include "report/uci_info.h"
#include "report/wdl_model.h"
#include "search/scores.h"

namespace {

TEST(WdlModel, OddsSumToAThousandAndFollowTheScore) {
    for (int material = 0; material <= wdl::MATERIAL_MAX + 10; material += 3) {
        wdl::Odds last{0, 0, 1000};
        for (int cp = -3000; cp <= 3000; cp += 10) {
            const wdl::Odds o = wdl::odds_from_score(cp, material);
            ASSERT_EQ(o.win + o.draw + o.loss, 1000) << cp << " at " << material;
            ASSERT_TRUE(o.win >= 0 && o.draw >= 0 && o.loss >= 0) << cp << " at " << material;
            EXPECT_GE(o.win, last.win) << cp << " at " << material;
            EXPECT_LE(o.loss, last.loss) << cp << " at " << material;
            last = o;
        }
        const wdl::Odds even = wdl::odds_from_score(0, material);
        EXPECT_EQ(even.win, even.loss) << "a level score favours neither side, at " << material;
        EXPECT_GT(wdl::odds_from_score(3000, material).win, 950) << material;
    }
}

TEST(WdlModel, TheTableIsAppliedAsTheScriptWroteIt) {
    // At the score `shift` a win is as likely as not, and one `spread` more
    // makes it e times likelier than not.
    for (int material : {0, 8, 20, 40, 62, wdl::MATERIAL_MAX}) {
        const wdl::ModelParameters& m = wdl::MODEL[material];
        ASSERT_GT(m.spread, 0);
        EXPECT_NEAR(wdl::odds_from_score(m.shift, material).win, 500, 1) << material;
        EXPECT_NEAR(wdl::odds_from_score(m.shift + m.spread, material).win, 731, 1) << material;
    }
    EXPECT_EQ(wdl::odds_from_score(100, 200).win, wdl::odds_from_score(100, wdl::MATERIAL_MAX).win);
}

TEST(WdlModel, MaterialAndMateScores) {
    read_fen(START_FEN);
    EXPECT_EQ(wdl::model_material(current_position), 78);
    read_fen("8/8/4k3/8/8/3K4/3P4/8 w - - 0 1");
    EXPECT_EQ(wdl::model_material(current_position), 1);
    const wdl::Odds mating = score_odds(MATE_SCORE, 1);
    const wdl::Odds mated = score_odds(-MATE_SCORE + 3, 1);
    EXPECT_EQ(mating.win, 1000);
    EXPECT_EQ(mating.draw + mating.loss, 0);
    EXPECT_EQ(mated.loss, 1000);
    EXPECT_EQ(mated.win + mated.draw, 0);
}

}  // namespace
