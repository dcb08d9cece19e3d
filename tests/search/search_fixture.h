// Helpers shared by the search and reporting tests: one-time engine set-up,
// positions from FEN on the global position, moves by coordinate text, a
// snapshot of everything a search must leave as it found it, and captured
// engine output.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "../position/board_fixture.h"
#include "../report/captured_output.h"
#include "engine/game.h"
#include "eval/evaluate.h"
#include "eval/tables.h"
#include "movegen/attacks.h"
#include "movegen/movegen.h"
#include "position/keys.h"
#include "position/make_move.h"
#include "report/game_log.h"
#include "report/output.h"
#include "report/stats.h"
#include "search/classic/tt.h"
#include "search/memory_plan.h"
#include "search/search.h"
#include "search/settings.h"
#include "search/thread_flags.h"

namespace search_test {

// The table sizes of the engine's start-up, so that node counts here are
// those of the engine itself.
constexpr int64_t MAIN_HASH_BYTES = STARTUP_MAIN_TABLE_BYTES;
constexpr int64_t CACHE_BYTES = STARTUP_CACHE_BYTES;

inline void init_engine_once() {
    static const bool done = [] {
        init_eval_constants();
        init_keys();
        size_hash_table(main_hash, MAIN_HASH_BYTES);
        size_hash_table(pawn_hash, CACHE_BYTES);
        size_hash_table(white_piece_hash, CACHE_BYTES);
        size_hash_table(black_piece_hash, CACHE_BYTES);
        return true;
    }();
    (void)done;
}

// Quiet defaults for every test: no book, no output, no limits, and the
// Classic search, whose trees these tests pin.
inline void reset_switches() {
    settings.style = SearchStyle::Classic;
    book_disabled = true;
    post_thinking = false;
    xboard_mode = false;
    uci_mode = false;
    logging = false;
    close_game_log();
    time_budget.max_us = 0;
    time_budget.target_us = 0;
    node_limit = 0;
    abort_search = false;
    expected_move = Move{};
    previous_score = 0.0f;
}

class SearchTest : public testing::Test {
protected:
    void SetUp() override {
        init_engine_once();
        reset_switches();
    }
    void TearDown() override { reset_switches(); }
};

// Sets up current_position (tables and root moves included).
inline Position& setup(const char* fen) {
    EXPECT_EQ(read_fen(fen), 0) << fen;
    return current_position;
}

using fixture::move_name;
using fixture::sq;
using fixture::square_name;

// The generated move of p named by coordinate text ("e2e4", "a7a8n"); a
// promotion without a letter is the queen promotion. Fails when absent.
inline Move find_move(Position& p, const std::string& text) {
    Move list[MAX_MOVES];
    p.side_to_move = -p.side_to_move;
    mark_check_squares(p);
    p.side_to_move = -p.side_to_move;
    Move* end = generate_moves(p, list);
    for (Move* m = list; m != end; ++m) {
        std::string name = move_name(*m);
        if (name == text || (m->type == PromoteQueen && name == text + "q")) return *m;
    }
    ADD_FAILURE() << "no move " << text;
    return Move{};
}

// Plays a move as a game move: make, flip the side, record the position.
inline void play(Position& p, const std::string& text) {
    const Move m = find_move(p, text);
    make_move(p, m);
    p.side_to_move = -p.side_to_move;
    repetition_insert(p);
}

inline bool legal_in(Position& p, const Move& wanted) {
    Move list[MAX_MOVES];
    Move* end = generate_moves(p, list);
    for (Move* m = list; m != end; ++m) {
        if (!same_move(*m, wanted)) continue;
        make_move(p, *m);
        const bool legal = !king_attacked(p, p.side_to_move);
        unmake_move(p);
        return legal;
    }
    return false;
}

// Everything of the position that a search or a variation build must
// restore: board, lists, keys, game state, the used part of the undo
// stack and the repetition table.
struct Snapshot {
    std::vector<int32_t> board;
    std::vector<PieceList> lists;
    std::vector<UndoEntry> undo;
    std::vector<uint64_t> repetitions;
    int undo_top, repetition_count;
    SquareOffset ep;
    int32_t rights, side, reversible, material;
    uint64_t keys[4];

    explicit Snapshot(const Position& p)
        : board(p.board, p.board + BOARD_CELLS),
          lists(p.piece_lists, p.piece_lists + 13),
          undo(p.undo_stack, p.undo_stack + p.undo_top + 1),
          repetitions(p.repetition_table, p.repetition_table + REPETITION_SLOTS),
          undo_top(p.undo_top),
          repetition_count(p.repetition_count),
          ep(p.ep_square),
          rights(p.castling_rights),
          side(p.side_to_move),
          reversible(p.reversible_moves),
          material(p.piece_material),
          keys{p.position_key, p.pawn_key, p.white_piece_key, p.black_piece_key} {}

    // Empty when equal, else the first difference.
    std::string diff(const Snapshot& o) const {
        if (board != o.board) return "board";
        // A capture taken back appends the piece to its list again, so only
        // the contents of a list are restored, not their order.
        for (int t = 0; t < 13; ++t) {
            if (lists[t].count != o.lists[t].count) return "piece list count " + std::to_string(t - 6);
            std::vector<SquareOffset> mine(lists[t].squares, lists[t].squares + lists[t].count);
            std::vector<SquareOffset> theirs(o.lists[t].squares, o.lists[t].squares + o.lists[t].count);
            std::sort(mine.begin(), mine.end());
            std::sort(theirs.begin(), theirs.end());
            if (mine != theirs) return "piece list " + std::to_string(t - 6);
        }
        if (undo_top != o.undo_top) return "undo_top";
        if (undo.size() != o.undo.size() || std::memcmp(undo.data(), o.undo.data(), undo.size() * sizeof(UndoEntry)))
            return "undo stack";
        if (repetitions != o.repetitions || repetition_count != o.repetition_count) return "repetition table";
        if (ep != o.ep || rights != o.rights || side != o.side || reversible != o.reversible) return "game state";
        if (material != o.material) return "material";
        for (int i = 0; i < 4; ++i)
            if (keys[i] != o.keys[i]) return "key " + std::to_string(i);
        return "";
    }
};

}  // namespace search_test
