// The Modern search: mates with their exact scores, also when they come
// back through the main table; draws by repetition and by the fifty-move
// rule; a legal move and a legal variation at every depth; positions left
// as they were; the exchange evaluation; the lock-free table entries; the
// evaluation correction, kept out of the table.
#include <cmath>
#include <cstring>

#include "search/memory_plan.h"
#include "search/modern/modern.h"
#include "search/modern/node_search.h"
#include "search/modern/search_key.h"
#include "search/modern/see.h"
#include "search/modern/threads.h"
#include "search/modern/transposition.h"
#include "../search_fixture.h"

namespace {

using namespace search_test;

class ModernTest : public SearchTest {
protected:
    void SetUp() override {
        SearchTest::SetUp();
        settings.style = SearchStyle::Modern;
        modern_new_game();
    }
};

// The variation published with the result: best_move first, every move
// legal where it is played.
void expect_legal_variation(Position& p, const std::string& context) {
    ASSERT_GT(root_pv_length, 0) << context;
    EXPECT_TRUE(same_move(root_pv[0], best_move)) << context;
    int made = 0;
    for (int i = 0; i < root_pv_length; ++i) {
        if (!legal_in(p, root_pv[i])) {
            ADD_FAILURE() << context << ": move " << i << " " << move_name(root_pv[i]) << " is not legal";
            break;
        }
        make_move(p, root_pv[i]);
        p.side_to_move = -p.side_to_move;
        ++made;
    }
    for (; made > 0; --made) {
        p.side_to_move = -p.side_to_move;
        unmake_move(p);
    }
}

struct MateCase {
    const char* fen;
    Score score;       // 513 - n for a mate in n, -512 + n for mated in n
    const char* best;  // the only move that reaches it, or null
};

TEST_F(ModernTest, MatesAreFoundWithTheirExactScoresAlsoThroughTheTable) {
    const MateCase cases[] = {
        {"6k1/5ppp/8/8/8/8/8/R5K1 w - -", 512.0f, "a1a8"},
        {"r5k1/8/8/8/8/8/5PPP/6K1 b - -", 512.0f, "a8a1"},
        {"6rk/6pp/8/6N1/8/8/8/6K1 w - -", 512.0f, "g5f7"},
        {"7k/8/8/8/8/8/R7/1R4K1 w - -", 511.0f, nullptr},
        {"r2qkb1r/pp2nppp/3p4/2pNN1B1/2BnP3/3P4/PPP2PPP/R2bK2R w KQkq -", 511.0f, "d5f6"},
        {"r5rk/5p1p/5R2/4B3/8/8/7P/7K w - -", 510.0f, "f6a6"},
        {"7k/7p/8/8/4b3/5r2/5P1P/R5RK b - -", 510.0f, "f3a3"},
        {"7k/R7/8/8/8/8/8/1R4K1 b - -", -511.0f, "h8g8"},
        {"6k1/R7/1R6/8/8/8/8/6K1 b - -", -511.0f, nullptr},                 // mated next move, two ways
    };
    for (const MateCase& c : cases) {
        // The second search meets the first one's entries in the table.
        for (int run = 0; run < 2; ++run) {
            Position& p = setup(c.fen);
            search_root(8 * ONE_PLY);
            EXPECT_EQ(root_score, c.score) << c.fen << " run " << run;
            ASSERT_FALSE(is_no_move(best_move)) << c.fen;
            if (c.best) {
                EXPECT_EQ(move_name(best_move), c.best) << c.fen;
            }
            expect_legal_variation(p, c.fen);
        }
        modern_new_game();
    }
}

TEST_F(ModernTest, NoMoveWhenTheGameIsOverAtTheRoot) {
    const struct {
        const char* fen;
        Score score;
    } cases[] = {
        {"R5k1/5ppp/8/8/8/8/8/6K1 b - -", -MATE_SCORE},  // checkmate
        {"7k/5Q2/6K1/8/8/8/8/8 b - -", draw_score},      // stalemate
    };
    for (const auto& c : cases) {
        Position& p = setup(c.fen);
        const Snapshot before(p);
        search_root(8 * ONE_PLY);
        EXPECT_TRUE(is_no_move(best_move)) << c.fen;
        EXPECT_EQ(root_score, c.score) << c.fen;
        EXPECT_EQ(root_move_count, 0) << c.fen;
        EXPECT_EQ(Snapshot(p).diff(before), "") << c.fen;
    }
}

// The lone king steps back into a position of the game: a draw, where every
// other move loses to the rook; at every depth, also where the move meets
// the horizon.
TEST_F(ModernTest, TheLosingSideRepeatsAPositionOfTheGame) {
    for (int depth = 1; depth <= 6; ++depth) {
        Position& p = setup("k7/8/8/8/8/8/7R/K7 b - -");
        for (const char* m : {"a8a7", "h2h3", "a7a8", "h3h2"}) play(p, m);
        search_root(depth * ONE_PLY);
        EXPECT_EQ(move_name(best_move), "a8a7") << "depth " << depth;
        EXPECT_EQ(root_score, draw_score) << "depth " << depth;
    }
}

// White has a queen less, and each of its moves is the hundredth reversible
// half-move: a draw at every depth, also where the move meets the horizon.
TEST_F(ModernTest, TheHundredthReversibleHalfMoveDrawsAtEveryDepth) {
    for (int depth = 1; depth <= 4; ++depth) {
        Position& p = setup("K7/8/8/8/8/8/7q/7k w - -");
        p.reversible_moves = 99;
        search_root(depth * ONE_PLY);
        EXPECT_EQ(root_score, draw_score) << "depth " << depth;
    }
}

TEST_F(ModernTest, EveryDepthGivesALegalMoveAndALegalVariation) {
    const char* fens[] = {
        START_FEN,
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -",
        "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - -",
        "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ -",
        "rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6",
        "8/pp3k2/2p1qp2/2P5/5P2/1R2p1rp/PP2R3/4K2Q b - -",
    };
    for (const char* fen : fens) {
        for (int depth = 1; depth <= 9; ++depth) {
            Position& p = setup(fen);
            const Snapshot before(p);
            search_root(depth * ONE_PLY);
            const std::string context = std::string(fen) + " depth " + std::to_string(depth);
            ASSERT_FALSE(is_no_move(best_move)) << context;
            EXPECT_TRUE(legal_in(p, best_move)) << context;
            EXPECT_EQ(iteration_depth, depth * ONE_PLY) << context;
            expect_legal_variation(p, context);
            EXPECT_EQ(Snapshot(p).diff(before), "") << context;
            if (!is_no_move(expected_reply)) {
                make_move(p, best_move);
                p.side_to_move = -p.side_to_move;
                EXPECT_TRUE(legal_in(p, expected_reply)) << context;
                p.side_to_move = -p.side_to_move;
                unmake_move(p);
            }
        }
    }
}

// A stop that comes before depth 1 has ended (here a limit of 5 nodes)
// waits for it: the answer is depth 1's best move and score, as a search to
// depth 1 finds them.
TEST_F(ModernTest, AStopBeforeTheFirstIterationEndsWaitsForIt) {
    constexpr const char* FEN = "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -";
    setup(FEN);
    search_root(ONE_PLY);
    const Move depth_one = best_move;
    const Score depth_one_score = root_score;
    modern_new_game();
    Position& p = setup(FEN);
    node_limit = 5;
    search_root(20 * ONE_PLY);
    node_limit = 0;
    ASSERT_FALSE(is_no_move(best_move));
    EXPECT_TRUE(legal_in(p, best_move));
    EXPECT_EQ(move_name(best_move), move_name(depth_one));
    EXPECT_EQ(root_score, depth_one_score);
    EXPECT_EQ(iteration_depth, ONE_PLY);
}

// The soft node limit ends the search after the iteration that passed it:
// the same tree as a search to that depth, more nodes than the limit; the
// hard limit (node_limit) still cuts an iteration short.
TEST_F(ModernTest, TheSoftNodeLimitFinishesTheIterationThatPassesIt) {
    const char* fen = "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -";
    for (const uint64_t soft : {300ull, 3000ull, 20000ull}) {
        setup(fen);
        modern_new_game();
        soft_node_limit = soft;
        search_root(REGULAR_DEPTH_LIMIT);
        soft_node_limit = 0;
        const uint64_t soft_nodes = stat_moves + stat_qmoves;
        const PlyDepth depth = iteration_depth;
        EXPECT_GE(soft_nodes, soft) << soft;

        setup(fen);
        modern_new_game();
        search_root(depth);
        EXPECT_EQ(stat_moves + stat_qmoves, soft_nodes) << soft << ": the search to the same depth";
        EXPECT_EQ(iteration_depth, depth) << soft;
    }
    setup(fen);
    modern_new_game();
    soft_node_limit = 20000;
    node_limit = 5000;
    search_root(REGULAR_DEPTH_LIMIT);
    soft_node_limit = 0;
    node_limit = 0;
    EXPECT_LE(stat_moves + stat_qmoves, 5000u + 64u) << "the hard cap";
    EXPECT_FALSE(is_no_move(best_move));
}

TEST_F(ModernTest, MultiPvLinesAreLegalDistinctAndOrdered) {
    settings.multi_pv = 3;
    for (int depth : {1, 4, 8}) {
        Position& p = setup("r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -");
        search_root(depth * ONE_PLY);
        ASSERT_EQ(root_line_count, 3) << depth;
        EXPECT_TRUE(same_move(root_lines[0].moves[0], best_move)) << depth;
        EXPECT_EQ(root_lines[0].score, root_score) << depth;
        for (int k = 0; k < 3; ++k) {
            const RootLine& line = root_lines[k];
            ASSERT_GT(line.length, 0);
            for (int j = 0; j < k; ++j) EXPECT_FALSE(same_move(root_lines[j].moves[0], line.moves[0])) << depth;
            if (k > 0) {
                EXPECT_LE(line.score, root_lines[k - 1].score) << depth;
            }
            int made = 0;
            for (; made < line.length && legal_in(p, line.moves[made]); ++made) {
                make_move(p, line.moves[made]);
                p.side_to_move = -p.side_to_move;
            }
            EXPECT_EQ(made, line.length) << "line " << k << " depth " << depth;
            for (; made > 0; --made) {
                p.side_to_move = -p.side_to_move;
                unmake_move(p);
            }
        }
    }
    settings.multi_pv = 1;
    setup(START_FEN);
    search_root(4 * ONE_PLY);
    EXPECT_EQ(root_line_count, 0);
}

// "go searchmoves" in both styles: only the named moves are played, and a
// list without a legal move leaves the choice free.
TEST_F(ModernTest, SearchMovesRestrictTheRootInBothStyles) {
    for (SearchStyle style : {SearchStyle::Modern, SearchStyle::Classic}) {
        settings.style = style;
        Position& p = setup("6k1/5ppp/8/8/8/8/5PPP/R5K1 w - -");
        root_move_filter[0] = find_move(p, "h2h3");
        root_move_filter[1] = find_move(p, "g2g3");
        root_move_filter_count = 2;
        search_root(4 * ONE_PLY);
        const std::string best = move_name(best_move);
        EXPECT_TRUE(best == "h2h3" || best == "g2g3") << best;
        Move none = root_move_filter[0];
        none.from = sq("a8");
        root_move_filter[0] = root_move_filter[1] = none;
        search_root(4 * ONE_PLY);
        EXPECT_EQ(move_name(best_move), "a1a8");
        root_move_filter_count = 0;
    }
}

// The evaluation's pawns become Values rounded half to even, as std::lrint
// rounds them: the halves of a 1/64 step, both signs, large and tiny values.
TEST(ModernValue, PawnsRoundToValuesAsLrintDoes) {
    const float cases[] = {0.0f,      -0.0f,       1.0f / 128,  3.0f / 128, -1.0f / 128, -3.0f / 128, 0.49f / 64,
                           0.51f / 64, 1.25f,      -7.5f / 64,  123.4567f, -98.7654f,   500.0f,      -512.0f,
                           1e-9f,      2.5f / 64,  -2.5f / 64};
    for (float pawns : cases)
        EXPECT_EQ(modern::to_value(pawns), static_cast<modern::Value>(std::lrint(pawns * 64.0f))) << pawns;
    EXPECT_EQ(modern::to_value(1.0f / 128), 0);   // half a unit: to the even 0
    EXPECT_EQ(modern::to_value(3.0f / 128), 2);   // one and a half: to the even 2
    EXPECT_EQ(modern::to_value(-3.0f / 128), -2);
}

// One size for all tables: the main thread's caches an eighth each (at most
// 8 MB asked), the helpers' caches smaller, the main table all the rest (a
// pawn cache of 12-byte entries takes less than it asks for); many helpers
// on a small total shrink their caches first.
// A network's output of any size (a file's weights may give tens of
// millions of centipawns) stays short of the mates, without overflowing.
TEST(ModernValue, NetworkOutputsOfAnySizeStayShortOfTheMates) {
    for (const int32_t cp : {40868870, 2147483647, -2147483647 - 1, -40868870}) {
        const modern::Value v = modern::network_value(cp);
        EXPECT_EQ(v, cp > 0 ? modern::VALUE_MATE_IN_MAX_PLY - 1 : -modern::VALUE_MATE_IN_MAX_PLY + 1) << cp;
    }
    EXPECT_EQ(modern::network_value(100), modern::VALUE_PAWN);
    EXPECT_EQ(modern::network_value(-250), -160);
}

TEST(MemoryPlan, SharesOneSizeOutAmongAllTables) {
    constexpr int64_t MB = 1 << 20, KB = 1 << 10;
    const struct {
        int64_t total;
        int threads;
        int64_t main, cache, helper, caches;
    } cases[] = {
        {64 * MB, 1, 42 * MB, 8 * MB, 2 * MB, 22 * MB},
        {256 * MB, 8, 256 * MB - 22 * MB - 7 * 5632 * KB, 8 * MB, 2 * MB, 22 * MB + 7 * 5632 * KB},
        {64 * MB, 4, 64 * MB - 22 * MB - 3 * 1408 * KB, 8 * MB, 512 * KB, 22 * MB + 3 * 1408 * KB},
        {16 * MB, 1, 16 * MB - 5632 * KB, 2 * MB, 2 * MB, 5632 * KB},
        {16 * MB, 2, 16 * MB - 5632 * KB - 1408 * KB, 2 * MB, 512 * KB, 5632 * KB + 1408 * KB},
        {int64_t{3000} * MB, 1, int64_t{2978} * MB, 8 * MB, 2 * MB, 22 * MB},
    };
    for (const auto& c : cases) {
        const MemoryPlan plan = plan_memory(c.total, c.threads);
        EXPECT_EQ(plan.main_table, c.main) << c.total / MB << " MB, " << c.threads << " threads";
        EXPECT_EQ(plan.cache, c.cache) << c.total / MB << " MB, " << c.threads << " threads";
        EXPECT_EQ(plan.helper_cache, c.helper) << c.total / MB << " MB, " << c.threads << " threads";
        EXPECT_EQ(plan.cache_bytes, c.caches) << c.total / MB << " MB, " << c.threads << " threads";
        EXPECT_EQ(plan.main_table + plan.cache_bytes, c.total);
    }
}

struct ExchangeCase {
    const char* fen;
    const char* move;
    int value;  // centipawns for the side to move
};

TEST_F(ModernTest, StaticExchangeOfCapturesAndQuietMoves) {
    const ExchangeCase cases[] = {
        {"4k3/8/8/3p4/4P3/8/8/4K3 w - -", "e4d5", 100},                  // a free pawn
        {"4k3/8/2p5/3p4/4P3/8/8/4K3 w - -", "e4d5", 0},                  // pawn for pawn
        {"4k3/8/2p5/3p4/8/8/3Q4/4K3 w - -", "d2d5", 100 - 975},          // the queen is lost for a pawn
        {"4k3/8/2p5/3p4/8/3R4/3R4/4K3 w - -", "d3d5", 100 - 500 + 100},  // rook, pawn, rook takes back
        {"4k3/3r4/8/3p4/8/3R4/3Q4/4K3 w - -", "d3d5", 100},              // the queen behind backs the rook
        {"4k3/8/8/3n4/8/4N3/8/4K3 w - -", "e3d5", 325},                  // an undefended knight
        {"4k3/4r3/8/8/8/8/4P3/4K3 b - -", "e7e2", 100 - 500},            // the king takes back
        {"4k3/4r3/8/8/8/8/4P3/4KR2 b - -", "e7e2", 100 - 500},           // defended twice
        {"3k4/8/8/8/8/8/3r4/3RK3 w - -", "d1d2", 500},                   // the king may not take back
        {"4k3/8/8/8/8/5n2/8/4K3 w - -", "e1f2", 0},                      // a quiet king move
        {"4k3/8/8/8/4p3/8/8/R3K3 w - -", "a1a4", 0},                     // a quiet move to a safe square
        {"4k3/8/8/3p4/8/8/8/2R1K3 w - -", "c1c4", -500},                 // a quiet move en prise to a pawn
        {"4k3/8/8/3pP3/8/8/8/4K3 w - d6", "e5d6", 100},                  // en passant
        {"1n2k3/P7/8/8/8/8/8/4K3 w - -", "a7b8q", 325 + 875},            // capture and promotion
        {"1r2k3/P7/8/8/8/8/8/4K3 w - -", "a7a8q", -100},                 // a promotion the rook takes
        {"4r1k1/1b6/8/3P4/8/4N3/8/4K3 b - -", "b7d5", 100 - 325},        // a pinned knight still takes back
        {"4k3/8/4p3/3p4/2P5/1B6/8/4K3 w - -", "c4d5", 100},              // the bishop behind the pawn takes last
        {"8/5k2/4p3/8/8/8/4R3/4R1K1 w - -", "e2e6", 100},                // the rook behind covers: no king takes
        {"3rk3/8/8/3pP3/8/8/8/3RK3 w - d6", "e5d6", 100},                // the pawn taken en passant uncovers a rook
    };
    for (const ExchangeCase& c : cases) {
        Position& p = setup(c.fen);
        const Move m = find_move(p, c.move);
        EXPECT_EQ(modern::static_exchange(p, m), c.value) << c.fen << " " << c.move;
        EXPECT_TRUE(modern::see_at_least(p, m, c.value)) << c.fen << " " << c.move;
        EXPECT_FALSE(modern::see_at_least(p, m, c.value + 1)) << c.fen << " " << c.move;
    }
}

TEST_F(ModernTest, TableEntriesKeepMateDistancesFromTheirNode) {
    modern::table_new_search();
    const uint64_t key = 0x123456789ABCDEF1ull;
    // A mate in 3 plies from a node at ply 5 is a mate in 8 plies from the root.
    modern::table_store(key, 5, modern::mate_in(8), 40, 7, BOUND_EXACT, 0);
    modern::TableHit hit;
    ASSERT_TRUE(modern::table_probe(key, 5, hit));
    EXPECT_EQ(hit.value, modern::mate_in(8));
    EXPECT_EQ(hit.eval, 40);
    EXPECT_EQ(hit.depth, 7);
    EXPECT_EQ(hit.bound, BOUND_EXACT);
    ASSERT_TRUE(modern::table_probe(key, 2, hit));
    EXPECT_EQ(hit.value, modern::mate_in(5));
    EXPECT_FALSE(modern::table_probe(key ^ 1, 5, hit));
}

// Another thread may have rewritten one word of an entry: the key test
// must then fail rather than hand out the other position's data.
TEST_F(ModernTest, AnEntryHalfOverwrittenIsNotFound) {
    modern::table_clear();
    const uint64_t key = 0x0F1E2D3C4B5A6978ull;
    modern::table_store(key, 0, 123, 45, 9, BOUND_LOWER, 0);
    modern::TableHit hit;
    ASSERT_TRUE(modern::table_probe(key, 0, hit));
    uint64_t* words = static_cast<uint64_t*>(main_hash.entries);
    bool torn = false;
    for (uint64_t i = 0; i + 1 < main_hash.byte_size / 8; i += 2) {
        if ((words[i] ^ words[i + 1]) == key) {
            words[i + 1] ^= 0x40000;  // the value field of the data word only
            torn = true;
            break;
        }
    }
    ASSERT_TRUE(torn);
    EXPECT_FALSE(modern::table_probe(key, 0, hit));
}

// The search corrects the static evaluation by what it has learnt of this
// pawn structure, but the table keeps the raw one: a corrected value read
// back from the table would be corrected twice.
// The threshold test stops as soon as the answer is settled; it must give
// the answer of the whole exchange for every move and threshold, in crowded
// exchanges with batteries, kings, promotions and en passant.
TEST_F(ModernTest, TheExchangeThresholdTestAgreesWithTheWholeExchange) {
    const char* const fens[] = {
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -",
        "2r1r1k1/1b1q1ppp/p2b1n2/1p1pN3/3P4/1BN1P1Q1/PP3PPP/2RR2K1 w - -",
        "3r2k1/3r1ppp/8/3p4/8/3R1N2/3R1PPP/3Q2K1 w - -",
        "4k3/8/3q4/2b1p3/3P4/2N1BN2/8/4K3 b - -",
        "3k4/8/8/4n3/3K4/8/8/8 w - -",
        "1n2k3/P1P5/8/3pP3/8/8/8/4K3 w - d6",
        "r1b1k2r/pp1n1ppp/2p1p3/q2nP3/1bBP4/2N2N2/PP1B1PPP/R2QK2R w KQkq -",
        "2rq1qk1/3r4/4p3/3n4/2Q2N2/1B6/8/3Q1R1K w - -",  // two queens a side, on both kinds of line
    };
    for (const char* fen : fens) {
        Position& p = setup(fen);
        for (int turn = 0; turn < 2; ++turn, p.side_to_move = -p.side_to_move) {
            Move list[MAX_MOVES];
            const Move* end = generate_moves(p, list);
            for (const Move* m = list; m != end; ++m) {
                const int value = modern::static_exchange(p, *m);
                for (int t = -1300; t <= 1300; t += 25)
                    for (int threshold : {t - 1, t, t + 1})
                        ASSERT_EQ(modern::see_at_least(p, *m, threshold), value >= threshold)
                            << fen << " " << move_name(*m) << " (exchange " << value << ") at " << threshold;
            }
        }
    }
}

// The search evaluates through caches keyed with the kings, so that a
// position's evaluation after the search is the one the search stored (with
// the shared pawn entries a refilled entry may carry another king's terms).
TEST_F(ModernTest, TheTableKeepsTheRawEvaluationWhileTheSearchCorrectsIt) {
    Position& p = setup("r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -");
    modern::Context& c = modern::main_context();
    const EvalCaches* const shared_caches = c.caches;
    c.caches = &main_exact_eval_caches;
    search_root(9 * ONE_PLY);
    int compared = 0, corrected = 0;
    // The entries of the root's children and grandchildren.
    auto compare_children = [&](auto&& self, int ply) -> void {
        Move list[MAX_MOVES];
        Move* end = generate_moves(p, list);
        for (Move* m = list; m != end; ++m) {
            if (!modern::make_legal(p, *m)) continue;
            modern::TableHit hit;
            if (modern::table_probe(modern::search_key(p), ply, hit) && hit.eval != modern::VALUE_NONE) {
                ++compared;
                if (modern::pawn_correction(c, p) != 0) ++corrected;
                const modern::Value fresh = c.use_network
                                                 ? modern::network_value(nnue::evaluate_position(*c.network, p))
                                                 : modern::evaluate(c, p, ply);
                EXPECT_EQ(hit.eval, fresh) << "at ply " << ply << " after " << move_name(*m);
            }
            if (ply == 1) self(self, 2);
            modern::unmake(p);
        }
    };
    compare_children(compare_children, 1);
    c.caches = shared_caches;
    EXPECT_GT(compared, 100);
    EXPECT_GT(corrected, 0) << "the search learnt no correction";
}

TEST_F(ModernTest, TheSearchKeyTellsSideCastlingAndARealEnPassantApart) {
    Position& p = setup("r3k2r/8/8/3pP3/8/8/8/R3K2R w KQkq d6");
    const uint64_t base = modern::search_key(p);
    const uint64_t placement = p.position_key;
    p.castling_rights = 0;
    EXPECT_NE(modern::search_key(p), base);
    p.castling_rights = 15;
    p.ep_square = 0;
    const uint64_t without_capture = modern::search_key(p);
    EXPECT_NE(without_capture, base);  // the capture e5xd6 was possible
    p.side_to_move = -1;
    EXPECT_NE(modern::search_key(p), without_capture);
    EXPECT_EQ(p.position_key, placement);
    // Without a pawn beside it, the double step leaves the key alone.
    Position& q = setup("4k3/8/8/3p4/8/8/8/4K3 w - d6");
    const uint64_t with_square = modern::search_key(q);
    q.ep_square = 0;
    EXPECT_EQ(modern::search_key(q), with_square);
}

}  // namespace
