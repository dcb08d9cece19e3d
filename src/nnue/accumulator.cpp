#include "nnue/accumulator.h"

#include <cstring>

namespace nnue {

namespace {

// Rows are added and subtracted in 16 bits; the trainer keeps every sum of
// a position's rows within that range. The loop is compiled once for each
// instruction set and the processor's best is picked at the first call (a
// pointer, not an ifunc: those resolve before the sanitizers' run time is up).
[[gnu::always_inline]] inline void update_loop(int16_t* out, const int16_t* in, const int16_t* const* add,
                                               int add_count, const int16_t* const* sub, int sub_count) {
    int16_t tmp[HIDDEN];
    for (int i = 0; i < HIDDEN; ++i) tmp[i] = in[i];
    for (int a = 0; a < add_count; ++a) {
        const int16_t* row = add[a];
        for (int i = 0; i < HIDDEN; ++i) tmp[i] = static_cast<int16_t>(tmp[i] + row[i]);
    }
    for (int s = 0; s < sub_count; ++s) {
        const int16_t* row = sub[s];
        for (int i = 0; i < HIDDEN; ++i) tmp[i] = static_cast<int16_t>(tmp[i] - row[i]);
    }
    for (int i = 0; i < HIDDEN; ++i) out[i] = tmp[i];
}

#if defined(__x86_64__) || defined(__i386__)

void update_plain(int16_t* out, const int16_t* in, const int16_t* const* add, int add_count,
                  const int16_t* const* sub, int sub_count) {
    update_loop(out, in, add, add_count, sub, sub_count);
}
[[gnu::target("avx2")]] void update_avx2(int16_t* out, const int16_t* in, const int16_t* const* add, int add_count,
                                          const int16_t* const* sub, int sub_count) {
    update_loop(out, in, add, add_count, sub, sub_count);
}
[[gnu::target("avx512f,avx512bw")]] void update_avx512(int16_t* out, const int16_t* in, const int16_t* const* add,
                                                        int add_count, const int16_t* const* sub, int sub_count) {
    update_loop(out, in, add, add_count, sub, sub_count);
}

void update_view(int16_t* out, const int16_t* in, const int16_t* const* add, int add_count, const int16_t* const* sub,
                 int sub_count) {
    using Update = void (*)(int16_t*, const int16_t*, const int16_t* const*, int, const int16_t* const*, int);
    static const Update best = cpu_has_avx512() ? update_avx512 : (cpu_has_avx2() ? update_avx2 : update_plain);
    best(out, in, add, add_count, sub, sub_count);
}

#else

// One instruction set, chosen when the engine is compiled (SIMD128 in the
// browser, where the compiler vectorises the loop).
void update_view(int16_t* out, const int16_t* in, const int16_t* const* add, int add_count, const int16_t* const* sub,
                 int sub_count) {
    update_loop(out, in, add, add_count, sub, sub_count);
}

#endif

}  // namespace

DirtyPieces dirty_pieces_of_last_move(const Position& p) {
    const UndoEntry& e = top_entry(p);
    const Move& m = e.move;
    const PieceType mover = m.piece;
    const int side = mover > 0 ? 1 : -1;
    const int from = square64_of(m.from), to = square64_of(m.to);
    DirtyPieces d;
    auto off = [&d](PieceType t, int sq) {
        d.removed_piece[d.removed_count] = static_cast<int8_t>(t);
        d.removed_square[d.removed_count++] = static_cast<int8_t>(sq);
    };
    auto on = [&d](PieceType t, int sq) {
        d.added_piece[d.added_count] = static_cast<int8_t>(t);
        d.added_square[d.added_count++] = static_cast<int8_t>(sq);
    };
    off(mover, from);
    on(piece_on(p, m.to), to);  // the promoted piece for a promotion
    switch (m.type) {
        case EnPassant:
            off(-PAWN * side, square64_of(m.to - 64 * side));
            break;
        case CastleQueenSide:
        case CastleKingSide:
            // Both pieces off, then both on: right even when the king lands
            // where its rook stood or does not move at all.
            off(ROOK * side, square64_of(castling_rook_of(p, m)));
            on(ROOK * side, square64_of(castling_rook_target(m.from, m.type == CastleKingSide)));
            break;
        default:
            if (e.captured != NO_PIECE) off(e.captured, to);
            break;
    }
    return d;
}

void refresh(const Network& net, const Position& p, Accumulator& acc) {
    for (int view = 0; view < 2; ++view) {
        const int16_t* rows[32];
        int n = 0;
        for (int sq = 0; sq < 64 && n < 32; ++sq) {
            const PieceType t = piece_on(p, square_at(sq & 7, sq >> 3));
            if (t != NO_PIECE) rows[n++] = net.feature_weights[feature_index(view, t, sq)];
        }
        update_view(acc.values[view], net.feature_biases, rows, n, nullptr, 0);
    }
    acc.computed = true;
}

void apply_move(const Network& net, const Accumulator& parent, Accumulator& child) {
    const DirtyPieces& d = child.dirty;
    for (int view = 0; view < 2; ++view) {
        const int16_t* add[2];
        const int16_t* sub[3];
        for (int i = 0; i < d.added_count; ++i)
            add[i] = net.feature_weights[feature_index(view, d.added_piece[i], d.added_square[i])];
        for (int i = 0; i < d.removed_count; ++i)
            sub[i] = net.feature_weights[feature_index(view, d.removed_piece[i], d.removed_square[i])];
        update_view(child.values[view], parent.values[view], add, d.added_count, sub, d.removed_count);
    }
    child.computed = true;
}

void bring_up_to_date(const Network& net, Accumulator* stack, int ply) {
    int from = ply;
    while (from > 0 && !stack[from].computed) --from;
    for (int k = from + 1; k <= ply; ++k) apply_move(net, stack[k - 1], stack[k]);
}

int32_t evaluate(const Network& net, const Accumulator& acc, int side_to_move) {
    const int us = side_to_move > 0 ? WHITE_VIEW : BLACK_VIEW;
    return output(net, acc.values[us], acc.values[us ^ 1]);
}

int32_t evaluate_position(const Network& net, const Position& p) {
    static thread_local Accumulator scratch;
    refresh(net, p, scratch);
    return evaluate(net, scratch, p.side_to_move);
}

}  // namespace nnue
