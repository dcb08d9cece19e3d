// The full move generator: its fixed order, move types, castling rules,
// scores from the evaluation tables, and colour symmetry.
#include <cctype>
#include <fstream>
#include <sstream>
#include <random>
#include <set>
#include <tuple>

#include "../position/board_fixture.h"

using fixture::names;
using fixture::sq;

namespace {

// Only the first four FEN fields are given here; from_fen is called without the two move counters.
constexpr const char* START = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -";
using Names = std::vector<std::string>;

// The generator takes each piece list from its last entry, so the g1 knight comes before the b1
// knight and the h-pawn before the a-pawn. The list order is part of what is tested, so a change
// in piece-list filling or direction order shows up here.
TEST(GenerateMoves, StartPositionOrder) {
    auto p = fixture::from_fen(START);
    const std::vector<Move> list = fixture::moves_of(*p);
    EXPECT_EQ(names(list), (Names{"g1h3", "g1f3", "b1c3", "b1a3", "h2h3", "h2h4", "g2g3", "g2g4", "f2f3", "f2f4",
                                  "e2e3", "e2e4", "d2d3", "d2d4", "c2c3", "c2c4", "b2b3", "b2b4", "a2a3", "a2a4"}));
    for (const Move& m : list) {
        // Square offsets grow by 4 per file and 64 per rank, so a double step adds 128: e2 is 80
        // and e4 is 208. A knight's two-rank jump adds 124 or 132 and cannot be mistaken for one.
        const bool double_step = m.from < 128 && m.to - m.from == 128;
        EXPECT_EQ(m.type, double_step ? DoublePawnPush : Normal) << fixture::move_name(m);
        // Offsets below 64 lie on the first rank. On the b and g files this separates the knights
        // from the pawns, which start at 64 or above.
        EXPECT_EQ(m.piece, file_of(m.from) == 1 || file_of(m.from) == 6 ? (m.from < 64 ? KNIGHT : PAWN) : PAWN);
    }
    // Black walks the same directions: two south and one west comes first.
    p->side_to_move = -1;
    // Flipping the side turns the same board into Black's list. Directions are absolute, not
    // relative to the mover, so the g8 knight gives f6 before h6 while the g1 knight gave h3
    // before f3.
    EXPECT_EQ(names(fixture::moves_of(*p)),
              (Names{"g8f6", "g8h6", "b8a6", "b8c6", "h7h6", "h7h5", "g7g6", "g7g5", "f7f6", "f7f5", "e7e6", "e7e5",
                     "d7d6", "d7d5", "c7c6", "c7c5", "b7b6", "b7b5", "a7a6", "a7a5"}));
}

TEST(GenerateMoves, PieceKindsAndDirectionsInOrder) {
    // Rooks, bishops, queens, knights, king, castling, pawns; each list from
    // its last entry; directions E, N, W, S, NE, NW, SW, SE.
    auto p = fixture::from_fen("k7/8/8/8/8/1p6/pB6/QR2K2N w - -");
    // The b1 rook has only its eastward ray, up to the own king on e1, since b2 and a1 are its own
    // pieces. The queen gets just a2, where it takes the pawn and stops. White has no pawns, so
    // the list ends with the king.
    EXPECT_EQ(names(fixture::moves_of(*p)),
              (Names{"b1c1", "b1d1", "b2c3", "b2d4", "b2e5", "b2f6", "b2g7", "b2h8", "b2a3", "b2c1", "a1a2",
                     "h1g3", "h1f2", "e1f1", "e1e2", "e1d1", "e1f2", "e1d2"}));
}

TEST(GenerateMoves, PromotionsCaptureRightThenLeftThenPush) {
    auto p = fixture::from_fen("n1n1k3/1P6/8/8/8/8/8/4K3 w - -");
    Names pawn_moves;
    for (const Move& m : fixture::moves_of(*p))
        if (m.piece == PAWN) pawn_moves.push_back(fixture::move_name(m));
    // Each target square yields four moves in the order queen, rook, knight, bishop before the
    // next target is tried. Three targets, c8, a8 and b8, make twelve moves.
    EXPECT_EQ(pawn_moves, (Names{"b7c8q", "b7c8r", "b7c8n", "b7c8b", "b7a8q", "b7a8r", "b7a8n", "b7a8b", "b7b8q",
                                 "b7b8r", "b7b8n", "b7b8b"}));
    auto q = fixture::from_fen("4k3/8/8/8/8/8/6p1/4K2R b - -");
    Names black;
    for (const Move& m : fixture::moves_of(*q))
        if (m.piece == -PAWN) black.push_back(fixture::move_name(m));
    // For Black the first capture direction would lead to f1, which is empty, so the capture on h1
    // opens the list and the push to g1 follows.
    EXPECT_EQ(black, (Names{"g2h1q", "g2h1r", "g2h1n", "g2h1b", "g2g1q", "g2g1r", "g2g1n", "g2g1b"}));
}

TEST(GenerateMoves, EnPassantFromBothSides) {
    auto p = fixture::from_fen("4k3/8/8/2PpP3/8/8/8/4K3 w - d6");
    Names ep;
    for (const Move& m : fixture::moves_of(*p))
        if (m.type == EnPassant) {
            ep.push_back(fixture::move_name(m));
            EXPECT_EQ(m.piece, PAWN);
        }
    // Two pawns can reach d6, giving two separate moves. The e5 pawn is listed first because the
    // pawn list is walked from its end.
    EXPECT_EQ(ep, (Names{"e5d6", "c5d6"}));
    auto q = fixture::from_fen("4k3/8/8/8/pP6/8/8/4K3 b - b3");
    EXPECT_EQ(fixture::find_move(*q, "a4b3").type, EnPassant);
    // Without the en-passant field, the pawns just push.
    auto r = fixture::from_fen("4k3/8/8/2PpP3/8/8/8/4K3 w - -");
    for (const Move& m : fixture::moves_of(*r)) EXPECT_NE(m.type, EnPassant);
}

// The two flags say which castling moves must appear; a false flag means the move must be absent,
// not merely illegal later.
struct CastleCase {
    const char* fen;
    bool queen_side, king_side;
};

// The cases vary three conditions separately: the right, the emptiness of all squares between king
// and rook, and attacks on the squares the king stands on, crosses or reaches. So a piece on b1
// forbids queen-side castling, but an attack on b1 does not.
const CastleCase CASTLE_CASES[] = {
    {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq -", true, true},
    {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq -", true, true},
    {"r3k2r/8/8/8/8/8/8/R3K2R w - -", false, false},
    {"r3k2r/8/8/8/8/8/8/R3K2R w Q -", true, false},
    {"r3k2r/8/8/8/8/8/8/R3K2R w K -", false, true},
    {"4k3/8/8/8/8/8/8/R3K1NR w KQ -", true, false},      // g1 occupied
    {"4k3/8/8/8/8/8/8/R2QK2R w KQ -", false, true},      // d1 occupied
    {"4k3/8/8/8/8/8/8/RN2K2R w KQ -", false, true},      // b1 occupied
    {"4k3/8/8/8/8/8/8/R3KB1R w KQ -", true, false},      // f1 occupied
    {"4k3/8/8/8/2b5/8/8/R3K2R w KQ -", true, false},     // f1 attacked
    {"4k3/8/8/8/8/8/3n4/R3K2R w KQ -", true, false},     // b1 and f1 attacked, c1 d1 e1 safe
    {"4k3/8/8/8/8/5n2/8/R3K2R w KQ -", false, false},    // in check
    {"1r2k3/8/8/8/8/8/8/R3K2R w KQ -", true, true},      // only b1 attacked: allowed
    {"2r1k3/8/8/8/8/8/8/R3K2R w KQ -", false, true},     // c1 attacked
    {"3rk3/8/8/8/8/8/8/R3K2R w KQ -", false, true},      // d1 attacked
    {"4k1r1/8/8/8/8/8/8/R3K2R w KQ -", true, false},     // g1 attacked
    {"4k2r/8/8/8/8/8/8/R3K2R w KQ -", true, true},       // h1 attacked: the rook may pass
    {"r3k2r/8/8/8/8/8/8/1R2K1R1 b kq -", true, false},   // b8 attacked is allowed, g8 is not
    {"r3k2r/8/8/8/8/8/8/2R1K1R1 b kq -", false, false},  // c8 and g8 attacked
    {"r3k2r/8/8/8/8/8/6B1/4K3 b kq -", true, true},      // only the corner a8 attacked
    {"r3k2r/8/8/8/8/B7/8/4K3 b kq -", true, false},      // f8 attacked
    {"r3k2r/8/8/8/8/8/8/3RK3 b kq -", false, true},      // d8 attacked
    {"r3k2r/8/8/8/8/8/8/4K2R b kq -", true, true},       // h8 rook faces h1: the path is safe
};

class Castling : public ::testing::TestWithParam<CastleCase> {};

TEST_P(Castling, NeedsTheRightAnEmptyPathAndSafeKingSquares) {
    const CastleCase& c = GetParam();
    auto p = fixture::from_fen(c.fen);
    bool queen_side = false, king_side = false;
    const std::vector<Move> list = fixture::moves_of(*p);
    for (size_t i = 0; i < list.size(); ++i) {
        const Move& m = list[i];
        if (m.type == CastleQueenSide) {
            queen_side = true;
            EXPECT_EQ(fixture::move_name(m), p->side_to_move > 0 ? "e1c1" : "e8c8");
        }
        if (m.type == CastleKingSide) {
            king_side = true;
            EXPECT_EQ(fixture::move_name(m), p->side_to_move > 0 ? "e1g1" : "e8g8");
            // Queen side first, both after the king's ordinary moves.
            if (i > 0) {
                // The entry before may be an ordinary king move or the queen-side castling, and
                // both carry the king as piece, so the check holds in either case. With i at 0
                // there is no entry before to look at.
                EXPECT_TRUE(list[i - 1].piece == KING * p->side_to_move);
            }
        }
        if (m.type == CastleQueenSide || m.type == CastleKingSide) {
            EXPECT_EQ(m.piece, KING * p->side_to_move);
            EXPECT_EQ(m.gives_check, 0);
        }
    }
    EXPECT_EQ(queen_side, c.queen_side) << c.fen;
    EXPECT_EQ(king_side, c.king_side) << c.fen;
}

INSTANTIATE_TEST_SUITE_P(GenerateMoves, Castling, ::testing::ValuesIn(CASTLE_CASES));

TEST(GenerateMoves, RookAndKingMovesCarryTheRightsFlag) {
    struct Case {
        const char* fen;
        uint8_t rook, king;
    };
    // The flag depends on whether the moving side holds any castling right, not on which rook
    // moves or which side the right is for.
    const Case cases[] = {
        {"4k3/8/8/8/8/8/8/R2RK3 w Q -", RookMoveWithRights, KingMoveWithRights},  // even the d1 rook
        {"4k3/8/8/8/8/8/8/R2RK3 w - -", Normal, Normal},
        {"r2rk3/8/8/8/8/8/8/4K2R b Kq -", RookMoveWithRights, KingMoveWithRights},
        {"r2rk3/8/8/8/8/8/8/4K2R b K -", Normal, Normal},  // only White holds a right
    };
    for (const Case& c : cases) {
        auto p = fixture::from_fen(c.fen);
        for (const Move& m : fixture::moves_of(*p)) {
            if (m.piece == ROOK * p->side_to_move) {
                EXPECT_EQ(m.type, c.rook) << c.fen << fixture::move_name(m);
            }
            // Castling has move types of its own and would not match the king type. In these four
            // positions a rook on d1 or d8 also blocks the queen side for the mover.
            if (m.piece == KING * p->side_to_move && m.type != CastleQueenSide && m.type != CastleKingSide) {
                EXPECT_EQ(m.type, c.king) << c.fen << fixture::move_name(m);
            }
        }
    }
}

TEST(GenerateMoves, PseudoLegalMovesAreAllThere) {
    // The pinned knight moves, and the king may step into the rook's file.
    auto p = fixture::from_fen("4r1k1/8/8/8/8/8/4N3/3K4 w - -");
    const Names list = names(fixture::moves_of(*p));
    for (const char* m : {"e2c3", "e2g3", "e2c1", "d1e1", "d1d2"})
        EXPECT_NE(std::find(list.begin(), list.end(), m), list.end()) << m;
    // The knight has six targets (c1, g1, c3, g3, d4, f4) and the king four (c1, e1, c2, d2), as
    // its own knight fills e2.
    EXPECT_EQ(list.size(), 10u);
}

// --- Scores ----------------------------------------------------------------

// Distinct table values; the block of type 0 stays zero.
void fill_tables(Position& p, uint32_t seed) {
    // A fixed seed repeats the same tables. Values are multiples of 1/64 from -32 to just under
    // 32, so sums over a board's pieces are exact in a float and the tests can compare scores with
    // plain equality, whatever the order of addition.
    std::mt19937 random(seed);
    for (int t = 0; t < 13; ++t)
        for (float& v : p.eval_tables[t]) v = t == 6 ? 0.0f : static_cast<float>(random() % 4096) / 64.0f - 32.0f;
    // A starting score other than zero makes a generator that leaves out the running score fail.
    top_entry(p).move.score = 0.75f;
}

// The score each move must carry, from the table evaluation of the position.
float expected_score(const Position& p, const Move& m) {
    // The piece constants are multiplied by the side, because Black's pieces are the negated types
    // with table blocks of their own.
    const int side = p.side_to_move;
    const float running = running_sum(p);
    auto T = [&](PieceType t, SquareOffset s) { return eval_table(p, t, s); };
    // Must be read before the move is made. On an empty target this is NO_PIECE, whose block is
    // zero, so quiet moves need no case of their own.
    const PieceType victim = piece_on(p, m.to);
    switch (m.type) {
        case PromoteQueen:
        case PromoteRook:
        case PromoteKnight:
        case PromoteBishop: {
            const PieceType made = m.type == PromoteQueen ? QUEEN : m.type == PromoteRook ? ROOK
                                 : m.type == PromoteKnight ? KNIGHT : BISHOP;
            // The pawn's term goes and the new piece's term comes in at the target; for a
            // promotion by push the victim term is zero.
            return running - T(PAWN * side, m.from) + T(made * side, m.to) - T(victim, m.to);
        }
        case EnPassant:
            // The captured pawn does not stand on the target square, so its term is taken at
            // p.ep_square instead of m.to.
            return running - T(PAWN * side, m.from) - T(-PAWN * side, p.ep_square) + T(PAWN * side, m.to);
        case CastleQueenSide:
            // With 4 per file, the rook goes from four files left of the king to one file left:
            // from e1 at 16, that is a1 at 0 to d1 at 12. The same distances serve Black, since
            // castling stays on one rank.
            return running - T(KING * side, m.from) + T(ROOK * side, m.from - 4) + T(KING * side, m.to) -
                   T(ROOK * side, m.from - 16);
        case CastleKingSide:
            // Here the rook goes from three files right of the king to one: h1 at 28 to f1 at 20.
            return running - T(KING * side, m.from) + T(ROOK * side, m.from + 4) + T(KING * side, m.to) -
                   T(ROOK * side, m.from + 12);
        default:
            return running - T(m.piece, m.from) + T(m.piece, m.to) - T(victim, m.to);
    }
}

TEST(GenerateMoves, KnightScoreIsTheTableDifference) {
    auto p = fixture::from_fen(START);
    fill_tables(*p, 1);
    // Clears the running score set by fill_tables, which leaves just the difference of the two
    // knight entries.
    top_entry(*p).move.score = 0.0f;
    EXPECT_EQ(fixture::find_move(*p, "g1f3").score, eval_table(*p, KNIGHT, sq("f3")) - eval_table(*p, KNIGHT, G1));
}

std::vector<std::string> suite_fens(size_t limit) {
    std::ifstream in(std::string(KERTO_TESTDATA_DIR) + "/perft/perftsuite.epd");
    std::vector<std::string> fens;
    std::string line;
    // The size is tested first, so no line is read once the limit is reached. A line without a
    // semicolon is kept whole, since substr then runs to its end.
    while (fens.size() < limit && std::getline(in, line))
        if (!line.empty()) fens.push_back(line.substr(0, line.find(';')));
    return fens;
}

TEST(GenerateMoves, EveryScoreFollowsTheTables) {
    std::vector<std::string> fens = suite_fens(200);
    // Stops the test when the suite file is not found or is too short, instead of passing with
    // little checked.
    ASSERT_GT(fens.size(), 100u);
    // These two positions make sure that the en passant formula is used for both colours.
    fens.push_back("4k3/8/8/2PpP3/8/8/8/4K3 w - d6");
    fens.push_back("4k3/8/8/8/3Pp3/8/8/4K3 b - d3");
    int checked = 0;
    for (size_t i = 0; i < fens.size(); ++i) {
        auto p = fixture::from_fen(fens[i].c_str());
        // The tables must be filled before generation, which computes the scores. The index as
        // seed gives each position different values that can be reproduced.
        fill_tables(*p, static_cast<uint32_t>(i));
        for (const Move& m : fixture::moves_of(*p)) {
            ASSERT_EQ(m.score, expected_score(*p, m)) << fens[i] << " " << fixture::move_name(m);
            ++checked;
        }
        // The capture list carries the same scores.
        for (const Move& m : fixture::captures_of(*p))
            ASSERT_EQ(m.score, expected_score(*p, m)) << fens[i] << " capture " << fixture::move_name(m);
    }
    EXPECT_GT(checked, 1000);
}

// --- Colour symmetry -----------------------------------------------------

std::string mirror_fen(const std::string& fen) {
    std::string board = fen.substr(0, fen.find(' '));
    std::vector<std::string> ranks;
    size_t start = 0;
    for (size_t slash; (slash = board.find('/', start)) != std::string::npos; start = slash + 1)
        ranks.push_back(board.substr(start, slash - start));
    // The last rank has no slash after it, so the loop leaves it over.
    ranks.push_back(board.substr(start));
    std::string out;
    // Reversing the ranks while swapping letter case turns the board over but keeps the files. For
    // example, "4k3/8/8/2PpP3/8/8/8/4K3 w - d6" becomes "4k3/8/8/8/2pPp3/8/8/4K3 b - d3".
    for (auto r = ranks.rbegin(); r != ranks.rend(); ++r) {
        for (char c : *r) out += std::isalpha(static_cast<unsigned char>(c)) ? (std::isupper(c) ? std::tolower(c) : std::toupper(c)) : c;
        if (r + 1 != ranks.rend()) out += '/';
    }
    std::istringstream rest(fen.substr(fen.find(' ')));
    std::string side, castle, ep;
    rest >> side >> castle >> ep;
    out += side == "w" ? " b " : " w ";
    std::string swapped;
    for (char c : castle) swapped += c == '-' ? c : (std::isupper(c) ? std::tolower(c) : std::toupper(c));
    out += swapped + " ";
    // A missing or odd en passant field becomes a dash. Otherwise the rank digit is reflected: '1'
    // + '8' - '6' gives '3'.
    if (ep == "-" || ep.size() != 2) out += "-";
    else out += std::string{ep[0], static_cast<char>('1' + '8' - ep[1])};
    return out;
}

// The file stays, so queen-side castling remains queen-side: e2 maps to e7, not d7.
SquareOffset mirror_square(SquareOffset s) { return square_at(file_of(s), 7 - rank_of(s)); }

TEST(GenerateMoves, BlackIsTheMirrorOfWhite) {
    for (const std::string& fen : suite_fens(200)) {
        auto p = fixture::from_fen(fen.c_str());
        const std::string mirrored = mirror_fen(fen);
        auto q = fixture::from_fen(mirrored.c_str());
        // Multisets ignore order but still count duplicates. Order cannot match here: from the
        // start White's first move is g1h3, while Black's is g8f6, the mirror of g1f3.
        std::multiset<std::tuple<int, int, int, int>> a, b;
        // Only the first position's moves are reflected, with the piece sign negated; the move
        // type must come out unchanged.
        for (const Move& m : fixture::moves_of(*p)) a.insert({mirror_square(m.from), mirror_square(m.to), m.type, -m.piece});
        for (const Move& m : fixture::moves_of(*q)) b.insert({m.from, m.to, m.type, m.piece});
        EXPECT_EQ(a, b) << fen << " / " << mirrored;
        std::multiset<std::tuple<int, int, int>> ca, cb;
        for (const Move& m : fixture::captures_of(*p)) ca.insert({mirror_square(m.from), mirror_square(m.to), m.type});
        for (const Move& m : fixture::captures_of(*q)) cb.insert({m.from, m.to, m.type});
        EXPECT_EQ(ca, cb) << fen;
    }
}

}  // namespace
