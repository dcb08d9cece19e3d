// Per-file facts about the pawns of both colours, as the table build and
// the pawn-structure evaluation read them. Ranks are 1..8 from White's side;
// index f + 1 is file f, and indices 0 and 9 are the pawnless files beyond
// a and h.
#pragma once

#include <algorithm>

#include "position/position.h"

struct PawnFiles {
    int white_count[10] = {};
    int black_count[10] = {};
    int white_low[10] = {8, 8, 8, 8, 8, 8, 8, 8, 8, 8};    // White's rearmost pawn, 8 if none
    int white_high[10] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1};   // White's frontmost pawn, 1 if none
    int black_high[10] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1};   // Black's rearmost pawn, 1 if none
    int black_low[10] = {8, 8, 8, 8, 8, 8, 8, 8, 8, 8};    // Black's frontmost pawn, 8 if none

    explicit PawnFiles(const Position& p) {
        const PieceList& w = piece_list(p, PAWN);
        for (int i = 0; i < w.count; ++i) {
            const int f = file_of(w.squares[i]) + 1, r = rank_of(w.squares[i]) + 1;
            ++white_count[f];
            white_low[f] = std::min(white_low[f], r);
            white_high[f] = std::max(white_high[f], r);
        }
        const PieceList& b = piece_list(p, -PAWN);
        for (int i = 0; i < b.count; ++i) {
            const int f = file_of(b.squares[i]) + 1, r = rank_of(b.squares[i]) + 1;
            ++black_count[f];
            black_high[f] = std::max(black_high[f], r);
            black_low[f] = std::min(black_low[f], r);
        }
    }
};
