// Nodes of the alpha-beta search: mate and stalemate scores at full depth
// and at the frontier, terminal table entries, draws by repetition, by the
// reversible-move counter and by bare kings, and the null-move safeguard.
#include "../search_fixture.h"
#include "search/classic/search_internal.h"

namespace {

using namespace search_test;

class AlphaBetaTest : public SearchTest {
protected:
    // The game position itself is in the repetition table (it would be a
    // repetition of itself); nodes below the root are not.
    Position& prepare(const char* fen) {
        Position& p = setup(fen);
        repetition_remove(p);
        p.undo_limit = p.undo_top + SEARCH_UNDO_ROOM;
        clear_main_hash();
        stat_pos = stat_qpos = stat_moves = stat_qmoves = 0;
        return p;
    }
    static Score search(Position& p, PlyDepth depth, PlyDepth null_reduction = 768) {
        return alpha_beta(p, null_reduction, 1, -MATE_THRESHOLD, MATE_THRESHOLD, depth);
    }
};

// Black to move is checkmated (Ra8), resp. stalemated (Qf7, Kg6).
constexpr const char* MATED = "R5k1/5ppp/8/8/8/8/8/6K1 b - -";
constexpr const char* STALEMATED = "7k/5Q2/6K1/8/8/8/8/8 b - -";
// White mates at once with Ra8.
constexpr const char* MATE_IN_ONE = "6k1/5ppp/8/8/8/8/8/R5K1 w - -";

struct TerminalCase {
    const char* fen;
    Score expected;
};

TEST_F(AlphaBetaTest, NoLegalMoveIsMateInCheckAndDrawOtherwiseAtEveryDepth) {
    const TerminalCase cases[] = {{MATED, -MATE_SCORE}, {STALEMATED, draw_score}};
    for (const TerminalCase& c : cases) {
        for (PlyDepth depth : {256, 512, 1024, 2048}) {
            for (bool frontier : {false, true}) {
                Position& p = prepare(c.fen);
                const Snapshot before(p);
                // At the undo limit every move goes through the frontier branch.
                if (frontier) p.undo_limit = p.undo_top;
                EXPECT_EQ(search(p, depth), c.expected) << c.fen << " depth " << depth << " frontier " << frontier;
                p.undo_limit = before.undo_top + SEARCH_UNDO_ROOM;
                EXPECT_EQ(Snapshot(p).diff(before), "") << c.fen;
            }
        }
    }
}

TEST_F(AlphaBetaTest, ANodeWithoutMovesStoresATerminalEntryThatCutsAtAnyDepth) {
    Position& p = prepare(MATED);
    EXPECT_EQ(search(p, 256), -MATE_SCORE);
    const HashEntry* entry = hash_probe(p);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->terminal, 1);
    EXPECT_EQ(entry->bound, BOUND_EXACT);
    EXPECT_EQ(entry->score64, -512 * 64);
    EXPECT_EQ(entry->from_idx, 0);
    EXPECT_EQ(entry->to_idx, 0);

    // Deeper now, but the entry decides before any move is made.
    stat_moves = stat_qmoves = 0;
    EXPECT_EQ(search(p, 4096), -MATE_SCORE);
    EXPECT_EQ(stat_moves, 0u);
}

TEST_F(AlphaBetaTest, TheMatingSideScoresOneLessThanMate) {
    Position& p = prepare(MATE_IN_ONE);
    EXPECT_EQ(search(p, 512), MATE_SCORE - 1.0f);
    // Stored lowered too: the table never holds +512.
    const HashEntry* entry = hash_probe(p);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->score64, 511 * 64);
}

TEST_F(AlphaBetaTest, ARepeatedPositionIsADrawBeforeTheTableIsAsked) {
    Position& p = prepare(MATE_IN_ONE);
    // An exact deep entry claims 3.0 for this position.
    hash_store(p, 8192, 3.0f, -MATE_THRESHOLD, MATE_THRESHOLD, Move{}, 0);
    EXPECT_EQ(search(p, 512), 3.0f);

    // Once the position is on the path it is a draw, mate in one or not.
    ASSERT_EQ(repetition_insert(p), 0);
    EXPECT_EQ(search(p, 512), draw_score);
    EXPECT_EQ(stat_moves, 0u);
    repetition_remove(p);
}

TEST_F(AlphaBetaTest, AMoveBackToAnEarlierGamePositionScoresADraw) {
    Position& p = setup(START_FEN);
    play(p, "g1f3");
    play(p, "g8f6");
    play(p, "f3g1");
    clear_main_hash();
    p.undo_limit = p.undo_top + SEARCH_UNDO_ROOM;
    // Black's knight goes home: the start position again.
    const Move back = find_move(p, "f6g8");
    make_move(p, back);
    p.side_to_move = -p.side_to_move;
    EXPECT_EQ(search(p, 1024), draw_score);
    p.side_to_move = -p.side_to_move;
    unmake_move(p);
    // Another move is no draw by repetition and scores from the evaluation.
    const Move other = find_move(p, "b8c6");
    make_move(p, other);
    p.side_to_move = -p.side_to_move;
    EXPECT_NE(search(p, 1024), draw_score);
    p.side_to_move = -p.side_to_move;
    unmake_move(p);
}

TEST_F(AlphaBetaTest, TheHundredthReversiblePlyIsADrawNeverAMate) {
    const struct {
        int reversible;
        Score expected;
    } cases[] = {{0, -MATE_SCORE}, {99, -MATE_SCORE}, {100, draw_score}, {101, draw_score}, {150, draw_score}};
    for (const auto& c : cases) {
        Position& p = prepare(MATED);
        p.reversible_moves = c.reversible;
        EXPECT_EQ(search(p, 1024), c.expected) << "reversible_moves " << c.reversible;
    }
}

TEST_F(AlphaBetaTest, BareKingsAreADraw) {
    for (const char* fen : {"8/8/4k3/8/8/3K4/8/8 w - -", "8/8/4k3/8/8/3K4/8/8 b - -"}) {
        Position& p = prepare(fen);
        EXPECT_EQ(search(p, 1024), draw_score) << fen;
        EXPECT_EQ(stat_moves, 0u) << fen;
    }
}

// The null move needs more than a lone rook: with the null move allowed
// or not, a side with only king and rook searches exactly the same tree;
// with a pawn added (material 11) the null move is tried and the trees differ.
TEST_F(AlphaBetaTest, NoNullMoveWithALoneRookButWithRookAndPawn) {
    const struct {
        const char* fen;
        bool null_move_tried;
    } cases[] = {
        {"7k/6pp/8/8/8/8/8/R5K1 w - -", false},
        {"7k/6pp/8/8/8/8/P7/R5K1 w - -", true},
        {"7k/6pp/8/8/8/8/8/N1B3K1 w - -", true},  // knight and bishop: 12
        {"7k/6pp/8/8/8/8/8/N5K1 w - -", false},   // knight alone: 6
    };
    for (const auto& c : cases) {
        uint64_t nodes[2];
        Score scores[2];
        for (int allowed = 0; allowed < 2; ++allowed) {
            Position& p = prepare(c.fen);
            scores[allowed] = search(p, 1280, allowed ? settings.null_reduction : 0);
            nodes[allowed] = stat_moves + stat_qmoves;
        }
        if (c.null_move_tried) {
            EXPECT_NE(nodes[0], nodes[1]) << c.fen;
        } else {
            EXPECT_EQ(nodes[0], nodes[1]) << c.fen;
            EXPECT_EQ(scores[0], scores[1]) << c.fen;
        }
    }
}

TEST_F(AlphaBetaTest, SearchesLeaveThePositionAsTheyFoundIt) {
    const char* fens[] = {
        START_FEN,
        "r3k2r/pb3pp1/2p1qnnp/1pp1P3/Q1N4B/2PB1P2/P5PP/R4RK1 w kq -",
        "rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6",
        "8/2P3k1/8/8/8/8/5p2/1K6 b - -",
        MATED,
    };
    for (const char* fen : fens) {
        Position& p = prepare(fen);
        const Snapshot before(p);
        search(p, 1536);
        EXPECT_EQ(Snapshot(p).diff(before), "") << fen;
    }
}

}  // namespace
