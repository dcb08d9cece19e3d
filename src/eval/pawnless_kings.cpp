// King tables of pawnless endings, in multiples of 1/128 pawn.
#include "eval/pawnless_kings.h"

#include <algorithm>
#include <cstdlib>

namespace {

constexpr float UNIT = 1.0f / 128;

// Bishop and knight against the bare king, from the stronger side's view,
// in 1/128 pawn. The mate is only forced in a corner of the bishop's colour,
// so the lone king pays a little for the edge (4 per step of centre
// distance) and much more for nearness to such a corner (48 per step along
// the diagonal that joins the two): along every edge the value rises from
// the wrong corner to the right one, the defender's refuge is the centre
// and the long diagonal of the other colour, and every step off that
// diagonal towards a right corner is a clear gain the search can see.
// Played out against a strong defender at one second a move from centre
// and wrong-corner starts, these weights mated in 24 to 34 moves; with the
// corner term eight times the edge term and a weaker pull between the
// kings it took up to 46, and with it only four times the edge term the
// defender often held the wrong corner until the fifty-move rule.
constexpr int LONE_EDGE_WEIGHT = 4;
constexpr int LONE_CORNER_WEIGHT = 48;
// The stronger king is drawn a little to the centre and more to the lone
// king as it stands at the root (the tables are rebuilt before every
// search); every king step towards the lone king gains.
constexpr int STRONG_CENTRE_WEIGHT = 1;
constexpr int STRONG_APPROACH_WEIGHT = 12;

// Steps from (file, rank) towards the nearer corner of the given square
// colour (0 the colour of a1), counted along the long diagonal: 0 in the
// corner, 7 on the opposite long diagonal.
constexpr int right_corner_distance(int file, int rank, int colour) {
    const int f = colour == 0 ? file : 7 - file;
    return std::min(f + rank, 14 - f - rank);
}

constexpr int lone_king_value(int file, int rank, int colour) {
    return LONE_EDGE_WEIGHT * centre_distance(file, rank) +
           LONE_CORNER_WEIGHT * (7 - right_corner_distance(file, rank, colour));
}

constexpr int king_distance(int f1, int r1, int f2, int r2) {
    return std::max(f1 > f2 ? f1 - f2 : f2 - f1, r1 > r2 ? r1 - r2 : r2 - r1);
}

// Centre distances are even, so even weights keep every value a whole
// multiple of 1/64, which the quantisation leaves unchanged.
static_assert(LONE_CORNER_WEIGHT % 2 == 0 && STRONG_APPROACH_WEIGHT % 2 == 0);
static_assert(lone_king_value(0, 0, 0) == 392 && lone_king_value(7, 7, 0) == 392 && lone_king_value(7, 0, 0) == 56);
static_assert(lone_king_value(7, 0, 1) == 392 && lone_king_value(3, 4, 0) == 8);
// A king step changes the centre distance by at most 4: approaching wins.
static_assert(STRONG_APPROACH_WEIGHT > 4 * STRONG_CENTRE_WEIGHT);

void bishop_and_knight_tables(Position& p, int strong) {
    const SquareOffset bishop = piece_list(p, strong * BISHOP).squares[0];
    const int colour = (file_of(bishop) + rank_of(bishop)) & 1;
    const SquareOffset lone = king_square(p, -strong);
    const int lf = file_of(lone), lr = rank_of(lone);
    float* strong_king = p.eval_tables[strong * KING + 6];
    float* lone_king = p.eval_tables[-strong * KING + 6];
    for (int r = 0; r < 8; ++r)
        for (int f = 0; f < 8; ++f) {
            const int approach = STRONG_CENTRE_WEIGHT * centre_distance(f, r) +
                                 STRONG_APPROACH_WEIGHT * king_distance(f, r, lf, lr);
            // White's view: the stronger side's gains carry its sign.
            strong_king[f + 16 * r] = static_cast<float>(-strong * approach) * UNIT;
            lone_king[f + 16 * r] = static_cast<float>(strong * lone_king_value(f, r, colour)) * UNIT;
        }
}

}  // namespace

void build_pawnless_king_tables(Position& p, int diff, bool bishop_and_knight) {
    if (bishop_and_knight) {
        bishop_and_knight_tables(p, diff > 0 ? 1 : -1);
        return;
    }
    // The king of the side ahead centralises and the other king is pushed
    // to the edge three times as hard; with equal material White's king
    // gets the harder push.
    const int white_weight = diff > 0 ? 1 : 3, black_weight = diff > 0 ? 3 : 1;
    for (int r = 0; r < 8; ++r)
        for (int f = 0; f < 8; ++f) {
            const int c = centre_distance(f, r);
            p.eval_tables[KING + 6][f + 16 * r] = static_cast<float>(-white_weight * c) * UNIT;
            p.eval_tables[-KING + 6][f + 16 * r] = static_cast<float>(black_weight * c) * UNIT;
        }
}
