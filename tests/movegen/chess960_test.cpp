// Chess960: perft of the 960 start positions against the table in
// tests/data/chess960 (counted with stockfish; the oracle is asked again
// here when it is installed), the castling rules case by case, the rights
// that rook moves and captures take away, and random games with make and
// unmake checked against positions built from scratch.
#include <cstdio>
#include <fstream>
#include <map>
#include <random>
#include <sstream>

#include "../position/board_fixture.h"
#include "movegen/legal.h"
#include "movegen/perft.h"

namespace {

using namespace fixture;

// The fen holds four fields, without move counters. The count for depth d sits at counts[d - 1],
// so counts[3] is depth 4.
struct Start {
    int number;
    std::string fen;
    std::vector<uint64_t> counts;  // depth 1, 2, ...
};

// starts.epd ("FEN4 id "N";") joined with perft.txt ("N d1 d2 ...").
std::vector<Start> starts() {
    // Keyed by start number, so the rows of perft.txt may come in another order than those of
    // starts.epd.
    std::map<int, std::vector<uint64_t>> table;
    std::ifstream counts(std::string(KERTO_TESTDATA_DIR) + "/chess960/perft.txt");
    std::string line;
    while (std::getline(counts, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream words(line);
        int number;
        words >> number;
        // The depths fill up until the line runs out, so a row may hold more or fewer counts than
        // its neighbours.
        for (uint64_t n; words >> n;) table[number].push_back(n);
    }
    std::vector<Start> out;
    std::ifstream epd(std::string(KERTO_TESTDATA_DIR) + "/chess960/starts.epd");
    while (std::getline(epd, line)) {
        const size_t id = line.find("id \"");
        if (id == std::string::npos) continue;
        std::istringstream words(line);
        std::string field, fen;
        for (int i = 0; i < 4 && words >> field; ++i) fen += (i ? " " : "") + field;
        // Four characters are skipped (i, d, blank, quote) and stoi stops at the closing quote: id
        // "518"; gives 518.
        const int number = std::stoi(line.substr(id + 4));
        // A number with no row in perft.txt gets an empty vector here; the size check in the perft
        // test catches it.
        out.push_back({number, fen, table[number]});
    }
    // The list keeps the order of starts.epd. Tests that write all[n] for start number n need that
    // file sorted by number from 0, without gaps.
    return out;
}

std::unique_ptr<Position> from_960_fen(const std::string& fen) {
    ensure_keys();
    auto p = blank_position();
    // EXPECT, because ASSERT only works in functions returning void. A FEN that fails to parse is
    // reported, and the caller still gets the position.
    EXPECT_EQ(parse_fen(*p, fen.c_str(), true), 0) << fen;
    return p;
}

// UCI_Chess960 text: castling is the king taking its rook.
std::string text_960(const Position& p, const Move& m) {
    // Origin and target of the king would not do as castling text: a king on g8 castling king side
    // stays there, while g8f8 names the rook and is unambiguous.
    if (!is_castling(m.type)) return move_name(m);
    return square_name(m.from) + square_name(castling_rook_of(p, m));
}

std::vector<Move> legal_moves(Position& p) {
    std::vector<Move> list(MAX_MOVES);
    // The generator returns one past the last move written. The buffer starts at MAX_MOVES entries
    // and shrinks to that length.
    list.resize(static_cast<size_t>(generate_legal_moves(p, list.data()) - list.data()));
    return list;
}

TEST(Chess960Perft, EveryStartPositionToDepthFourAndSomeToFive) {
    const std::vector<Start> all = starts();
    ASSERT_EQ(all.size(), 960u);
    for (const Start& s : all) {
        // Guards the indexing below, which reaches counts[4]. Being an ASSERT, it ends the whole
        // test at the first start with too short a row.
        ASSERT_GE(s.counts.size(), 5u) << s.number;
        auto p = from_960_fen(s.fen);
        for (int depth = 1; depth <= 4; ++depth)
            ASSERT_EQ(perft(*p, depth), s.counts[depth - 1]) << s.number << " " << s.fen << " depth " << depth;
        // Depth 5 is run for a sample only: the multiples of 97 (0, 97, up to 873) and the normal
        // start, eleven of the numbers 0 to 959.
        if (s.number % 97 == 0 || s.number == 518) {
            EXPECT_EQ(perft(*p, 5), s.counts[4]) << s.number << " " << s.fen << " depth 5";
        }
    }
}

TEST(Chess960Perft, NormalStartIsNumber518AndReadsAsTheNormalGame) {
    const std::vector<Start> all = starts();
    ASSERT_EQ(all.size(), 960u);
    EXPECT_EQ(all[518].fen, "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w HAha -");
    auto p = from_960_fen(all[518].fen);
    // Read with the Chess960 switch on, the usual king and rook squares must still leave the flag
    // unset; HAha then comes back as KQkq, and the key equals that of the ordinary reading.
    EXPECT_FALSE(p->shuffled_castling);
    EXPECT_EQ(fen_of(*p), "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -");
    EXPECT_EQ(p->position_key, from_fen("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -")->position_key);
}

// The table is checked against the oracle itself when stockfish is here.
TEST(Chess960Perft, TableAgreesWithStockfish) {
    const char* oracle = "/usr/games/stockfish";
    // Opening the file only tests that it exists. GTEST_SKIP returns from the test, so nothing
    // below runs without the program.
    if (std::FILE* f = std::fopen(oracle, "r"))
        std::fclose(f);
    else
        GTEST_SKIP() << "no stockfish at " << oracle << ": the committed table stands alone";
    const std::vector<Start> all = starts();
    ASSERT_EQ(all.size(), 960u);
    std::string script = "uci\nsetoption name UCI_Chess960 value true\n";
    const std::vector<int> sample = {0, 1, 97, 300, 518, 701, 959};
    // The stored FENs have four fields; " 0 1" adds the halfmove clock and move number.
    for (int n : sample) script += "position fen " + all[n].fen + " 0 1\ngo perft 4\n";
    script += "quit\n";
    const std::string input = ::testing::TempDir() + "chess960_oracle.txt";
    // The stream is a temporary, destroyed at the end of this statement. The script is thus
    // flushed and closed before the shell below opens it; a named stream would need an explicit
    // close.
    std::ofstream(input) << script;
    std::FILE* pipe = popen((std::string(oracle) + " < " + input + " 2>/dev/null").c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::vector<uint64_t> counts;
    char buffer[512];
    // One count per position: the lines for single moves and the greeting do not match the pattern
    // and are passed over. The counts therefore stand in the order of sample.
    while (std::fgets(buffer, sizeof buffer, pipe))
        if (unsigned long long n; std::sscanf(buffer, "Nodes searched: %llu", &n) == 1) counts.push_back(n);
    pclose(pipe);
    ASSERT_EQ(counts.size(), sample.size());
    for (size_t i = 0; i < sample.size(); ++i) EXPECT_EQ(counts[i], all[sample[i]].counts[3]) << sample[i];
}

// The flag legal says whether the castling must appear among the legal moves. The perft counts
// hold for the whole position, so they are checked for forbidden castlings too.
struct CastlingCase {
    const char* name;
    const char* fen;
    const char* castle;  // the king taking its rook
    bool legal;
    uint64_t perft3, perft4;  // counted with stockfish
};

// Two cases turn on the rook leaving its square. With a black rook on a1, a white rook on b1 and
// the king on d1, castling puts the king on c1 and the rook on d1; the a1 rook then sees c1
// through the empty b1. With a queen on a1, rook b1 and king c1, the king does not even move, yet
// is in check afterwards.
constexpr CastlingCase CASTLING_CASES[] = {
    {"king already on its target", "4k3/8/8/8/8/8/8/6KR w H - 0 1", "g1h1", true, 948, 5571},
    {"rook already on its target", "4k3/8/8/8/8/8/8/4KR2 w F - 0 1", "e1f1", true, 781, 4432},
    {"king lands on the rook's square", "4k3/8/8/8/8/8/8/5KR1 w G - 0 1", "f1g1", true, 1033, 5689},
    {"rook on the king's target, queen side", "4k3/8/8/8/8/8/8/2RK4 w C - 0 1", "d1c1", true, 1110, 6173},
    {"king crosses its own rook", "4k3/8/8/8/8/8/8/3RK3 w D - 0 1", "e1d1", true, 866, 4965},
    {"rook between king and target", "4k3/8/8/8/8/8/8/1KR5 w C - 0 1", "b1c1", true, 1303, 7087},
    {"king on b, rook on a", "4k3/8/8/8/8/8/8/RK6 w A - 0 1", "b1a1", true, 945, 5549},
    {"rook target occupied", "4k3/8/8/8/8/8/8/RK1N4 w A - 0 1", "b1a1", false, 1370, 8280},
    {"king target occupied", "4k3/8/8/8/8/8/8/RKN5 w A - 0 1", "b1a1", false, 1185, 7139},
    {"rook path occupied", "4k3/8/8/8/8/8/8/1K3NR1 w G - 0 1", "b1g1", false, 1655, 9135},
    {"king path attacked", "4k3/8/8/8/8/8/4r3/1K5R w H - 0 1", "b1h1", false, 3051, 48685},
    {"king target attacked", "4k3/8/8/8/8/8/6r1/1K5R w H - 0 1", "b1h1", false, 3179, 50972},
    {"only the rook's square attacked", "4k3/8/8/8/8/8/7r/1K5R w H - 0 1", "b1h1", true, 1747, 26213},
    {"king in check", "4k3/8/8/8/8/8/1r6/1K5R w H - 0 1", "b1h1", false, 574, 8139},
    {"rook shields the king's target", "4k3/8/8/8/8/8/8/rR1K4 w B - 0 1", "d1b1", false, 1190, 18483},
    {"queen behind the rook", "4k3/8/8/8/8/8/8/qRK5 w B - 0 1", "c1b1", false, 876, 19079},
    {"black, king stays", "5rk1/8/8/8/8/8/8/4K3 b f - 0 1", "g8f8", true, 1006, 5641},
    {"black queen side, rook on b", "1rk5/8/8/8/8/8/8/4K3 b b - 0 1", "c8b8", true, 1030, 6094},
    {"both wings, inner rooks", "4k3/8/8/8/8/8/8/1R1K1R2 w FB - 0 1", "d1f1", true, 2093, 10794},
    {"normal geometry", "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "e1h1", true, 13744, 314346},
};

TEST(Chess960Castling, CasesAgainstTheRulesAndPerft) {
    for (const CastlingCase& c : CASTLING_CASES) {
        SCOPED_TRACE(c.name);
        auto p = from_960_fen(c.fen);
        bool found = false;
        // A king cannot capture its own rook, so this text matches no plain move.
        for (const Move& m : legal_moves(*p)) found |= text_960(*p, m) == c.castle;
        EXPECT_EQ(found, c.legal);
        EXPECT_EQ(perft(*p, 3), c.perft3);
        EXPECT_EQ(perft(*p, 4), c.perft4);
    }
}

// Castling and its take-back in every odd geometry above: board, lists,
// keys and the accumulated state come back, and the position after it is
// the one a FEN of it describes.
TEST(Chess960Castling, MakeAndUnmakeRestoreEverything) {
    for (const CastlingCase& c : CASTLING_CASES) {
        if (!c.legal) continue;
        SCOPED_TRACE(c.name);
        auto p = from_960_fen(c.fen);
        const Snapshot before(*p);
        for (const Move& m : legal_moves(*p)) {
            if (text_960(*p, m) != c.castle) continue;
            make_move(*p, m);
            EXPECT_TRUE(position_consistent(*p));
            const bool king_side = m.type == CastleKingSide;
            const int side = m.piece > 0 ? 1 : -1;
            // King and rook can trade squares: in f1g1 the king goes to g1 and the rook to f1.
            // Clearing one origin after placing the other piece would wipe that piece out, so both
            // targets are looked at.
            EXPECT_EQ(piece_on(*p, castling_king_target(m.from, king_side)), KING * side);
            EXPECT_EQ(piece_on(*p, castling_rook_target(m.from, king_side)), ROOK * side);
            // Only the castling side's rights must be gone; the mask leaves the opponent's out.
            EXPECT_EQ(p->castling_rights & (side > 0 ? WHITE_RIGHTS : BLACK_RIGHTS), 0);
            unmake_move(*p);
            EXPECT_TRUE(Snapshot(*p) == before);
        }
    }
}

// Example for the expected field: with rooks on a1, b1 and g1 and rights G and B, g1g2 leaves "B",
// because the a1 rook stands further out than b1. If instead the a1 rook leaves the rank, the b1
// rook is outermost and the right reads "Q".
struct RightsCase {
    const char* name;
    const char* fen;
    const char* move;       // coordinate text of a plain move
    const char* castling;   // the castling field after it
};

// The field is X-FEN: K or Q while the right's rook is the outermost one.
constexpr RightsCase RIGHTS_CASES[] = {
    {"castling rook moves", "1r2k1r1/8/8/8/8/8/8/1R2K1R1 w GBgb - 0 1", "g1g2", "Qkq"},
    {"other castling rook moves", "1r2k1r1/8/8/8/8/8/8/1R2K1R1 w GBgb - 0 1", "b1b2", "Kkq"},
    {"rook that is not a castling rook moves", "1r2k1r1/8/8/8/8/8/8/RR2K1R1 w GBgb - 0 1", "a1a2", "KQkq"},
    {"inner rook kept by file", "1r2k1r1/8/8/8/8/8/8/RR2K1R1 w GBgb - 0 1", "g1g2", "Bkq"},
    {"king moves", "1r2k1r1/8/8/8/8/8/8/1R2K1R1 w GBgb - 0 1", "e1d1", "kq"},
    {"castling rook captured", "1r2k1r1/8/8/8/8/7n/8/1R2K1R1 b GBgb - 0 1", "h3g1", "Qkq"},
    {"rook takes rook", "1r2k1r1/8/8/8/8/8/8/1R2K1R1 w GBgb - 0 1", "g1g8", "Qq"},
    {"the outer rook leaves the rank", "rr2k3/8/8/8/8/8/8/RR2K3 w Bb - 0 1", "a1a2", "Qb"},
};

TEST(Chess960Castling, RightsFollowTheRooks) {
    for (const RightsCase& c : RIGHTS_CASES) {
        SCOPED_TRACE(c.name);
        auto p = from_960_fen(c.fen);
        bool played = false;
        for (const Move& m : legal_moves(*p)) {
            if (is_castling(m.type) || move_name(m) != c.move) continue;
            make_move(*p, m);
            played = true;
            // The position has changed, so the rest of the list no longer belongs to it.
            break;
        }
        ASSERT_TRUE(played) << c.move;
        const std::string fen = fen_of(*p);
        std::istringstream fields(fen);
        std::string board, side, castling;
        // The side field is read only to get past it: make_move does not switch the side to move,
        // and the castling field does not depend on it.
        fields >> board >> side >> castling;
        EXPECT_EQ(castling, c.castling) << fen;
    }
}

// Random games from random start positions: every move made and taken back
// restores the position; the keys and lists after each move equal those of
// a position read from its FEN; every castling the game meets is one of the
// moves the generator gives.
TEST(Chess960Games, RandomGamesKeepKeysAndBoardsExact) {
    const std::vector<Start> all = starts();
    ASSERT_EQ(all.size(), 960u);
    // A fixed seed and plain remainders, with no library distribution, so a failing game can be
    // repeated.
    std::mt19937 random(960);
    int castles = 0;
    for (int game = 0; game < 60; ++game) {
        auto p = from_960_fen(all[random() % 960].fen);
        for (int ply = 0; ply < 120; ++ply) {
            std::vector<Move> moves = legal_moves(*p);
            if (moves.empty()) break;
            // Castling is rare in random play: take it whenever it is there.
            Move chosen = moves[random() % moves.size()];
            // Each castling on offer is taken on a coin toss, and a later one replaces an earlier.
            // If none wins its toss, the random choice above stands.
            for (const Move& m : moves)
                if (is_castling(m.type) && random() % 2 == 0) chosen = m;
            castles += is_castling(chosen.type);
            for (const Move& m : moves) {  // each move and its take-back
                const Snapshot before(*p);
                make_move(*p, m);
                ASSERT_TRUE(position_consistent(*p)) << fen_of(*p);
                unmake_move(*p);
                ASSERT_TRUE(Snapshot(*p) == before) << text_960(*p, m);
            }
            make_move(*p, chosen);
            // make_move leaves side_to_move alone, so it is turned by hand before the FEN is
            // written and the next moves are generated.
            p->side_to_move = -p->side_to_move;
            const std::string fen = fen_of(*p);
            auto again = from_960_fen(fen);
            ASSERT_EQ(again->position_key, p->position_key) << fen;
            ASSERT_EQ(again->pawn_key, p->pawn_key) << fen;
            ASSERT_EQ(again->castling_rights, p->castling_rights) << fen;
            for (int i = 0; i < 4; ++i) {
                // The rook's square is compared only while its right exists; a FEN says nothing
                // about the rook of a lost right.
                if (p->castling_rights & (1 << i)) {
                    ASSERT_EQ(again->castling_rook[i], p->castling_rook[i]) << fen;
                }
            }
            ASSERT_EQ(fen_of(*again), fen);
            // Equal counts two plies on show that both positions also play alike, beyond the
            // fields compared above.
            ASSERT_EQ(perft(*again, 2), perft(*p, 2)) << fen;
        }
    }
    // Keeps the test from passing on games that hardly ever castled.
    EXPECT_GT(castles, 20);
}

}  // namespace
