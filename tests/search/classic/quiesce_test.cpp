// The quiescence search: stand pat, fail-soft bounds, the delta test, the
// legality test, the undo-stack limit and its counters.
#include "../search_fixture.h"

#include <algorithm>

#include "search/classic/search_internal.h"
#include "search/thread_flags.h"

namespace {

using namespace search_test;

class QuiesceTest : public SearchTest {
protected:
    Position& prepare(const char* fen) {
        Position& p = setup(fen);
        p.undo_limit = p.undo_top + SEARCH_UNDO_ROOM;
        stat_pos = stat_qpos = stat_moves = stat_qmoves = 0;
        return p;
    }
    static Score stand_pat(const Position& p) {
        return static_cast<float>(p.side_to_move) * (evaluate_static(p) + running_sum(p)) + settings.tempo_bonus;
    }
};

// White: a knight pinned against its king (it could take the queen on d4);
// Black: rook e8 pinning, queen d4. The only capture is illegal.
constexpr const char* PINNED_CAPTURE = "4r2k/8/8/8/3q4/8/4N3/4K3 w - -";
// White to move can take a queen that nothing defends.
constexpr const char* HANGING_QUEEN = "4k3/8/8/3q4/8/8/8/3RK3 w - -";
// White in check from a distant rook, no capture available.
constexpr const char* CHECK_NO_CAPTURE = "4r2k/8/8/8/8/8/8/4K3 w - -";
// White checkmated: quiescence does not see it.
constexpr const char* CHECKMATED = "R5k1/5ppp/8/8/8/8/8/6K1 b - -";

TEST_F(QuiesceTest, StandPatAtOrAboveBetaIsReturnedItself) {
    for (const char* fen : {START_FEN, HANGING_QUEEN, PINNED_CAPTURE}) {
        Position& p = prepare(fen);
        const Score stand = stand_pat(p);
        EXPECT_EQ(quiesce(p, 0, stand - 10.0f, stand - 1.0f), stand) << fen;
        EXPECT_EQ(quiesce(p, 0, stand - 10.0f, stand), stand) << fen;
        EXPECT_EQ(stat_qmoves, 0u) << fen;
    }
}

TEST_F(QuiesceTest, WithoutUsefulCaptureTheResultIsTheBetterOfAlphaAndStandPat) {
    for (const char* fen : {CHECK_NO_CAPTURE, PINNED_CAPTURE, CHECKMATED}) {
        Position& p = prepare(fen);
        const Score stand = stand_pat(p);
        EXPECT_EQ(quiesce(p, 0, -100.0f, 100.0f), stand) << fen;
        EXPECT_EQ(quiesce(p, 0, stand + 0.5f, 100.0f), stand + 0.5f) << fen;
    }
}

TEST_F(QuiesceTest, AnIllegalCaptureIsMadeAndCountedButNotSearched) {
    Position& p = prepare(PINNED_CAPTURE);
    const Snapshot before(p);
    EXPECT_EQ(quiesce(p, 0, -100.0f, 100.0f), stand_pat(p));
    EXPECT_EQ(stat_qpos, 1u);
    EXPECT_EQ(stat_qmoves, 1u);
    EXPECT_EQ(Snapshot(p).diff(before), "");
}

TEST_F(QuiesceTest, ACaptureThatCannotRaiseTheScoreIsNotMade) {
    Position& p = prepare(PINNED_CAPTURE);
    const Score high = stand_pat(p) + 20.0f;  // no capture can reach it
    EXPECT_EQ(quiesce(p, 0, high, high + 1.0f), high);
    EXPECT_EQ(stat_qpos, 1u);
    EXPECT_EQ(stat_qmoves, 0u);
}

TEST_F(QuiesceTest, AWinningCaptureIsFound) {
    Position& p = prepare(HANGING_QUEEN);
    const Snapshot before(p);
    const Score stand = stand_pat(p);
    const Score v = quiesce(p, 0, -100.0f, 100.0f);
    EXPECT_GT(v, stand + 5.0f);
    EXPECT_GE(stat_qmoves, 1u);
    EXPECT_EQ(Snapshot(p).diff(before), "");
}

TEST_F(QuiesceTest, AtTheUndoLimitNoCaptureIsMade) {
    Position& p = prepare(HANGING_QUEEN);
    p.undo_limit = p.undo_top;
    EXPECT_EQ(quiesce(p, 0, -100.0f, 100.0f), stand_pat(p));
    EXPECT_EQ(stat_qpos, 0u);
    EXPECT_EQ(stat_qmoves, 0u);
}

// A stop request ends the capture search at once: with many queens the
// capture tree alone would otherwise keep a stopped search running.
TEST_F(QuiesceTest, AStopRequestMakesNoCapture) {
    constexpr const char* QUEEN_STORM = "qqqqkqqq/qqqqqqqq/8/8/8/8/QQQQQQQQ/QQQQKQQQ w - -";
    for (const char* fen : {HANGING_QUEEN, QUEEN_STORM}) {
        Position& p = prepare(fen);
        abort_search.store(true);
        const Score v = quiesce(p, 0, -100.0f, 100.0f);
        abort_search.store(false);
        EXPECT_EQ(v, std::max(-100.0f, stand_pat(p))) << fen;
        EXPECT_EQ(stat_qmoves, 0u) << fen;
    }
}

}  // namespace
