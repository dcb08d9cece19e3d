// FEN reading and writing: the fields, round trips, refused boards, rights
// and en-passant fields that do not match the board, the diagram, and a
// random-text check that no input can break the position.
#include <array>
#include <random>
#include <string>

#include "board_fixture.h"

using fixture::sq;

namespace {

constexpr const char* START = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -";

TEST(ReadFen, FieldsAfterOneEFour) {
    auto p = fixture::from_fen("rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1");
    EXPECT_EQ(p->side_to_move, -1);
    EXPECT_EQ(p->castling_rights, 15);
    EXPECT_EQ(p->ep_square, sq("e4"));
    EXPECT_EQ(p->reversible_moves, 0);
    EXPECT_EQ(fixture::fen_of(*p), "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3");
}

TEST(ReadFen, PiecesEnterTheListsInTextOrder) {
    auto p = fixture::from_fen(START);
    const PieceList& knights = piece_list(*p, KNIGHT);
    ASSERT_EQ(knights.count, 2);
    EXPECT_EQ(knights.squares[0], B1);
    EXPECT_EQ(knights.squares[1], G1);
    const PieceList& pawns = piece_list(*p, -PAWN);
    ASSERT_EQ(pawns.count, 8);
    EXPECT_EQ(pawns.squares[0], sq("a7"));
    EXPECT_EQ(pawns.squares[7], sq("h7"));
}

struct FieldCase {
    const char* text;
    int32_t side, rights;
    const char* ep;      // pawn square, "" for none
    const char* written;
};

const FieldCase FIELD_CASES[] = {
    // Text ending early keeps the cleared defaults.
    {"4k3/8/8/8/8/8/8/4K3", 1, 0, "", "4k3/8/8/8/8/8/8/4K3 w - -"},
    {"  \t4k3/8/8/8/8/8/8/4K3 b", -1, 0, "", "4k3/8/8/8/8/8/8/4K3 b - -"},
    {"4k3/8/8/8/8/8/8/4K3 B", -1, 0, "", "4k3/8/8/8/8/8/8/4K3 b - -"},
    {"4k3/8/8/8/8/8/8/4K3 x KQ", 1, 0, "", "4k3/8/8/8/8/8/8/4K3 w - -"},
    // Castling letters in any order, other characters ignored.
    {"r3k2r/8/8/8/8/8/8/R3K2R w qkQK -", 1, 15, "", "r3k2r/8/8/8/8/8/8/R3K2R w KQkq -"},
    {"r3k2r/8/8/8/8/8/8/R3K2R w K-x?Qkq", 1, 15, "", "r3k2r/8/8/8/8/8/8/R3K2R w KQkq -"},
    {"r3k2r/8/8/8/8/8/8/R3K2R b k", -1, 8, "", "r3k2r/8/8/8/8/8/8/R3K2R b k -"},
    // The castling field starts right after the side character.
    {"r3k2r/8/8/8/8/8/8/R3K2R wKq -", 1, 6, "", "r3k2r/8/8/8/8/8/8/R3K2R w Kq -"},
    // Move counters and EPD operations are ignored.
    {"4k3/8/8/8/8/8/8/4K3 w - - 37 80", 1, 0, "", "4k3/8/8/8/8/8/8/4K3 w - -"},
    {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 bm e5d6; id \"x\";", 1, 0, "d5", "4k3/8/8/3pP3/8/8/8/4K3 w - d6"},
    // Line endings of EPD files.
    {"4k3/8/8/3pP3/8/8/8/4K3 w - d6\r\n", 1, 0, "d5", "4k3/8/8/3pP3/8/8/8/4K3 w - d6"},
    {"4k3/8/8/8/3Pp3/8/8/4K3 b - d3", -1, 0, "d4", "4k3/8/8/8/3Pp3/8/8/4K3 b - d3"},
};

class Fields : public ::testing::TestWithParam<FieldCase> {};

TEST_P(Fields, AreReadAndWrittenBack) {
    const FieldCase& c = GetParam();
    auto p = fixture::from_fen(c.text);
    EXPECT_EQ(p->side_to_move, c.side);
    EXPECT_EQ(p->castling_rights, c.rights);
    EXPECT_EQ(p->ep_square, *c.ep ? sq(c.ep) : 0);
    EXPECT_EQ(p->reversible_moves, 0);
    EXPECT_EQ(fixture::fen_of(*p), c.written);
    EXPECT_TRUE(position_consistent(*p));
}

INSTANTIATE_TEST_SUITE_P(ReadFen, Fields, ::testing::ValuesIn(FIELD_CASES));

// Rights without their king and rook, and en-passant fields that no double
// step can have produced, are dropped.
struct DropCase {
    const char* text;
    int32_t rights;
    const char* ep;
};

const DropCase DROP_CASES[] = {
    {"4k3/8/8/8/8/8/8/4K3 w KQkq -", 0, ""},                     // no rooks
    {"r3k2r/8/8/8/8/8/8/R2K3R w KQkq -", 12, ""},                // white king off e1
    {"r3k2r/8/8/8/8/8/8/1R2K1R1 w KQkq -", 12, ""},              // rooks off the corners
    {"r3k2r/8/8/8/8/8/8/r3K2R w KQkq -", 14, ""},                // a black rook on a1
    {"1r2k1r1/8/8/8/8/8/8/R3K2R w KQkq -", 3, ""},
    {"r2k3r/8/8/8/8/8/8/R3K2R b KQkq -", 3, ""},
    {"4k3/8/8/3pP3/8/8/8/4K3 w - e6", 0, ""},                    // no black pawn on e5
    {"4k3/8/8/3pP3/8/8/8/4K3 w - d3", 0, ""},                    // wrong rank for White to move
    {"4k3/8/3n4/3pP3/8/8/8/4K3 w - d6", 0, ""},                  // passed-over square occupied
    {"4k3/3n4/8/3pP3/8/8/8/4K3 w - d6", 0, ""},                  // start square occupied
    {"4k3/8/8/3PP3/8/8/8/4K3 w - d6", 0, ""},                    // own pawn in front
    {"4k3/8/8/8/3Pp3/8/8/4K3 b - d6", 0, ""},
    {"4k3/8/8/8/3Pp3/8/8/4K3 b - d9", 0, ""},                    // past the board
    {"4k3/8/8/8/3Pp3/8/8/4K3 b - dz", 0, ""},
    {"4k3/8/8/8/3Pp3/8/8/4K3 b - d3x", 0, ""},                   // third character above "2"
    {"4k3/8/8/8/3Pp3/8/8/4K3 b - d", 0, ""},
    {"4k3/8/8/8/3Pp3/8/8/4K3 b - d3", 0, "d4"},                   // the sound case
};

class Dropped : public ::testing::TestWithParam<DropCase> {};

TEST_P(Dropped, FieldsThatDoNotMatchTheBoard) {
    const DropCase& c = GetParam();
    auto p = fixture::from_fen(c.text);
    EXPECT_EQ(p->castling_rights, c.rights);
    EXPECT_EQ(p->ep_square, *c.ep ? sq(c.ep) : 0);
}

INSTANTIATE_TEST_SUITE_P(ReadFen, Dropped, ::testing::ValuesIn(DROP_CASES));

// Boards the engine cannot hold are refused whole.
const char* const REFUSED[] = {
    "4k3/8/8/8/8/8/8/4K3X w - -",             // a foreign character
    "4k3/8/08/8/8/8/8/4K3 w - -",
    "4k3/8/8/8/8/8/8/4K3/ w - -",             // a ninth rank
    "4k3/8/8/8/8/8/8/8/4K3 w - -",
    "4k3/8/8/8/8/8/8/4K3p w - -",             // a ninth file
    "4k3/8/8/8/8/8/8/4K44 w - -",
    "4k3/8/8/8/8/8/8/9 w - -",
    "4k3/8/8/8/8/8/8/8 w - -",                // no white king
    "8/8/8/8/8/8/8/4K3 w - -",                // no black king
    "",                                       // nothing at all
    "4k3/8/8/8/8/8/8/3KK3 w - -",             // two white kings
    "4kk2/8/8/8/8/8/8/4K3 w - -",
    "4k2P/8/8/8/8/8/8/4K3 w - -",             // a pawn on the last rank
    "4k3/8/8/8/8/8/8/p3K3 w - -",             // a pawn on the first rank
    "QQQQQQQQ/QQQQQQQQ/8/8/8/8/8/k3K3 w - -", // sixteen queens
    "4k3/8/8/8/8/NNNNNNNN/NNNNNNN1/B3K3 w - -", // seventeen white pieces
};

TEST(ReadFen, ImpossibleBoardsAreRefusedWithNothingWritten) {
    for (const char* text : REFUSED) {
        fixture::ensure_keys();
        auto p = fixture::blank_position();
        EXPECT_EQ(parse_fen(*p, text), 1) << text;
        EXPECT_TRUE(position_consistent(*p)) << text;
        for (const PieceList& l : p->piece_lists) EXPECT_EQ(l.count, 0) << text;
        EXPECT_EQ(p->position_key, 0u) << text;
    }
}

TEST(ReadFen, FullestBoardsStillFit) {
    // Fifteen of one type and sixteen of one side are allowed.
    auto p = fixture::from_fen("k7/8/8/8/8/1QQQQQQQ/QQQQQQQQ/K7 w - -");
    EXPECT_EQ(piece_list(*p, QUEEN).count, 15);
    auto q = fixture::from_fen("4k3/8/8/8/8/PPPPPPPP/RNBQ1BNR/4K3 w - -");
    EXPECT_EQ(piece_list(*q, PAWN).count, 8);
    EXPECT_EQ(piece_list(*q, KING).count, 1);
}

TEST(ReadFen, KingsOnlyReadWithoutError) {
    fixture::ensure_keys();
    auto p = fixture::blank_position();
    EXPECT_EQ(parse_fen(*p, "4k3/8/8/8/8/8/8/4K3"), 0);
    EXPECT_EQ(parse_fen(*p, "4k3/8/8/8/X/8/8/4K3"), 1);
}

const char* const ROUND_TRIPS[] = {
    START,
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -",
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - -",
    "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq -",
    "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ -",
    "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - -",
    "rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6",
    "7k/8/8/8/8/8/8/K7 b - -",
};

TEST(WriteFen, GivesBackTheFirstFourFields) {
    for (const char* text : ROUND_TRIPS) {
        auto p = fixture::from_fen(text);
        char buffer[100];
        const char* end = write_fen(*p, buffer);
        EXPECT_STREQ(buffer, text);
        EXPECT_EQ(*end, 0);
        EXPECT_EQ(static_cast<size_t>(end - buffer), std::strlen(text));
    }
}

TEST(WriteFen, LongestTextFitsItsBuffer) {
    const char* text = "r1b1k1n1/1p1p1p1p/p1p1p1p1/1q1n1b1r/R1N1B1Q1/1P1P1P1P/P1P1P1P1/1K1N1B1R b - -";
    auto p = fixture::from_fen(text);
    char buffer[100];
    EXPECT_LE(write_fen(*p, buffer) - buffer, 81);
    EXPECT_STREQ(buffer, text);
}

TEST(PrintBoard, DrawsTheDiagramAndTheFen) {
    auto p = fixture::from_fen(START);
    char* text = nullptr;
    size_t size = 0;
    std::FILE* stream = open_memstream(&text, &size);
    print_board(*p, stream);
    std::fclose(stream);
    const std::string rule = "       +---+---+---+---+---+---+---+---+\n";
    std::string expected = "\n" + rule;
    const char* ranks[8] = {"rnbqkbnr", "pppppppp", "        ", "        ", "        ", "        ", "PPPPPPPP", "RNBQKBNR"};
    for (int i = 0; i < 8; ++i) {
        expected += "    " + std::to_string(8 - i) + "  ";
        for (int f = 0; f < 8; ++f) expected += std::string("| ") + ranks[i][f] + " ";
        expected += "|\n" + rule;
    }
    expected += "         a   b   c   d   e   f   g   h\n\n";
    expected += std::string(START) + "\n\n";
    EXPECT_EQ(std::string(text, size), expected);
    std::free(text);
}

// Random texts built from FEN characters: whatever is read, the position is
// either refused or a sound board that writes and reads back the same.
TEST(ReadFen, RandomTextsNeverBreakThePosition) {
    fixture::ensure_keys();
    const std::string alphabet = "pnbrqkPNBRQK12345678/ /wb-KQkqacdefgh09x\t";
    const char* seeds[] = {START, ROUND_TRIPS[1], ROUND_TRIPS[3], ROUND_TRIPS[6]};
    std::mt19937 random(2024);
    auto p = fixture::blank_position();
    auto again = fixture::blank_position();
    for (int i = 0; i < 20000; ++i) {
        std::string text = seeds[random() % 4];
        const int edits = 1 + static_cast<int>(random() % 6);
        for (int e = 0; e < edits; ++e) {
            const size_t at = random() % (text.size() + 1);
            const char c = alphabet[random() % alphabet.size()];
            switch (random() % 3) {
                case 0: text.insert(at, 1, c); break;
                case 1: if (at < text.size()) text.erase(at, 1); break;
                default: if (at < text.size()) text[at] = c; break;
            }
        }
        const int status = parse_fen(*p, text.c_str());
        ASSERT_TRUE(status == 0 || status == 1) << text;
        ASSERT_TRUE(position_consistent(*p)) << text;
        if (status != 0) continue;
        ASSERT_EQ(piece_list(*p, KING).count, 1) << text;
        ASSERT_EQ(piece_list(*p, -KING).count, 1) << text;
        const std::string written = fixture::fen_of(*p);
        ASSERT_EQ(parse_fen(*again, written.c_str()), 0) << text;
        ASSERT_EQ(fixture::fen_of(*again), written) << text;
        // Whatever was read can be generated and played without harm.
        Move list[MAX_MOVES];
        Move* end = generate_moves(*p, list);
        for (Move* m = list; m != end; ++m) {
            make_move(*p, *m);
            ASSERT_TRUE(position_consistent(*p)) << text << " " << fixture::move_name(*m);
            unmake_move(*p);
        }
    }
}

}  // namespace

namespace {

// Chess960 castling fields: each text is read with the rules of Chess960
// and must give these rook squares and this X-FEN text back, which reads
// again to the same rights.
struct ShuffledFen {
    const char* fen;
    const char* written;  // X-FEN
    std::array<const char*, 4> rooks;  // white queen side, king side, black queen side, king side ("" = no right)
};

const ShuffledFen SHUFFLED_FENS[] = {
    {"bqnb1rkr/pppppppp/8/8/8/8/PPPPPPPP/BQNB1RKR w HFhf -", "bqnb1rkr/pppppppp/8/8/8/8/PPPPPPPP/BQNB1RKR w KQkq -",
     {"f1", "h1", "f8", "h8"}},
    {"bqnb1rkr/pppppppp/8/8/8/8/PPPPPPPP/BQNB1RKR w KQkq -", "bqnb1rkr/pppppppp/8/8/8/8/PPPPPPPP/BQNB1RKR w KQkq -",
     {"f1", "h1", "f8", "h8"}},
    {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w HAha -", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -",
     {"a1", "h1", "a8", "h8"}},
    // An inner rook is written by its file; the outer one by K or Q.
    {"rr2k1r1/8/8/8/8/8/8/RR2K1RR w BGbg -", "rr2k1r1/8/8/8/8/8/8/RR2K1RR w GBkb -", {"b1", "g1", "b8", "g8"}},
    {"1r2k1r1/8/8/8/8/8/8/RR2K1RR w Aq -", "1r2k1r1/8/8/8/8/8/8/RR2K1RR w Qq -", {"a1", "", "b8", ""}},
    {"4k3/8/8/8/8/8/8/RK6 w A -", "4k3/8/8/8/8/8/8/RK6 w Q -", {"a1", "", "", ""}},
    {"4k3/8/8/8/8/8/8/6KR w K -", "4k3/8/8/8/8/8/8/6KR w K -", {"", "h1", "", ""}},
    {"4k3/8/8/8/8/8/8/6KR w - -", "4k3/8/8/8/8/8/8/6KR w - -", {"", "", "", ""}},
};

TEST(ReadFen, Chess960CastlingFieldsRoundTrip) {
    for (const ShuffledFen& c : SHUFFLED_FENS) {
        SCOPED_TRACE(c.fen);
        fixture::ensure_keys();
        auto p = fixture::blank_position();
        ASSERT_EQ(parse_fen(*p, c.fen, true), 0);
        const int32_t bits[4] = {WHITE_QUEEN_SIDE, WHITE_KING_SIDE, BLACK_QUEEN_SIDE, BLACK_KING_SIDE};
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ((p->castling_rights & bits[i]) != 0, *c.rooks[i] != 0) << i;
            if (*c.rooks[i]) {
                EXPECT_EQ(p->castling_rook[i], sq(c.rooks[i])) << i;
            }
        }
        EXPECT_EQ(fixture::fen_of(*p), c.written);
        auto again = fixture::blank_position();
        ASSERT_EQ(parse_fen(*again, c.written, true), 0);
        EXPECT_EQ(again->castling_rights, p->castling_rights);
        for (int i = 0; i < 4; ++i) {
            if (*c.rooks[i]) {
                EXPECT_EQ(again->castling_rook[i], p->castling_rook[i]) << i;
            }
        }
    }
}

// A right that names no rook, or a king off its back rank, refuses the
// position in Chess960; read as normal chess the same texts lose only the
// rights, as they always did.
TEST(ReadFen, Chess960RefusesRightsWithoutTheirRook) {
    for (const char* fen : {
             "4k3/8/8/8/8/8/8/RK6 w K -",        // no rook on the king's side
             "4k3/8/8/8/8/8/8/RK6 w H -",        // no rook on h1
             "4k3/8/8/8/8/8/8/RK6 w B -",        // the king's own file
             "4k3/8/8/8/8/8/K7/R7 w A -",        // king off the back rank
             "4k3/8/8/8/8/8/8/RK6 w a -",        // a black right without a black rook
             "4k3/8/8/8/8/8/8/RRK5 w AB -",      // two rooks for one right
             "r3k3/8/8/8/8/8/8/4K3 w Q -",       // a white right on a black rook
         }) {
        SCOPED_TRACE(fen);
        fixture::ensure_keys();
        auto p = fixture::blank_position();
        EXPECT_EQ(parse_fen(*p, fen, true), 1);
        EXPECT_EQ(parse_fen(*p, fen, false), 0);
        EXPECT_EQ(p->castling_rights, 0);
        EXPECT_FALSE(p->shuffled_castling);
    }
}

// Read as normal chess, KQkq keep their meaning (the king on e1, the rook in
// the corner) and the corner letters of Shredder-FEN mean the same rights.
TEST(ReadFen, NormalReadingKeepsTheCorners) {
    for (const char* field : {"KQkq", "HAha", "AHah"}) {
        auto p = fixture::from_fen((std::string("r3k2r/8/8/8/8/8/8/R3K2R w ") + field + " -").c_str());
        EXPECT_EQ(p->castling_rights, 15) << field;
        EXPECT_EQ(fixture::fen_of(*p), "r3k2r/8/8/8/8/8/8/R3K2R w KQkq -");
        EXPECT_FALSE(p->shuffled_castling);
    }
    // A rook off the corner keeps no right, even though X-FEN would give one.
    auto p = fixture::from_fen("r3k1r1/8/8/8/8/8/8/R3K1R1 w KQkq -");
    EXPECT_EQ(p->castling_rights, WHITE_QUEEN_SIDE | BLACK_QUEEN_SIDE);
}

}  // namespace
