// The hidden layer's values for both views, kept incrementally: each ply's
// accumulator is its parent's with the rows of the pieces that the move took
// away subtracted and those it put down added. The search owns one per ply
// and brings one up to date only when its node evaluates.
#pragma once

#include <cstdint>

#include "nnue/network.h"
#include "position/position.h"

namespace nnue {

constexpr int WHITE_VIEW = 0, BLACK_VIEW = 1;

constexpr int kind_of(PieceType t) {
    // rook 1, bishop 2, queen 3, knight 4, pawn 5, king 6 -> pawn 0 .. king 5
    constexpr int KIND[7] = {-1, 3, 2, 4, 1, 0, 5};
    return KIND[t < 0 ? -t : t];
}
constexpr int square64_of(SquareOffset s) { return (rank_of(s) << 3) | file_of(s); }

// The input of a piece seen from one side: its own pieces first, the board
// turned for Black.
constexpr int feature_index(int view, PieceType t, int square64) {
    const int colour = t > 0 ? WHITE_VIEW : BLACK_VIEW;
    const int own = colour == view ? 0 : 1;
    return own * 384 + kind_of(t) * 64 + (view == WHITE_VIEW ? square64 : square64 ^ 56);
}

// The pieces a move took off and put on squares: at most three off (a
// capture by castling does not exist; a capture with promotion takes the
// pawn and the victim) and two on.
struct DirtyPieces {
    int8_t removed_count = 0;
    int8_t added_count = 0;
    int8_t removed_piece[3];
    int8_t removed_square[3];  // square64
    int8_t added_piece[2];
    int8_t added_square[2];
};

struct alignas(64) Accumulator {
    int16_t values[2][HIDDEN];  // [view]
    DirtyPieces dirty;          // the move from the parent ply
    bool computed = false;
};

// The move on top of p's undo stack, as pieces off and on; read right after
// make_move, before or after the side to move changes.
DirtyPieces dirty_pieces_of_last_move(const Position& p);

// Both views from scratch.
void refresh(const Network& net, const Position& p, Accumulator& acc);
// child = parent with child.dirty applied to both views.
void apply_move(const Network& net, const Accumulator& parent, Accumulator& child);
// Brings stack[ply] up to date from its nearest computed ancestor; stack[0]
// must be computed.
void bring_up_to_date(const Network& net, Accumulator* stack, int ply);

// The evaluation in centipawns for the side to move.
int32_t evaluate(const Network& net, const Accumulator& acc, int side_to_move);
// Refreshes a scratch accumulator and evaluates: for commands and tests.
int32_t evaluate_position(const Network& net, const Position& p);

// The output layer on two accumulator halves, the side to move's first,
// with each instruction set; all give the same integer.
int32_t output_scalar(const Network& net, const int16_t* us, const int16_t* them);
#if defined(__x86_64__) || defined(__i386__)
int32_t output_avx2(const Network& net, const int16_t* us, const int16_t* them);
int32_t output_avx512(const Network& net, const int16_t* us, const int16_t* them);
bool cpu_has_avx2();
bool cpu_has_avx512();
#elif defined(__wasm_simd128__)
int32_t output_simd128(const Network& net, const int16_t* us, const int16_t* them);
#endif
// The fastest of them this processor runs.
int32_t output(const Network& net, const int16_t* us, const int16_t* them);

}  // namespace nnue
