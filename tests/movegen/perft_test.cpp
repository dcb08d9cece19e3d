// Perft: legal leaf counts of the published suites, at the depths that stay
// small, with the engine's generator, make/unmake and king-attacked test.
#include <fstream>
#include <set>
#include <sstream>

#include "../position/board_fixture.h"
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

std::string case_name(const ::testing::TestParamInfo<PerftCase>& info) {
    std::string name = info.param.source.substr(0, info.param.source.find('.')) + "_line" + std::to_string(info.param.line);
    for (char& ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Suites, Perft, ::testing::ValuesIn(all_cases()), case_name);

TEST(PerftSuites, AreAllThere) {
    EXPECT_EQ(load("cpw-perft-positions.epd").size(), 7u);
    EXPECT_EQ(load("perftsuite.epd").size(), 126u);
    EXPECT_EQ(load("perft.clean.epd").size(), 174u);
    EXPECT_EQ(all_cases().size(), 166u);
}

}  // namespace
