// The Modern move picker: every move once, in class order (table move, good
// captures, killers and quiet moves, bad captures), and exchange answers
// that agree with a fresh exchange evaluation, also for captures whose test
// the picker put off until they were first in line; skipping the quiet
// moves changes the order of nothing else.
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "search/modern/context.h"
#include "search/modern/move_picker.h"
#include "search/modern/see.h"
#include "../search_fixture.h"

namespace {

using namespace search_test;
using modern::MoveClass;

int class_rank(MoveClass k) {
    switch (k) {
        case MoveClass::TableMove: return 0;
        case MoveClass::GoodCapture: return 1;
        case MoveClass::Killer:
        case MoveClass::Quiet: return 2;
        default: return 3;
    }
}

struct PickerCase {
    const char* fen;
    const char* table_move;  // "" for none
};

class MovePickerTest : public SearchTest {};

// The check maps around the opponent's king, as the move into the node
// leaves them, so the generator can flag the moves that give check.
void mark_squares_that_check(Position& p) {
    p.side_to_move = -p.side_to_move;
    mark_check_squares(p);
    p.side_to_move = -p.side_to_move;
}

TEST_F(MovePickerTest, EveryMoveOnceInClassOrderWithExactExchangeAnswers) {
    const PickerCase cases[] = {
        // Captures of every kind: free, even, losing, defended twice.
        {"r1bqkb1r/pppp1ppp/2n2n2/4p2Q/2B1P3/8/PPPP1PPP/RNB1K1NR w KQkq -", ""},
        {"4k3/3r4/2p5/3p4/1N2P3/3R4/3Q4/4K3 w - -", "d3d5"},
        // Promotions, with and without a capture, and en passant.
        {"1n2k3/P7/8/3pP3/8/8/8/4K3 w - d6", ""},
        {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -", "e5f7"},
        // Over eighty moves, the pawns' captures last in the list.
        {"k6r/1b4b1/8/2QQQQ2/8/r1r1r1r1/1P1P1P1P/7K w - -", ""},
    };
    const int thresholds[] = {-400, -100, -1, 0, 1, 100, 400};
    auto context = std::make_unique<modern::Context>();
    context->clear_tables();
    for (const PickerCase& c : cases) {
        for (const bool quiescence : {false, true}) {
            Position& p = setup(c.fen);
            const modern::PackedMove table =
                *c.table_move ? modern::pack(find_move(p, c.table_move)) : modern::NO_PACKED_MOVE;
            mark_squares_that_check(p);
            // The last quiet move generated is a killer: a quiet move that
            // comes among the captures.
            Move list[MAX_MOVES];
            const std::vector<Move> all(list, generate_moves(p, list));
            Move killer{};
            for (const Move& m : all)
                if (piece_on(p, m.to) == NO_PIECE && m.type == Normal) killer = m;
            context->stack()[0].killers[0] = modern::pack(killer);
            auto picker = quiescence ? std::make_unique<modern::MovePicker>(p, *context, table, false)
                                     : std::make_unique<modern::MovePicker>(p, *context, 0, table);
            const std::string where = std::string(c.fen) + (quiescence ? " (quiescence)" : "");
            int given = 0, last_rank = 0;
            std::set<std::string> names;
            MoveClass kind;
            while (const Move* m = picker->next(kind)) {
                ++given;
                const std::string name = move_name(*m) + " in " + where;
                EXPECT_TRUE(names.insert(move_name(*m)).second) << name << " given twice";
                if (kind == MoveClass::Killer) {
                    EXPECT_EQ(modern::pack(*m), modern::pack(killer)) << name;
                }
                ASSERT_NE(kind, MoveClass::PendingCapture) << name;
                EXPECT_GE(class_rank(kind), last_rank) << name;
                last_rank = class_rank(kind);
                if (kind == MoveClass::TableMove) {
                    EXPECT_EQ(modern::pack(*m), table) << name;
                }
                if (kind == MoveClass::GoodCapture) {
                    EXPECT_TRUE(modern::see_at_least(p, *m, 0)) << name;
                }
                for (int t : thresholds)
                    EXPECT_EQ(picker->last_see_at_least(t), modern::see_at_least(p, *m, t)) << name << " at " << t;
            }
            EXPECT_EQ(given, picker->count()) << where;
            if (!quiescence) {
                EXPECT_EQ(given, static_cast<int>(all.size())) << where;
            }
        }
    }
    context->stack()[0].killers[0] = modern::NO_PACKED_MOVE;
}

// Quiet evasions in the quiescence search come by the main history alone:
// neither a killer nor a continuation history moves them.
TEST_F(MovePickerTest, QuiescenceEvasionsComeByHistoryAlone) {
    Position& p = setup("4r2k/8/8/8/8/8/8/R3K3 w - -");  // the rook on e8 gives check
    mark_squares_that_check(p);
    Move list[MAX_MOVES];
    std::vector<Move> king_moves;
    for (const Move* m = list, *end = generate_moves(p, list); m != end; ++m)
        if (m->piece == KING) king_moves.push_back(*m);
    ASSERT_GE(king_moves.size(), 2u);
    const Move& favoured = king_moves.front();
    const Move& killer = king_moves.back();
    auto context = std::make_unique<modern::Context>();
    context->clear_tables();
    modern::quiet_history(*context, 1, favoured) = 1000;
    modern::StackEntry* const ss = context->stack();
    ss->killers[0] = modern::pack(killer);
    ss[-1].continuation = &context->continuation[modern::piece_index(-ROOK)][0];
    (*ss[-1].continuation)[modern::piece_index(KING)][modern::square64(killer.to)] = 2000;
    modern::MovePicker picker(p, *context, modern::NO_PACKED_MOVE, true);
    MoveClass kind;
    const Move* first = picker.next(kind);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(move_name(*first), move_name(favoured));
    EXPECT_EQ(kind, MoveClass::Quiet);
    while (picker.next(kind)) EXPECT_NE(kind, MoveClass::Killer);
}

// Skipping the quiet moves must leave the rest in the order the picker
// gives them when the caller drops the quiet moves itself, also when bad
// captures score the same and the picking swaps could reorder them; so must
// skipping the quiet moves but for those that give check, which stay.
TEST_F(MovePickerTest, SkippingQuietMovesKeepsTheOrderOfTheRest) {
    const char* const fens[] = {
        // Bad captures of different worth, and two that score the same
        // (Bxf7+ and Nxe5 give a minor piece for a pawn).
        "r1bqk2r/ppp2ppp/2np1n2/2b1p3/2B1P3/2NP1N2/PPP2PPP/R1BQK2R w KQkq -",
        "4k3/3r4/2p5/3p4/1N2P3/3R4/3Q4/4K3 w - -",
        "1r2k3/P1p3b1/1p6/3p4/2Q1R3/1N6/6B1/4K3 w - -",
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -",
        // Under-promotions, which all score the same.
        "4k3/1P6/8/8/8/8/8/R3K3 w - -",
        // Quiet checks among many quiet moves (the rook's and the queen's).
        "1k6/8/1K6/8/8/8/8/4Q2R w - -",
    };
    auto context = std::make_unique<modern::Context>();
    context->clear_tables();
    // Histories that differ from move to move, so the quiet moves come in a
    // mixed order and the swaps move the bad captures about.
    for (int from = 0; from < 64; ++from)
        for (int to = 0; to < 64; ++to)
            context->history[0][from][to] = static_cast<int16_t>((from * 7 + to * 13) % 61 * 100 - 3000);
    for (const char* fen : fens) {
        for (int skip_after : {1, 2, 5}) {
          for (const bool keep_checks : {false, true}) {
            Position& p = setup(fen);
            mark_squares_that_check(p);
            std::vector<std::string> dropped_by_caller, skipped_by_picker;
            for (const bool skip : {false, true}) {
                std::vector<std::string>& given = skip ? skipped_by_picker : dropped_by_caller;
                auto picker = std::make_unique<modern::MovePicker>(p, *context, 0, modern::NO_PACKED_MOVE);
                int quiets = 0;
                MoveClass kind;
                while (const Move* m = picker->next(kind)) {
                    const bool quiet = kind == MoveClass::Quiet || kind == MoveClass::Killer;
                    // Only reached when dropped by the caller.
                    if (quiet && quiets >= skip_after && !(keep_checks && m->gives_check)) continue;
                    given.push_back(move_name(*m));
                    if (quiet && ++quiets == skip_after && skip) {
                        if (keep_checks)
                            picker->skip_quiet_non_checks();
                        else
                            picker->skip_quiets();
                    }
                }
            }
            EXPECT_EQ(skipped_by_picker, dropped_by_caller)
                << fen << ", skipping after " << skip_after << (keep_checks ? " but for the checks" : "");
          }
        }
    }
}

// Good captures of the same victim by the same kind of piece come in the
// order of their capture histories; a full history does not lift a capture
// above one of a more valuable victim.
TEST_F(MovePickerTest, CaptureHistoryOrdersCapturesOfTheSameVictim) {
    struct HistoryCase {
        const char* favoured;  // full history
        const char* disliked;  // the most negative history
        std::vector<std::string> order;
    };
    // The knight takes a bishop (c2) or one of two loose pawns (c6, e6).
    const char* const fen = "4k3/8/2p1p3/8/3N4/8/2b5/4K3 w - -";
    const HistoryCase cases[] = {
        {"d4c6", "d4e6", {"d4c2", "d4c6", "d4e6"}},
        {"d4e6", "d4c6", {"d4c2", "d4e6", "d4c6"}},
    };
    for (const HistoryCase& c : cases) {
        auto context = std::make_unique<modern::Context>();
        context->clear_tables();
        for (const bool quiescence : {false, true}) {
            Position& p = setup(fen);
            mark_squares_that_check(p);
            modern::capture_history(*context, p, find_move(p, c.favoured)) = modern::HISTORY_MAX;
            modern::capture_history(*context, p, find_move(p, c.disliked)) = -modern::HISTORY_MAX;
            auto picker = quiescence ? std::make_unique<modern::MovePicker>(p, *context, modern::NO_PACKED_MOVE, false)
                                     : std::make_unique<modern::MovePicker>(p, *context, 0, modern::NO_PACKED_MOVE);
            std::vector<std::string> captures;
            MoveClass kind;
            while (const Move* m = picker->next(kind))
                if (kind == MoveClass::GoodCapture) captures.push_back(move_name(*m));
            EXPECT_EQ(captures, c.order) << c.favoured << " favoured" << (quiescence ? " (quiescence)" : "");
        }
    }
}

}  // namespace
