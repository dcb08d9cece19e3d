#include "nnue/accumulator.h"

#include <cstring>

namespace nnue {

namespace {

// Rows are added and subtracted in 16 bits; the trainer keeps every sum of
// a position's rows within that range. The loop runs over tiles of the
// hidden values that stay in registers while every row is added; it is
// compiled once for each instruction set and the processor's best is picked
// at the first call (a pointer, not an ifunc: those resolve before the
// sanitizers' run time is up).
template <int TILE>
[[gnu::always_inline]] inline void tile_loop(int16_t* out, const int16_t* in, const int16_t* const* add, int add_count,
                                             const int16_t* const* sub, int sub_count, int hidden) {
    for (int t = 0; t < hidden; t += TILE) {
        int16_t tmp[TILE];
        for (int i = 0; i < TILE; ++i) tmp[i] = in[t + i];
        for (int a = 0; a < add_count; ++a) {
            const int16_t* row = add[a] + t;
            for (int i = 0; i < TILE; ++i) tmp[i] = static_cast<int16_t>(tmp[i] + row[i]);
        }
        for (int s = 0; s < sub_count; ++s) {
            const int16_t* row = sub[s] + t;
            for (int i = 0; i < TILE; ++i) tmp[i] = static_cast<int16_t>(tmp[i] - row[i]);
        }
        for (int i = 0; i < TILE; ++i) out[t + i] = tmp[i];
    }
}

[[gnu::always_inline]] inline void update_loop(int16_t* out, const int16_t* in, const int16_t* const* add,
                                               int add_count, const int16_t* const* sub, int sub_count, int hidden) {
    // The version 1 size gets a loop of its own, its length known.
    if (hidden == HIDDEN)
        tile_loop<HIDDEN>(out, in, add, add_count, sub, sub_count, HIDDEN);
    else if (hidden % 256 == 0)
        tile_loop<256>(out, in, add, add_count, sub, sub_count, hidden);
    else
        tile_loop<HIDDEN_STEP>(out, in, add, add_count, sub, sub_count, hidden);
}

void update_plain(int16_t* out, const int16_t* in, const int16_t* const* add, int add_count,
                  const int16_t* const* sub, int sub_count, int hidden) {
    update_loop(out, in, add, add_count, sub, sub_count, hidden);
}

#if defined(__x86_64__) || defined(__i386__)

[[gnu::target("avx2")]] void update_avx2(int16_t* out, const int16_t* in, const int16_t* const* add, int add_count,
                                          const int16_t* const* sub, int sub_count, int hidden) {
    update_loop(out, in, add, add_count, sub, sub_count, hidden);
}
[[gnu::target("avx512f,avx512bw")]] void update_avx512(int16_t* out, const int16_t* in, const int16_t* const* add,
                                                        int add_count, const int16_t* const* sub, int sub_count,
                                                        int hidden) {
    update_loop(out, in, add, add_count, sub, sub_count, hidden);
}

void update_view(int16_t* out, const int16_t* in, const int16_t* const* add, int add_count, const int16_t* const* sub,
                 int sub_count, int hidden) {
    static const UpdateRows best = cpu_has_avx512() ? update_avx512 : (cpu_has_avx2() ? update_avx2 : update_plain);
    best(out, in, add, add_count, sub, sub_count, hidden);
}

#else

// One instruction set, chosen when the engine is compiled (SIMD128 in the
// browser, where the compiler vectorises the loop).
void update_view(int16_t* out, const int16_t* in, const int16_t* const* add, int add_count, const int16_t* const* sub,
                 int sub_count, int hidden) {
    update_loop(out, in, add, add_count, sub, sub_count, hidden);
}

#endif

int king_square64(const Position& p, int view) { return square64_of(king_square(p, view == WHITE_VIEW ? 1 : -1)); }

// The view from scratch: the biases and the rows of every piece.
void refresh_view(const Network& net, const Position& p, Accumulator& acc, int view) {
    const ViewFrame frame = view_frame(net, p, view);
    const int16_t* rows[32];
    int n = 0;
    for (int sq = 0; sq < 64 && n < 32; ++sq) {
        const PieceType t = piece_on(p, square_at(sq & 7, sq >> 3));
        if (t != NO_PIECE) rows[n++] = net.row(feature_index(frame, view, t, sq));
    }
    update_view(acc.view(view, net.hidden), net.biases.get(), rows, n, nullptr, 0, net.hidden);
    acc.computed[view] = true;
}

// The board as twelve bitboards, [colour * 6 + kind].
void piece_boards(const Position& p, uint64_t boards[12]) {
    for (int i = 0; i < 12; ++i) boards[i] = 0;
    for (PieceType t = -KING; t <= KING; ++t) {
        if (t == NO_PIECE) continue;
        const PieceList& list = piece_list(p, t);
        const int index = (t < 0 ? 6 : 0) + kind_of(t);
        for (int i = 0; i < list.count; ++i) boards[index] |= uint64_t{1} << square64_of(list.squares[i]);
    }
}

constexpr PieceType TYPE_OF_INDEX[12] = {PAWN,  KNIGHT,  BISHOP,  ROOK,  QUEEN,  KING,
                                         -PAWN, -KNIGHT, -BISHOP, -ROOK, -QUEEN, -KING};

// The view from the cache entry of its king bucket: the rows of the pieces
// that came and went since the entry was made.
void refresh_view(const Network& net, const Position& p, Accumulator& acc, int view, RefreshCache& cache) {
    if (cache.network != &net || cache.network_hash != net.hash) {
        for (auto& side : cache.entries)
            for (auto& e : side) e.valid = false;
        cache.network = &net;
        cache.network_hash = net.hash;
    }
    const ViewFrame frame = view_frame(net, p, view);
    const int mirrored = (frame.flip & 7) != 0;
    RefreshCache::Entry& e = cache.entries[view][(frame.base / INPUTS) * 2 + mirrored];
    if (!e.valid) {
        std::memcpy(e.values, net.biases.get(), sizeof(int16_t) * net.hidden);
        for (uint64_t& b : e.pieces) b = 0;
        e.valid = true;
    }
    uint64_t now[12];
    piece_boards(p, now);
    const int16_t* add[32];
    const int16_t* sub[32];
    int adds = 0, subs = 0;
    for (int i = 0; i < 12; ++i) {
        const PieceType t = TYPE_OF_INDEX[i];
        for (uint64_t on = now[i] & ~e.pieces[i]; on; on &= on - 1) {
            add[adds++] = net.row(feature_index(frame, view, t, __builtin_ctzll(on)));
            if (adds == 32) {
                update_view(e.values, e.values, add, adds, sub, subs, net.hidden);
                adds = subs = 0;
            }
        }
        for (uint64_t off = e.pieces[i] & ~now[i]; off; off &= off - 1) {
            sub[subs++] = net.row(feature_index(frame, view, t, __builtin_ctzll(off)));
            if (subs == 32) {
                update_view(e.values, e.values, add, adds, sub, subs, net.hidden);
                adds = subs = 0;
            }
        }
        e.pieces[i] = now[i];
    }
    update_view(e.values, e.values, add, adds, sub, subs, net.hidden);
    std::memcpy(acc.view(view, net.hidden), e.values, sizeof(int16_t) * net.hidden);
    acc.computed[view] = true;
}

// Whether the move into `child` changed the king bucket or mirroring of `view`.
bool moves_view_king(const Network& net, const DirtyPieces& d, int view) {
    const PieceType own_king = view == WHITE_VIEW ? KING : -KING;
    if (d.removed_count == 0 || d.removed_piece[0] != own_king) return false;
    return !(view_frame(net, view, d.removed_square[0]) == view_frame(net, view, d.added_square[0]));
}

void apply_view(const Network& net, const Accumulator& parent, Accumulator& child, int view, const ViewFrame& frame) {
    const DirtyPieces& d = child.dirty;
    const int16_t* add[2];
    const int16_t* sub[3];
    for (int i = 0; i < d.added_count; ++i)
        add[i] = net.row(feature_index(frame, view, d.added_piece[i], d.added_square[i]));
    for (int i = 0; i < d.removed_count; ++i)
        sub[i] = net.row(feature_index(frame, view, d.removed_piece[i], d.removed_square[i]));
    update_view(child.view(view, net.hidden), parent.view(view, net.hidden), add, d.added_count, sub, d.removed_count, net.hidden);
    child.computed[view] = true;
}

// Both views of a network without king buckets, whose frames never change.
void apply_both_views(const Network& net, const Accumulator& parent, Accumulator& child) {
    const DirtyPieces& d = child.dirty;
    for (int view = 0; view < 2; ++view) {
        const int16_t* add[2];
        const int16_t* sub[3];
        for (int i = 0; i < d.added_count; ++i) add[i] = net.row(feature_index(view, d.added_piece[i], d.added_square[i]));
        for (int i = 0; i < d.removed_count; ++i)
            sub[i] = net.row(feature_index(view, d.removed_piece[i], d.removed_square[i]));
        update_view(child.view(view, net.hidden), parent.view(view, net.hidden), add, d.added_count, sub,
                    d.removed_count, net.hidden);
    }
    child.computed[0] = child.computed[1] = true;
}

}  // namespace

ViewFrame view_frame(const Network& net, const Position& p, int view) {
    return view_frame(net, view, king_square64(p, view));
}

int piece_count(const Position& p) {
    int n = 0;
    for (int i = 0; i < 13; ++i) n += i == 6 ? 0 : p.piece_lists[i].count;
    return n;
}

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
    for (int view = 0; view < 2; ++view) refresh_view(net, p, acc, view);
}

void refresh(const Network& net, const Position& p, Accumulator& acc, RefreshCache& cache) {
    for (int view = 0; view < 2; ++view) refresh_view(net, p, acc, view, cache);
}

void bring_up_to_date(const Network& net, Accumulator* stack, int ply, const Position& p, RefreshCache& cache) {
    const bool buckets = net.king_buckets > 1 || net.mirrored;
    if (!buckets) {
        // One frame a view for the whole game: both views step together.
        if (stack[ply].computed[0] && stack[ply].computed[1]) return;
        int from = ply;
        while (from > 0 && !(stack[from].computed[0] && stack[from].computed[1])) --from;
        for (int k = from + 1; k <= ply; ++k) apply_both_views(net, stack[k - 1], stack[k]);
        return;
    }
    for (int view = 0; view < 2; ++view) {
        if (stack[ply].computed[view]) continue;
        int from = ply;
        bool rebuild = false;
        while (from > 0 && !stack[from].computed[view]) {
            if (buckets && moves_view_king(net, stack[from].dirty, view)) rebuild = true;
            --from;
        }
        if (rebuild) {
            refresh_view(net, p, stack[ply], view, cache);
            continue;
        }
        // No king move of this view across buckets: the frame of p's king
        // holds for every ply on the way.
        const ViewFrame frame = view_frame(net, p, view);
        for (int k = from + 1; k <= ply; ++k) apply_view(net, stack[k - 1], stack[k], view, frame);
    }
}

int32_t evaluate(const Network& net, const Accumulator& acc, int side_to_move, int pieces) {
    const int us = side_to_move > 0 ? WHITE_VIEW : BLACK_VIEW;
    return output(net, acc.view(us, net.hidden), acc.view(us ^ 1, net.hidden), output_bucket(net, pieces));
}

int32_t evaluate_position(const Network& net, const Position& p) {
    static thread_local Accumulator scratch;
    refresh(net, p, scratch);
    return evaluate(net, scratch, p.side_to_move, piece_count(p));
}

const UpdateRows update_rows_scalar = update_plain;
#if defined(__x86_64__) || defined(__i386__)
const UpdateRows update_rows_avx2 = update_avx2;
const UpdateRows update_rows_avx512 = update_avx512;
#endif

}  // namespace nnue
