// Move text: notations matched against the generated moves of
// a position, and the text of the engine's own moves.
#include <gtest/gtest.h>

#include <string>

#include "xboard_fixture.h"
#include "movegen/movegen.h"
#include "position/fen.h"
#include "search/settings.h"
#include "xboard/move_text.h"

namespace {

constexpr const char* START = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -";
// Knights on b8 and f6 can both go to d7.
constexpr const char* TWO_KNIGHTS = "1n2k3/8/5n2/8/8/8/8/4K3 b - -";
// A pawn on b3 and the bishop on f1 can both take on c4.
constexpr const char* PAWN_OR_BISHOP = "4k3/8/8/8/2p5/1P6/8/4KB2 w - -";
// Only the bishop can take on c4.
constexpr const char* BISHOP_ONLY = "4k3/8/8/8/2p5/8/8/4KB2 w - -";
constexpr const char* PAWN_TAKES_D5 = "4k3/8/8/3p4/4P3/8/8/4K3 w - -";
constexpr const char* PROMOTION = "8/4P3/8/8/8/k7/8/4K3 w - -";
// e7 can promote on e8 or by taking on d8.
constexpr const char* PROMOTION_CAPTURE = "3r4/4P3/8/8/8/k7/8/4K3 w - -";
// b7 takes on c8 (four promotions); the bishop on e6 also reaches c8.
constexpr const char* B_PAWN_PROMOTES = "2r1k3/1P6/4B3/8/8/8/8/4K3 w - -";
constexpr const char* CASTLING = "r3k2r/8/8/8/8/8/8/R3K2R w KQkq -";
constexpr const char* BLACK_CASTLING = "r3k2r/8/8/8/8/8/8/R3K2R b KQkq -";

struct ParseCase {
    const char* fen;
    const char* text;
    const char* expected;  // coordinates, or "" when the text must be refused
};

const ParseCase PARSE_CASES[] = {
    // Coordinates and pawn moves.
    {START, "e2e4", "e2e4"},
    {START, "e4", "e2e4"},
    {START, "e2-e4", "e2e4"},
    {START, "E2E4", ""},          // capitals are no squares
    {START, "e3", "e2e3"},
    {START, "e5", ""},            // no such move
    {START, "Pe4", ""},           // a pawn letter is not accepted
    {START, "xe4", "e2e4"},       // filtered characters vanish
    {START, "e2e4e5", ""},        // six characters after filtering
    {START, "e", ""},
    {START, "zz", ""},            // nothing left after filtering
    {START, "i9", ""},            // a destination off the board
    {START, "a0", ""},
    // Pieces.
    {START, "Nf3", "g1f3"},
    {START, "ng1f3", "g1f3"},
    {START, "Ng1-f3", "g1f3"},
    {START, "Nh3", "g1h3"},
    {START, "Nd2", ""},           // d2 is taken by a pawn
    {START, "Ke2", ""},
    {TWO_KNIGHTS, "Nd7", ""},     // two knights: ambiguous
    {TWO_KNIGHTS, "Nbd7", "b8d7"},
    {TWO_KNIGHTS, "Nfd7", "f6d7"},
    {TWO_KNIGHTS, "N8d7", "b8d7"},
    {TWO_KNIGHTS, "N6d7", "f6d7"},
    {TWO_KNIGHTS, "Nb8d7", "b8d7"},
    {TWO_KNIGHTS, "Ne4", "f6e4"},
    // Captures.
    {PAWN_TAKES_D5, "exd5", "e4d5"},
    {PAWN_TAKES_D5, "ed5", "e4d5"},
    {PAWN_TAKES_D5, "e4xd5", "e4d5"},
    {PAWN_TAKES_D5, "d5", "e4d5"},   // nothing before the square: any pawn
    // The small-b rule: a b-pawn capture first, the bishop otherwise.
    {PAWN_OR_BISHOP, "bxc4", "b3c4"},
    {PAWN_OR_BISHOP, "bc4", "b3c4"},
    {PAWN_OR_BISHOP, "Bc4", "f1c4"},
    {PAWN_OR_BISHOP, "Bxc4", "f1c4"},
    {PAWN_OR_BISHOP, "b4", "b3b4"},
    {BISHOP_ONLY, "bc4", "f1c4"},
    {BISHOP_ONLY, "bxc4", "f1c4"},
    {B_PAWN_PROMOTES, "bxc8", ""},     // four pawn promotions: refused
    {B_PAWN_PROMOTES, "bxc8=Q", "b7c8q"},
    {B_PAWN_PROMOTES, "bc8n", "b7c8n"},
    {B_PAWN_PROMOTES, "Bc8", "e6c8"},
    // Promotions.
    {PROMOTION, "e8=Q+", "e7e8q"},
    {PROMOTION, "e8Q", "e7e8q"},
    {PROMOTION, "e7e8q", "e7e8q"},
    {PROMOTION, "e7e8n", "e7e8n"},
    {PROMOTION, "e8=B", "e7e8b"},
    {PROMOTION, "e8R", "e7e8r"},
    {PROMOTION, "e7e8", ""},           // four promotions: ambiguous
    {PROMOTION, "e8", ""},
    {PROMOTION_CAPTURE, "exd8=Q+", "e7d8q"},
    {PROMOTION_CAPTURE, "exd8=N", "e7d8n"},
    {PROMOTION_CAPTURE, "exd8", ""},
    {PROMOTION_CAPTURE, "e8=Q", "e7e8q"},
    // Castling in letters and digits, and as the king's move.
    {CASTLING, "O-O", "e1g1"},
    {CASTLING, "o-o", "e1g1"},
    {CASTLING, "0-0", "e1g1"},
    {CASTLING, "OO", "e1g1"},
    {CASTLING, "O-O-O", "e1c1"},
    {CASTLING, "0-0-0", "e1c1"},
    {CASTLING, "o-o-o", "e1c1"},
    {CASTLING, "e1g1", "e1g1"},
    {CASTLING, "e1c1", "e1c1"},
    {CASTLING, "Kg1", "e1g1"},
    {CASTLING, "e1h1", "e1g1"},        // the king taking its rook
    {CASTLING, "e1a1", "e1c1"},
    {CASTLING, "O-0", ""},             // mixed characters
    {CASTLING, "O-O-O-O", ""},
    {CASTLING, "O", ""},
    {BLACK_CASTLING, "O-O", "e8g8"},
    {BLACK_CASTLING, "0-0-0", "e8c8"},
    {START, "O-O", ""},                // no castling move listed
};

class ParseMove : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseMove, MatchesExactlyOneListedMove) {
    const ParseCase& c = GetParam();
    init_engine_core();
    Position p;
    ASSERT_EQ(parse_fen(p, c.fen), 0) << c.fen;
    Move list[MAX_MOVES];
    Move* end = generate_moves(p, list);
    Move out{};
    const int found = parse_move(c.text, out, list, end);
    if (*c.expected == '\0') {
        EXPECT_EQ(found, 0) << c.text << " gave " << coordinates(out.from, out.to, out.type);
    } else {
        ASSERT_EQ(found, 1) << c.text;
        EXPECT_EQ(coordinates(out.from, out.to, out.type), c.expected) << c.text;
    }
}

INSTANTIATE_TEST_SUITE_P(Notations, ParseMove, ::testing::ValuesIn(PARSE_CASES));

TEST(ParseMove, EmptyListMatchesNothing) {
    Move out{};
    EXPECT_EQ(parse_move("e2e4", out, nullptr, nullptr), 0);
}

struct TextCase {
    int piece;
    int type;
    int from, to;
    int check;
    const char* text;
};

const TextCase TEXT_CASES[] = {
    {PAWN, DoublePawnPush, square_at(4, 1), square_at(4, 3), 0, "e2-e4"},
    {KNIGHT, Normal, G1, square_at(5, 2), 0, "Ng1-f3"},
    {-KNIGHT, Normal, G8, square_at(5, 5), 0, "Ng8-f6"},
    {PAWN, PromoteQueen, square_at(4, 6), E8, 0, "e7-e8Q"},
    {PAWN, PromoteKnight, square_at(4, 6), D8, 1, "e7xd8N+"},
    {-PAWN, PromoteBishop, square_at(1, 1), A1, 0, "b2xa1B"},
    {-PAWN, PromoteRook, square_at(7, 1), H1, 0, "h2-h1R"},
    {QUEEN, Normal, D1, square_at(7, 4), 1, "Qd1-h5+"},
    {BISHOP, Normal, F1, square_at(2, 3), 0, "Bf1-c4"},   // a piece's capture still reads '-'
    {ROOK, RookMoveWithRights, A1, square_at(0, 7), 1, "Ra1-a8+"},
    {KING, KingMoveWithRights, E1, square_at(4, 1), 0, "Ke1-e2"},
    {PAWN, Normal, square_at(4, 3), square_at(3, 4), 0, "e4xd5"},      // a pawn's capture reads 'x'
    {-PAWN, Normal, square_at(5, 6), square_at(4, 5), 1, "f7xe6+"},
    {PAWN, EnPassant, square_at(4, 4), square_at(3, 5), 0, "e5xd6"},
    {KING, CastleKingSide, E1, G1, 1, "O-O"},              // nothing added to castling
    {-KING, CastleQueenSide, E8, C8, 0, "O-O-O"},
};

class MoveText : public ::testing::TestWithParam<TextCase> {};

TEST_P(MoveText, Formats) {
    const TextCase& c = GetParam();
    Move m{};
    m.piece = static_cast<int8_t>(c.piece);
    m.type = static_cast<uint8_t>(c.type);
    m.from = c.from;
    m.to = c.to;
    m.gives_check = static_cast<uint8_t>(c.check);
    EXPECT_STREQ(move_text(m), c.text);
}

INSTANTIATE_TEST_SUITE_P(Moves, MoveText, ::testing::ValuesIn(TEXT_CASES));

// The text of every generated move reads back as that move.
TEST(MoveText, ReadsBackThroughTheParser) {
    init_engine_core();
    for (const char* fen : {START, TWO_KNIGHTS, PAWN_OR_BISHOP, PROMOTION_CAPTURE, CASTLING, BLACK_CASTLING,
                            "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -"}) {
        Position p;
        ASSERT_EQ(parse_fen(p, fen), 0);
        Move list[MAX_MOVES];
        Move* end = generate_moves(p, list);
        for (Move* m = list; m != end; ++m) {
            Move back{};
            const std::string text = move_text(*m);
            ASSERT_EQ(parse_move(text.c_str(), back, list, end), 1) << fen << " " << text;
            EXPECT_TRUE(same_move(back, *m)) << fen << " " << text;
        }
    }
}

}  // namespace

namespace {

// Fischer random: castling as O-O / O-O-O or as the king taking its rook
// (the rooks found in the position), and "b1c1" stays the king's step.
TEST(ParseMove, FischerRandomCastling) {
    init_engine_core();
    struct Case {
        const char* fen;
        const char* text;
        int type;  // -1: refused
        const char* to;
    };
    const Case cases[] = {
        {"1r2k1r1/pppppppp/8/8/8/8/PPPPPPPP/1R2K1R1 w GBgb - 0 1", "O-O", CastleKingSide, "g1"},
        {"1r2k1r1/pppppppp/8/8/8/8/PPPPPPPP/1R2K1R1 w GBgb - 0 1", "O-O-O", CastleQueenSide, "c1"},
        {"1r2k1r1/pppppppp/8/8/8/8/PPPPPPPP/1R2K1R1 w GBgb - 0 1", "e1g1", CastleKingSide, "g1"},
        {"1r2k1r1/pppppppp/8/8/8/8/PPPPPPPP/1R2K1R1 w GBgb - 0 1", "e1b1", CastleQueenSide, "c1"},
        {"1r2k1r1/pppppppp/8/8/8/8/PPPPPPPP/1R2K1R1 b GBgb - 0 1", "e8b8", CastleQueenSide, "c8"},
        {"4k3/8/8/8/8/8/8/RK6 w A - 0 1", "b1a1", CastleQueenSide, "c1"},
        {"4k3/8/8/8/8/8/8/RK6 w A - 0 1", "b1c1", Normal, "c1"},
        {"4k3/8/8/8/8/8/8/RK6 w A - 0 1", "O-O", -1, ""},
        {"4k3/8/8/8/8/8/8/6KR w H - 0 1", "O-O", CastleKingSide, "g1"},
        {"4k3/8/8/8/8/8/8/6KR w H - 0 1", "g1h1", CastleKingSide, "g1"},
        {"4k3/8/8/8/8/8/8/R5KR w H - 0 1", "g1a1", -1, ""},  // not a castling rook
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.fen) + " " + c.text);
        Position p;
        ASSERT_EQ(parse_fen(p, c.fen, true), 0);
        Move list[MAX_MOVES];
        Move* end = generate_moves(p, list);
        Move out{};
        const int found = parse_move(c.text, out, list, end, p);
        if (c.type < 0) {
            EXPECT_EQ(found, 0);
            continue;
        }
        ASSERT_EQ(found, 1);
        const int type = out.type == KingMoveWithRights ? static_cast<int>(Normal) : static_cast<int>(out.type);
        EXPECT_EQ(type, c.type);
        EXPECT_EQ(out.to, square_at(c.to[0] - 'a', c.to[1] - '1'));
    }
}

// The engine writes castling with the letter O in both variants: gnome-chess
// reads no other form, and xboard wants it in Fischer random.
TEST(MoveText, CastlingInBothVariants) {
    Move king_side{};
    king_side.piece = KING;
    king_side.type = CastleKingSide;
    king_side.from = E1;
    king_side.to = G1;
    Move queen_side = king_side;
    queen_side.type = CastleQueenSide;
    queen_side.to = C1;
    EXPECT_STREQ(move_text(king_side), "O-O");
    EXPECT_STREQ(move_text(queen_side), "O-O-O");
    chess960.store(true);
    EXPECT_STREQ(move_text(king_side), "O-O");
    EXPECT_STREQ(move_text(queen_side), "O-O-O");
    chess960.store(false);
}

}  // namespace
