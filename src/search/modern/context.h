// What one searching thread owns in the Modern search: its ply stack with
// the variations, the move-order tables (killers, counter-moves, histories)
// and its counters. Nothing here is shared with another thread.
#pragma once

#include <atomic>
#include <cstdint>

#include "eval/evaluate.h"
#include "nnue/accumulator.h"
#include "position/position.h"
#include "search/modern/transposition.h"
#include "search/modern/value.h"

namespace modern {

// Square index 0..63 of a board square.
constexpr int square64(SquareOffset s) { return (rank_of(s) << 3) | file_of(s); }
constexpr int piece_index(PieceType t) { return t + 6; }

struct Variation {
    int length = 0;
    Move moves[MAX_PLY + 1];
};

// Quiet-move scores by the piece and destination of the move before.
using PieceToHistory = int16_t[13][64];

struct StackEntry {
    uint64_t key = 0;  // the search key of this ply's position, set by the move into it
    Value static_eval = VALUE_NONE;
    PieceToHistory* continuation = nullptr;  // the table for the moves after this ply's move
    PackedMove move = NO_PACKED_MOVE;  // the move that left this ply (none for a null move)
    int8_t moved_piece = 0;            // its piece, 0 for a null move
    int8_t moved_to = 0;               // square64 of its destination
    bool in_check = false;
    PackedMove excluded = NO_PACKED_MOVE;  // the move a singular-extension search leaves out
    PackedMove killers[2] = {NO_PACKED_MOVE, NO_PACKED_MOVE};
    int double_extensions = 0;  // table moves extended by two plies on the path to here
    Variation pv;
};

constexpr int HISTORY_MAX = 16384;
constexpr int CORRECTION_SIZE = 16384;
constexpr int CORRECTION_GRAIN = 256;

struct RootMove {
    Move move{};
    Value score = -VALUE_INFINITE;
    Value previous_score = -VALUE_INFINITE;
    Variation pv;
};

struct Context {
    // Stack entries from ply -2 on, so the search can look two plies back.
    StackEntry stack_storage[MAX_PLY + 4];
    StackEntry* stack() { return stack_storage + 2; }
    const StackEntry* stack() const { return stack_storage + 2; }

    int16_t history[2][64][64];       // quiet moves by side, from, to
    PieceToHistory continuation[13][64];  // [previous piece][previous to][piece][to]
    PackedMove counter_moves[13][64]; // the answer to the previous move's piece and square
    // How far the searches found the static evaluation off, by side to move
    // and pawn structure, in 1/CORRECTION_GRAIN units.
    int32_t pawn_correction[2][CORRECTION_SIZE];
    int16_t capture_history[13][64][7];  // captures by piece, destination and victim type

    // The root moves of this thread's search, best first after each pass.
    RootMove root_moves[MAX_MOVES];
    int root_count = 0;
    double best_move_changes = 0.0;  // of the main thread, for its time plan
    int completed_depth = 0;         // the last iteration this thread finished

    // A helper's counts, published for the main thread's reports.
    std::atomic<uint64_t> shared_moves{0};
    std::atomic<uint64_t> shared_qmoves{0};

    uint64_t moves = 0;   // moves made in the main search
    uint64_t qmoves = 0;  // moves made in the quiescence search
    int seldepth = 0;
    uint32_t poll_counter = 0;
    uint64_t helper_nodes = 0;  // the main thread's last look at the helpers' counts
    bool main_thread = true;
    const EvalCaches* caches = &main_eval_caches;
    // The network evaluates when set (from the settings at each search),
    // with one accumulator per ply; the hand-written evaluation otherwise.
    bool use_network = false;
    const nnue::Network* network = nullptr;
    nnue::Accumulator accumulators[MAX_PLY + 2];
    nnue::RefreshCache refresh_cache;
    int null_move_min_ply = 0;  // verification search: no null move before this ply
    // The endgame tables: nodes of up to tb_cardinality pieces probe (0:
    // none), those of exactly that many from tb_probe_depth on. Set for
    // the whole search by the main thread.
    int tb_cardinality = 0;
    int tb_probe_depth = 0;
    bool tb_rule50 = true;

    void clear_tables();
    void new_search();

    Context() = default;
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;
};

// The gravity update: a bonus moves the entry towards +-HISTORY_MAX.
inline void history_update(int16_t& entry, int bonus) {
    const int clamped = bonus > HISTORY_MAX ? HISTORY_MAX : (bonus < -HISTORY_MAX ? -HISTORY_MAX : bonus);
    const int v = entry + clamped - entry * (clamped < 0 ? -clamped : clamped) / HISTORY_MAX;
    entry = static_cast<int16_t>(v);
}

inline int16_t& quiet_history(Context& c, int side, const Move& m) {
    return c.history[side > 0 ? 0 : 1][square64(m.from)][square64(m.to)];
}
inline int quiet_history(const Context& c, int side, const Move& m) {
    return c.history[side > 0 ? 0 : 1][square64(m.from)][square64(m.to)];
}

inline int32_t& pawn_correction(Context& c, const Position& p) {
    return c.pawn_correction[p.side_to_move > 0 ? 0 : 1][p.pawn_key & (CORRECTION_SIZE - 1)];
}

// The static evaluation moved by what the searches learnt of its errors in
// this pawn structure; never into the mate range.
inline Value corrected_eval(Context& c, const Position& p, Value raw) {
    const Value v = raw + pawn_correction(c, p) / CORRECTION_GRAIN;
    return v >= VALUE_MATE_IN_MAX_PLY ? VALUE_MATE_IN_MAX_PLY - 1 : (v <= -VALUE_MATE_IN_MAX_PLY ? -VALUE_MATE_IN_MAX_PLY + 1 : v);
}

// A capture's (or queen promotion's) history entry; a promotion without a
// capture counts as taking nothing.
inline int capture_victim(const Position& p, const Move& m) {
    const PieceType victim = m.type == EnPassant ? PAWN : victim_of(p, m);
    return victim < 0 ? -victim : victim;
}
inline int16_t& capture_history(Context& c, const Position& p, const Move& m) {
    return c.capture_history[piece_index(m.piece)][square64(m.to)][capture_victim(p, m)];
}
inline int capture_history(const Context& c, const Position& p, const Move& m) {
    return c.capture_history[piece_index(m.piece)][square64(m.to)][capture_victim(p, m)];
}

// The continuation tables of the two moves before ply `ss`; a null move
// (or the root) has none.
inline int continuation_score(const StackEntry* ss, const Move& m) {
    int score = 0;
    const int piece = piece_index(m.piece), to = square64(m.to);
    if (ss[-1].continuation) score += (*ss[-1].continuation)[piece][to];
    if (ss[-2].continuation) score += (*ss[-2].continuation)[piece][to];
    return score;
}
inline void continuation_update(StackEntry* ss, const Move& m, int bonus) {
    const int piece = piece_index(m.piece), to = square64(m.to);
    if (ss[-1].continuation) history_update((*ss[-1].continuation)[piece][to], bonus);
    if (ss[-2].continuation) history_update((*ss[-2].continuation)[piece][to], bonus);
}

}  // namespace modern
