// The constant curves and king-proximity tables, filled once at start-up.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iterator>

#include "eval/tables.h"

float opening_weight[256];
float endgame_weight[256];
int32_t attack_curve[64];
int32_t rook_proximity[256];
int32_t bishop_proximity[256];
int32_t queen_proximity[256];
int32_t knight_proximity[256];

namespace {

// Knight distances from (0, 0) inside the window -6..6 of both coordinates;
// 999 where a knight cannot get within the window in ten moves, and outside.
constexpr int KNIGHT_WINDOW = 6;
constexpr int KNIGHT_UNREACHED = 999;
constexpr int KNIGHT_PASSES = 10;

struct KnightDistances {
    int d[2 * KNIGHT_WINDOW + 1][2 * KNIGHT_WINDOW + 1];

    int at(int dr, int df) const {
        if (std::abs(dr) > KNIGHT_WINDOW || std::abs(df) > KNIGHT_WINDOW) return KNIGHT_UNREACHED;
        return d[dr + KNIGHT_WINDOW][df + KNIGHT_WINDOW];
    }
};

KnightDistances knight_distances() {
    constexpr int jumps[8][2] = {{2, 1}, {2, -1}, {-2, 1}, {-2, -1}, {1, 2}, {1, -2}, {-1, 2}, {-1, -2}};
    KnightDistances k;
    for (auto& row : k.d) std::fill(std::begin(row), std::end(row), KNIGHT_UNREACHED);
    k.d[KNIGHT_WINDOW][KNIGHT_WINDOW] = 0;
    // Breadth first: pass n reaches the offsets n jumps away.
    for (int pass = 1; pass <= KNIGHT_PASSES; ++pass) {
        for (int r = -KNIGHT_WINDOW; r <= KNIGHT_WINDOW; ++r)
            for (int f = -KNIGHT_WINDOW; f <= KNIGHT_WINDOW; ++f) {
                if (k.at(r, f) != pass - 1) continue;
                for (const auto& j : jumps) {
                    int tr = r + j[0], tf = f + j[1];
                    if (std::abs(tr) > KNIGHT_WINDOW || std::abs(tf) > KNIGHT_WINDOW) continue;
                    int& t = k.d[tr + KNIGHT_WINDOW][tf + KNIGHT_WINDOW];
                    if (t == KNIGHT_UNREACHED) t = pass;
                }
            }
    }
    return k;
}

}  // namespace

void init_eval_constants() {
    // 1. Phase weights: a smooth step around 30 points of material.
    for (int m = 0; m < 256; ++m) {
        double x = std::erf(0.333 * (m - 30));
        opening_weight[m] = static_cast<float>((x + 1.0) * 0.5);
        endgame_weight[m] = static_cast<float>(0.5 - 0.5 * x);
    }
    // 2. King-attack curve, -95 for no attackers up to 96 for many.
    for (int n = 0; n < 64; ++n)
        attack_curve[n] = static_cast<int32_t>(std::nearbyint(std::erf(0.121 * (n - 16)) * 96.0 + 0.5));

    // 3. and 4. Proximity of a piece to the enemy king, by rank and file
    // difference; rows and columns -8 stay 0.
    const KnightDistances knight = knight_distances();
    std::fill(std::begin(rook_proximity), std::end(rook_proximity), 0);
    std::fill(std::begin(bishop_proximity), std::end(bishop_proximity), 0);
    std::fill(std::begin(queen_proximity), std::end(queen_proximity), 0);
    std::fill(std::begin(knight_proximity), std::end(knight_proximity), 0);
    for (int dr = -7; dr <= 7; ++dr)
        for (int df = -7; df <= 7; ++df) {
            const int big = std::max(std::abs(dr), std::abs(df));
            const int small = std::min(std::abs(dr), std::abs(df));
            const int x = std::max(2 * big - 8, 0) + (big - small);  // off the diagonals
            const int y = std::max(2 * big - 9, 0) + 2 * small;      // off the rank and file
            int s = 0;
            for (int a = -1; a <= 1; ++a)
                for (int b = -1; b <= 1; ++b) s += knight.at(dr + a, df + b);
            const int i = PROXIMITY_CENTRE + dr * 16 + df;
            rook_proximity[i] = std::clamp(5 - y, 0, 4);
            bishop_proximity[i] = std::clamp(5 - x, 0, 4);
            queen_proximity[i] = std::clamp(std::max(6 - x, 6 - y), 0, 5);
            knight_proximity[i] = std::clamp(8 - s / 4, 0, 4);
        }
}
