// The geometry of the 16-column board: which unit step, if any, leads
// from one square to another, and which squares a knight or king reaches.
#pragma once

#include <cstdint>

#include "position/types.h"

// Square differences. In the 16-column layout the difference of two board
// squares names the vector between them uniquely (a file step of at most 7
// never reaches the next row), so one table lookup says whether, and along
// which unit step, a piece on one square could reach the other.
constexpr int LINE_CENTRE = 119;  // index of difference 0; differences are -476..476
constexpr int line_index(SquareOffset from, SquareOffset to) { return ((to - from) >> 2) + LINE_CENTRE; }

struct LineTables {
    int16_t straight[2 * LINE_CENTRE + 1];  // unit step of a rook line, 0 if none
    int16_t diagonal[2 * LINE_CENTRE + 1];  // unit step of a bishop line, 0 if none
    bool knight[2 * LINE_CENTRE + 1];
    bool king[2 * LINE_CENTRE + 1];

    constexpr LineTables() : straight{}, diagonal{}, knight{}, king{} {
        for (int df = -7; df <= 7; ++df)
            for (int dr = -7; dr <= 7; ++dr) {
                if (df == 0 && dr == 0) continue;
                const int i = df + 16 * dr + LINE_CENTRE;
                const int sf = (df > 0) - (df < 0), sr = (dr > 0) - (dr < 0);
                if (df == 0 || dr == 0) straight[i] = static_cast<int16_t>(4 * sf + 64 * sr);
                if (df == dr || df == -dr) diagonal[i] = static_cast<int16_t>(4 * sf + 64 * sr);
                const int af = df < 0 ? -df : df, ar = dr < 0 ? -dr : dr;
                knight[i] = (af == 1 && ar == 2) || (af == 2 && ar == 1);
                king[i] = af <= 1 && ar <= 1;
            }
    }
};
inline constexpr LineTables lines{};
static_assert(lines.straight[line_index(A1, A8)] == NORTH && lines.diagonal[line_index(H8, A1)] == SOUTH_WEST);
static_assert(lines.straight[line_index(H1, 64)] == 0 && lines.knight[line_index(G1, 156)] && !lines.knight[line_index(H1, 64)]);

// Unit step of the rook or bishop line from one square to another, 0 if they
// share no line.
constexpr int line_step(SquareOffset from, SquareOffset to) {
    const int i = line_index(from, to);
    return lines.straight[i] | lines.diagonal[i];
}
