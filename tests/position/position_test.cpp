// The position record: cleared state, the two cell views, the border, and
// the piece letters.
#include "board_fixture.h"

using fixture::sq;

namespace {

TEST(ClearPosition, LeavesEmptyBoardInsideBorderAndNeutralState) {
    auto p = fixture::blank_position();
    // Dirty every field first so that clearing has something to undo.
    std::memset(p.get(), 0x5a, sizeof(Position));
    clear_position(*p);
    for (int i = 0; i < BOARD_CELLS; ++i) {
        const int row = i / 16, column = i % 16;
        const bool on_board = row >= 2 && row <= 9 && column >= 2 && column <= 9;
        if (on_board) {
            EXPECT_EQ(p->board[i], 0) << "cell " << i;
        } else {
            EXPECT_EQ(static_cast<int16_t>(p->board[i] & 0xFFFF), 1) << "cell " << i;
            EXPECT_EQ(static_cast<int16_t>(static_cast<uint32_t>(p->board[i]) >> 16), -1) << "cell " << i;
        }
    }
    for (const PieceList& l : p->piece_lists) EXPECT_EQ(l.count, 0);
    for (uint64_t slot : p->repetition_table) EXPECT_EQ(slot, 0u);
    EXPECT_EQ(p->repetition_count, 0);
    EXPECT_EQ(p->position_key | p->pawn_key | p->white_piece_key | p->black_piece_key, 0u);
    EXPECT_EQ(p->ep_square, 0);
    EXPECT_EQ(p->castling_rights, 0);
    EXPECT_EQ(p->side_to_move, 1);
    EXPECT_EQ(p->reversible_moves, 0);
    EXPECT_EQ(p->undo_top, 0);
    EXPECT_EQ(p->piece_material, 0);
    EXPECT_TRUE(position_consistent(*p));
}

TEST(CellViews, EachColourReadsBorderAsOwnAndEnemyAsCapturable) {
    auto p = fixture::from_fen("4k3/8/8/8/8/8/3p4/R3K3 w - -");
    // Border: a blocker for both colours.
    EXPECT_GT(cell_low(*p, A1 - 4), 0);
    EXPECT_LT(cell_high(*p, A1 - 4), 0);
    // White rook: own for White, capturable for Black.
    EXPECT_EQ(cell_low(*p, A1), 512);
    EXPECT_EQ(cell_high(*p, A1), 512);
    EXPECT_EQ(piece_on(*p, A1), ROOK);
    // Black pawn: capturable for White, own for Black.
    EXPECT_EQ(cell_low(*p, sq("d2")), -2560);
    EXPECT_EQ(piece_on(*p, sq("d2")), -PAWN);
    EXPECT_EQ(cell(*p, sq("e4")), 0);
    EXPECT_EQ(king_square(*p, 1), E1);
    EXPECT_EQ(king_square(*p, -1), E8);
}

// One knight jump or king step from any square stays inside the array.
TEST(Border, EveryJumpFromTheBoardLandsOnACellOfTheArray) {
    auto p = fixture::blank_position();
    const char* base = reinterpret_cast<const char*>(p->board);
    for (int rank = 0; rank < 8; ++rank)
        for (int file = 0; file < 8; ++file)
            for (int d : {132, 124, -132, -124, 72, 56, -72, -56, 4, 64, -4, -64, 68, 60, -68, -60}) {
                const char* target = reinterpret_cast<const char*>(&cell(*p, square_at(file, rank) + d));
                EXPECT_GE(target, base);
                EXPECT_LT(target, base + sizeof p->board);
                const int index = A1_CELL + ((square_at(file, rank) + d) >> 2);
                EXPECT_GE(index, 0);
                EXPECT_LT(index, BOARD_CELLS);
            }
}

TEST(PieceLetters, FollowTheSignedTypeOrder) {
    struct Case {
        PieceType type;
        char letter;
    };
    const Case cases[] = {{-KING, 'k'}, {-PAWN, 'p'}, {-KNIGHT, 'n'}, {-QUEEN, 'q'}, {-BISHOP, 'b'}, {-ROOK, 'r'},
                          {NO_PIECE, ' '}, {ROOK, 'R'}, {BISHOP, 'B'}, {QUEEN, 'Q'}, {KNIGHT, 'N'}, {PAWN, 'P'},
                          {KING, 'K'}};
    for (const Case& c : cases) EXPECT_EQ(piece_letter(c.type), c.letter) << c.type;
}

TEST(PieceMaterial, StartPositionCountsSixtyTwo) {
    auto p = fixture::from_fen("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -");
    EXPECT_EQ(p->piece_material, 62);
}

TEST(Consistency, DetectsABoardThatDisagreesWithItsLists) {
    auto p = fixture::from_fen("4k3/8/8/8/8/8/8/R3K3 w - -");
    ASSERT_TRUE(position_consistent(*p));
    cell(*p, A1) = 0;  // rook gone from the board but still listed
    EXPECT_FALSE(position_consistent(*p));
    cell(*p, A1) = piece_cell(ROOK);
    p->position_key ^= 1;
    EXPECT_FALSE(position_consistent(*p));
}

}  // namespace
