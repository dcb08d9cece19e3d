// Move order of the Modern search. The generator lists every move at once;
// the picker scores them and hands them out best first: the table move,
// captures that do not lose material (most valuable victim first, then by
// capture history), the killers and the counter-move, the quiet moves by
// history, and last the captures that lose material.
#pragma once

#include "position/position.h"
#include "search/modern/context.h"

namespace modern {

enum class MoveClass : uint8_t {
    TableMove,
    GoodCapture,
    Killer,
    Quiet,
    BadCapture,
    PendingCapture,  // inside the picker only: not yet told good or bad
};

// A Chess960 king may castle onto its own rook's square, or stay: that takes
// nothing (victim_of); the normal case keeps its plain test.
inline bool is_capture(const Position& p, const Move& m) {
    return m.type == EnPassant || (p.shuffled_castling ? victim_of(p, m) : piece_on(p, m.to)) != NO_PIECE;
}
// Captures and queen promotions: the moves the quiescence search tries.
inline bool is_tactical(const Position& p, const Move& m) { return is_capture(p, m) || m.type == PromoteQueen; }

class MovePicker {
public:
    // All pseudo-legal moves; the main search.
    MovePicker(Position& p, Context& c, int ply, PackedMove table_move);
    // Captures and queen promotions only; the quiescence search. With
    // `all_moves` (in check) every move, for the evasions. Quiet evasions
    // come by the main history alone: the node's own killers, counter-move
    // and continuation histories ordered them worse in self-play.
    MovePicker(Position& p, Context& c, PackedMove table_move, bool all_moves);

    // The next move, or null at the end. Quiet moves are left out once
    // skip_quiets() has been called; with skip_quiet_non_checks(), all but
    // those that give check, of which futility tells nothing (one may be the
    // node's mate).
    const Move* next(MoveClass& kind);
    void skip_quiets() {
        skipping_quiets_ = true;
        keeping_checks_ = false;
    }
    void skip_quiet_non_checks() {
        if (!skipping_quiets_) keeping_checks_ = true;
        skipping_quiets_ = true;
    }
    int count() const { return count_; }
    // Whether the last move next() gave wins at least `threshold` by static
    // exchange; a good capture already passed the test at 0.
    bool last_see_at_least(int threshold) const;

private:
    void mark_rights_moves(const Position& p);
    // Puts the table move first; the others are scored only when the table
    // move has not ended the node.
    void take_table_move_first(PackedMove table_move);
    void score_moves(const Position& p, const Context& c);
    // Tells a capture good or bad by its exchange, when it is first the best
    // move left: captures after a cutoff are never tested.
    void classify_capture(int i);
    void swap_entries(int a, int b);
    // The first of the best scores still to come.
    int best_index() const;
    void set_high(int i, bool high) {
        const uint64_t bit = 1ull << (i & 63);
        high_[i >> 6] = high ? high_[i >> 6] | bit : high_[i >> 6] & ~bit;
    }
    bool is_high(int i) const { return (high_[i >> 6] >> (i & 63)) & 1; }
    // Once quiet moves are skipped: leaves only the bad captures, when their
    // order cannot depend on where the skipped moves stood.
    void drop_skipped_quiets();

    const Position* position_;
    const Context* context_;
    int ply_ = 0;
    bool quiescence_ = false;
    bool scored_ = false;
    bool table_move_first_ = false;
    PackedMove table_move_ = NO_PACKED_MOVE;

    Move moves_[MAX_MOVES];
    int scores_[MAX_MOVES];
    MoveClass classes_[MAX_MOVES];
    int count_ = 0;
    int cursor_ = 0;
    int last_ = -1;  // index of the move next() gave last
    int end_ = 0;     // moves from cursor_ to end_ are still to come
    // The moves still to come that score above every quiet move (captures
    // not yet told bad, killers), by index: while there are any, the best
    // is among them.
    uint64_t high_[MAX_MOVES / 64] = {};
    bool skipping_quiets_ = false;
    bool keeping_checks_ = false;  // the skipped quiet moves leave their checks
    bool quiets_dropped_ = false;  // drop_skipped_quiets() has run
};

}  // namespace modern
