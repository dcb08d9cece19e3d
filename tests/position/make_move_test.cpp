// make_move / unmake_move for every move type: the state after the move and
// an exact restore of board, lists, keys, material and game state.
#include <random>

#include "board_fixture.h"

using fixture::sq;

namespace {

struct MoveCase {
    const char* fen;
    const char* move;
    uint8_t type;           // the generated move type
    PieceType captured;     // recorded in the undo entry
    const char* ep_after;   // square of the double-stepped pawn, or "" for none
    int32_t rights_after;
    int32_t reversible_after;  // the position starts with reversible_moves 7
    const char* fen_after;  // board field compared
};

const MoveCase MOVE_CASES[] = {
    // Plain moves and captures.
    {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -", "g1f3", Normal, 0, "", 15, 8,
     "rnbqkbnr/pppppppp/8/8/8/5N2/PPPPPPPP/RNBQKB1R w KQkq -"},
    {"4k3/8/8/3p4/8/1B6/8/4K3 w - -", "b3d5", Normal, -PAWN, "", 0, 0, "4k3/8/8/3B4/8/8/8/4K3 w - -"},
    {"4k3/8/8/3p4/4P3/8/8/4K3 w - -", "e4d5", Normal, -PAWN, "", 0, 0, "4k3/8/8/3P4/8/8/8/4K3 w - -"},
    {"4k3/8/8/8/8/8/4P3/4K3 w - -", "e2e3", Normal, 0, "", 0, 0, "4k3/8/8/8/8/4P3/8/4K3 w - -"},
    // Double steps set the en-passant pawn.
    {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -", "e2e4", DoublePawnPush, 0, "e4", 15, 0,
     "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR w KQkq -"},
    {"4k3/3p4/8/8/8/8/8/4K3 b - -", "d7d5", DoublePawnPush, 0, "d5", 0, 0, "4k3/8/8/3p4/8/8/8/4K3 b - -"},
    // En passant: the pawn behind `to` goes, nothing is recorded as captured.
    {"4k3/8/8/3pP3/8/8/8/4K3 w - d6", "e5d6", EnPassant, 0, "", 0, 0, "4k3/8/3P4/8/8/8/8/4K3 w - -"},
    {"4k3/8/8/8/3Pp3/8/8/4K3 b - d3", "e4d3", EnPassant, 0, "", 0, 0, "4k3/8/8/8/8/3p4/8/4K3 b - -"},
    // Promotions, pushing and capturing; a capture on a corner ends the right.
    {"4k3/1P6/8/8/8/8/8/4K3 w - -", "b7b8q", PromoteQueen, 0, "", 0, 0, "1Q2k3/8/8/8/8/8/8/4K3 w - -"},
    {"4k3/1P6/8/8/8/8/8/4K3 w - -", "b7b8r", PromoteRook, 0, "", 0, 0, "1R2k3/8/8/8/8/8/8/4K3 w - -"},
    {"4k3/1P6/8/8/8/8/8/4K3 w - -", "b7b8n", PromoteKnight, 0, "", 0, 0, "1N2k3/8/8/8/8/8/8/4K3 w - -"},
    {"4k3/1P6/8/8/8/8/8/4K3 w - -", "b7b8b", PromoteBishop, 0, "", 0, 0, "1B2k3/8/8/8/8/8/8/4K3 w - -"},
    {"r3k3/1P6/8/8/8/8/8/4K3 w q -", "b7a8q", PromoteQueen, -ROOK, "", 0, 0, "Q3k3/8/8/8/8/8/8/4K3 w - -"},
    {"4k3/8/8/8/8/8/6p1/4K2R b K -", "g2h1n", PromoteKnight, ROOK, "", 0, 0, "4k3/8/8/8/8/8/8/4K2n b - -"},
    {"4k3/8/8/8/8/8/6p1/4K2R b K -", "g2g1q", PromoteQueen, 0, "", 2, 0, "4k3/8/8/8/8/8/8/4K1qR b K -"},
    // Castling: king and rook, own rights gone, the other side's kept.
    {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq -", "e1g1", CastleKingSide, 0, "", 12, 8, "r3k2r/8/8/8/8/8/8/R4RK1 w kq -"},
    {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq -", "e1c1", CastleQueenSide, 0, "", 12, 8, "r3k2r/8/8/8/8/8/8/2KR3R w kq -"},
    {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq -", "e8g8", CastleKingSide, 0, "", 3, 8, "r4rk1/8/8/8/8/8/8/R3K2R b KQ -"},
    {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq -", "e8c8", CastleQueenSide, 0, "", 3, 8, "2kr3r/8/8/8/8/8/8/R3K2R b KQ -"},
    // Rook moves with rights: only a rook leaving its own corner gives one up.
    {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq -", "h1h5", RookMoveWithRights, 0, "", 13, 8,
     "r3k2r/8/8/7R/8/8/8/R3K3 w Qkq -"},
    {"4k3/8/8/8/8/8/8/1R2K2R w K -", "b1b5", RookMoveWithRights, 0, "", 2, 8, "4k3/8/8/1R6/8/8/8/4K2R w K -"},
    {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq -", "h8h5", RookMoveWithRights, 0, "", 7, 8,
     "r3k3/8/8/7r/8/8/8/R3K2R b KQq -"},
    {"r3k3/8/8/8/8/8/8/R3K3 w Qq -", "a1a8", RookMoveWithRights, -ROOK, "", 0, 0, "R3k3/8/8/8/8/8/8/4K3 w - -"},
    // King moves with rights, quiet and capturing.
    {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq -", "e1f1", KingMoveWithRights, 0, "", 12, 8,
     "r3k2r/8/8/8/8/8/8/R4K1R w kq -"},
    {"4k3/8/8/8/8/8/3p4/R3K3 w Q -", "e1d2", KingMoveWithRights, -PAWN, "", 0, 0, "4k3/8/8/8/8/8/3K4/R7 w - -"},
    // A bishop takes a rook on its corner: that side's right goes with it.
    {"4k3/8/5b2/8/8/8/8/RR2K3 b Q -", "f6a1", Normal, ROOK, "", 0, 0, "4k3/8/8/8/8/8/8/bR2K3 b - -"},
};

class MakeUnmake : public ::testing::TestWithParam<MoveCase> {};

TEST_P(MakeUnmake, SetsTheGameStateAndTakesBackExactly) {
    const MoveCase& c = GetParam();
    auto p = fixture::from_fen(c.fen);
    p->reversible_moves = 7;
    const std::vector<SquareOffset> lists_before[2] = {
        {piece_list(*p, ROOK).squares, piece_list(*p, ROOK).squares + piece_list(*p, ROOK).count},
        {piece_list(*p, -PAWN).squares, piece_list(*p, -PAWN).squares + piece_list(*p, -PAWN).count}};
    const fixture::Snapshot before(*p);
    const Move m = fixture::find_move(*p, c.move);
    ASSERT_EQ(m.type, c.type) << c.move;

    make_move(*p, m);
    EXPECT_TRUE(position_consistent(*p));
    EXPECT_EQ(p->undo_top, 1);
    EXPECT_EQ(top_entry(*p).captured, c.captured);
    EXPECT_EQ(top_entry(*p).castling_rights, before.rights);
    EXPECT_EQ(top_entry(*p).ep_square, before.ep);
    EXPECT_EQ(top_entry(*p).reversible_moves, 7);
    EXPECT_EQ(p->ep_square, *c.ep_after ? sq(c.ep_after) : 0);
    EXPECT_EQ(p->castling_rights, c.rights_after);
    EXPECT_EQ(p->reversible_moves, c.reversible_after);
    EXPECT_EQ(p->side_to_move, before.side);  // never changed by make_move
    // side_to_move is still the mover's, so only the board field is compared.
    const std::string after = fixture::fen_of(*p);
    EXPECT_EQ(after.substr(0, after.find(' ')), std::string(c.fen_after).substr(0, std::string(c.fen_after).find(' ')));

    unmake_move(*p);
    EXPECT_TRUE(fixture::Snapshot(*p) == before) << c.move;
    EXPECT_TRUE(position_consistent(*p));
    // Nothing was put back into these lists, so their order is the same.
    if (c.captured != ROOK) {
        EXPECT_EQ(std::vector<SquareOffset>(piece_list(*p, ROOK).squares,
                                            piece_list(*p, ROOK).squares + piece_list(*p, ROOK).count),
                  lists_before[0]);
    }
    if (c.captured != -PAWN && c.type != EnPassant && !is_promotion(c.type)) {
        EXPECT_EQ(std::vector<SquareOffset>(piece_list(*p, -PAWN).squares,
                                            piece_list(*p, -PAWN).squares + piece_list(*p, -PAWN).count),
                  lists_before[1]);
    }
}

INSTANTIATE_TEST_SUITE_P(EveryMoveType, MakeUnmake, ::testing::ValuesIn(MOVE_CASES));

// The piece lists in their stored order (Snapshot compares them sorted).
std::array<std::vector<SquareOffset>, 13> lists_in_order(const Position& p) {
    std::array<std::vector<SquareOffset>, 13> lists;
    for (int t = 0; t < 13; ++t) lists[t].assign(p.piece_lists[t].squares, p.piece_lists[t].squares + p.piece_lists[t].count);
    return lists;
}

// make_unmake_list_order leaves every move type's position exactly as make
// then unmake leave it, the order of every piece list included.
TEST_P(MakeUnmake, ListOrderWithoutMakingIsTheOrderAfterMakeAndUnmake) {
    const MoveCase& c = GetParam();
    auto made = fixture::from_fen(c.fen);
    auto skipped = fixture::from_fen(c.fen);
    const Move m = fixture::find_move(*made, c.move);
    make_move(*made, m);
    unmake_move(*made);
    make_unmake_list_order(*skipped, m);
    EXPECT_EQ(lists_in_order(*skipped), lists_in_order(*made)) << c.move;
    EXPECT_TRUE(fixture::Snapshot(*skipped) == fixture::Snapshot(*made)) << c.move;
}

TEST(MakeMove, TheEnPassantChanceLastsOnePly) {
    auto p = fixture::from_fen("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -");
    make_move(*p, fixture::find_move(*p, "e2e4"));
    EXPECT_EQ(p->ep_square, sq("e4"));
    p->side_to_move = -1;
    make_move(*p, fixture::find_move(*p, "g8f6"));
    EXPECT_EQ(p->ep_square, 0);
    unmake_move(*p);
    EXPECT_EQ(p->ep_square, sq("e4"));
}

TEST(MakeMove, TheMovesScoreBecomesTheRunningSum) {
    auto p = fixture::from_fen("4k3/8/8/8/8/8/8/4K2R w - -");
    Move m = fixture::find_move(*p, "h1h5");
    m.score = 1.25f;
    make_move(*p, m);
    EXPECT_EQ(running_sum(*p), 1.25f);
    unmake_move(*p);
    EXPECT_EQ(p->undo_top, 0);
}

// A rook taken on its corner ends that right; a second rook reaching the
// corner later must not bring castling back.
TEST(MakeMove, CastlingIsGoneAfterTheCornerRookWasCaptured) {
    auto p = fixture::from_fen("4k3/8/5b2/8/8/8/8/RR2K3 b Q -");
    make_move(*p, fixture::find_move(*p, "f6a1"));
    EXPECT_EQ(p->castling_rights, 0);
    p->side_to_move = 1;
    make_move(*p, fixture::find_move(*p, "b1a1"));
    p->side_to_move = -1;
    make_move(*p, fixture::find_move(*p, "e8d8"));
    p->side_to_move = 1;
    for (const Move& m : fixture::moves_of(*p)) EXPECT_NE(m.type, CastleQueenSide) << fixture::move_name(m);
    // Taking the three moves back brings the right back with the rook.
    for (int i = 0; i < 3; ++i) {
        p->side_to_move = -p->side_to_move;
        unmake_move(*p);
    }
    EXPECT_EQ(p->castling_rights, WHITE_QUEEN_SIDE);
    EXPECT_EQ(fixture::fen_of(*p), "4k3/8/5b2/8/8/8/8/RR2K3 b Q -");
}

const char* const RANDOM_GAME_STARTS[] = {
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -",
        "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq -",
        "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ -",
        "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - -",
        "n1n5/PPPk4/8/8/8/8/4Kppp/5N1N b - -",
};

// Random games from rich positions: every generated move, legal or not, is
// made and taken back; the incremental state always matches a recount.
TEST(MakeMove, RandomGamesKeepEveryIncrementalValueExact) {
    std::mt19937 random(12345);
    for (const char* fen : RANDOM_GAME_STARTS) {
        auto p = fixture::from_fen(fen);
        for (int ply = 0; ply < 120; ++ply) {
            const std::vector<Move> list = fixture::moves_of(*p);
            std::vector<Move> legal;
            const fixture::Snapshot before(*p);
            for (const Move& m : list) {
                make_move(*p, m);
                ASSERT_TRUE(position_consistent(*p)) << fixture::fen_of(*p) << " " << fixture::move_name(m);
                if (!king_attacked(*p, p->side_to_move)) legal.push_back(m);
                unmake_move(*p);
                ASSERT_TRUE(fixture::Snapshot(*p) == before) << fen << " ply " << ply << " " << fixture::move_name(m);
            }
            if (legal.empty()) break;
            make_move(*p, legal[random() % legal.size()]);
            p->side_to_move = -p->side_to_move;
        }
    }
}

// The same along random games, where lists hold several pieces in every
// order: after each generated move the order is the one make and unmake
// leave, and the game goes on from it.
TEST(MakeMove, ListOrderWithoutMakingFollowsMakeAndUnmakeThroughRandomGames) {
    std::mt19937 random(54321);
    auto made = fixture::blank_position();
    for (const char* fen : RANDOM_GAME_STARTS) {
        auto p = fixture::from_fen(fen);
        for (int ply = 0; ply < 80; ++ply) {
            std::vector<Move> legal;
            for (const Move& m : fixture::moves_of(*p)) {
                *made = *p;
                make_move(*made, m);
                if (!king_attacked(*made, made->side_to_move)) legal.push_back(m);
                unmake_move(*made);
                make_unmake_list_order(*p, m);
                ASSERT_EQ(lists_in_order(*p), lists_in_order(*made)) << fen << " ply " << ply << " " << fixture::move_name(m);
                ASSERT_TRUE(fixture::Snapshot(*p) == fixture::Snapshot(*made)) << fen << " ply " << ply;
            }
            if (legal.empty()) break;
            make_move(*p, legal[random() % legal.size()]);
            p->side_to_move = -p->side_to_move;
        }
    }
}

}  // namespace
