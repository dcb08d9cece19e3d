// Square-attack tests, king_attacked, the check maps with their stamps, and
// the bare-kings draw.
#include <random>

#include "../position/board_fixture.h"
#include "search/scores.h"

using fixture::sq;

namespace {

struct AttackCase {
    const char* fen;
    const char* square;
    int by;  // +1 White, -1 Black
    int expected;
};

const AttackCase ATTACK_CASES[] = {
    // Start position: the squares around the white king are quiet.
    {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -", "e1", -1, 0},
    {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -", "d1", -1, 0},
    {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -", "c1", -1, 0},
    {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -", "f1", -1, 0},
    {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -", "g1", -1, 0},
    {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -", "f3", 1, 1},   // knight g1, pawns e2, g2
    {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -", "e4", 1, 0},
    // Knights.
    {"4k3/8/8/8/8/5n2/8/4K3 w - -", "e1", -1, 1},
    {"4k3/8/8/8/8/4n3/8/4K3 w - -", "e1", -1, 0},
    {"4k3/8/8/8/8/8/8/n3K2n w - -", "b3", -1, 1},
    {"4k3/8/8/8/8/8/8/4K2n w - -", "a2", -1, 0},       // no wrap from h1 to the a-file
    // Pawns attack forward-diagonally only.
    {"4k3/8/8/8/8/8/3p4/4K3 w - -", "e1", -1, 1},
    {"4k3/8/8/8/8/8/5p2/4K3 w - -", "e1", -1, 1},
    {"4k3/8/8/8/8/8/4p3/4K3 w - -", "e1", -1, 0},
    {"4k3/3P4/8/8/8/8/8/4K3 w - -", "e8", 1, 1},
    {"4k3/8/8/8/8/3P4/8/4K3 w - -", "e4", 1, 1},
    {"4k3/8/8/8/8/3P4/8/4K3 w - -", "d4", 1, 0},
    {"4k3/8/8/8/3P4/8/8/4K3 w - -", "e3", 1, 0},        // a pawn does not attack backwards
    {"4k3/8/8/8/8/8/7P/4K3 w - -", "a3", 1, 0},         // no wrap from the h-file
    {"4k3/8/8/8/8/8/7P/4K3 w - -", "g3", 1, 1},
    // Lines: the first piece on the ray decides.
    {"4r2k/8/8/8/8/8/8/4K3 w - -", "e1", -1, 1},
    {"4r2k/8/8/8/4N3/8/8/4K3 w - -", "e1", -1, 0},
    {"4r2k/8/8/8/4n3/8/8/4K3 w - -", "e1", -1, 0},
    {"7k/8/8/8/8/8/8/q3K3 w - -", "e1", -1, 1},
    {"7k/8/8/8/8/8/8/b3K3 w - -", "e1", -1, 0},         // a bishop does not move straight
    {"7k/8/8/8/8/8/7r/K7 w - -", "a3", -1, 0},          // no wrap from h2 to a3
    {"7k/8/8/8/8/8/7r/K7 w - -", "a2", -1, 1},
    // Diagonals.
    {"7k/8/8/b7/8/8/8/4K3 w - -", "e1", -1, 1},
    {"7k/8/8/q7/8/2P5/8/4K3 w - -", "e1", -1, 0},
    {"7k/8/8/r7/8/8/8/4K3 w - -", "e1", -1, 0},         // a rook does not move diagonally
    {"4k3/8/8/8/8/8/8/B3K3 w - -", "h8", 1, 1},
    // Kings.
    {"8/8/8/4k3/4K3/8/8/8 w - -", "e4", -1, 1},
    {"8/8/8/4k3/4K3/8/8/8 w - -", "e5", 1, 1},
    {"8/8/8/3k4/5K2/8/8/8 w - -", "e4", -1, 1},
    {"8/8/8/3k4/5K2/8/8/8 w - -", "e4", 1, 1},
    {"8/8/2k5/8/4K3/8/8/8 w - -", "e4", -1, 0},         // two squares away
};

class SquareAttacked : public ::testing::TestWithParam<AttackCase> {};

TEST_P(SquareAttacked, FollowsTheMovesOfEachPiece) {
    const AttackCase& c = GetParam();
    auto p = fixture::from_fen(c.fen);
    const int got = c.by > 0 ? square_attacked_by_white(*p, sq(c.square)) : square_attacked_by_black(*p, sq(c.square));
    EXPECT_EQ(got, c.expected) << c.fen << " " << c.square;
    // A king standing on that square sees the same attack.
    if (king_square(*p, -c.by) == sq(c.square)) {
        EXPECT_EQ(king_attacked(*p, -c.by), c.expected);
    }
}

INSTANTIATE_TEST_SUITE_P(Attacks, SquareAttacked, ::testing::ValuesIn(ATTACK_CASES));

// The stamped maps around a king: black king g8, empty g-file down to a
// white pawn on g2.
TEST(CheckMaps, MarkTheSquaresFromWhichEachPieceWouldCheck) {
    auto p = fixture::from_fen("6k1/8/8/8/8/8/6P1/K7 b - -");
    ASSERT_EQ(mark_check_squares(*p), 0);
    const int32_t stamp = p->black_king_stamp;
    EXPECT_EQ(stamp, 2);
    auto stamped = [&](PieceType t) {
        std::vector<std::string> squares;
        for (int rank = 7; rank >= 0; --rank)
            for (int file = 0; file < 8; ++file)
                if (check_map(*p, t, square_at(file, rank)) == stamp) squares.push_back(fixture::square_name(square_at(file, rank)));
        return squares;
    };
    using V = std::vector<std::string>;
    EXPECT_EQ(stamped(ROOK), (V{"a8", "b8", "c8", "d8", "e8", "f8", "h8", "g7", "g6", "g5", "g4", "g3", "g2"}));
    EXPECT_EQ(stamped(QUEEN), (V{"a8", "b8", "c8", "d8", "e8", "f8", "h8", "f7", "g7", "h7", "e6", "g6", "d5", "g5",
                                 "c4", "g4", "b3", "g3", "a2", "g2"}));
    EXPECT_EQ(stamped(BISHOP), (V{"f7", "h7", "e6", "d5", "c4", "b3", "a2"}));
    EXPECT_EQ(stamped(PAWN), (V{"f7", "h7"}));
    EXPECT_EQ(stamped(KNIGHT), (V{"e7", "f6", "h6"}));
    // Maps of the other colour are untouched, and a new call outdates the old marks.
    EXPECT_EQ(stamped(-ROOK), V{});
    p->side_to_move = 1;
    mark_check_squares(*p);
    EXPECT_EQ(p->white_king_stamp, 2);
    p->side_to_move = -1;
    put_piece(*p, sq("g5"), KNIGHT);
    mark_check_squares(*p);
    EXPECT_EQ(p->black_king_stamp, 4);
    EXPECT_EQ(check_map(*p, ROOK, sq("g4")), 2);  // beyond the new blocker: old stamp
    EXPECT_EQ(check_map(*p, ROOK, sq("g5")), 4);
}

TEST(CheckMaps, ReportAnAttackedKing) {
    struct Case {
        const char* fen;
        int expected;
    };
    const Case cases[] = {
        {"6k1/8/8/8/8/8/6R1/K7 b - -", 1},   {"6k1/8/4N3/8/8/8/8/K7 b - -", 0}, {"6k1/8/5N2/8/8/8/8/K7 b - -", 1},
        {"6k1/7P/8/8/8/8/8/K7 b - -", 1},    {"6k1/6P1/8/8/8/8/8/K7 b - -", 0}, {"6k1/8/8/8/8/8/8/K5B1 b - -", 0},
        {"6k1/8/8/8/8/8/B7/K7 b - -", 1},    {"6k1/6K1/8/8/8/8/8/8 b - -", 1},  {"4k3/8/8/8/8/8/3p4/4K3 w - -", 1},
        {"4k3/8/8/8/8/8/8/4K1r1 w - -", 1},  {"4k3/8/8/8/8/8/8/4KNr1 w - -", 0},
    };
    for (const Case& c : cases) {
        auto p = fixture::from_fen(c.fen);
        EXPECT_EQ(mark_check_squares(*p), c.expected) << c.fen;
        EXPECT_EQ(king_attacked(*p, p->side_to_move), c.expected) << c.fen;
    }
}

// A piece type t standing on `to` attacks the square `king`, with the
// board as it is (coordinates instead of offsets, written independently).
bool attacks_from(const Position& p, PieceType t, SquareOffset to, SquareOffset king) {
    const int tf = file_of(to), tr = rank_of(to), kf = file_of(king), kr = rank_of(king);
    const int df = kf - tf, dr = kr - tr;
    const int kind = t > 0 ? t : -t;
    if (kind == KNIGHT) return (std::abs(df) == 1 && std::abs(dr) == 2) || (std::abs(df) == 2 && std::abs(dr) == 1);
    if (kind == PAWN) return std::abs(df) == 1 && dr == (t > 0 ? 1 : -1);
    const bool straight = df == 0 || dr == 0, diagonal = std::abs(df) == std::abs(dr);
    if (df == 0 && dr == 0) return false;
    if (kind == ROOK && !straight) return false;
    if (kind == BISHOP && !diagonal) return false;
    if (kind == QUEEN && !straight && !diagonal) return false;
    if (kind == KING || kind > KING) return false;
    const int sf = (df > 0) - (df < 0), sr = (dr > 0) - (dr < 0);
    for (int f = tf + sf, r = tr + sr; f != kf || r != kr; f += sf, r += sr)
        if (piece_on(p, square_at(f, r)) != NO_PIECE) return false;
    return true;
}

// Over random games: mark_check_squares agrees with king_attacked, and the
// generated check flags match the direct-attack rule (the moved piece, or
// the pawn for promotions, on its destination with the present occupancy).
TEST(CheckMaps, AgreeWithTheAttackTestAndTheCheckFlags) {
    const char* starts[] = {
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -",
        "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq -",
        "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ -",
        "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - -",
    };
    std::mt19937 random(7);
    int flagged = 0;
    for (const char* fen : starts) {
        auto p = fixture::from_fen(fen);
        for (int ply = 0; ply < 80; ++ply) {
            const int side = p->side_to_move;
            const SquareOffset enemy_king = king_square(*p, -side);
            ASSERT_EQ(mark_check_squares(*p), king_attacked(*p, side)) << fixture::fen_of(*p);
            p->side_to_move = -side;
            const int enemy_in_check = mark_check_squares(*p);
            p->side_to_move = side;
            if (enemy_in_check) break;  // maps only partly stamped, and the position is over
            std::vector<Move> legal;
            for (const Move& m : fixture::moves_of(*p)) {
                const PieceType shown = is_promotion(m.type) ? PAWN * side : m.piece;
                const bool expected = m.piece != KING * side && attacks_from(*p, shown, m.to, enemy_king);
                ASSERT_EQ(m.gives_check, expected) << fixture::fen_of(*p) << " " << fixture::move_name(m);
                flagged += m.gives_check;
                make_move(*p, m);
                if (!king_attacked(*p, side)) legal.push_back(m);
                unmake_move(*p);
            }
            if (legal.empty()) break;
            make_move(*p, legal[random() % legal.size()]);
            p->side_to_move = -side;
        }
    }
    EXPECT_GT(flagged, 50);  // the walk did meet checking moves
}

// Stamps run through every even value; passing the largest int and coming
// round to zero must neither overflow nor let old marks match again.
TEST(CheckMaps, StampWrapsWithoutFalseChecks) {
    auto p = fixture::from_fen("6k1/8/8/8/8/8/6P1/K7 b - -");
    p->black_king_stamp = 2147483646;
    ASSERT_EQ(mark_check_squares(*p), 0);
    EXPECT_NE(p->black_king_stamp, 0);
    EXPECT_EQ(check_map(*p, ROOK, sq("g4")), p->black_king_stamp);

    p->black_king_stamp = 0;
    mark_check_squares(*p);  // the g-file carries stamp 2
    put_piece(*p, sq("g5"), KNIGHT);
    p->black_king_stamp = -2;  // the last stamp before coming round to 0
    ASSERT_EQ(mark_check_squares(*p), 0);
    const int32_t stamp = p->black_king_stamp;
    EXPECT_NE(stamp, 0);
    EXPECT_EQ(check_map(*p, ROOK, sq("g5")), stamp);
    EXPECT_NE(check_map(*p, ROOK, sq("g4")), stamp);  // behind the new blocker
    EXPECT_NE(check_map(*p, ROOK, sq("a1")), stamp);  // never stamped
    EXPECT_NE(check_map(*p, KNIGHT, sq("a1")), stamp);
}

TEST(BareKings, OnlyTwoKingsAreADraw) {
    Score out = 5.0f;
    auto kings = fixture::from_fen("8/8/4k3/8/8/4K3/8/8 w - -");
    EXPECT_EQ(bare_kings_draw(*kings, out), 1);
    EXPECT_EQ(out, draw_score);
    for (const char* fen : {"8/8/4k3/8/8/4KN2/8/8 w - -", "8/8/4k3/4p3/8/4K3/8/8 w - -", "8/8/4kq2/8/8/4K3/8/8 w - -"}) {
        auto p = fixture::from_fen(fen);
        out = 5.0f;
        EXPECT_EQ(bare_kings_draw(*p, out), 0) << fen;
        EXPECT_EQ(out, 5.0f);
    }
}

}  // namespace
