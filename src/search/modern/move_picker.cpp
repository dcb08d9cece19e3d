#include "search/modern/move_picker.h"

#include <bit>
#include <utility>

#include "movegen/attacks.h"
#include "movegen/movegen.h"
#include "search/modern/see.h"
#include "search/modern/tunables.h"

namespace modern {

namespace {

constexpr int GOOD_CAPTURE_BASE = 1 << 28;
constexpr int KILLER_SCORE = 1 << 27;
constexpr int BAD_CAPTURE_BASE = -(1 << 28);
constexpr int UNDER_PROMOTION_SCORE = -(1 << 29);

// Most valuable victim first, then least valuable attacker.
inline int victim_attacker_order(const Position& p, const Move& m) {
    const int victim = m.type == EnPassant ? SEE_VALUE[PAWN] : see_value(piece_on(p, m.to));
    const int promotion = m.type == PromoteQueen ? SEE_VALUE[QUEEN] : 0;
    return 16 * (victim + promotion) - see_value(m.piece) / 100;
}

}  // namespace

// The capture generator gives every capture the plain type. A capture by
// the king, or by a rook while rights remain, must also give up castling
// rights as the full generator's moves do, or a later evasion list of the
// quiescence search would castle a king that has left its square.
void MovePicker::mark_rights_moves(const Position& p) {
    const int side = p.side_to_move;
    if ((p.castling_rights & (side > 0 ? WHITE_RIGHTS : BLACK_RIGHTS)) == 0) return;
    for (int i = 0; i < count_; ++i) {
        Move& m = moves_[i];
        if (m.type != Normal) continue;
        if (m.piece == KING * side) m.type = KingMoveWithRights;
        if (m.piece == ROOK * side) m.type = RookMoveWithRights;
    }
}

MovePicker::MovePicker(Position& p, Context& c, int ply, PackedMove table_move) {
    count_ = static_cast<int>(generate_moves_with_checks(p, moves_) - moves_);
    position_ = &p;
    context_ = &c;
    ply_ = ply;
    take_table_move_first(table_move);
}

MovePicker::MovePicker(Position& p, Context& c, PackedMove table_move, bool all_moves) {
    if (all_moves) {
        count_ = static_cast<int>(generate_moves_with_checks(p, moves_) - moves_);
    } else {
        count_ = static_cast<int>(generate_captures(p, moves_) - moves_);
        mark_rights_moves(p);
    }
    position_ = &p;
    context_ = &c;
    quiescence_ = true;
    take_table_move_first(table_move);
}

void MovePicker::take_table_move_first(PackedMove table_move) {
    table_move_ = table_move;
    if (table_move == NO_PACKED_MOVE) return;
    for (int i = 0; i < count_; ++i) {
        if (pack(moves_[i]) != table_move) continue;
        const Move m = moves_[i];
        moves_[i] = moves_[0];
        moves_[0] = m;
        scores_[0] = 0;
        classes_[0] = MoveClass::TableMove;
        table_move_first_ = true;
        return;
    }
    table_move_ = NO_PACKED_MOVE;
}

void MovePicker::score_moves(const Position& p, const Context& c) {
    const int side = p.side_to_move;
    const bool quiescence = quiescence_;
    const StackEntry* ss = c.stack() + ply_;
    const PackedMove killer0 = quiescence ? NO_PACKED_MOVE : ss->killers[0];
    const PackedMove killer1 = quiescence ? NO_PACKED_MOVE : ss->killers[1];
    const StackEntry& previous = ss[-1];
    const PackedMove counter = (quiescence || previous.moved_piece == 0)
                                   ? NO_PACKED_MOVE
                                   : c.counter_moves[piece_index(previous.moved_piece)][previous.moved_to];
    for (int i = cursor_; i < count_; ++i) {
        const Move& m = moves_[i];
        const PackedMove pm = pack(m);
        if (is_promotion(m.type) && m.type != PromoteQueen) {
            scores_[i] = UNDER_PROMOTION_SCORE;
            classes_[i] = MoveClass::BadCapture;
        } else if (is_tactical(p, m)) {
            // Ranked as good until classify_capture() says otherwise.
            scores_[i] = GOOD_CAPTURE_BASE + victim_attacker_order(p, m) + capture_history(c, p, m) / tuned(Tune::CaptureHistoryDivisor);
            classes_[i] = MoveClass::PendingCapture;
            set_high(i, true);
        } else if (pm == killer0) {
            scores_[i] = KILLER_SCORE;
            classes_[i] = MoveClass::Killer;
            set_high(i, true);
        } else if (pm == killer1) {
            scores_[i] = KILLER_SCORE - 1;
            classes_[i] = MoveClass::Killer;
            set_high(i, true);
        } else if (pm == counter) {
            scores_[i] = KILLER_SCORE - 2;
            classes_[i] = MoveClass::Killer;
            set_high(i, true);
        } else {
            scores_[i] = quiet_history(c, side, m) + (quiescence ? 0 : continuation_score(ss, m));
            classes_[i] = MoveClass::Quiet;
        }
    }
}

// A capture of a victim worth at least its taker cannot lose material. The
// threshold test knows that too, but only after setting up the exchange,
// which costs about 1.5% of the search here; otherwise it decides, mostly
// after a take or two (the quiescence search never asks more than good or bad).
void MovePicker::classify_capture(int i) {
    const Move& m = moves_[i];
    const Position& p = *position_;
    const bool good = (!is_promotion(m.type) && m.type != EnPassant && see_value(piece_on(p, m.to)) >= see_value(m.piece)) ||
                      see_at_least(p, m, 0);
    if (good) {
        classes_[i] = MoveClass::GoodCapture;
    } else {
        scores_[i] += BAD_CAPTURE_BASE - GOOD_CAPTURE_BASE;
        classes_[i] = MoveClass::BadCapture;
        set_high(i, false);
    }
}

// Every bad capture scores below every quiet move, so the skipped quiet
// moves would all be picked, and dropped, before the bad captures. The
// picking swaps only move bad captures among themselves, which changes
// nothing unless two of them score the same; then the slow way is kept.
void MovePicker::drop_skipped_quiets() {
    quiets_dropped_ = true;
    for (int i = cursor_; i < end_; ++i) {
        if (classes_[i] == MoveClass::Quiet || classes_[i] == MoveClass::Killer) {
            if (keeping_checks_ && moves_[i].gives_check) return;  // it stays: next() gives it out
            continue;
        }
        if (classes_[i] != MoveClass::BadCapture) return;
        for (int j = cursor_; j < i; ++j)
            if (classes_[j] == MoveClass::BadCapture && scores_[j] == scores_[i]) return;
    }
    // Only bad captures stay, none of them high.
    for (uint64_t& word : high_) word = 0;
    int to = cursor_;
    for (int i = cursor_; i < end_; ++i) {
        if (classes_[i] != MoveClass::BadCapture) continue;
        if (i != to) {
            moves_[to] = moves_[i];
            scores_[to] = scores_[i];
            classes_[to] = classes_[i];
        }
        ++to;
    }
    end_ = to;
}

void MovePicker::swap_entries(int a, int b) {
    std::swap(moves_[a], moves_[b]);
    std::swap(scores_[a], scores_[b]);
    std::swap(classes_[a], classes_[b]);
    const bool high_a = is_high(a);
    set_high(a, is_high(b));
    set_high(b, high_a);
}

// Every high move scores above every other, so while there are any only
// they are compared, in index order as the full scan would.
inline int MovePicker::best_index() const {
    static_assert(MAX_MOVES == 256, "four words of high moves");
    if ((high_[0] | high_[1] | high_[2] | high_[3]) != 0) {
        int best = -1;
        for (int w = 0; w < MAX_MOVES / 64; ++w)
            for (uint64_t bits = high_[w]; bits != 0; bits &= bits - 1) {
                const int i = 64 * w + std::countr_zero(bits);
                if (best < 0 || scores_[i] > scores_[best]) best = i;
            }
        return best;
    }
    int best = cursor_;
    for (int i = cursor_ + 1; i < end_; ++i)
        if (scores_[i] > scores_[best]) best = i;
    return best;
}

const Move* MovePicker::next(MoveClass& kind) {
    if (table_move_first_ && cursor_ == 0) {
        cursor_ = 1;
        last_ = 0;
        kind = MoveClass::TableMove;
        return &moves_[0];
    }
    if (!scored_) {
        scored_ = true;
        end_ = count_;
        score_moves(*position_, *context_);
    }
    if (skipping_quiets_ && !quiets_dropped_) drop_skipped_quiets();
    while (cursor_ < end_) {
        const int best = best_index();
        if (classes_[best] == MoveClass::PendingCapture) {
            // A bad capture falls back among the last moves; look again.
            classify_capture(best);
            if (classes_[best] == MoveClass::BadCapture) continue;
        }
        if (best != cursor_) swap_entries(best, cursor_);
        set_high(cursor_, false);  // given out
        const int i = cursor_++;
        if (skipping_quiets_ && (classes_[i] == MoveClass::Quiet || classes_[i] == MoveClass::Killer) &&
            !(keeping_checks_ && moves_[i].gives_check))
            continue;
        kind = classes_[i];
        last_ = i;
        return &moves_[i];
    }
    return nullptr;
}

bool MovePicker::last_see_at_least(int threshold) const {
    if (last_ < 0) return false;
    if (classes_[last_] == MoveClass::GoodCapture && threshold <= 0) return true;
    return see_at_least(*position_, moves_[last_], threshold);
}

}  // namespace modern
