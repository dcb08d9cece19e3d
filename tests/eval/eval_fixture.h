// Shared helpers of the evaluation tests: positions from FEN, their colour
// mirror images, table entries by square name.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "eval/evaluate.h"
#include "eval/tables.h"
#include "position/fen.h"
#include "position/keys.h"

namespace eval_test {

constexpr const char* START_FEN_FOR_TESTS = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -";

// Constants and keys once per test program.
class Environment : public testing::Environment {
public:
    void SetUp() override {
        init_eval_constants();
        init_keys();
    }
};

inline Position& scratch_position() {
    static Position p;
    return p;
}

// Parses a FEN onto the scratch position; fails the test when refused.
inline Position& setup(const std::string& fen) {
    Position& p = scratch_position();
    EXPECT_EQ(parse_fen(p, fen.c_str()), 0) << fen;
    return p;
}

inline SquareOffset square(const char* name) { return square_at(name[0] - 'a', name[1] - '1'); }

inline float entry(const Position& p, PieceType t, const char* name) { return eval_table(p, t, square(name)); }

// The same position with the colours exchanged: ranks reversed, letters
// swapped in case, the other side to move, castling rights exchanged.
inline std::string colour_flipped(const std::string& fen) {
    std::string board = fen.substr(0, fen.find(' '));
    std::string rest = fen.substr(fen.find(' ') + 1);
    std::string ranks[8];
    int n = 0;
    for (char c : board) {
        if (c == '/') {
            ++n;
            continue;
        }
        ranks[n] += std::isupper(static_cast<unsigned char>(c)) ? static_cast<char>(std::tolower(c))
                                                                 : static_cast<char>(std::toupper(c));
    }
    std::string out;
    for (int i = 7; i >= 0; --i) out += ranks[i] + (i ? "/" : "");
    const char side = rest[0] == 'w' ? 'b' : 'w';
    std::string castling = rest.size() > 2 ? rest.substr(2, rest.find(' ', 2) - 2) : "-";
    std::string flipped_castling;
    for (char want : {'K', 'Q', 'k', 'q'})
        for (char c : castling)
            if (c == (std::isupper(static_cast<unsigned char>(want)) ? std::tolower(want) : std::toupper(want)))
                flipped_castling += want;
    if (flipped_castling.empty()) flipped_castling = "-";
    return out + " " + side + " " + flipped_castling + " -";
}

}  // namespace eval_test
