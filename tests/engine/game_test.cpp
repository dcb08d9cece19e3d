// The game position: read_fen with its fallback to the start position,
// prepare_root's root moves, repetition table and undo-stack upkeep over a
// long game, and the new-game routine.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "../position/board_fixture.h"
#include "engine/game.h"
#include "movegen/attacks.h"
#include "position/make_move.h"
#include "report/output.h"

namespace {

constexpr const char* KIWIPETE = "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -";

class Game : public ::testing::Test {
protected:
    void SetUp() override { fixture::ensure_keys(); }

    // A game move as the move input plays it: make, flip, insert, prepare.
    static int play(const char* text) {
        Position& p = current_position;
        for (Move* m = root_moves; m != root_moves_end; ++m)
            if (fixture::move_name(*m) == text) {
                make_move(p, *m);
                p.side_to_move = -p.side_to_move;
                const int repeated = repetition_insert(p);
                prepare_root();
                return repeated;
            }
        ADD_FAILURE() << "no root move " << text;
        return -1;
    }
    static void take_back() {
        Position& p = current_position;
        repetition_remove(p);
        p.side_to_move = -p.side_to_move;
        unmake_move(p);
        prepare_root();
    }
    static int root_count() { return static_cast<int>(root_moves_end - root_moves); }
};

TEST_F(Game, ReadFenPreparesTheRootMoves) {
    EXPECT_EQ(read_fen(KIWIPETE), 0);
    EXPECT_EQ(fixture::fen_of(current_position), KIWIPETE);
    auto copy = fixture::from_fen(KIWIPETE);
    EXPECT_EQ(root_count(), static_cast<int>(fixture::moves_of(*copy).size()));
    EXPECT_EQ(current_position.repetition_count, 1);
}

// The root moves are the legal moves: typed move text is matched against
// them, so a move that leaves the own king attacked or takes a king must not
// be there, and the list order and the position stay as generated.
TEST_F(Game, RootMovesAreTheLegalMovesInGenerationOrder) {
    struct Case {
        const char* fen;
        const char* absent;   // a pseudo-legal move that must be refused
        int legal_count;
    };
    const Case cases[] = {
        {"4k3/4r3/8/8/8/8/4N3/4K3 w - -", "e2c3", 4},         // pinned knight stays, king has 4 squares
        {"4k3/8/8/8/8/8/4R3/4K3 w - -", "e2e8", 16},          // the enemy king cannot be taken
        {"4k3/8/8/8/8/8/3q4/4K3 w - -", "e1e2", 2},           // only Kxd2 and Kf1 are left
    };
    for (const Case& c : cases) {
        ASSERT_EQ(read_fen(c.fen), 0) << c.fen;
        auto copy = fixture::from_fen(c.fen);
        std::vector<std::string> expected;
        for (const Move& m : fixture::moves_of(*copy)) {
            Position& q = *copy;
            if (piece_on(q, m.to) == KING || piece_on(q, m.to) == -KING) continue;
            make_move(q, m);
            if (!king_attacked(q, q.side_to_move)) expected.push_back(fixture::move_name(m));
            unmake_move(q);
        }
        std::vector<std::string> actual;
        for (const Move* m = root_moves; m != root_moves_end; ++m) actual.push_back(fixture::move_name(*m));
        EXPECT_EQ(actual, expected) << c.fen;
        EXPECT_EQ(root_count(), c.legal_count) << c.fen;
        EXPECT_EQ(std::count(actual.begin(), actual.end(), c.absent), 0) << c.fen;
        EXPECT_EQ(fixture::fen_of(current_position), c.fen);
        EXPECT_TRUE(position_consistent(current_position));
    }
}

// The root moves carry their check flags, which the move text shows as "+"
// (the move line, the hint, the pondered move). They must belong to the
// position itself, whatever boards were read or moves played before it.
TEST_F(Game, RootMovesFlagExactlyTheirChecks) {
    struct Case {
        const char* fen;
        std::vector<std::string> checks;  // the moves whose piece then attacks the king
    };
    const Case cases[] = {
        {"4k3/8/8/8/8/8/8/R3K3 w Q -", {"a1a8"}},                  // rook along the rank, not after castling
        {"4k3/8/8/3N4/8/8/8/4K3 w - -", {"d5c7", "d5f6"}},          // knight
        {"8/8/8/8/8/5p2/8/4K2k b - -", {"f3f2"}},                   // black pawn
        {"4k3/8/8/8/8/8/6q1/K7 b - -", {"g2a2", "g2a8", "g2b2", "g2f1", "g2g1", "g2g7", "g2h1"}},  // queen
        {"4k3/8/8/8/8/8/8/R3K3 w Q -", {"a1a8"}},                  // read again after other boards
    };
    for (const Case& c : cases) {
        ASSERT_EQ(read_fen(c.fen), 0) << c.fen;
        std::vector<std::string> actual;
        for (const Move* m = root_moves; m != root_moves_end; ++m)
            if (m->gives_check) actual.push_back(fixture::move_name(*m));
        std::sort(actual.begin(), actual.end());
        EXPECT_EQ(actual, c.checks) << c.fen;
    }
    // After each move of a game the flags are those a fresh board of the
    // position gives; after 3. Nxf7 black has the two knight checks.
    read_fen(START_FEN);
    for (const char* move : {"g1f3", "b8c6", "f3g5", "c6d4", "g5f7"}) {
        play(move);
        auto fresh = fixture::from_fen(fixture::fen_of(current_position).c_str());
        Move list[MAX_MOVES];
        Move* const end = generate_moves_with_checks(*fresh, list);
        std::vector<std::string> expected;
        for (const Move* m = list; m != end; ++m)
            if (m->gives_check) expected.push_back(fixture::move_name(*m));
        std::vector<std::string> actual;
        for (const Move* m = root_moves; m != root_moves_end; ++m)
            if (m->gives_check) actual.push_back(fixture::move_name(*m));
        std::sort(expected.begin(), expected.end());
        std::sort(actual.begin(), actual.end());
        EXPECT_EQ(actual, expected) << "after " << move;
        if (std::string(move) == "g5f7") {
            EXPECT_EQ(actual, (std::vector<std::string>{"d4c2", "d4f3"}));
        }
    }
}

TEST_F(Game, ARefusedBoardSetsUpTheStartPosition) {
    ASSERT_EQ(read_fen(KIWIPETE), 0);
    for (const char* bad : {"4k3/8/8/8/8/8/8/4K3X w - -", "8/8/8/8/8/8/8/8 w - -", "4k3/9/8/8/8/8/8/4K3 w - -"}) {
        EXPECT_EQ(read_fen(bad), 1) << bad;
        EXPECT_EQ(fixture::fen_of(current_position), START_FEN) << bad;
        EXPECT_EQ(root_count(), 20) << bad;
        EXPECT_TRUE(position_consistent(current_position));
    }
}

// Knights out and back: the fourth ply repeats the start; a capture or pawn
// move leaves only the current position; taking that move back restores the
// earlier positions, so the repetition is still seen afterwards.
TEST_F(Game, RepetitionTableFollowsTheGame) {
    read_fen(START_FEN);
    EXPECT_EQ(play("g1f3"), 0);
    EXPECT_EQ(play("g8f6"), 0);
    EXPECT_EQ(play("f3g1"), 0);
    EXPECT_EQ(current_position.repetition_count, 4);
    EXPECT_EQ(play("f6g8"), 1);  // the start position again
    EXPECT_EQ(current_position.repetition_count, 4);
    EXPECT_EQ(play("e2e4"), 0);  // irreversible
    EXPECT_EQ(current_position.repetition_count, 1);
    take_back();
    EXPECT_EQ(current_position.repetition_count, 4);
    EXPECT_EQ(play("g1f3"), 1);  // seen three plies ago
}

// 2000 plies of knight moves: the undo stack never overflows, an even number
// of old entries is dropped, the move numbers go on, and the game can still
// be taken back a ply.
TEST_F(Game, AVeryLongGameNeverOverflowsTheUndoStack) {
    read_fen(START_FEN);
    const char* cycle[] = {"g1f3", "g8f6", "f3g1", "f6g8", "b1c3", "b8c6", "c3b1", "c6b8"};
    int max_top = 0;
    for (int ply = 0; ply < 2000; ++ply) {
        const int repeated = play(cycle[ply % 8]);
        ASSERT_GE(repeated, 0);
        if (ply >= 8) {
            EXPECT_EQ(repeated, 1) << ply;  // every position has been seen
        }
        max_top = std::max(max_top, current_position.undo_top);
        ASSERT_LE(current_position.undo_top, UNDO_STACK_SIZE - 256);
        ASSERT_EQ(current_position.undo_top % 2, (ply + 1) % 2) << ply;
        ASSERT_EQ(current_position.reversible_moves, ply + 1);
        ASSERT_EQ(move_number(current_position), (ply + 1) / 2 + 1) << ply;  // the numbers go on
        ASSERT_LE(current_position.repetition_count, 8);
        ASSERT_TRUE(position_consistent(current_position));
    }
    EXPECT_GE(max_top, UNDO_STACK_SIZE - 300);  // compaction did happen
    const std::string before = fixture::fen_of(current_position);
    play("g1f3");
    take_back();
    EXPECT_EQ(fixture::fen_of(current_position), before);
    EXPECT_EQ(root_count(), 20);
}

TEST_F(Game, NewGameSetsUpTheStartPositionSilently) {
    std::FILE* sink = std::tmpfile();
    std::FILE* saved = engine_out;
    engine_out = sink;
    read_fen(KIWIPETE);
    setup_start_position();
    engine_out = saved;
    std::fseek(sink, 0, SEEK_END);
    EXPECT_EQ(std::ftell(sink), 0) << "the mirror self-check printed";
    std::fclose(sink);
    EXPECT_EQ(fixture::fen_of(current_position), START_FEN);
    EXPECT_EQ(root_count(), 20);
    EXPECT_EQ(current_position.undo_top, 0);
}

}  // namespace
