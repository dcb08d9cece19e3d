// Base piece-square data in 1/64 pawn, White's side, written as seen from
// White: row 0 is rank 8, row 7 rank 1, columns files a to h.
#pragma once

#include <cstdint>

using PieceSquare64 = int8_t[8][8];

// PIECE_BASE uses this table for both phases, so an edit here moves the opening and the endgame
// score alike.
constexpr PieceSquare64 ROOK_SQUARES = {
    {3, 3, 5, 6, 6, 5, 3, 3}, {3, 3, 5, 6, 6, 5, 3, 3}, {2, 3, 4, 5, 5, 4, 3, 2}, {0, 0, 2, 3, 3, 2, 0, 0},
    {0, 0, 2, 3, 3, 2, 0, 0}, {0, 0, 2, 3, 3, 2, 0, 0}, {0, 0, 2, 3, 3, 2, 0, 0}, {0, 0, 2, 3, 3, 2, 0, 0},
};

// Bishops and knights share it.
constexpr PieceSquare64 MINOR_SQUARES = {
    {-15, -8, -5, -5, -5, -5, -8, -15}, {-11, -7, 2, 3, 3, 2, -7, -11}, {-5, 2, 4, 4, 4, 4, 2, -5},
    {-5, 2, 4, 5, 5, 4, 2, -5},         {-5, 1, 3, 4, 4, 3, 1, -5},     {-5, 1, 2, 2, 2, 2, 1, -5},
    {-6, -3, 0, 1, 1, 0, -3, -6},       {-7, -6, -5, -5, -5, -5, -6, -7},
};

constexpr PieceSquare64 QUEEN_SQUARES = {
    {2, 2, 2, 3, 3, 2, 2, 2},     {-2, 3, 5, 5, 5, 5, 3, -2},   {3, 4, 5, 7, 7, 5, 4, 3},
    {3, 3, 6, 7, 7, 6, 3, 3},     {-1, 3, 6, 7, 7, 6, 3, -1},   {-2, -1, 3, 6, 6, 3, -1, -2},
    {-2, 2, 4, 5, 5, 4, 2, -2},   {-3, -2, 1, 1, 1, 1, -2, -3},
};

// From rank 3 upward every square costs 64/64, a whole pawn. Row 6 is not mirror-symmetric (c2 is
// -32, f2 is -8), so swapping the files would change scores.
constexpr PieceSquare64 KING_OPENING_SQUARES = {
    {-64, -64, -64, -64, -64, -64, -64, -64}, {-64, -64, -64, -64, -64, -64, -64, -64},
    {-64, -64, -64, -64, -64, -64, -64, -64}, {-64, -64, -64, -64, -64, -64, -64, -64},
    {-64, -64, -64, -64, -64, -64, -64, -64}, {-64, -64, -64, -64, -64, -64, -64, -64},
    {-4, -8, -32, -16, -16, -8, -4, 0},       {0, 0, -4, -4, -4, -4, 0, 0},
};

// The centre now pays: d5 is 6 here against -64 in the opening table.
constexpr PieceSquare64 KING_ENDGAME_SQUARES = {
    {-16, -8, -4, -4, -4, -4, -8, -16}, {-6, -2, 2, 2, 2, 2, -2, -6}, {-4, 0, 4, 6, 6, 4, 0, -4},
    {-4, 0, 6, 6, 6, 6, 0, -4},         {-4, 0, 4, 6, 6, 4, 0, -4},   {-4, 0, 4, 4, 4, 4, 0, -4},
    {-8, -4, 0, 0, 0, 0, -4, -8},       {-16, -8, -4, -4, -4, -4, -8, -16},
};

// Rows 0 and 7 stay zero because no pawn can stand on rank 8 or 1. The d-file outweighs the e-file
// on d4 (6 against 5).
constexpr PieceSquare64 PAWN_OPENING_SQUARES = {
    {0, 0, 0, 0, 0, 0, 0, 0}, {2, 2, 2, 2, 2, 2, 2, 2}, {2, 3, 4, 6, 4, 3, 3, 2}, {0, 2, 3, 6, 5, 2, 2, 0},
    {0, 0, 2, 6, 5, 2, 0, 0}, {0, 0, 2, 3, 3, 2, 0, 0}, {1, 1, 1, 2, 2, 1, 1, 1}, {0, 0, 0, 0, 0, 0, 0, 0},
};

// Only the rank counts here, so each row holds one value.
constexpr PieceSquare64 PAWN_ENDGAME_SQUARES = {
    {0, 0, 0, 0, 0, 0, 0, 0},         {10, 10, 10, 10, 10, 10, 10, 10}, {6, 6, 6, 6, 6, 6, 6, 6},
    {3, 3, 3, 3, 3, 3, 3, 3},         {1, 1, 1, 1, 1, 1, 1, 1},         {0, 0, 0, 0, 0, 0, 0, 0},
    {0, 0, 0, 0, 0, 0, 0, 0},         {0, 0, 0, 0, 0, 0, 0, 0},
};

// Opening and endgame data and base value of each white piece type 1..6.
struct PieceBase {
    // Points to a whole 8x8 array, so it is read as (*opening)[row][column]; null for index 0.
    const PieceSquare64* opening;
    const PieceSquare64* endgame;
    // In whole pawns, unlike the tables: 2.75 equals 176 table units.
    float value;
};
// Indexed by piece type, so the order is fixed. Types 2 and 4 differ only in value.
constexpr PieceBase PIECE_BASE[7] = {
    {nullptr, nullptr, 0.0f},
    {&ROOK_SQUARES, &ROOK_SQUARES, 5.0f},
    {&MINOR_SQUARES, &MINOR_SQUARES, 3.0f},
    {&QUEEN_SQUARES, &QUEEN_SQUARES, 9.0f},
    {&MINOR_SQUARES, &MINOR_SQUARES, 2.75f},
    {&PAWN_OPENING_SQUARES, &PAWN_ENDGAME_SQUARES, 0.875f},
    {&KING_OPENING_SQUARES, &KING_ENDGAME_SQUARES, 0.0f},
};

// A vertical flip breaks the build: MINOR_SQUARES would give -15 at [7][0].
static_assert(ROOK_SQUARES[0][3] == 6 && MINOR_SQUARES[7][0] == -7 && QUEEN_SQUARES[1][0] == -2);
// Mirrored files would put -8 at [6][2].
static_assert(KING_OPENING_SQUARES[6][2] == -32 && KING_ENDGAME_SQUARES[3][2] == 6);
