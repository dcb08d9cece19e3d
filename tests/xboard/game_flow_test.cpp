// Game flows with the real search thread: a scripted game with pondering, a
// ponder hit and a ponder miss, a hit after the ponder search ended, analysis
// with a move and "exit", mates and game ends, autoplay, moves dropped while
// thinking, and stops that race the start of a search.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "xboard_fixture.h"
#include "engine/game.h"
#include "engine/search_thread.h"
#include "entry/entry.h"
#include "movegen/attacks.h"
#include "movegen/movegen.h"
#include "position/fen.h"
#include "position/make_move.h"
#include "report/game_log.h"
#include "search/settings.h"
#include "search/thread_flags.h"
#include "xboard/move_text.h"
#include "xboard/xboard.h"

namespace {

// Every flow runs with one search thread and with helper threads (the
// parameter), so that stops, ponder misses, analysis exits and quits also
// meet helpers that are still searching.
class GameFlow : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override {
        init_engine_with_thread();
        thread_depth_limit.store(16384);
        const std::string cores = "cores " + std::to_string(GetParam());
        run_lines({"force", "new", "nobook", "nopost", "hard", "st 1", "time 100", "otim 100", cores.c_str()});
        out.take();
    }
    void TearDown() override {
        run_lines({"force", "new", "cores 1"});
        thread_depth_limit.store(16384);
        EXPECT_TRUE(search_idle());
        EXPECT_FALSE(pondering.load());
    }
    // Waits for the n-th move line of the output since the last take().
    std::string wait_move(int n = 1) {
        EXPECT_TRUE(wait_until(out, [n](const std::string& t) { return move_lines(t) >= n; })) << out.peek();
        return nth_move(out.peek(), n);
    }
    CapturedOutput out;
};

// White plays, ponders on the expected reply, gets it (a hit: the ponder
// search becomes the real one), then ponders again and gets another move
// (a miss: the pondered move is replaced and a new search starts).
TEST_P(GameFlow, PonderHitAndPonderMiss) {
    Replay game(START_FEN);
    run_lines({"go"});
    const std::string first = wait_move(1);
    ASSERT_TRUE(game.play(first)) << first;
    ASSERT_TRUE(pondering.load()) << "the engine ponders on its expected reply";
    const std::string expected = coordinates(ponder_move.from, ponder_move.to, ponder_move.type);

    // Ponder hit: no new search, the engine owes the move at once.
    run_lines({"time 100", "otim 100", expected});
    EXPECT_FALSE(pondering.load());
    EXPECT_TRUE(engine_to_move.load());
    ASSERT_TRUE(game.play(expected));
    const std::string second = wait_move(2);
    ASSERT_TRUE(game.play(second)) << second;
    ASSERT_TRUE(pondering.load());

    // Ponder miss: another legal reply.
    const std::string pondered = coordinates(ponder_move.from, ponder_move.to, ponder_move.type);
    const std::string reply = game.other_move(pondered);
    ASSERT_FALSE(reply.empty());
    run_lines({"time 100", "otim 100", reply});
    EXPECT_FALSE(pondering.load());
    ASSERT_TRUE(game.play(reply));
    const std::string third = wait_move(3);
    ASSERT_TRUE(game.play(third)) << third;

    // Force takes the pondered move back: the board is the game's.
    run_lines({"force"});
    EXPECT_FALSE(pondering.load());
    EXPECT_EQ(fen_of(current_position), game.fen());
    const std::string text = out.take();
    EXPECT_EQ(text.find("illegal"), std::string::npos) << text;
    EXPECT_EQ(move_lines(text), 3);
}

// A ponder search that ends on its own prints nothing; the hit that comes
// after it still gets a move.
TEST_P(GameFlow, PonderHitAfterThePonderSearchEnded) {
    thread_depth_limit.store(2 * 256);  // every search ends after two plies
    Replay game(START_FEN);
    run_lines({"go"});
    ASSERT_TRUE(game.play(wait_move(1)));
    ASSERT_TRUE(pondering.load());
    const std::string expected = coordinates(ponder_move.from, ponder_move.to, ponder_move.type);
    // Wait until the ponder search has ended and its result was dropped.
    ASSERT_TRUE(wait_until(out, [](const std::string&) { return search_idle() && !search_done.load(); }));
    EXPECT_EQ(move_lines(out.peek()), 1) << "a ponder search's own result is not played";
    run_lines({expected});
    ASSERT_TRUE(game.play(expected));
    ASSERT_TRUE(game.play(wait_move(2)));
    run_lines({"force"});
    EXPECT_EQ(fen_of(current_position), game.fen());
}

// After a ponder hit the board holds the pondered move: moves entered next
// (here in force mode, the search stopped) are those of that board.
TEST_P(GameFlow, MovesAfterAPonderHitMeetTheBoard) {
    Replay game(START_FEN);
    run_lines({"go"});
    ASSERT_TRUE(game.play(wait_move(1)));
    ASSERT_TRUE(pondering.load());
    const std::string expected = coordinates(ponder_move.from, ponder_move.to, ponder_move.type);
    run_lines({expected, "force"});
    ASSERT_TRUE(game.play(expected));
    for (int i = 0; i < 4; ++i) {
        const std::string move = game.other_move("");
        run_lines({move});
        ASSERT_TRUE(game.play(move));
    }
    EXPECT_EQ(out.take().find("illegal"), std::string::npos);
    EXPECT_EQ(fen_of(current_position), game.fen());
}

// A search stopped by a move recorded in force mode searched the position
// before that move: its result is never played, not even after the engine
// is back in normal mode on the same line.
TEST_P(GameFlow, ResultOfAnEarlierPositionIsNeverPlayed) {
    run_lines({"st 30", "time 100000", "go"});
    ASSERT_FALSE(search_idle());
    run_lines({"result 1-0", "e2e4 quit"});
    EXPECT_EQ(settings.mode.load(), MODE_NORMAL);
    ASSERT_TRUE(wait_until(out, [](const std::string&) { return search_idle() && !search_done.load(); }));
    EXPECT_EQ(move_lines(out.take()), 0);
    Replay game(START_FEN);
    ASSERT_TRUE(game.play("e2e4"));
    EXPECT_EQ(fen_of(current_position), game.fen());
}

// "nolog" while the ponder search may be writing to the log closes it once
// the search thread is idle; "new" closes an open log too.
TEST_P(GameFlow, LogClosedOnlyWhenNoSearchWrites) {
    run_lines({"log", "go"});
    wait_move(1);
    ASSERT_TRUE(pondering.load());
    run_lines({"nolog"});
    EXPECT_FALSE(logging.load());
    run_lines({"force"});
    EXPECT_EQ(log_file, nullptr);
    run_lines({"log", "go"});
    wait_move(2);
    run_lines({"new"});
    EXPECT_EQ(log_file, nullptr);
    run_lines({"nolog"});
}

TEST_P(GameFlow, EasyModeDoesNotPonder) {
    run_lines({"easy", "go"});
    wait_move(1);
    EXPECT_FALSE(pondering.load());
    ASSERT_TRUE(wait_until(out, [](const std::string&) { return search_idle(); }));
    run_lines({"hard"});
}

// Analysis: a move restarts it, "exit" stops it and, the engine owing a move
// in normal mode, plays the analysis result.
TEST_P(GameFlow, AnalysisWithAMoveThenExit) {
    run_lines({"post", "analyze"});
    EXPECT_EQ(settings.mode.load(), MODE_ANALYZE);
    ASSERT_TRUE(wait_until(out, [](const std::string& t) { return t.find("1. ") != std::string::npos; }))
        << "thinking output of the analysis";
    out.take();
    run_lines({"e2e4"});
    EXPECT_EQ(out.take().find("illegal"), std::string::npos) << "a legal move in analysis is taken";
    EXPECT_TRUE(engine_to_move.load());
    // Thinking of the new position: its variations start with Black's move.
    ASSERT_TRUE(wait_until(out, [](const std::string& t) { return t.find("...") != std::string::npos; }));
    run_lines({"nopost", "exit"});
    EXPECT_EQ(settings.mode.load(), MODE_NORMAL);
    const std::string reply = wait_move(1);
    Replay game(START_FEN);
    ASSERT_TRUE(game.play("e2e4"));
    EXPECT_TRUE(game.play(reply)) << reply;
    EXPECT_NE(out.peek().find("analysis mode off"), std::string::npos);
}

// "exit" right after a move in analysis may stop the search before it has
// scored any move: the engine still owes a move and plays one.
TEST_P(GameFlow, ExitRightAfterAMoveInAnalysisStillPlays) {
    for (int i = 0; i < 5; ++i) {
        run_lines({"new", "analyze", "e2e4", "exit"});
        const std::string reply = wait_move(1);
        Replay game(START_FEN);
        ASSERT_TRUE(game.play("e2e4"));
        EXPECT_TRUE(game.play(reply)) << reply;
        EXPECT_EQ(out.peek().find("game has ended"), std::string::npos) << out.peek();
        run_lines({"force"});
        out.take();
    }
}

TEST_P(GameFlow, QuitInAnalysisStopsTheSearchAndKeepsRunning) {
    const int before = exit_record.calls;
    run_lines({"analyze", "ping 3"});
    EXPECT_FALSE(search_idle()) << "analysis runs";
    EXPECT_EQ(out.take(), "\n\nanalysis mode on \n\n\n\npong 3\n");
    run_lines({"quit"});
    EXPECT_TRUE(search_idle());
    EXPECT_EQ(exit_record.calls, before);
    run_lines({"quit"});
    EXPECT_EQ(exit_record.calls, before + 1) << "a second quit ends the program";
    EXPECT_TRUE(search_idle());
}

// A mate found by the search is announced after the move and the engine then
// plays no more.
TEST_P(GameFlow, ComputerMatesThenForceMode) {
    run_lines({"setboard 6k1/5ppp/8/8/8/8/5PPP/R5K1 w - -", "go"});
    const std::string move = wait_move(1);
    EXPECT_TRUE(move == "Ra1-a8" || move == "Ra1-a8+") << move;
    ASSERT_TRUE(wait_until(out, [](const std::string& t) { return t.find("\ncomputer mates\n") != std::string::npos; }));
    EXPECT_LT(out.peek().find("\nmove "), out.peek().find("\ncomputer mates\n"));
    EXPECT_EQ(settings.mode.load(), MODE_FORCE);
    EXPECT_FALSE(engine_to_move.load());
}

// A book move has no search score: after a search that found a mate, the
// next game's first book move was announced as a mate too (the score of the
// earlier search), and the engine stopped playing.
TEST_P(GameFlow, ABookMoveAfterAMateFoundIsNoMate) {
    run_lines({"setboard 6k1/5ppp/8/8/8/8/5PPP/R5K1 w - -", "go"});
    wait_move(1);
    ASSERT_TRUE(wait_until(out, [](const std::string& t) { return t.find("\ncomputer mates\n") != std::string::npos; }));
    run_lines({"force", "new", "book", "go"});
    out.take();
    const std::string first = wait_move(1);
    EXPECT_EQ(out.peek().find("computer mates"), std::string::npos) << out.peek();
    EXPECT_EQ(settings.mode.load(), MODE_NORMAL);
    Replay game(START_FEN);
    ASSERT_TRUE(game.play(first)) << first;
    const std::string reply = game.other_move("");
    run_lines({"time 100", "otim 100", reply});
    const std::string second = wait_move(2);
    ASSERT_TRUE(game.play(reply));
    EXPECT_TRUE(game.play(second)) << second;
    run_lines({"nobook"});
}

struct EndCase {
    const char* name;
    const char* fen;
};

TEST_P(GameFlow, NoLegalMoveEndsTheGame) {
    const EndCase cases[] = {
        {"Checkmated", "R5k1/5ppp/8/8/8/8/5PPP/6K1 b - -"},
        {"Stalemated", "7k/5Q2/6K1/8/8/8/8/8 b - -"},
        {"KingCanBeTaken", "4k3/8/8/8/8/8/8/4RK2 w - -"},
    };
    for (const EndCase& c : cases) {
        run_lines({std::string("setboard ") + c.fen, "go"});
        ASSERT_TRUE(wait_until(out, [](const std::string& t) { return t.find("game has ended.") != std::string::npos; }))
            << c.name;
        EXPECT_EQ(move_lines(out.take()), 0) << c.name;
        EXPECT_EQ(fen_of(current_position).substr(0, 10), std::string(c.fen).substr(0, 10)) << c.name;
        run_lines({"force"});
    }
}

TEST_P(GameFlow, AutoplayPlaysOneShortMoveLinePerSearch) {
    run_lines({"auto"});
    ASSERT_TRUE(wait_until(out, [](const std::string& t) {
        return std::regex_search(t, std::regex("(^|\n)move [^\n]+\n"));
    }));
    ASSERT_TRUE(wait_until(out, [](const std::string&) { return search_idle() && !search_done.load(); }));
    // "move %s" ends the output: no empty line follows it as in normal mode.
    const std::string text = out.take();
    std::smatch m;
    ASSERT_TRUE(std::regex_search(text, m, std::regex("\nmove ([^\n]+)\n$"))) << text;
    EXPECT_FALSE(pondering.load()) << "no ponder search in autoplay";
    Replay game(START_FEN);
    ASSERT_TRUE(game.play(m[1]));
    EXPECT_EQ(fen_of(current_position), game.fen());
    // An opponent move starts the reply search.
    const std::string reply = game.other_move("");
    run_lines({reply});
    ASSERT_TRUE(game.play(reply));
    ASSERT_TRUE(wait_until(out, [](const std::string& t) { return t.find("move ") != std::string::npos; }));
    ASSERT_TRUE(wait_until(out, [](const std::string&) { return search_idle() && !search_done.load(); }));
    const std::string second = out.take();
    ASSERT_TRUE(std::regex_search(second, m, std::regex("move ([^\n]+)\n$"))) << second;
    ASSERT_TRUE(game.play(m[1]));
    EXPECT_EQ(fen_of(current_position), game.fen());
}

// While thinking on its own move the engine takes no opponent move, and
// says nothing about it.
TEST_P(GameFlow, MoveWhileThinkingIsDropped) {
    run_lines({"st 30", "time 100000", "go"});
    ASSERT_FALSE(search_idle());
    out.take();
    run_lines({"e2e4"});
    EXPECT_EQ(out.take(), "\n");
    run_lines({"force"});
    EXPECT_EQ(fen_of(current_position), START_FEN);
}

// "new" and "setboard" while pondering: the pondering state ends with the old
// game, so nothing is taken back on the new position.
TEST_P(GameFlow, NewAndSetboardEndPondering) {
    for (const char* replace : {"new", "setboard 4k3/8/8/8/8/8/4P3/4K3 w - -"}) {
        run_lines({"new", "go"});
        wait_move(1);
        ASSERT_TRUE(pondering.load());
        run_lines({replace});
        EXPECT_FALSE(pondering.load()) << replace;
        EXPECT_FALSE(engine_to_move.load());
        EXPECT_TRUE(search_idle());
        const std::string before = fen_of(current_position);
        run_lines({"force", "go", "force"});
        EXPECT_EQ(fen_of(current_position).substr(0, 20), before.substr(0, 20)) << replace;
        out.take();
    }
}

// Stops issued right after wake-ups, many times over: none may be lost (a
// lost one would leave an unlimited analysis running and hang "exit").
TEST_P(GameFlow, StopsRightAfterWakeUpsAreNeverLost) {
    for (int i = 0; i < 300; ++i) {
        run_lines({"analyze", "exit"});
        ASSERT_TRUE(search_idle()) << i;
        run_lines({"force", "auto", "force"});
        ASSERT_TRUE(search_idle()) << i;
        if (search_done.load()) finish_search();
    }
    run_lines({"new"});
}

TEST_P(GameFlow, QuitDuringASearchStopsItFirst) {
    const int before = exit_record.calls;
    run_lines({"st 30", "time 100000", "go"});
    ASSERT_FALSE(search_idle());
    run_lines({"quit"});
    EXPECT_EQ(exit_record.calls, before + 1);
    EXPECT_TRUE(search_idle()) << "the search was stopped before the exit";
    if (search_done.load()) finish_search();
}

// Commands that resize tables stop the search; pondering resumes on a hit.
TEST_P(GameFlow, HashDuringPonderingThenHit) {
    Replay game(START_FEN);
    run_lines({"go"});
    ASSERT_TRUE(game.play(wait_move(1)));
    ASSERT_TRUE(pondering.load());
    const std::string expected = coordinates(ponder_move.from, ponder_move.to, ponder_move.type);
    run_lines({"hash 1"});
    EXPECT_TRUE(search_idle());
    run_lines({expected});
    ASSERT_TRUE(game.play(expected));
    ASSERT_TRUE(game.play(wait_move(2)));
    run_lines({"force"});
    EXPECT_EQ(fen_of(current_position), game.fen());
}

INSTANTIATE_TEST_SUITE_P(Threads, GameFlow, ::testing::Values(1, 4),
                         [](const ::testing::TestParamInfo<int>& info) { return std::to_string(info.param) + "Threads"; });

}  // namespace
