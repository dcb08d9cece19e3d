// Take-backs ("undo", "remove") and hints with the real search thread.
// Take-backs in force mode, in a game after the engine's move with and
// without pondering, while the engine thinks, during analysis, after a
// setboard and past the start: after each the board must be the one a GUI
// keeps, and a legal move must follow. Hints while pondering, after the
// engine's move, during analysis and while the engine thinks.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "xboard_fixture.h"
#include "engine/game.h"
#include "engine/search_thread.h"
#include "position/position.h"
#include "search/settings.h"
#include "search/thread_flags.h"
#include "xboard/move_text.h"
#include "xboard/xboard.h"

namespace {

class GameCommands : public ::testing::Test {
protected:
    void SetUp() override {
        init_engine_with_thread();
        thread_depth_limit.store(16384);
        run_lines({"force", "new", "nobook", "nopost", "hard", "st 1", "time 100", "otim 100"});
        out.take();
    }
    void TearDown() override {
        run_lines({"force", "new"});
        EXPECT_TRUE(search_idle());
        EXPECT_FALSE(pondering.load());
    }
    // Waits for the n-th move line since the last take() and plays it on `game`.
    void engine_moves(Replay& game, int n) {
        ASSERT_TRUE(wait_until(out, [n](const std::string& t) { return move_lines(t) >= n; })) << out.peek();
        const std::string move = nth_move(out.peek(), n);
        ASSERT_TRUE(game.play(move)) << move;
    }
    // The board the engine keeps; read through the copy while it searches.
    static std::string board() { return fen_of(game_position_view()); }
    // The engine waits: no search, no move owed.
    static void expect_waiting() {
        EXPECT_TRUE(search_idle());
        EXPECT_FALSE(pondering.load());
        EXPECT_FALSE(engine_to_move.load());
    }
    // A game against the engine: normal mode, as a GUI finds the engine.
    static void play_mode() { settings.mode.store(MODE_NORMAL); }
    std::string errors() {
        const std::string text = out.peek();
        return text.find("Error") != std::string::npos || text.find("illegal") != std::string::npos ? text : "";
    }
    CapturedOutput out;
};

using TakeBack = GameCommands;
using Hint = GameCommands;

TEST_F(TakeBack, ForceModeOnePlyAtATime) {
    run_lines({"force", "e2e4 e7e5 g1f3 b8c6"});
    Replay game(START_FEN);
    for (const char* m : {"e2e4", "e7e5"}) ASSERT_TRUE(game.play(m));
    run_lines({"undo", "undo"});
    EXPECT_EQ(board(), game.fen());
    EXPECT_EQ(current_position.side_to_move, 1);
    expect_waiting();
    run_lines({"b1c3"});
    ASSERT_TRUE(game.play("b1c3"));
    EXPECT_EQ(board(), game.fen());
    EXPECT_EQ(errors(), "");
}

// The position, the undo stack and the repetition table are those of the
// shorter game played afresh.
TEST_F(TakeBack, RestoresUndoStackAndRepetitions) {
    const std::vector<std::string> moves = {"g1f3", "g8f6", "f3g1", "f6g8", "g1f3", "g8f6", "b1c3"};
    run_lines({"force"});
    for (const std::string& m : moves) run_lines({m});
    run_lines({"undo", "remove"});
    const Position taken_back = current_position;
    run_lines({"new", "force"});
    for (size_t i = 0; i + 3 < moves.size(); ++i) run_lines({moves[i]});
    const Position& fresh = current_position;
    EXPECT_EQ(fen_of(taken_back), fen_of(fresh));
    EXPECT_EQ(taken_back.undo_top, fresh.undo_top);
    EXPECT_EQ(taken_back.reversible_moves, fresh.reversible_moves);
    EXPECT_EQ(taken_back.position_key, fresh.position_key);
    EXPECT_EQ(taken_back.repetition_count, fresh.repetition_count);
    std::vector<uint64_t> a(std::begin(taken_back.repetition_table), std::end(taken_back.repetition_table));
    std::vector<uint64_t> b(std::begin(fresh.repetition_table), std::end(fresh.repetition_table));
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    EXPECT_EQ(a, b);
    EXPECT_EQ(errors(), "");
}

// In a game the user retracts his move and the engine's reply; the engine
// then waits for the user's move and answers it. With pondering the
// retraction comes while the engine ponders.
TEST_F(TakeBack, RemoveAfterTheEnginesMove) {
    for (const char* ponder : {"easy", "hard"}) {
        SCOPED_TRACE(ponder);
        play_mode();
        run_lines({"new", ponder, "e2e4"});
        Replay game(START_FEN);
        ASSERT_TRUE(game.play("e2e4"));
        engine_moves(game, 1);
        EXPECT_EQ(pondering.load(), std::string(ponder) == "hard");
        if (!pondering.load()) {
            ASSERT_TRUE(wait_until(out, [](const std::string&) { return search_idle(); }));
        }
        run_lines({"remove"});
        Replay gui(START_FEN);
        EXPECT_EQ(board(), gui.fen());
        expect_waiting();
        EXPECT_EQ(settings.mode.load(), MODE_NORMAL);
        run_lines({"d2d4"});
        ASSERT_TRUE(gui.play("d2d4"));
        engine_moves(gui, 2);
        run_lines({"force"});
        EXPECT_EQ(board(), gui.fen());
        EXPECT_EQ(errors(), "");
        out.take();
    }
    run_lines({"hard"});
}

// While pondering the board holds the pondered move, which is none of the
// game's: "undo" takes back the engine's own move.
TEST_F(TakeBack, UndoWhilePonderingTakesBackTheEnginesMove) {
    run_lines({"go"});  // the engine plays White
    Replay game(START_FEN);
    engine_moves(game, 1);
    ASSERT_TRUE(pondering.load());
    run_lines({"remove"});
    EXPECT_EQ(out.peek().substr(out.peek().size() - 28), "Error (cannot undo): remove\n");
    EXPECT_TRUE(pondering.load()) << "a refused take-back changes nothing";
    out.take();
    run_lines({"undo"});
    EXPECT_EQ(board(), START_FEN);
    expect_waiting();
    // The engine now answers White's move (normal mode, as after "undo"
    // without "force").
    run_lines({"g1f3"});
    Replay gui(START_FEN);
    ASSERT_TRUE(gui.play("g1f3"));
    engine_moves(gui, 1);
    run_lines({"force"});
    EXPECT_EQ(board(), gui.fen());
    EXPECT_EQ(errors(), "");
}

// Thinking on its own move, the engine stops; the stopped search is not
// played.
TEST_F(TakeBack, UndoWhileTheEngineThinks) {
    run_lines({"force", "e2e4", "st 30", "time 100000", "go"});
    ASSERT_FALSE(search_idle());
    run_lines({"undo"});
    expect_waiting();
    EXPECT_EQ(board(), START_FEN);
    ASSERT_TRUE(wait_until(out, [](const std::string&) { return search_idle() && !search_done.load(); }));
    EXPECT_EQ(move_lines(out.peek()), 0);
    run_lines({"force", "d2d4"});
    Replay gui(START_FEN);
    ASSERT_TRUE(gui.play("d2d4"));
    EXPECT_EQ(board(), gui.fen());
    EXPECT_EQ(errors(), "");
}

// Analysis goes on from the position before the moves taken back.
TEST_F(TakeBack, DuringAnalysis) {
    run_lines({"analyze", "e2e4", "e7e5", "g1f3"});
    run_lines({"undo"});
    EXPECT_FALSE(search_idle()) << "the analysis goes on";
    EXPECT_EQ(settings.mode.load(), MODE_ANALYZE);
    Replay gui(START_FEN);
    for (const char* m : {"e2e4", "e7e5"}) ASSERT_TRUE(gui.play(m));
    EXPECT_EQ(board(), gui.fen());
    run_lines({"remove"});
    EXPECT_FALSE(search_idle());
    EXPECT_EQ(board(), START_FEN);
    run_lines({"d2d4"});
    Replay after(START_FEN);
    ASSERT_TRUE(after.play("d2d4"));
    EXPECT_EQ(board(), after.fen());
    EXPECT_FALSE(search_idle());
    run_lines({"undo", "undo"});
    EXPECT_NE(out.peek().find("Error (cannot undo): undo\n"), std::string::npos);
    EXPECT_FALSE(search_idle()) << "a refused take-back leaves the analysis running";
    run_lines({"exit"});
    EXPECT_EQ(settings.mode.load(), MODE_NORMAL);
    EXPECT_EQ(board(), START_FEN);
}

// A set-up position is the start of the game: no take-back goes past it.
TEST_F(TakeBack, AfterASetboard) {
    const char* fen = "4k3/8/8/3p4/4P3/8/8/4K3 w - -";
    run_lines({"setboard 4k3/8/8/3p4/4P3/8/8/4K3 w - - 0 1", "force", "e4d5", "undo"});
    EXPECT_EQ(board(), fen);
    out.take();
    run_lines({"undo"});
    EXPECT_EQ(out.take(), "\nError (cannot undo): undo\n");
    EXPECT_EQ(board(), fen);
    // In a game: the user's move and the engine's reply, retracted.
    play_mode();
    run_lines({"setboard 4k3/8/8/3p4/4P3/8/8/4K3 w - -", "e4e5"});
    Replay game(fen);
    ASSERT_TRUE(game.play("e4e5"));
    engine_moves(game, 1);
    run_lines({"remove"});
    EXPECT_EQ(board(), fen);
    expect_waiting();
    run_lines({"remove"});
    EXPECT_NE(out.peek().find("Error (cannot undo): remove\n"), std::string::npos);
    EXPECT_EQ(board(), fen);
    run_lines({"e4d5"});
    Replay gui(fen);
    ASSERT_TRUE(gui.play("e4d5"));
    engine_moves(gui, 2);
    run_lines({"force"});
    EXPECT_EQ(board(), gui.fen());
}

// Past the start of the game nothing is taken back, in any mode.
TEST_F(TakeBack, PastTheStartIsRefused) {
    struct Case {
        std::vector<std::string> setup;
        const char* command;
        int mode;
    };
    const Case cases[] = {
        {{"force"}, "undo", MODE_FORCE},
        {{"force"}, "remove", MODE_FORCE},
        {{"force", "e2e4"}, "remove", MODE_FORCE},
        {{"go", "force"}, "remove", MODE_FORCE},
        {{"analyze"}, "undo", MODE_ANALYZE},
        {{"analyze", "e2e4"}, "remove", MODE_ANALYZE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        run_lines({"force", "new"});
        run_lines(c.setup);
        const std::string before = board();
        const bool searching = !search_idle();
        out.take();
        run_lines({c.command});
        EXPECT_EQ(out.take(), "\nError (cannot undo): " + std::string(c.command) + "\n");
        EXPECT_EQ(board(), before);
        EXPECT_EQ(settings.mode.load(), c.mode);
        EXPECT_EQ(!search_idle(), searching);
        run_lines({"exit"});
    }
    run_lines({"force", "new", "force", "e2e4"});
    EXPECT_EQ(out.take().find("illegal"), std::string::npos) << "moves follow as before";
}

// --- Hints. -------------------------------------------------------------------

// The move of a "Hint:" line, in coordinates, checked to be legal in `fen`.
std::string hinted_move(const std::string& text, const std::string& fen) {
    const size_t at = text.find("Hint: ");
    if (at == std::string::npos) return "";
    const std::string move = text.substr(at + 6, text.find('\n', at) - at - 6);
    Replay replay(fen.c_str());
    EXPECT_TRUE(replay.play(move)) << move << " in " << fen;
    return move;
}

// While the engine ponders, the hint is the move it ponders on, and the
// ponder search goes on.
TEST_F(Hint, WhilePonderingIsThePonderedMove) {
    play_mode();
    run_lines({"go"});
    Replay game(START_FEN);
    engine_moves(game, 1);
    ASSERT_TRUE(pondering.load());
    const Move pondered = ponder_move;
    out.take();
    run_lines({"hint"});
    EXPECT_EQ(out.take(), "\nHint: " + std::string(move_text(pondered)) + "\n");
    EXPECT_TRUE(pondering.load());
    EXPECT_FALSE(search_idle()) << "the ponder search goes on";
}

// Without pondering: the reply the engine expected to its move.
TEST_F(Hint, AfterTheEnginesMoveIsTheExpectedReply) {
    play_mode();
    run_lines({"easy", "go"});
    Replay game(START_FEN);
    engine_moves(game, 1);
    ASSERT_TRUE(wait_until(out, [](const std::string&) { return search_idle() && !search_done.load(); }));
    const Move expected = engine_expected_reply();
    out.take();
    run_lines({"hint"});
    const std::string text = out.take();
    const std::string move = hinted_move(text, game.fen());
    if (!is_no_move(expected)) {
        EXPECT_EQ(text, "\nHint: " + std::string(move_text(expected)) + "\n");
    }
    EXPECT_FALSE(move.empty()) << text;
    EXPECT_TRUE(search_idle());
    run_lines({"hard"});
}

// In analysis the hint is the analysis' best move; the analysis goes on.
TEST_F(Hint, DuringAnalysisTheAnalysisGoesOn) {
    run_lines({"analyze", "e2e4"});
    out.take();
    run_lines({"hint"});
    Replay game(START_FEN);
    ASSERT_TRUE(game.play("e2e4"));
    EXPECT_FALSE(hinted_move(out.take(), game.fen()).empty());
    EXPECT_FALSE(search_idle());
    EXPECT_EQ(settings.mode.load(), MODE_ANALYZE);
    EXPECT_EQ(board(), game.fen());
    run_lines({"exit"});
}

// In force mode a short search finds the hint; the engine's own search is
// not started.
TEST_F(Hint, InForceModeFromAShortSearch) {
    run_lines({"force", "e2e4", "e7e5"});
    out.take();
    run_lines({"hint"});
    Replay game(START_FEN);
    for (const char* m : {"e2e4", "e7e5"}) ASSERT_TRUE(game.play(m));
    EXPECT_FALSE(hinted_move(out.take(), game.fen()).empty());
    EXPECT_TRUE(search_idle());
    EXPECT_EQ(board(), game.fen());
}

// Thinking on its own move, the engine has no move to suggest to the user.
TEST_F(Hint, NoneWhileTheEngineThinks) {
    run_lines({"st 30", "time 100000", "go"});
    ASSERT_FALSE(search_idle());
    out.take();
    run_lines({"hint"});
    EXPECT_EQ(out.take(), "\n");
    EXPECT_FALSE(search_idle());
}

}  // namespace
