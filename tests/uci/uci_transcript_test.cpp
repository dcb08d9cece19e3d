// UCI sessions with the real engine binary: the handshake, isready during a
// search, the position command with castling, en passant and promotion,
// every kind of go with exactly one bestmove each, pondering, options, mate
// scores and quit in the middle of a search.
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "search/modern/threads.h"
#include "search/strength.h"
#include "book/book.h"
#include "book/polyglot.h"
#include "engine_lines.h"
#include "position/make_move.h"
#include "search/settings.h"
#include "tablebase/syzygy.h"
#include "uci_fixture.h"

namespace {

using namespace uci_fixture;

bool is_bestmove(const std::string& line) { return line.rfind("bestmove ", 0) == 0; }

int count_bestmoves(const std::vector<std::string>& lines) {
    return static_cast<int>(std::count_if(lines.begin(), lines.end(), is_bestmove));
}

// The words of a bestmove line: the move and, if given, the ponder move.
struct BestMove {
    std::string move;
    std::string ponder;
};

BestMove parse_bestmove(const std::string& line) {
    static const std::regex format("bestmove (\\S+)(?: ponder (\\S+))?");
    std::smatch m;
    EXPECT_TRUE(std::regex_match(line, m, format)) << line;
    return {m[1], m[2]};
}

// Replays the position command in-process and tells whether the moves are
// legal one after the other from there.
bool legal_line(const std::string& position, const std::vector<std::string>& moves) {
    ensure_engine();
    set_position(position);
    for (const std::string& text : moves) {
        Move move{};
        if (!uci_find_move(current_position, text.c_str(), move)) return false;
        make_move(current_position, move);
        current_position.side_to_move = -current_position.side_to_move;
    }
    return true;
}

std::vector<std::string> words(const std::string& text) {
    std::vector<std::string> out;
    size_t i = 0;
    while (i < text.size()) {
        const size_t j = text.find(' ', i);
        out.push_back(text.substr(i, j == std::string::npos ? std::string::npos : j - i));
        if (j == std::string::npos) break;
        i = j + 1;
    }
    return out;
}

// The moves after " pv " of an info line.
std::vector<std::string> pv_of(const std::string& info) {
    const size_t at = info.find(" pv ");
    return at == std::string::npos ? std::vector<std::string>{} : words(info.substr(at + 4));
}

class UciSession : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(engine_.started());
        engine_.send("uci");
        handshake_ = engine_.read_until_prefix("uciok");
        ASSERT_FALSE(engine_.timed_out());
    }

    // Sends the position and go lines and returns the output up to the
    // bestmove line, checking that the move (and the ponder move) are legal.
    std::vector<std::string> search(const std::string& position, const std::string& go) {
        engine_.send("position " + position);
        engine_.send(go);
        std::vector<std::string> lines = engine_.read_until(is_bestmove);
        EXPECT_FALSE(engine_.timed_out()) << go;
        check_result(position, lines);
        return lines;
    }

    void check_result(const std::string& position, const std::vector<std::string>& lines) {
        if (lines.empty() || !is_bestmove(lines.back())) return;
        EXPECT_EQ(count_bestmoves(lines), 1);
        const BestMove best = parse_bestmove(lines.back());
        if (best.move == "0000") return;
        EXPECT_TRUE(legal_line(position, {best.move})) << best.move;
        if (!best.ponder.empty()) {
            EXPECT_TRUE(legal_line(position, {best.move, best.ponder})) << lines.back();
        }
        for (const std::string& line : lines) {
            if (line.rfind("info depth", 0) != 0) continue;
            EXPECT_TRUE(legal_line(position, pv_of(line))) << line;
        }
    }

    // These sessions search, with no book.
    const std::string folder_ = scratch_directory_without_book();
    EngineLines engine_{folder_};
    std::vector<std::string> handshake_;
};

TEST_F(UciSession, HandshakeNamesTheEngineAndItsOptions) {
    const auto first = std::find(handshake_.begin(), handshake_.end(), "id name Kerto 0.5.0 PM");
    ASSERT_NE(first, handshake_.end());
    const std::vector<std::string> golden = {
        "id name Kerto 0.5.0 PM",
        "id author Quillore",
        "option name Hash type spin default 32 min 1 max 33554432",
        "option name Ponder type check default true",
        "option name OwnBook type check default true",
        "option name Move Overhead type spin default 50 min 0 max 5000",
        "option name Clear Hash type button",
        "option name Style type combo default Modern var Modern var Classic",
        "option name MultiPV type spin default 1 min 1 max 500",
        "option name Threads type spin default 1 min 1 max " + std::to_string(modern::max_thread_setting()),
        "option name UCI_AnalyseMode type check default false",
        "option name UCI_Chess960 type check default false",
        "option name Book File type string default <empty>",
        "option name Book Best Move type check default false",
        "option name EvalFile type string default <empty>",
        "option name Use NNUE type check default true",
        "option name SyzygyPath type string default <empty>",
        "option name SyzygyProbeDepth type spin default 1 min 1 max 100",
        "option name Syzygy50MoveRule type check default true",
        "option name SyzygyProbeLimit type spin default 7 min 0 max 7",
        "option name UCI_LimitStrength type check default false",
        "option name UCI_Elo type spin default 1500 min 1350 max " + std::to_string(LEVEL_MAX_ELO),
        "option name UCI_ShowWDL type check default false",
        "uciok",
    };
    EXPECT_EQ(std::vector<std::string>(first, handshake_.end()), golden);
    engine_.send("isready");
    EXPECT_EQ(engine_.read_until_prefix("readyok"), std::vector<std::string>{"readyok"});
}

TEST_F(UciSession, XboardCommandsGetNoXboardReply) {
    // From now on only UCI is spoken: xboard commands are unknown commands.
    engine_.send("new");
    engine_.send("protover 2");
    engine_.send("e2e4");
    engine_.send("isready");
    const auto lines = engine_.read_until_prefix("readyok");
    ASSERT_FALSE(engine_.timed_out());
    for (const std::string& line : lines) EXPECT_TRUE(line.rfind("info string", 0) == 0 || line == "readyok") << line;
    EXPECT_EQ(lines.size(), 4u);
}

TEST_F(UciSession, IsreadyDuringASearchIsAnsweredAtOnce) {
    engine_.send("position startpos");
    engine_.send("go infinite");
    engine_.send("isready");
    const auto before = engine_.read_until_prefix("readyok");
    ASSERT_FALSE(engine_.timed_out());
    EXPECT_EQ(count_bestmoves(before), 0) << "readyok comes while the search goes on";
    engine_.send("stop");
    const auto after = engine_.read_until(is_bestmove);
    ASSERT_FALSE(engine_.timed_out());
    check_result("startpos", after);
    EXPECT_EQ(count_bestmoves(after), 1);
}

TEST_F(UciSession, GoDepthReportsEachDepthAndEnds) {
    const auto lines = search("startpos moves e2e4 e7e5", "go depth 4");
    int deepest = 0;
    for (const std::string& line : lines) {
        std::smatch m;
        if (std::regex_search(line, m, std::regex("^info depth (\\d+) seldepth \\d+ score (cp -?\\d+|mate -?\\d+) nodes \\d+ nps \\d+ hashfull \\d+ time \\d+ pv( [a-h][1-8][a-h][1-8][qrbn]?)+$"))) {
            deepest = std::max(deepest, std::stoi(m[1]));
        } else if (!std::regex_match(line, std::regex("info currmove [a-h][1-8][a-h][1-8][qrbn]? currmovenumber \\d+"))) {
            EXPECT_TRUE(is_bestmove(line)) << line;  // current-move lines come once a search has run a while
        }
    }
    EXPECT_EQ(deepest, 4);
}

TEST_F(UciSession, GoDepthOneSearchesTheFirstIteration) {
    const auto lines = search("startpos", "go depth 1");
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(parse_bestmove(lines.back()).move, "0000");
}

TEST_F(UciSession, GoMovetimeAndGoNodesEndOnTheirOwn) {
    search("startpos moves d2d4", "go movetime 200");
    const auto lines = search("startpos moves d2d4 d7d5", "go nodes 3000");
    for (const std::string& line : lines) {
        std::smatch m;
        if (std::regex_search(line, m, std::regex(" nodes (\\d+) "))) {
            EXPECT_LT(std::stoll(m[1]), 100000) << line;
        }
    }
}

TEST_F(UciSession, TinyBudgetsStillGiveALegalMove) {
    // A search stopped before it scored any move answers with a legal move.
    for (const char* go : {"go movetime 1", "go nodes 1", "go wtime 5 btime 5", "go wtime 0 btime 0 winc 10 binc 10"}) {
        const auto lines = search("startpos moves g1f3", go);
        ASSERT_FALSE(lines.empty());
        EXPECT_NE(parse_bestmove(lines.back()).move, "0000") << go;
    }
    engine_.send("position startpos");
    engine_.send("go infinite");
    engine_.send("stop");
    const auto lines = engine_.read_until(is_bestmove);
    ASSERT_FALSE(engine_.timed_out());
    check_result("startpos", lines);
    EXPECT_NE(parse_bestmove(lines.back()).move, "0000");
}

// Threads that keep cores busy while they live, as other programs do on a
// loaded machine.
class BusyCores {
public:
    explicit BusyCores(int count) {
        for (int i = 0; i < count; ++i)
            threads_.emplace_back([this] {
                volatile uint64_t spin = 0;  // each thread its own
                while (!done_.load(std::memory_order_relaxed)) spin = spin + 1;
            });
    }
    ~BusyCores() {
        done_ = true;
        for (std::thread& t : threads_) t.join();
    }

private:
    std::atomic<bool> done_{false};
    std::vector<std::thread> threads_;
};

// "go" and at once "stop", as an analysing GUI sends them whenever the
// position changes: 100 times in a row in each style, with the cores kept
// busy. Every answer is a legal move of a completed iteration: the last
// info line before it has a depth of 1 or more and a variation that starts
// with that move, and no line reports depth 0.
TEST_F(UciSession, StopRightAfterGoAnswersWithACompletedIteration) {
    const BusyCores busy(2);
    const std::string positions[] = {"startpos moves e2e4",
                                     "fen r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
                                     "fen 8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1"};
    const char* gos[] = {"go", "go infinite", "go wtime 60000 btime 60000 winc 1000 binc 1000", "go depth 30"};
    for (const char* style : {"Modern", "Classic"}) {
        engine_.send(std::string("setoption name Style value ") + style);
        for (int i = 0; i < 100; ++i) {
            const std::string& position = positions[i % 3];
            engine_.send("position " + position);
            engine_.send(gos[i % 4]);
            engine_.send("stop");
            const auto lines = engine_.read_until(is_bestmove);
            ASSERT_FALSE(engine_.timed_out()) << style << " " << i;
            check_result(position, lines);
            std::string last_info;
            for (const std::string& line : lines) {
                EXPECT_EQ(line.rfind("info depth 0", 0), std::string::npos) << style << " " << i << ": " << line;
                if (line.rfind("info depth", 0) == 0) last_info = line;
            }
            ASSERT_FALSE(last_info.empty()) << style << " " << i;
            EXPECT_GE(std::stoi(last_info.substr(std::strlen("info depth "))), 1) << last_info;
            const std::vector<std::string> pv = pv_of(last_info);
            ASSERT_FALSE(pv.empty()) << last_info;
            EXPECT_EQ(pv[0], parse_bestmove(lines.back()).move) << style << " " << i << ": " << last_info;
        }
    }
}

TEST_F(UciSession, OneBestmovePerGoOverManySearches) {
    const char* gos[] = {"go depth 3", "go nodes 2000", "go movetime 20", "go wtime 1000 btime 1000 winc 10 binc 10",
                         "go wtime 300 btime 300 movestogo 1"};
    std::string position = "startpos moves";
    int searches = 0;
    for (int round = 0; round < 4; ++round)
        for (const char* go : gos) {
            const auto lines = search(position, go);
            ASSERT_FALSE(lines.empty());
            position.append(" ").append(parse_bestmove(lines.back()).move);
            ++searches;
        }
    // Nothing more comes: no late second bestmove.
    engine_.send("isready");
    EXPECT_EQ(count_bestmoves(engine_.read_until_prefix("readyok")), 0);
    EXPECT_EQ(count_bestmoves(engine_.all_lines()), searches);
}

TEST_F(UciSession, InfiniteHoldsTheResultUntilStop) {
    // A single legal move (the king takes the queen): the search ends at
    // once, but "go infinite" may answer only after "stop".
    const std::string position = "fen 7k/8/8/8/8/8/6q1/7K w - - 0 1";
    engine_.send("position " + position);
    engine_.send("go infinite");
    engine_.read_for(300);
    engine_.send("ponderhit");  // not pondering: changes nothing
    engine_.send("isready");
    engine_.read_until_prefix("readyok");
    EXPECT_EQ(count_bestmoves(engine_.all_lines()), 0) << "no bestmove before stop";
    engine_.send("stop");
    const auto lines = engine_.read_until(is_bestmove);
    ASSERT_FALSE(engine_.timed_out());
    EXPECT_EQ(parse_bestmove(lines.back()).move, "h1g2");
    engine_.send("stop");  // a second stop has nothing to answer
    engine_.send("isready");
    EXPECT_EQ(count_bestmoves(engine_.read_until_prefix("readyok")), 0);
}

TEST_F(UciSession, MateScoresInMovesOfTheEngine) {
    // White mates at once with the rook.
    auto lines = search("fen k7/8/1K6/8/8/8/8/7R w - - 0 1", "go depth 4");
    EXPECT_EQ(parse_bestmove(lines.back()).move, "h1h8");
    EXPECT_NE(std::find_if(lines.begin(), lines.end(),
                           [](const std::string& l) { return l.find(" score mate 1 ") != std::string::npos; }),
              lines.end());
    // Black's only move walks into that mate: mated in one.
    lines = search("fen k7/8/1K6/8/8/8/8/7R b - - 0 1", "go depth 4");
    EXPECT_EQ(parse_bestmove(lines.back()).move, "a8b8");
    bool mated_in_one = false;
    for (const std::string& l : lines) mated_in_one |= l.find(" score mate -1 ") != std::string::npos;
    EXPECT_TRUE(mated_in_one);
}

// "go mate N" searches until it has found a mate in N moves, from empty
// tables: a pruning search may need more than 2N - 1 plies to see one.
TEST_F(UciSession, GoMateFindsTheMate) {
    struct Case {
        const char* fen;
        int moves;
        std::set<std::string> mating;
    };
    const Case cases[] = {
        {"k7/8/1K6/8/8/8/8/7R w - - 0 1", 1, {"h1h8"}},
        // 1. Kb6 Kb8 2. Rh8# or 1. Kc7 Ka7 2. Ra1#: quiet king moves first.
        {"k7/8/2K5/8/8/8/8/7R w - - 0 1", 2, {"c6b6", "c6c7"}},
    };
    for (const Case& c : cases) {
        engine_.send("ucinewgame");
        const auto lines = search(std::string("fen ") + c.fen, "go mate " + std::to_string(c.moves));
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(c.mating.count(parse_bestmove(lines.back()).move), 1u) << c.fen << "\n" << lines.back();
        const std::string mate = " score mate " + std::to_string(c.moves) + " ";
        EXPECT_NE(std::find_if(lines.begin(), lines.end(),
                               [&](const std::string& l) { return l.find(mate) != std::string::npos; }),
                  lines.end())
            << c.fen;
    }
}

TEST_F(UciSession, NoLegalMoveGivesTheNullMove) {
    auto lines = search("fen k7/1Q6/1K6/8/8/8/8/8 b - - 0 1", "go depth 3");  // checkmated
    EXPECT_EQ(lines.back(), "bestmove 0000");
    EXPECT_NE(std::find(lines.begin(), lines.end(), "info depth 0 score mate 0"), lines.end());
    lines = search("fen k7/8/1Q6/8/8/8/8/7K b - - 0 1", "go movetime 100");  // stalemated
    EXPECT_EQ(lines.back(), "bestmove 0000");
}

TEST_F(UciSession, PositionWithCastlingEnPassantAndPromotion) {
    // An en-passant capture, an under-promotion taking a rook, castling on
    // both wings, then knight moves to make the line longer than the input
    // loop's line buffer.
    std::string game =
        "startpos moves e2e4 d7d5 e4e5 f7f5 e5f6 g8h6 f6g7 b8c6 g7h8n e7e5 g1f3 d8e7 f1b5 c8d7 e1g1 e8c8";
    for (int i = 0; i < 12; ++i) game += " b1a3 c6b8 a3b1 b8c6";
    ASSERT_GT(game.size(), 300u);
    ASSERT_TRUE(legal_line("startpos", words(game.substr(15))));
    const auto lines = search(game, "go depth 3");
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(parse_bestmove(lines.back()).move, "0000");
    for (const std::string& line : lines) EXPECT_EQ(line.find("info string"), std::string::npos) << line;
}

TEST_F(UciSession, LongMoveListWithAForcedAnswer) {
    // Eighty plies of shuffling (a line of more than 400 characters) end in
    // the position where only Rh8 mates: the engine must be in it.
    std::string position = "fen k7/8/1K6/8/8/8/8/7R w - - 0 1 moves";
    for (int i = 0; i < 20; ++i) position += " h1h2 a8b8 h2h1 b8a8";
    ASSERT_GT(position.size(), 400u);
    const auto lines = search(position, "go depth 3");
    EXPECT_EQ(parse_bestmove(lines.back()).move, "h1h8");
}

TEST_F(UciSession, PonderThenPonderhit) {
    // The GUI ponders on 1... e5 with the engine's clock for after the hit.
    const std::string position = "startpos moves e2e4 e7e5";
    engine_.send("position " + position);
    engine_.send("go ponder wtime 2000 btime 2000 winc 10 binc 10");
    engine_.read_for(200);
    engine_.send("isready");
    engine_.read_until_prefix("readyok");
    EXPECT_EQ(count_bestmoves(engine_.all_lines()), 0) << "pondering gives no bestmove";
    engine_.send("ponderhit");
    const auto lines = engine_.read_until(is_bestmove);
    ASSERT_FALSE(engine_.timed_out()) << "after ponderhit the clock limits the search";
    check_result(position, lines);
}

TEST_F(UciSession, PonderThenStop) {
    const std::string position = "startpos moves d2d4 g8f6";
    engine_.send("position " + position);
    engine_.send("go ponder wtime 60000 btime 60000");
    engine_.send("isready");
    engine_.read_until_prefix("readyok");
    engine_.send("stop");
    const auto lines = engine_.read_until(is_bestmove);
    ASSERT_FALSE(engine_.timed_out());
    check_result(position, lines);
    EXPECT_EQ(count_bestmoves(engine_.all_lines()), 1);
}

TEST_F(UciSession, PonderhitAfterThePonderSearchHasEnded) {
    // One legal move: the ponder search ends by itself and holds its result;
    // ponderhit then answers at once.
    const std::string position = "fen 7k/8/8/8/8/8/6q1/7K w - - 0 1";
    engine_.send("position " + position);
    engine_.send("go ponder wtime 1000 btime 1000");
    engine_.read_for(300);
    EXPECT_EQ(count_bestmoves(engine_.all_lines()), 0);
    engine_.send("ponderhit");
    const auto lines = engine_.read_until(is_bestmove);
    ASSERT_FALSE(engine_.timed_out());
    EXPECT_EQ(parse_bestmove(lines.back()).move, "h1g2");
}

TEST_F(UciSession, BestmoveCarriesALegalPonderMove) {
    const auto lines = search("startpos moves e2e4 c7c5 g1f3", "go depth 6");
    const BestMove best = parse_bestmove(lines.back());
    EXPECT_FALSE(best.ponder.empty()) << lines.back();
}

TEST_F(UciSession, SetoptionChangesTheSettings) {
    engine_.send("setoption name Hash value 64");
    auto lines = engine_.read_until_prefix("info string Hash");
    ASSERT_FALSE(engine_.timed_out());
    EXPECT_EQ(lines.back(), "info string Hash 64 MB in use: main table 42.0 MB, evaluation caches 22.0 MB")
        << "the main table takes all that the caches leave";
    engine_.send("setoption name Hash value 0");
    EXPECT_EQ(engine_.read_until_prefix("info string Hash").back(),
              "info string Hash 1 MB in use: main table 0.7 MB, evaluation caches 0.3 MB");
    engine_.send("setoption name Hash value 3000");
    EXPECT_EQ(engine_.read_until_prefix("info string Hash").back(),
              "info string Hash 3000 MB in use: main table 2978.0 MB, evaluation caches 22.0 MB");
    engine_.send("setoption name Hash value 8");
    EXPECT_EQ(engine_.read_until_prefix("info string Hash").back().rfind("info string Hash 8 MB in use: ", 0), 0u);
    for (const char* option : {"setoption name Move Overhead value 200", "setoption name Ponder value false",
                               "setoption name OwnBook value false", "setoption name Clear Hash"}) {
        engine_.send(option);
    }
    engine_.send("setoption name No Such Thing value 3");
    engine_.send("isready");
    lines = engine_.read_until_prefix("readyok");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "info string unknown option No Such Thing");
    search("startpos", "go depth 3");
}

// More than the machine has: refused with the sizes named, before any of
// it is touched; the tables in use stay, and the engine still plays. The
// largest setting, 32 TB, is no machine's.
TEST_F(UciSession, HashBeyondTheMachineIsRefusedAndTheEngineStillPlays) {
    engine_.send("setoption name Hash value 16");
    engine_.read_until_prefix("info string Hash 16 MB in use");
    engine_.send("setoption name Hash value 33554432");
    const auto lines = engine_.read_until_prefix("info string Hash 16");
    ASSERT_FALSE(engine_.timed_out());
    const std::regex refusal(
        "info string Hash 33554432 MB refused: the machine cannot give that much memory \\(the tables would take "
        "3355[0-9]{4} MB; it has [0-9]+ MB, [0-9]+ MB of it free for them now\\)");
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                            [&refusal](const std::string& line) { return std::regex_match(line, refusal); }))
        << lines.front();
    EXPECT_EQ(lines.back().rfind("info string Hash 16 MB in use: ", 0), 0u) << "the tables in use stay";
    engine_.send("isready");
    EXPECT_EQ(engine_.read_until_prefix("readyok").back(), "readyok");
    const auto played = search("startpos moves e2e4", "go depth 6");
    EXPECT_NE(parse_bestmove(played.back()).move, "0000");
}

// A search that fills a small table: hashfull starts near 0, never drops,
// and nears 1000, in both styles.
TEST_F(UciSession, HashfullGrowsAsASearchFillsASmallTable) {
    engine_.send("setoption name OwnBook value false");
    engine_.send("setoption name Hash value 1");
    for (const char* style : {"Modern", "Classic"}) {
        engine_.send(std::string("setoption name Style value ") + style);
        engine_.send("ucinewgame");
        const auto lines = search("startpos", "go nodes 500000");
        std::vector<int> full;
        const std::regex hashfull(" hashfull ([0-9]+) ");
        for (const std::string& line : lines) {
            std::smatch m;
            if (line.rfind("info depth", 0) == 0 && std::regex_search(line, m, hashfull)) full.push_back(std::stoi(m[1]));
        }
        ASSERT_GE(full.size(), 3u) << style;
        EXPECT_LT(full.front(), 50) << style;
        EXPECT_TRUE(std::is_sorted(full.begin(), full.end())) << style;
        EXPECT_GT(full.back(), 400) << style;
        EXPECT_LE(full.back(), 1000) << style;
    }
}

TEST_F(UciSession, HashChangeDuringASearchStillAnswersTheGo) {
    engine_.send("position startpos");
    engine_.send("go infinite");
    engine_.send("setoption name Hash value 16");
    const auto lines = engine_.read_until_prefix("info string Hash");
    ASSERT_FALSE(engine_.timed_out());
    EXPECT_EQ(count_bestmoves(lines), 1) << "the search ends with its bestmove before the resize";
}

TEST_F(UciSession, QuitDuringASearchEndsTheProgram) {
    engine_.send("position startpos");
    engine_.send("go infinite");
    engine_.send("isready");
    engine_.read_until_prefix("readyok");
    engine_.send("quit");
    EXPECT_EQ(engine_.wait_exit(), 0);
}

// Eight threads: stop and quit end every helper, and every info line and
// bestmove stays legal.
TEST_F(UciSession, EightThreadsStopAndQuit) {
    engine_.send("setoption name Threads value 8");
    engine_.send("position startpos moves e2e4 c7c5");
    engine_.send("go infinite");
    engine_.read_for(400);
    engine_.send("stop");
    auto lines = engine_.read_until(is_bestmove);
    ASSERT_FALSE(engine_.timed_out());
    EXPECT_EQ(count_bestmoves(lines), 1);
    check_result("startpos moves e2e4 c7c5", lines);
    engine_.send("go depth 9");
    lines = engine_.read_until(is_bestmove);
    ASSERT_FALSE(engine_.timed_out());
    check_result("startpos moves e2e4 c7c5", lines);
    engine_.send("go infinite");
    engine_.read_for(200);
    engine_.send("quit");
    EXPECT_EQ(engine_.wait_exit(), 0);
}

TEST_F(UciSession, GoWithoutPositionSearchesTheStartPosition) {
    engine_.send("go depth 2");
    const auto lines = engine_.read_until(is_bestmove);
    ASSERT_FALSE(engine_.timed_out());
    check_result("startpos", lines);  // a White move, legal from the start
}

TEST_F(UciSession, NewGameAndIgnoredCommands) {
    engine_.send("debug on");
    engine_.send("ucinewgame");
    engine_.send("isready");
    const auto lines = engine_.read_until_prefix("readyok");
    EXPECT_EQ(lines, std::vector<std::string>{"readyok"});
    search("startpos moves e2e4", "go depth 2");
}

// --- What analysis GUIs and testers send. -----------------------------------------

// The fields of an info line with a principal variation.
struct InfoLine {
    int depth = 0;
    int multipv = 1;
    int score = 0;  // centipawns, or +-100000 for mates
    std::vector<std::string> pv;
};

bool parse_info(const std::string& line, InfoLine& info) {
    static const std::regex format(
        "^info depth (\\d+) seldepth \\d+ (?:multipv (\\d+) )?score (cp|mate) (-?\\d+) nodes \\d+ nps \\d+ "
        "hashfull \\d+ time \\d+ pv( [a-h][1-8][a-h][1-8][qrbn]?)+$");
    std::smatch m;
    if (!std::regex_match(line, m, format)) return false;
    info.depth = std::stoi(m[1]);
    info.multipv = m[2].matched ? std::stoi(m[2]) : 1;
    const int value = std::stoi(m[4]);
    info.score = m[3] == "cp" ? value : (value > 0 ? 100000 - value : -100000 - value);
    info.pv = pv_of(line);
    return true;
}

// MultiPV: at every depth the lines 1..N, legal (check_result), with
// distinct first moves, best first; bestmove is the first line's move.
TEST_F(UciSession, MultiPvLinesAreLegalDistinctAndOrdered) {
    engine_.send("setoption name OwnBook value false");
    engine_.send("setoption name MultiPV value 3");
    const std::string position = "startpos moves e2e4 e7e5 g1f3 b8c6";
    const auto lines = search(position, "go depth 7");
    std::map<int, std::map<int, InfoLine>> by_depth;  // the last report of each line at each depth
    for (const std::string& line : lines) {
        if (line.rfind("info depth", 0) != 0) continue;
        InfoLine info;
        ASSERT_TRUE(parse_info(line, info)) << line;
        by_depth[info.depth][info.multipv] = info;
    }
    ASSERT_EQ(by_depth.rbegin()->first, 7);
    for (const auto& [depth, report] : by_depth) {
        ASSERT_EQ(report.size(), 3u) << "depth " << depth;
        std::set<std::string> first_moves;
        int previous = 1000000;
        for (const auto& [k, info] : report) {
            EXPECT_TRUE(first_moves.insert(info.pv[0]).second) << "depth " << depth << " line " << k;
            EXPECT_LE(info.score, previous) << "depth " << depth << " line " << k;
            previous = info.score;
        }
    }
    EXPECT_EQ(parse_bestmove(lines.back()).move, by_depth.rbegin()->second.at(1).pv[0]);
    // One legal move gives one line, five give the three asked for; Classic
    // reports one line.
    const auto two = search("fen 7k/8/8/8/8/8/6q1/6K1 w - - 0 1", "go depth 4");
    for (const std::string& line : two) EXPECT_EQ(line.find("multipv 2"), std::string::npos) << line;
    const auto few = search("fen 4k3/8/8/8/8/8/8/R3K3 b - - 0 1", "go depth 4");
    int most = 0;
    for (const std::string& line : few) {
        InfoLine info;
        if (parse_info(line, info)) most = std::max(most, info.multipv);
    }
    EXPECT_EQ(most, 3);
    engine_.send("setoption name Style value Classic");
    for (const std::string& line : search(position, "go depth 4")) EXPECT_EQ(line.find(" multipv "), std::string::npos) << line;
}

// MultiPV beyond the root's moves gives all of them: 40 legal moves, 40
// lines at every depth, each with its own legal first move and a score, best
// first; above the largest setting the option keeps 500.
TEST_F(UciSession, MultiPvOfFiveHundredGivesEveryRootMoveInOrder) {
    const std::string position = "fen r1bq1rk1/pppp1ppp/2n2n2/2b1p3/2B1P3/2NP1N2/PPP2PPP/R1BQK2R w KQ - 3 6";
    engine_.send("setoption name OwnBook value false");
    engine_.send("setoption name MultiPV value 501");
    engine_.send("uci");
    const auto options = engine_.read_until_prefix("uciok");
    EXPECT_NE(std::find(options.begin(), options.end(), "option name MultiPV type spin default 500 min 1 max 500"),
              options.end());
    engine_.send("position " + position);
    engine_.send("go perft 1");
    ASSERT_EQ(engine_.read_until_prefix("Nodes searched").back(), "Nodes searched: 40");
    const auto lines = search(position, "go depth 5");
    std::map<int, std::map<int, InfoLine>> by_depth;
    for (const std::string& line : lines) {
        InfoLine info;
        if (line.rfind("info depth", 0) == 0 && parse_info(line, info)) by_depth[info.depth][info.multipv] = info;
    }
    ASSERT_EQ(by_depth.size(), 5u);
    for (const auto& [depth, report] : by_depth) {
        ASSERT_EQ(report.size(), 40u) << "depth " << depth;
        EXPECT_EQ(report.rbegin()->first, 40) << "depth " << depth;
        std::set<std::string> first_moves;
        int previous = 1000000;
        for (const auto& [k, info] : report) {
            EXPECT_TRUE(first_moves.insert(info.pv[0]).second) << "depth " << depth << " line " << k;
            EXPECT_LE(info.score, previous) << "depth " << depth << " line " << k;
            previous = info.score;
        }
    }
    EXPECT_EQ(parse_bestmove(lines.back()).move, by_depth.rbegin()->second.at(1).pv[0]);
}

// searchmoves restricts the root in both styles, the book included; the
// next go without it searches every move again.
TEST_F(UciSession, SearchmovesRestrictTheRootInBothStyles) {
    const std::string queens = "fen 4k3/8/8/8/3q4/8/8/3QK3 w - - 0 1";  // Qxd4 wins the queen
    for (const char* style : {"Modern", "Classic"}) {
        SCOPED_TRACE(style);
        engine_.send(std::string("setoption name Style value ") + style);
        auto lines = search(queens, "go searchmoves e1e2 e1f1 depth 5");
        const std::string best = parse_bestmove(lines.back()).move;
        EXPECT_TRUE(best == "e1e2" || best == "e1f1") << best;
        for (const std::string& line : lines) {
            const auto pv = pv_of(line);
            if (!pv.empty()) {
                EXPECT_TRUE(pv[0] == "e1e2" || pv[0] == "e1f1") << line;
            }
        }
        EXPECT_EQ(parse_bestmove(search(queens, "go depth 3").back()).move, "d1d4");
        // Book moves outside the list are not played either.
        EXPECT_EQ(parse_bestmove(search("startpos", "go searchmoves h2h3 depth 2").back()).move, "h2h3");
    }
    engine_.send("position " + queens);
    engine_.send("go searchmoves e1e2 e7e5 zz depth 2");
    const auto lines = engine_.read_until(is_bestmove);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "info string searchmoves: e7e5 is no legal move"), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "info string searchmoves: zz is no legal move"), lines.end());
    EXPECT_EQ(parse_bestmove(lines.back()).move, "e1e2");
}

TEST_F(UciSession, GoPerftCountsEachRootMove) {
    struct Case {
        std::string position;
        int depth;
        size_t moves;
        uint64_t total;
    };
    const Case cases[] = {
        {"startpos", 3, 20, 8902},
        {"startpos moves e2e4", 1, 20, 20},
        {"fen r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", 2, 48, 2039},
        {"fen k7/1Q6/1K6/8/8/8/8/8 b - - 0 1", 2, 0, 0},  // checkmated
    };
    for (const Case& c : cases) {
        engine_.send("position " + c.position);
        engine_.send("go perft " + std::to_string(c.depth));
        const auto lines = engine_.read_until_prefix("Nodes searched: ");
        ASSERT_FALSE(engine_.timed_out()) << c.position;
        uint64_t sum = 0;
        size_t moves = 0;
        static const std::regex move_count("^([a-h][1-8][a-h][1-8][qrbn]?): (\\d+)$");
        for (const std::string& line : lines) {
            std::smatch m;
            if (!std::regex_match(line, m, move_count)) continue;
            ++moves;
            sum += std::stoull(m[2]);
            EXPECT_TRUE(legal_line(c.position, {m[1]})) << line;
        }
        EXPECT_EQ(moves, c.moves) << c.position;
        EXPECT_EQ(sum, c.total) << c.position;
        EXPECT_EQ(lines.back(), "Nodes searched: " + std::to_string(c.total));
    }
    engine_.send("isready");
    EXPECT_EQ(count_bestmoves(engine_.read_until_prefix("readyok")), 0) << "perft owes no bestmove";
}

// A Chess960 session: positions in both FEN forms, castling in and out as
// the king taking its rook, perft, and searches whose moves and lines are
// legal under the same rules in this process.
TEST_F(UciSession, Chess960CastlesAsKingTakesRook) {
    engine_.send("setoption name UCI_Chess960 value true");
    chess960.store(true);
    struct Case {
        std::string position;
        std::string fen;  // of the game after the moves, as "d" prints it
    };
    const Case cases[] = {
        {"fen 4k3/8/8/8/8/8/8/RK6 w A - 0 1 moves b1a1", "4k3/8/8/8/8/8/8/2KR4 b - -"},
        {"fen 4k3/8/8/8/8/8/8/6KR w K - 0 1 moves g1h1", "4k3/8/8/8/8/8/8/5RK1 b - -"},
        {"fen 1r2k1r1/pppppppp/8/8/8/8/PPPPPPPP/1R2K1R1 w GBgb - 0 1 moves e1g1 e8b8",
         "2kr2r1/pppppppp/8/8/8/8/PPPPPPPP/1R3RK1 w - -"},
        // Without the rook's square "b1c1" is the king's step.
        {"fen 4k3/8/8/8/8/8/8/RK6 w Q - 0 1 moves b1c1", "4k3/8/8/8/8/8/8/R1K5 b - -"},
        {"startpos moves e2e4 e7e5 g1f3 b8c6 f1c4 g8f6 e1h1", "r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQ1RK1 b kq -"},
    };
    for (const Case& c : cases) {
        engine_.send("position " + c.position);
        engine_.send("d");
        const auto lines = engine_.read_until([&](const std::string& l) { return l == c.fen; });
        ASSERT_FALSE(engine_.timed_out()) << c.position;
    }
    // The castling moves of perft are written as the king taking its rook.
    engine_.send("position fen 6kr/pppppppp/8/8/8/8/PPPPPPPP/6KR w Hh - 0 1");
    engine_.send("go perft 1");
    const auto perft = engine_.read_until_prefix("Nodes searched: ");
    EXPECT_NE(std::find(perft.begin(), perft.end(), "g1h1: 1"), perft.end());
    EXPECT_EQ(std::find(perft.begin(), perft.end(), "g1g1: 1"), perft.end());
    EXPECT_EQ(perft.back(), "Nodes searched: 18");
    // Searches from start positions, and where castling is the only good move.
    for (const char* position : {"fen bqnb1rkr/pppppppp/8/8/8/8/PPPPPPPP/BQNB1RKR w HFhf - 0 1",
                                 "fen 1r2k3/8/8/8/8/8/5PPP/1R2K1R1 w GBb - 0 1",
                                 "fen nrkbbrqn/pppppppp/8/8/8/8/PPPPPPPP/NRKBBRQN w FBfb - 0 1 moves d2d3 d7d6"}) {
        const auto lines = search(position, "go depth 6");
        ASSERT_FALSE(lines.empty());
    }
    engine_.send("setoption name UCI_Chess960 value false");
    chess960.store(false);
    // Off again: castling is written as the king's two steps.
    engine_.send("position fen r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1");
    engine_.send("go perft 1");
    const auto normal = engine_.read_until_prefix("Nodes searched: ");
    EXPECT_NE(std::find(normal.begin(), normal.end(), "e1g1: 1"), normal.end());
    EXPECT_NE(std::find(normal.begin(), normal.end(), "e1c1: 1"), normal.end());
}

// "d" shows the board and the FEN of the game, also during a search.
TEST_F(UciSession, DPrintsTheBoardAndFen) {
    const std::string fen = "rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq e6";
    engine_.send("position startpos moves e2e4 e7e5");
    for (const char* during : {"", "go infinite"}) {
        if (*during) engine_.send(during);
        engine_.send("d");
        const auto lines = engine_.read_until([&](const std::string& l) { return l == fen; });
        ASSERT_FALSE(engine_.timed_out()) << during;
        EXPECT_NE(std::find(lines.begin(), lines.end(), "    8  | r | n | b | q | k | b | n | r |"), lines.end());
        EXPECT_NE(std::find(lines.begin(), lines.end(), "    4  |   |   |   |   | P |   |   |   |"), lines.end());
    }
    engine_.send("stop");
    const auto lines = engine_.read_until(is_bestmove);
    check_result("startpos moves e2e4 e7e5", lines);
}

// An analysis is asked for lines: in a book position (the start) the engine
// searches and reports under UCI_AnalyseMode and with "go infinite", but a
// game's "go" still plays the book move, at once and without a line.
TEST(UciAnalysis, ABookPositionIsAnalysedNotAnsweredFromTheBook) {
    EngineLines engine(scratch_directory());  // the book the binary carries
    engine.send("uci");
    engine.read_until_prefix("uciok");
    const struct {
        bool analyse_mode;
        const char* go;
        bool lines;  // thinking lines expected
    } cases[] = {
        {true, "go infinite", true},
        {false, "go infinite", true},
        {true, "go depth 5", true},
        {true, "go wtime 10000 btime 10000", true},
        {false, "go depth 5", false},
        {false, "go wtime 10000 btime 10000", false},
    };
    for (const auto& c : cases) {
        engine.send(std::string("setoption name UCI_AnalyseMode value ") + (c.analyse_mode ? "true" : "false"));
        engine.send("position startpos");
        engine.send(c.go);
        const std::string context = std::string(c.go) + (c.analyse_mode ? " in analyse mode" : "");
        std::vector<std::string> lines;
        if (std::strcmp(c.go, "go infinite") == 0) {
            lines = engine.read_until([](const std::string& l) { return l.rfind("info depth 3 ", 0) == 0; });
            ASSERT_FALSE(engine.timed_out()) << context;
            engine.send("stop");
        }
        const auto rest = engine.read_until(is_bestmove);
        ASSERT_FALSE(engine.timed_out()) << context;
        lines.insert(lines.end(), rest.begin(), rest.end());
        const bool searched = std::any_of(lines.begin(), lines.end(), [](const std::string& l) {
            return l.rfind("info depth", 0) == 0 && l.find(" pv ") != std::string::npos;
        });
        EXPECT_EQ(searched, c.lines) << context;
        EXPECT_TRUE(legal_line("startpos", {parse_bestmove(lines.back()).move})) << lines.back();
    }
    engine.send("quit");
    EXPECT_EQ(engine.wait_exit(), 0);
}

TEST_F(UciSession, AnalyseModeAndMultiPvAreAccepted) {
    for (const char* option : {"setoption name UCI_AnalyseMode value true", "setoption name MultiPV value 0",
                               "setoption name MultiPV value 500", "setoption name Book Best Move value true"})
        engine_.send(option);
    engine_.send("isready");
    EXPECT_EQ(engine_.read_until_prefix("readyok"), std::vector<std::string>{"readyok"});
}

// currmove lines name the root moves, numbered from 1; they come once the
// search has run for a while. An infinite search waits for the first one
// (a fixed move time may end while one deep root move is still searched).
TEST_F(UciSession, CurrmoveLinesNameRootMoves) {
    const std::string position = "fen r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP3PPP/R1BQKB1R w KQ - 0 8";
    engine_.send("position " + position);
    engine_.send("go infinite");
    std::vector<std::string> lines = engine_.read_until_prefix("info currmove");
    EXPECT_FALSE(engine_.timed_out()) << "no currmove line";
    engine_.send("stop");
    for (const std::string& line : engine_.read_until(is_bestmove)) lines.push_back(line);
    EXPECT_FALSE(engine_.timed_out()) << "no bestmove after stop";
    check_result(position, lines);
    static const std::regex format("^info currmove ([a-h][1-8][a-h][1-8][qrbn]?) currmovenumber (\\d+)$");
    int seen = 0;
    for (const std::string& line : lines) {
        if (line.rfind("info currmove", 0) != 0) continue;
        std::smatch m;
        ASSERT_TRUE(std::regex_match(line, m, format)) << line;
        EXPECT_TRUE(legal_line(position, {m[1]})) << line;
        EXPECT_GE(std::stoi(m[2]), 1);
        EXPECT_LE(std::stoi(m[2]), 60);
        ++seen;
    }
    EXPECT_GT(seen, 0);
}

// A Polyglot book named by "Book File": its moves are played; a refused
// file is said with an info string and the engine plays without a book.
TEST_F(UciSession, BookFileChoosesThePolyglotBook) {
    ensure_engine();
    const char* queens = "4k3/8/8/8/3q4/8/8/3QK3 w - - 0 1";
    Position p;
    set_position(std::string("fen ") + queens);
    p = current_position;
    Move check{}, quiet{};
    ASSERT_TRUE(uci_find_move(p, "d1a4", check));
    ASSERT_TRUE(uci_find_move(p, "e1e2", quiet));
    const std::string path = folder_ + "/uci book.bin";  // a blank in the path
    ASSERT_EQ(write_polyglot_book(path.c_str(), {{polyglot_key(p), polyglot_move_code(check), 1000, 0},
                                                 {polyglot_key(p), polyglot_move_code(quiet), 1, 0}}),
              "");
    const std::string position = std::string("fen ") + queens;
    engine_.send("setoption name Book File value " + path);
    engine_.send("setoption name Book Best Move value true");
    for (int i = 0; i < 5; ++i) EXPECT_EQ(parse_bestmove(search(position, "go depth 3").back()).move, "d1a4");
    engine_.send("setoption name OwnBook value false");
    EXPECT_EQ(parse_bestmove(search(position, "go depth 3").back()).move, "d1d4");
    engine_.send("setoption name OwnBook value true");
    engine_.send("setoption name Book File value /no/such/book.bin");
    const auto refused = engine_.read_until_prefix("info string");
    EXPECT_EQ(refused.back().rfind("info string book /no/such/book.bin: cannot open it", 0), 0u) << refused.back();
    EXPECT_EQ(parse_bestmove(search(position, "go depth 3").back()).move, "d1d4") << "no book after a refusal";
    engine_.send("setoption name Book File value " + path);
    EXPECT_EQ(parse_bestmove(search(position, "go depth 3").back()).move, "d1a4");
    engine_.send("setoption name Book File value <empty>");
    EXPECT_EQ(parse_bestmove(search(position, "go depth 3").back()).move, "d1d4") << "the shipped book again";
    // A value too long to hold is refused whole, not cut to another path.
    engine_.send("setoption name Book File value " + path + " " + std::string(1100, 'x'));
    engine_.send("isready");
    EXPECT_EQ(engine_.read_until_prefix("readyok"),
              (std::vector<std::string>{"info string setoption: name or value too long", "readyok"}));
    EXPECT_EQ(parse_bestmove(search(position, "go depth 3").back()).move, "d1d4");
    std::remove(path.c_str());
}

}  // namespace

namespace {

// The evaluation the eval command reports, or a marker when it is missing.
int reported_eval(EngineLines& engine, const std::string& source) {
    engine.send("eval");
    const auto lines = engine.read_until_prefix("info string eval");
    static const std::regex format("info string eval (-?[0-9]+) cp side to move \\((.*)\\)");
    std::smatch m;
    if (lines.empty() || !std::regex_match(lines.back(), m, format) || m[2] != source) return 99999;
    return std::stoi(m[1]);
}

TEST_F(UciSession, EvalFileLoadsANetworkAndRefusesBadFilesKeepingTheOneInUse) {
    const std::string position = "fen r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3";
    engine_.send("position " + position);
    const int built_in = reported_eval(engine_, "network");
    ASSERT_NE(built_in, 99999);

    // The built-in network as a file elsewhere (a blank in its path), and
    // the same file with one byte changed.
    const std::string source = std::string(KERTO_SOURCE_DIR) + "/data/kerto.nnue";
    std::ifstream in(source, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GT(bytes.size(), 64u);
    const std::string path = folder_ + "/other net.nnue";
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    const std::string broken = folder_ + "/broken.nnue";
    bytes[100] ^= 1;
    std::ofstream(broken, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));

    engine_.send("setoption name EvalFile value " + path);
    EXPECT_EQ(engine_.read_until_prefix("info string").back(), "info string EvalFile " + path + " in use");
    EXPECT_EQ(reported_eval(engine_, "network"), built_in) << "the same weights";
    for (const std::string& bad : {broken, std::string("/no/such/net.nnue"), std::string("/tmp")}) {
        engine_.send("setoption name EvalFile value " + bad);
        const std::string reply = engine_.read_until_prefix("info string").back();
        EXPECT_EQ(reply.rfind("info string network file " + bad + ": ", 0), 0u) << reply;
        EXPECT_NE(reply.find("the network in use stays"), std::string::npos) << reply;
        search(position, "go depth 4");
    }
    engine_.send("setoption name EvalFile value <empty>");
    EXPECT_EQ(engine_.read_until_prefix("info string").back(), "info string EvalFile <empty> in use");
    EXPECT_EQ(reported_eval(engine_, "network"), built_in);
    engine_.send("setoption name Use NNUE value false");
    EXPECT_NE(reported_eval(engine_, "hand-written"), 99999);
    search(position, "go depth 4");
    std::remove(path.c_str());
    std::remove(broken.c_str());
}

// The endgame tables over UCI: each load says in one line what it found; a
// search at a root the tables hold says so, reports their score and counts
// tbhits; a path set during a search is loaded after its bestmove; and
// without tables nothing of that shows.
TEST_F(UciSession, SyzygyPathLoadsBetweenSearchesAndTheReportsShowTheTables) {
    const char* env = std::getenv("KERTO_SYZYGY_DIR");
    const std::string tables = env ? env : std::string(KERTO_SOURCE_DIR) + "/../shared/testdata/syzygy";
    if (!syzygy::library_available()) GTEST_SKIP() << "built without the Syzygy probing library";
    if (!std::filesystem::is_directory(tables)) GTEST_SKIP() << "no Syzygy tables at " << tables;
    const auto has = [](const std::vector<std::string>& lines, const std::string& text) {
        return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(text) != std::string::npos; });
    };
    const auto load = [&](const std::string& path) {
        engine_.send("setoption name SyzygyPath value " + path);
        engine_.send("isready");
        std::vector<std::string> lines = engine_.read_until_prefix("readyok");
        EXPECT_FALSE(engine_.timed_out());
        return lines;
    };
    EXPECT_TRUE(has(load("/no/such/folder"),
                    "info string Syzygy: no tables found in /no/such/folder; playing on without them (no folder /no/such/folder)"));
    const auto loaded = load(tables);
    EXPECT_TRUE(has(loaded, "info string Syzygy: 35 WDL and 35 DTZ tables found, up to 4 pieces")) << loaded[0];

    // KPvK: queen or rook promotion and both king moves win; the minor promotions draw.
    const std::string won = "fen 8/1P6/8/8/8/4k3/8/4K3 w - - 0 1";
    auto lines = search(won, "go depth 8");
    EXPECT_TRUE(has(lines, "info string Syzygy: a win, DTZ 1, ranked by DTZ; 4 of 6 moves keep it"));
    EXPECT_TRUE(has(lines, " tbhits "));
    std::vector<int> depths;
    for (const std::string& line : lines) {
        if (line.rfind("info depth", 0) != 0) continue;
        EXPECT_TRUE(line.find("score cp 10000 ") != std::string::npos || line.find("score mate ") != std::string::npos) << line;
        depths.push_back(std::stoi(line.substr(std::strlen("info depth "))));
    }
    // The tables' score is in every line already, so the last one is not printed again.
    for (size_t i = 1; i < depths.size(); ++i) EXPECT_LT(depths[i - 1], depths[i]) << "depth " << depths[i] << " twice";
    const std::string move = parse_bestmove(lines.back()).move;
    EXPECT_TRUE(move == "b7b8q" || move == "b7b8r" || move == "e1d1" || move == "e1f1") << move;

    // A new path during a search: the bestmove first, then the load.
    engine_.send("position fen 8/8/8/8/8/2p5/1k6/4K2R w - - 0 1");
    engine_.send("go infinite");
    engine_.send("setoption name SyzygyPath value <empty>");
    engine_.send("isready");
    lines = engine_.read_until_prefix("readyok");
    ASSERT_FALSE(engine_.timed_out());
    const auto bestmove = std::find_if(lines.begin(), lines.end(), is_bestmove);
    const auto unloaded = std::find(lines.begin(), lines.end(), "info string Syzygy tables unloaded");
    ASSERT_NE(bestmove, lines.end());
    ASSERT_NE(unloaded, lines.end());
    EXPECT_LT(bestmove - lines.begin(), unloaded - lines.begin());

    lines = search(won, "go depth 8");
    EXPECT_FALSE(has(lines, "tbhits"));
    EXPECT_FALSE(has(lines, "Syzygy"));
}

}  // namespace
