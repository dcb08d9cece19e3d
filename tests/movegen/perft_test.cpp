// Perft: legal leaf counts of the published suites, at the depths that stay
// small; and the legality test without make/unmake, held against making each
// move and asking king_attacked, over the suites' positions and a few traps.
#include <fstream>
#include <set>
#include <sstream>

#include "../position/board_fixture.h"
#include "movegen/legal.h"
#include "movegen/perft.h"

namespace {

constexpr uint64_t NODE_BUDGET = 60000;        // deeper counts are tested only up to this
constexpr uint64_t DEEP_ONLY_BUDGET = 400000;  // for lines that give one deep count only

struct PerftCase {
    std::string source;
    int line = 0;
    std::string fen;
    std::vector<std::pair<int, uint64_t>> depths;  // depth, count
};

// EPD lines "FEN ;D1 n ;D2 n ..." (with or without blanks around the ';').
std::vector<PerftCase> load(const char* file) {
    std::vector<PerftCase> cases;
    std::ifstream in(std::string(KERTO_TESTDATA_DIR) + "/perft/" + file);
    std::string text;
    int number = 0;
    while (std::getline(in, text)) {
        ++number;
        if (text.find(';') == std::string::npos) continue;
        PerftCase c;
        c.source = file;
        c.line = number;
        c.fen = text.substr(0, text.find(';'));
        std::stringstream fields(text.substr(text.find(';')));
        std::string field;
        while (std::getline(fields, field, ';')) {
            std::istringstream words(field);
            std::string tag;
            uint64_t count = 0;
            if (words >> tag >> count && tag.size() >= 2 && tag[0] == 'D') c.depths.push_back({std::stoi(tag.substr(1)), count});
        }
        cases.push_back(c);
    }
    return cases;
}

std::string first_fields(const std::string& fen) {
    std::istringstream words(fen);
    std::string w, out;
    for (int i = 0; i < 4 && words >> w; ++i) out += (i ? " " : "") + w;
    return out;
}

// Every distinct position of the three files (they share many lines).
std::vector<PerftCase> all_cases() {
    std::vector<PerftCase> all;
    std::set<std::string> seen;
    for (const char* file : {"cpw-perft-positions.epd", "perftsuite.epd", "perft.clean.epd"})
        for (const PerftCase& c : load(file))
            if (seen.insert(first_fields(c.fen)).second) all.push_back(c);
    return all;
}

// The reference answer: make the move and look at the own king.
bool legal_by_making(Position& p, const Move& m) {
    const int side = p.side_to_move;
    make_move(p, m);
    const bool legal = !king_attacked(p, side);
    unmake_move(p);
    return legal;
}

// At every node down to `plies` below p: move_is_legal agrees with the
// reference for every generated move, generate_legal_moves keeps exactly
// those in order, and count_legal_moves counts them. Returns the number of
// disagreements (each one reported with the position and move).
int compare_legality(Position& p, int plies) {
    // Both lists first: a take-back may reorder the piece lists.
    Move list[MAX_MOVES];
    Move* const end = generate_moves(p, list);
    Move legal[MAX_MOVES];
    const std::vector<Move> kept(legal, generate_legal_moves(p, legal));
    const KingSafety safety = king_safety(p);
    std::vector<std::string> expected;
    int faults = 0;
    for (Move* m = list; m != end; ++m) {
        const bool reference = legal_by_making(p, *m);
        if (move_is_legal(p, safety, *m) != reference) {
            ADD_FAILURE() << fixture::fen_of(p) << ": " << fixture::move_name(*m) << " legal " << reference;
            ++faults;
        }
        if (reference) expected.push_back(fixture::move_name(*m));
    }
    if (fixture::names(kept) != expected) {
        ADD_FAILURE() << fixture::fen_of(p) << ": generate_legal_moves differs";
        ++faults;
    }
    const int counted = count_legal_moves(p);
    if (counted != static_cast<int>(expected.size())) {
        ADD_FAILURE() << fixture::fen_of(p) << ": counted " << counted << ", legal " << expected.size();
        ++faults;
    }
    if (plies == 0 || faults != 0) return faults;
    const int side = p.side_to_move;
    for (Move* m = list; m != end && faults == 0; ++m) {
        if (!legal_by_making(p, *m)) continue;
        make_move(p, *m);
        p.side_to_move = -side;
        faults += compare_legality(p, plies - 1);
        p.side_to_move = side;
        unmake_move(p);
    }
    return faults;
}

std::string divide(Position& p, int depth) {
    std::ostringstream out;
    Move list[MAX_MOVES];
    Move* end = generate_moves(p, list);
    const int side = p.side_to_move;
    for (Move* m = list; m != end; ++m) {
        make_move(p, *m);
        if (!king_attacked(p, side)) {
            p.side_to_move = -side;
            out << fixture::move_name(*m) << ": " << (depth > 1 ? perft(p, depth - 1) : 1) << "\n";
            p.side_to_move = side;
        }
        unmake_move(p);
    }
    return out.str();
}

class Perft : public ::testing::TestWithParam<PerftCase> {};

TEST_P(Perft, CountsMatchThePublishedNumbers) {
    const PerftCase& c = GetParam();
    ASSERT_FALSE(c.depths.empty()) << c.source << ":" << c.line;
    auto p = fixture::from_fen(c.fen.c_str());
    const fixture::Snapshot before(*p);
    int tested = 0;
    for (const auto& [depth, count] : c.depths) {
        if (count > NODE_BUDGET && tested > 0) break;
        if (count > DEEP_ONLY_BUDGET) break;
        const uint64_t got = perft(*p, depth);
        EXPECT_EQ(got, count) << c.source << ":" << c.line << " " << c.fen << " depth " << depth << "\n"
                              << divide(*p, depth);
        EXPECT_TRUE(fixture::Snapshot(*p) == before);
        ++tested;
    }
}

TEST_P(Perft, LegalityTestAgreesWithMakingTheMoves) {
    auto p = fixture::from_fen(GetParam().fen.c_str());
    const fixture::Snapshot before(*p);
    EXPECT_EQ(compare_legality(*p, 1), 0) << GetParam().source << ":" << GetParam().line;
    EXPECT_TRUE(fixture::Snapshot(*p) == before);
}

std::string case_name(const ::testing::TestParamInfo<PerftCase>& info) {
    std::string name = info.param.source.substr(0, info.param.source.find('.')) + "_line" + std::to_string(info.param.line);
    for (char& ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Suites, Perft, ::testing::ValuesIn(all_cases()), case_name);

// Positions where a move is legal or not only through a line that the move
// itself opens or closes; the trees below them are compared too.
struct LegalityTrap {
    const char* fen;
    const char* move;
    bool legal;
};

const LegalityTrap LEGALITY_TRAPS[] = {
    // En passant that empties the king's rank (both pawns leave it).
    {"8/8/8/KPp4r/8/8/8/7k w - c6", "b5c6", false},
    {"8/8/8/K1pP3r/8/8/8/7k w - c6", "d5c6", false},
    // En passant by a pawn pinned on a diagonal, and along its pin line.
    {"8/1k6/8/8/3Pp3/8/8/4K2B b - d3", "e4d3", false},
    {"8/8/8/8/k2Pp3/8/6B1/4K3 b - d3", "e4d3", true},
    // En passant that takes the pawn giving check.
    {"8/8/8/2k5/3Pp3/8/8/4K3 b - d3", "e4d3", true},
    // En passant that does not answer a check by another piece.
    {"8/8/8/2k5/3Pp3/8/8/2R1K3 b - d3", "e4d3", false},
    // The king may not step back along the line of the rook that checks it.
    {"4k3/8/8/8/8/8/8/r3K3 w - -", "e1f1", false},
    {"4k3/8/8/8/8/8/8/r3K3 w - -", "e1e2", true},
    // A pinned rook moves along its pin line, up to taking the pinner.
    {"4k3/4r3/8/8/8/8/4R3/4K3 w - -", "e2e7", true},
    {"4k3/4r3/8/8/8/8/4R3/4K3 w - -", "e2d2", false},
    // A pinned pawn: no push off a diagonal pin, but the capture of the pinner.
    {"4k3/8/8/8/8/2b5/3P4/4K3 w - -", "d2d3", false},
    {"4k3/8/8/8/8/2b5/3P4/4K3 w - -", "d2c3", true},
    // Check by a knight: no block, only the capture or a king move.
    {"4k3/8/8/8/8/5n2/3B4/4K3 w - -", "d2e3", false},
    {"4k3/8/8/8/8/5n2/6B1/4K3 w - -", "g2f3", true},
    // Double check: only the king moves, even where a capture would end one check.
    {"4r1k1/8/8/8/8/R2n4/8/4K3 w - -", "a3d3", false},
    // A block between a sliding checker and the king, and a square beyond it.
    {"4k3/4r3/8/8/8/8/8/3RK3 w - -", "d1d8", false},
    {"4k3/4r3/8/8/3R4/8/8/4K3 w - -", "d4e4", true},
    // A king that takes a piece the enemy defends.
    {"4k3/8/8/8/8/8/3r4/3rK3 w - -", "e1d2", false},
    {"4k3/8/8/8/8/8/3r4/4K3 w - -", "e1d2", true},
};

TEST(Legality, TrapsAndTheTreesBelowThem) {
    for (const LegalityTrap& t : LEGALITY_TRAPS) {
        auto p = fixture::from_fen(t.fen);
        const Move m = fixture::find_move(*p, t.move);
        EXPECT_EQ(move_is_legal(*p, king_safety(*p), m), t.legal) << t.fen << " " << t.move;
        EXPECT_EQ(legal_by_making(*p, m), t.legal) << t.fen << " " << t.move << " (reference)";
        EXPECT_EQ(compare_legality(*p, 3), 0) << t.fen;
    }
}

TEST(PerftSuites, AreAllThere) {
    EXPECT_EQ(load("cpw-perft-positions.epd").size(), 7u);
    EXPECT_EQ(load("perftsuite.epd").size(), 126u);
    EXPECT_EQ(load("perft.clean.epd").size(), 174u);
    EXPECT_EQ(all_cases().size(), 166u);
}

}  // namespace
