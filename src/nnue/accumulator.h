// The hidden layer's values for both views, kept incrementally: each ply's
// accumulator is its parent's with the rows of the pieces that the move took
// away subtracted and those it put down added. The search owns one per ply
// and brings one up to date only when its node evaluates. A king move that
// changes its side's king bucket (or mirroring) rebuilds that view from a
// cache of the last accumulator seen for the bucket, by the pieces that
// differ since.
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

// The input of a piece seen from one side without king buckets: its own
// pieces first, the board turned for Black.
constexpr int feature_index(int view, PieceType t, int square64) {
    const int colour = t > 0 ? WHITE_VIEW : BLACK_VIEW;
    const int own = colour == view ? 0 : 1;
    return own * 384 + kind_of(t) * 64 + (view == WHITE_VIEW ? square64 : square64 ^ 56);
}

// How one view sees the board for its king's square: the first input of its
// king bucket, and the square flip (turned for Black, mirrored left to right
// when the king stands on files e-h of a mirrored network).
struct ViewFrame {
    int base;
    int flip;
    bool operator==(const ViewFrame&) const = default;
};
inline ViewFrame view_frame(const Network& net, int view, int own_king_square64) {
    const int turn = view == WHITE_VIEW ? 0 : 56;
    const int k = own_king_square64 ^ turn;
    const int mirror = net.mirrored && (k & 7) >= 4 ? 7 : 0;
    return {net.king_bucket[k ^ mirror] * INPUTS, turn ^ mirror};
}
inline int feature_index(const ViewFrame& f, int view, PieceType t, int square64) {
    const int own = (t > 0 ? WHITE_VIEW : BLACK_VIEW) == view ? 0 : 1;
    return f.base + own * 384 + kind_of(t) * 64 + (square64 ^ f.flip);
}
ViewFrame view_frame(const Network& net, const Position& p, int view);
// The output bucket of a position.
int piece_count(const Position& p);
inline int output_bucket(const Network& net, int pieces) { return net.output_bucket[pieces > 32 ? 32 : pieces]; }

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
    int16_t values[2 * MAX_HIDDEN];  // both views, each `hidden` long, side by side
    DirtyPieces dirty;               // the move from the parent ply
    bool computed[2] = {false, false};  // [view]
    void mark_stale() { computed[0] = computed[1] = false; }
    int16_t* view(int v, int hidden) { return values + v * hidden; }
    const int16_t* view(int v, int hidden) const { return values + v * hidden; }
};

// The last accumulator of each king bucket and mirroring, per view, with
// the pieces it was made of. One per search thread.
struct RefreshCache {
    struct Entry {
        alignas(64) int16_t values[MAX_HIDDEN];
        uint64_t pieces[12];  // [colour * 6 + kind], squares a1 = 0
        bool valid = false;
    };
    Entry entries[2][2 * MAX_KING_BUCKETS];  // [view][bucket * 2 + mirrored]
    uint64_t network_hash = 0;
    const Network* network = nullptr;
};

// The move on top of p's undo stack, as pieces off and on; read right after
// make_move, before or after the side to move changes.
DirtyPieces dirty_pieces_of_last_move(const Position& p);

// Both views from scratch.
void refresh(const Network& net, const Position& p, Accumulator& acc);
// Both views from the cache's entries of their king buckets.
void refresh(const Network& net, const Position& p, Accumulator& acc, RefreshCache& cache);
// Brings stack[ply] up to date from its nearest computed ancestor, each view
// on its own; a view whose king changed its bucket on the way is rebuilt
// from the cache for p, the position at `ply`. stack[0] must be computed.
void bring_up_to_date(const Network& net, Accumulator* stack, int ply, const Position& p, RefreshCache& cache);

// The evaluation in centipawns for the side to move.
int32_t evaluate(const Network& net, const Accumulator& acc, int side_to_move, int pieces);
// Refreshes a scratch accumulator and evaluates: for commands and tests.
int32_t evaluate_position(const Network& net, const Position& p);

// The row updates of one view (in = out allowed), with each instruction set;
// all give the same values.
using UpdateRows = void (*)(int16_t* out, const int16_t* in, const int16_t* const* add, int add_count,
                            const int16_t* const* sub, int sub_count, int hidden);
extern const UpdateRows update_rows_scalar;
#if defined(__x86_64__) || defined(__i386__)
extern const UpdateRows update_rows_avx2, update_rows_avx512;
#endif

// The output layer on two accumulator halves, the side to move's first, for
// one output bucket, with each instruction set; all give the same integer.
int32_t output_scalar(const Network& net, const int16_t* us, const int16_t* them, int bucket);
#if defined(__x86_64__) || defined(__i386__)
int32_t output_avx2(const Network& net, const int16_t* us, const int16_t* them, int bucket);
int32_t output_avx512(const Network& net, const int16_t* us, const int16_t* them, int bucket);
bool cpu_has_avx2();
bool cpu_has_avx512();
#elif defined(__wasm_simd128__)
int32_t output_simd128(const Network& net, const int16_t* us, const int16_t* them, int bucket);
#endif
// The fastest of them this processor runs.
int32_t output(const Network& net, const int16_t* us, const int16_t* them, int bucket);

}  // namespace nnue
