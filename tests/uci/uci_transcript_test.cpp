// UCI sessions with the real engine binary: the handshake, isready during a
// search, the position command with castling, en passant and promotion,
// every kind of go with exactly one bestmove each, pondering, options, mate
// scores and quit in the middle of a search.
#include <algorithm>
#include <regex>
#include <string>
#include <vector>

#include "engine_process.h"
#include "position/make_move.h"
#include "uci_fixture.h"

namespace {

using namespace uci_fixture;

const std::string ENGINE = std::string(KERTO_BINARY_DIR) + "/kerto";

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

    EngineProcess engine_{ENGINE};
    std::vector<std::string> handshake_;
};

TEST_F(UciSession, HandshakeNamesTheEngineAndItsOptions) {
    const auto first = std::find(handshake_.begin(), handshake_.end(), "id name Kerto 0.5.0 PM");
    ASSERT_NE(first, handshake_.end());
    const std::vector<std::string> golden = {
        "id name Kerto 0.5.0 PM",
        "id author Quillore",
        "option name Hash type spin default 32 min 1 max 2048",
        "option name Ponder type check default true",
        "option name OwnBook type check default true",
        "option name Move Overhead type spin default 50 min 0 max 5000",
        "option name Clear Hash type button",
        "option name Style type combo default Modern var Modern var Classic",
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
        if (std::regex_search(line, m, std::regex("^info depth (\\d+) seldepth \\d+ score (cp -?\\d+|mate -?\\d+) nodes \\d+ nps \\d+ hashfull \\d+ time \\d+ pv( [a-h][1-8][a-h][1-8][qrbn]?)+$")))
            deepest = std::max(deepest, std::stoi(m[1]));
        else
            EXPECT_TRUE(is_bestmove(line)) << line;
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
    // Mate in two: 1. Rh7 Kb8 (forced) 2. Rh8#. The reply is the ponder move.
    lines = search("fen k7/8/2K5/8/8/8/8/7R w - - 0 1", "go mate 2");
    bool mate_in_two = false;
    for (const std::string& l : lines) mate_in_two |= l.find(" score mate 2 ") != std::string::npos;
    EXPECT_TRUE(mate_in_two);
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
    EXPECT_EQ(lines.back(), "info string Hash 48 MB in use") << "the largest power of two of entries in 64 MB";
    engine_.send("setoption name Hash value 0");
    EXPECT_EQ(engine_.read_until_prefix("info string Hash").back(), "info string Hash 0 MB in use");
    engine_.send("setoption name Hash value 8");
    EXPECT_EQ(engine_.read_until_prefix("info string Hash").back(), "info string Hash 6 MB in use");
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

}  // namespace
