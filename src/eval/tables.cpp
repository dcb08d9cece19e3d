// The per-root piece-square tables: material, phase, pawn files, king zones
// and endgame king placement folded into one table per piece type.
#include "eval/tables.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "eval/base_tables.h"
#include "eval/dump.h"
#include "eval/pawn_files.h"
#include "eval/pawnless_kings.h"
#include "report/output.h"

namespace {

// Entry of table t on file f (0..7) and rank r (1..8).
inline float& at(Position& p, PieceType t, int f, int r) { return p.eval_tables[t + 6][f + 16 * (r - 1)]; }

inline bool on_board(int f, int r) { return f >= 0 && f < 8 && r >= 1 && r <= 8; }

// Adds delta to table t on file f, ranks lo..hi (an empty range adds nothing).
void add_on_file(Position& p, PieceType t, int f, int lo, int hi, float delta) {
    for (int r = std::max(lo, 1); r <= std::min(hi, 8); ++r) at(p, t, f, r) += delta;
}

int count_of(const Position& p, PieceType t) { return piece_list(p, t).count; }

int material_points(const Position& p, int side) {
    return 5 * count_of(p, side * ROOK) + 3 * count_of(p, side * BISHOP) + 9 * count_of(p, side * QUEEN) +
           3 * count_of(p, side * KNIGHT) + count_of(p, side * PAWN);
}

// 3. Material and placement from the opening and endgame data, by phase.
void base_tables(Position& p, float ow, float ew) {
    for (PieceType t = ROOK; t <= KING; ++t) {
        const PieceBase& base = PIECE_BASE[t];
        for (int r = 1; r <= 8; ++r)
            for (int f = 0; f < 8; ++f) {
                float v = base.value + (ow * (*base.opening)[8 - r][f] + ew * (*base.endgame)[8 - r][f]) / 64.0f;
                at(p, t, f, r) = v;
                at(p, -t, f, 9 - r) = -v;
            }
    }
}

// 4a. Outposts, open and half-open files, and the files of passed pawns.
void pawn_file_terms(Position& p, const PawnFiles& pf) {
    for (int f = 0; f < 8; ++f) {
        const int i = f + 1;
        const int wlow = pf.white_low[i], bhigh = pf.black_high[i];
        // Knight outposts: out of reach of the enemy pawns of both neighbours.
        add_on_file(p, KNIGHT, f, std::max(pf.black_high[i - 1], pf.black_high[i + 1]), 7, 1.0f / 8);
        add_on_file(p, -KNIGHT, f, 2, std::min(pf.white_low[i - 1], pf.white_low[i + 1]), -1.0f / 8);
        const bool white_pawns = pf.white_count[i] > 0, black_pawns = pf.black_count[i] > 0;
        if (!white_pawns && !black_pawns) {
            add_on_file(p, ROOK, f, 1, 8, 0.25f);
            add_on_file(p, -ROOK, f, 1, 8, -0.25f);
        }
        // A backward pawn on a half-open file is a target for the enemy rooks.
        if (white_pawns && !black_pawns && wlow < pf.white_low[i - 1] && wlow < pf.white_low[i + 1])
            add_on_file(p, -ROOK, f, wlow + 1, 8, -0.25f);
        if (black_pawns && !white_pawns && bhigh > pf.black_high[i - 1] && bhigh > pf.black_high[i + 1])
            add_on_file(p, ROOK, f, 1, bhigh - 1, 0.25f);
        // Passed files: rooks behind the passer, blockers in front of it.
        if (white_pawns && bhigh < wlow && pf.black_high[i - 1] <= wlow && pf.black_high[i + 1] <= wlow) {
            const int front = pf.white_high[i];
            for (int r = 8; r > front; --r) {
                at(p, ROOK, f, r) -= 0.25f;
                at(p, KNIGHT, f, r) -= 0.25f;
                at(p, BISHOP, f, r) -= 0.25f;
                at(p, -KNIGHT, f, r) -= 0.125f;
                at(p, -BISHOP, f, r) -= 0.125f;
            }
            for (int r = front; r >= 1; --r) {
                at(p, ROOK, f, r) += 0.25f;
                at(p, -ROOK, f, r) -= 0.25f;
            }
        }
        if (black_pawns && wlow > bhigh && pf.white_low[i - 1] >= bhigh && pf.white_low[i + 1] >= bhigh) {
            const int front = pf.black_low[i];
            for (int r = 1; r < front; ++r) {
                at(p, -ROOK, f, r) += 0.25f;
                at(p, -KNIGHT, f, r) += 0.25f;
                at(p, -BISHOP, f, r) += 0.25f;
                at(p, KNIGHT, f, r) += 0.125f;
                at(p, BISHOP, f, r) += 0.125f;
            }
            for (int r = front; r <= 8; ++r) {
                at(p, ROOK, f, r) += 0.25f;
                at(p, -ROOK, f, r) -= 0.25f;
            }
        }
    }
}

// 4b. A lone bishop wants the pawns of both sides off its colour.
void lone_bishop_terms(Position& p) {
    for (int side : {1, -1}) {
        const PieceList& bishops = piece_list(p, side * BISHOP);
        if (bishops.count != 1) continue;
        const int colour = (file_of(bishops.squares[0]) + rank_of(bishops.squares[0])) & 1;
        for (int r = 1; r <= 8; ++r)
            for (int f = 0; f < 8; ++f)
                if (((f + r - 1) & 1) == colour) {
                    at(p, PAWN, f, r) -= 1.0f / 32;
                    at(p, -PAWN, f, r) += 1.0f / 32;
                }
    }
}

// 4c. Centre pawns forward, minor pieces off the back rank.
void development_terms(Position& p, float g) {
    for (int f = 2; f <= 5; ++f) add_on_file(p, PAWN, f, 3, 6, g);
    for (int f = 3; f <= 4; ++f) add_on_file(p, PAWN, f, 4, 6, g);
    at(p, PAWN, 3, 2) -= 2 * g;
    at(p, PAWN, 4, 2) -= 2 * g;
    at(p, BISHOP, 2, 1) -= g;
    at(p, BISHOP, 5, 1) -= g;
    at(p, KNIGHT, 1, 1) -= 2 * g;
    at(p, KNIGHT, 6, 1) -= 2 * g;
    for (int f = 2; f <= 5; ++f) add_on_file(p, -PAWN, f, 3, 6, -g);
    for (int f = 3; f <= 4; ++f) add_on_file(p, -PAWN, f, 3, 5, -g);
    at(p, -PAWN, 3, 7) += 2 * g;
    at(p, -PAWN, 4, 7) += 2 * g;
    at(p, -BISHOP, 2, 8) += g;
    at(p, -BISHOP, 5, 8) += g;
    at(p, -KNIGHT, 1, 8) += 2 * g;
    at(p, -KNIGHT, 6, 8) += 2 * g;
}

// One ray of a king zone: full weight up to the first pawn, halved after
// every pawn it passes; the queen gets half of what the piece gets.
void zone_ray(Position& p, PieceType table, PieceType queen, int f, int r, int df, int dr, float w) {
    for (; on_board(f, r); f += df, r += dr) {
        at(p, table, f, r) += w;
        at(p, queen, f, r) += w / 2;
        const PieceType t = piece_on(p, square_at(f, r - 1));
        if (t == PAWN || t == -PAWN) w /= 2;
    }
}

// 4d. The lines into the enemy king's zone and the pawn storm against it.
void king_zone_terms(Position& p, int attacker, float g) {
    const SquareOffset king = king_square(p, -attacker);
    const int kf = std::clamp(file_of(king), 1, 6), kr = rank_of(king) + 1;
    const int ahead = -attacker;  // towards the attacker's side of the board
    const float w0 = attacker * g;
    const PieceType rook = attacker * ROOK, bishop = attacker * BISHOP, queen = attacker * QUEEN;
    for (int x = kf - 1; x <= kf + 1; ++x) {
        zone_ray(p, rook, queen, x, kr + 2 * ahead, 0, ahead, w0);
        zone_ray(p, bishop, queen, x + 1, kr + 2 * ahead, 1, ahead, w0);
        zone_ray(p, bishop, queen, x - 1, kr + 2 * ahead, -1, ahead, w0);
        zone_ray(p, bishop, queen, x + 1, kr + ahead, 1, ahead, w0);
        zone_ray(p, bishop, queen, x - 1, kr + ahead, -1, ahead, w0);
        if (attacker > 0) {
            at(p, PAWN, x, 4) += g;
            at(p, PAWN, x, 5) += 2 * g;
            at(p, PAWN, x, 6) += 2 * g;
            at(p, PAWN, x, 7) += 4 * g;
        } else {
            at(p, -PAWN, x, 5) -= g;
            at(p, -PAWN, x, 4) -= 2 * g;
            at(p, -PAWN, x, 3) -= 2 * g;
            at(p, -PAWN, x, 2) -= 4 * g;
        }
    }
}

// 6. Make every trade of a piece worth 2a to the side ahead; the running
// sum is compensated so that the root value does not change.
float trade_incentive(Position& p, int diff) {
    const float a = std::clamp(diff / 8.0f, -0.25f, 0.25f);
    float compensation = 0.0f;
    for (PieceType t : {ROOK, BISHOP, QUEEN, KNIGHT, -ROOK, -BISHOP, -QUEEN, -KNIGHT}) {
        for (int r = 1; r <= 8; ++r)
            for (int f = 0; f < 8; ++f) at(p, t, f, r) -= a;
        compensation += a * count_of(p, t);
    }
    return compensation;
}

}  // namespace

void build_eval_tables(Position& p) {
    // 1. The running sum starts from nothing.
    top_entry(p).move.score = 0.0f;

    // 2. Material; positions that cannot be won keep the last tables.
    const int white = material_points(p, 1), black = material_points(p, -1);
    const int total = white + black, diff = white - black;
    const bool pawns = count_of(p, PAWN) + count_of(p, -PAWN) > 0;
    const bool bishops = count_of(p, BISHOP) + count_of(p, -BISHOP) > 0;
    const bool knights = count_of(p, KNIGHT) + count_of(p, -KNIGHT) > 0;
    if (total == 0 || (total == 3 && (bishops || knights)) || (total == 6 && diff == 0 && !pawns)) return;

    // A set-up position with many queens can exceed the phase tables.
    const int phase = std::clamp(p.piece_material, 0, 255);
    const float ow = opening_weight[phase], ew = endgame_weight[phase];
    const float g = ow / 8;

    // 3. Base tables.
    base_tables(p, ow, ew);

    // 4. Pawn-dependent terms, or 5. the kings of a pawnless ending.
    if (pawns) {
        pawn_file_terms(p, PawnFiles(p));
        lone_bishop_terms(p);
        development_terms(p, g);
        king_zone_terms(p, 1, g);
        king_zone_terms(p, -1, g);
    } else {
        build_pawnless_king_tables(p, diff, total == 6 && (diff == 6 || diff == -6) && bishops && knights);
    }

    // 6. Trade incentive for the side that is ahead.
    float sum = diff != 0 ? trade_incentive(p, diff) : 0.0f;

    // 7. Quantise to 1/64 pawn, ties to even.
    for (PieceType t = -KING; t <= KING; ++t) {
        if (t == NO_PIECE) continue;
        for (int r = 0; r < 8; ++r)
            for (int f = 0; f < 8; ++f) {
                float& v = p.eval_tables[t + 6][f + 16 * r];
                v = std::rint(64.0f * v) / 64.0f;
            }
    }

    // 8. The running sum of the position over the finished tables.
    for (int r = 0; r < 8; ++r)
        for (int f = 0; f < 8; ++f) {
            const SquareOffset s = square_at(f, r);
            sum += eval_table(p, piece_on(p, s), s);
        }
    top_entry(p).move.score = sum;

    // 9. The dump of the tables.
    dump_eval_tables(p, "eval.csv");
}

int check_table_mirror(const Position& p) {
    int mismatches = 0;
    for (PieceType t = ROOK; t <= KING; ++t)
        for (int f = 0; f < 8; ++f)
            for (int r = 0; r < 8; ++r) {
                const float white = p.eval_tables[t + 6][f + 16 * r];
                const float black = -p.eval_tables[-t + 6][f + 16 * (7 - r)];
                if (white == black) continue;
                ++mismatches;
                engine_print("%c%c %f!=%f\n", 'a' + f, '1' + r, white, black);
            }
    return mismatches;
}
