// "kerto genfens" through the real binary, as OpenBench's client runs it:
// the count of FEN lines, their distinctness, the same lines for the same
// seed, each FEN taken by the engine's own "position fen" with legal moves,
// the plies argument, the book form, Chess960, a private network, and every
// refused argument (one line, status 1, no FEN).
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine/openings.h"
#include "engine_process.h"
#include "scratch_directory.h"

namespace {

constexpr double HANG_GUARD_SECONDS = 300;
constexpr const char* FEN_PREFIX = "info string genfens ";
constexpr const char* CHESS960_ON = "setoption name UCI_Chess960 value true";

struct GenfensRun {
    int status;
    std::string output;
    std::vector<std::string> fens;  // the client's reading: the text after the prefix
};

GenfensRun run_engine(const std::vector<std::string>& args, const std::string& directory = "") {
    EngineProcess e(args, directory);
    e.close_input();
    GenfensRun run{e.wait_exit(HANG_GUARD_SECONDS), e.output(), {}};
    std::istringstream lines(run.output);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind(FEN_PREFIX, 0) == 0) run.fens.push_back(line.substr(std::strlen(FEN_PREFIX)));
    return run;
}

std::vector<std::string> fields_of(const std::string& fen) {
    std::istringstream in(fen);
    std::vector<std::string> out;
    for (std::string f; in >> f;) out.push_back(f);
    return out;
}

std::string first_four(const std::string& fen) {
    const std::vector<std::string> f = fields_of(fen);
    return f.size() < 4 ? fen : f[0] + " " + f[1] + " " + f[2] + " " + f[3];
}

// Each FEN in a UCI session of the engine: "position fen" takes it as it is
// (the board diagram's FEN line is its first four fields) and "go perft 1"
// finds legal moves.
void expect_engine_takes(const std::vector<std::string>& fens, bool chess960) {
    EngineProcess e;
    std::string script = "uci\n";
    if (chess960) script += std::string(CHESS960_ON) + "\n";
    for (const std::string& fen : fens) script += "position fen " + fen + "\nd\ngo perft 1\n";
    e.send(script + "quit\n");
    ASSERT_EQ(e.wait_exit(HANG_GUARD_SECONDS), 0);
    const std::string& out = e.output();
    EXPECT_EQ(out.find("invalid FEN"), std::string::npos) << out;
    EXPECT_EQ(out.find("Nodes searched: 0\n"), std::string::npos) << "an opening without a legal move";
    size_t from = 0;
    for (const std::string& fen : fens) {
        const size_t at = out.find(std::string(1, '\n').append(first_four(fen)).append(1, '\n'), from);
        EXPECT_NE(at, std::string::npos) << fen;
        if (at != std::string::npos) from = at;
    }
}

std::string write_file(const std::string& name, const std::string& text) {
    const std::string path = scratch_directory() + "/" + name;
    std::ofstream(path) << text;
    return path;
}

TEST(GenfensArguments, CountDistinctAndTheSameLinesForTheSameSeed) {
    const GenfensRun a = run_engine({"genfens 300 seed 7 book None", "quit"});
    ASSERT_EQ(a.status, 0) << a.output;
    ASSERT_EQ(a.fens.size(), 300u) << a.output;
    std::set<std::string> distinct;
    for (const std::string& fen : a.fens) {
        distinct.insert(first_four(fen));
        const std::vector<std::string> f = fields_of(fen);
        ASSERT_EQ(f.size(), 6u) << fen;  // the client reads the clocks from fields 5 and 6
        // The default plies from the start position: White to move at move 5.
        EXPECT_EQ(f[1], "w") << fen;
        EXPECT_EQ(f[5], "5") << fen;
    }
    EXPECT_EQ(distinct.size(), 300u);
    EXPECT_EQ(run_engine({"genfens 300 seed 7 book None", "quit"}).fens, a.fens);
    // The words as separate arguments are the same command.
    EXPECT_EQ(run_engine({"genfens", "300", "seed", "7", "book", "None", "quit"}).fens, a.fens);
    const GenfensRun other = run_engine({"genfens 300 seed 8 book None", "quit"});
    EXPECT_NE(other.fens, a.fens);
    expect_engine_takes(a.fens, false);
}

TEST(GenfensArguments, TheExtraArgumentSetsThePlies) {
    struct Case {
        const char* plies;
        const char* side;
        const char* fullmove;
    };
    for (const Case c : {Case{"3", "b", "2"}, Case{"12", "w", "7"}}) {
        const GenfensRun run = run_engine({std::string("genfens 20 seed 1 book None ") + c.plies, "quit"});
        ASSERT_EQ(run.fens.size(), 20u) << run.output;
        for (const std::string& fen : run.fens) {
            EXPECT_EQ(fields_of(fen)[1], c.side) << fen;
            EXPECT_EQ(fields_of(fen)[5], c.fullmove) << fen;
        }
        expect_engine_takes(run.fens, false);
    }
    // No plies: the start position is the only opening.
    const GenfensRun one = run_engine({"genfens 1 seed 1 book None 0", "quit"});
    ASSERT_EQ(one.fens.size(), 1u) << one.output;
    EXPECT_EQ(one.fens[0], "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
}

TEST(GenfensArguments, ABookGivesItsLinesContinuedByRandomPlies) {
    // EPD with and without clocks, a FEN with them, a blank line and a comment.
    const std::string book = write_file("book.epd",
                                        "rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq - hmvc 0; fmvn 2;\n"
                                        "\n"
                                        "# a comment\n"
                                        "r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3\n"
                                        "rnbqkb1r/pppppppp/5n2/8/3P4/8/PPP1PPPP/RNBQKBNR w KQkq - c0 \"Indian\";\n");
    const std::set<std::string> lines = {
        "rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq - 0 2",
        "r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3",
        "rnbqkb1r/pppppppp/5n2/8/3P4/8/PPP1PPPP/RNBQKBNR w KQkq - 0 1",
    };
    // No plies: the book lines themselves, each once.
    const GenfensRun own = run_engine({"genfens 3 seed 5 book " + book + " 0", "quit"});
    ASSERT_EQ(own.status, 0) << own.output;
    EXPECT_EQ(std::set<std::string>(own.fens.begin(), own.fens.end()), lines);
    // More than the book holds: an error after the lines it has.
    const GenfensRun more = run_engine({"genfens 4 seed 5 book " + book + " 0", "quit"});
    EXPECT_EQ(more.status, 1) << more.output;
    EXPECT_EQ(more.fens.size(), 3u);
    EXPECT_NE(more.output.find("genfens: only 3 distinct openings of 4"), std::string::npos) << more.output;
    // The default two plies after a line: a full move later, the same side to move.
    const GenfensRun run = run_engine({"genfens 40 seed 5 book " + book, "quit"});
    ASSERT_EQ(run.status, 0) << run.output;
    ASSERT_EQ(run.fens.size(), 40u);
    std::set<std::string> distinct;
    for (const std::string& fen : run.fens) {
        distinct.insert(first_four(fen));
        const std::vector<std::string> f = fields_of(fen);
        EXPECT_EQ(f[1], "w") << fen;
        EXPECT_TRUE(f[5] == "3" || f[5] == "4" || f[5] == "2") << fen;
    }
    EXPECT_EQ(distinct.size(), 40u);
    expect_engine_takes(run.fens, false);
}

TEST(GenfensArguments, Chess960GivesXFenOpeningsFromRandomStartPositions) {
    const GenfensRun run = run_engine({CHESS960_ON, "genfens 60 seed 3 book None", "quit"});
    ASSERT_EQ(run.status, 0) << run.output;
    ASSERT_EQ(run.fens.size(), 60u) << run.output;
    std::set<std::string> back_ranks;
    for (const std::string& fen : run.fens) {
        const std::string board = fields_of(fen)[0];
        back_ranks.insert(board.substr(board.rfind('/') + 1));
        // X-FEN: KQkq, or a rook's file where it is not the outermost.
        EXPECT_EQ(fields_of(fen)[2].find_first_not_of("KQkqABCDEFGHabcdefgh-"), std::string::npos) << fen;
    }
    EXPECT_GT(back_ranks.size(), 30u) << "random start positions";
    // A book named as OpenBench's client names a Chess960 book is read as
    // Chess960, with the option or without it: the castling rights stay.
    const std::string frc = write_file("frc-book.epd", "rnbbqnkr/pppppppp/8/8/8/8/PPPPPPPP/RNBBQNKR w HAha - 0 1\n");
    const std::string kept = "rnbbqnkr/pppppppp/8/8/8/8/PPPPPPPP/RNBBQNKR w KQkq - 0 1";
    EXPECT_EQ(run_engine({"genfens 1 seed 1 book " + frc + " 0", "quit"}).fens, std::vector<std::string>{kept});
    EXPECT_EQ(run_engine({CHESS960_ON, "genfens 1 seed 1 book " + frc + " 0", "quit"}).fens,
              std::vector<std::string>{kept});
    EXPECT_EQ(run_engine({CHESS960_ON, "genfens 60 seed 3 book None", "quit"}).fens, run.fens);
    expect_engine_takes(run.fens, true);
}

TEST(GenfensArguments, APrivateNetworkIsUsedAndARefusedOneEndsTheRun) {
    const GenfensRun with_net =
        run_engine({"setoption name EvalFile value " KERTO_SOURCE_DIR "/data/kerto.nnue", "genfens 5 seed 1 book None",
                    "quit"});
    EXPECT_EQ(with_net.status, 0) << with_net.output;
    EXPECT_EQ(with_net.fens.size(), 5u);
    const std::string bad = write_file("bad.nnue", "not a network");
    const GenfensRun refused =
        run_engine({"setoption name EvalFile value " + bad, "genfens 5 seed 1 book None", "quit"});
    EXPECT_EQ(refused.status, 1) << refused.output;
    EXPECT_TRUE(refused.fens.empty());
    EXPECT_NE(refused.output.find("genfens: the network " + bad + " was refused"), std::string::npos) << refused.output;
}

TEST(GenfensArguments, EachWrongArgumentGetsOneLineAndStatusOne) {
    const std::string bad_book =
        write_file("bad.epd", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -\nnot a fen\n");
    const std::string empty_book = write_file("empty.epd", "\n# nothing\n");
    struct Case {
        std::string command;
        std::string says;
    };
    const std::vector<Case> cases = {
        {"genfens", "the number of openings is missing"},
        {"genfens ten seed 1 book None", "the number of openings is 1 to 100000000, not ten"},
        {"genfens 0 seed 1 book None", "not 0"},
        {"genfens -5 seed 1 book None", "not -5"},
        {"genfens 5", "the seed is missing"},
        {"genfens 5 sed 1 book None", "the seed is missing"},
        {"genfens 5 seed x book None", "the seed is a whole number, not x"},
        {"genfens 5 seed 1", "the book is missing"},
        {"genfens 5 seed 1 book", "the book is missing"},
        {"genfens 5 seed 1 book /no/such/book.epd", "cannot read the book /no/such/book.epd"},
        {"genfens 5 seed 1 book " + bad_book, "line 2, is no position: not a fen"},
        {"genfens 5 seed 1 book " + empty_book, "holds no position"},
        {"genfens 5 seed 1 book None 41", "the plies are 0 to 40, not 41"},
        {"genfens 5 seed 1 book None x", "not x"},
        {"genfens 5 seed 1 book None 8 9", "unexpected 9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        const GenfensRun run = run_engine({c.command, "quit"});
        EXPECT_EQ(run.status, 1) << run.output;
        EXPECT_TRUE(run.fens.empty()) << run.output;
        int error_lines = 0;
        std::istringstream lines(run.output);
        for (std::string line; std::getline(lines, line);)
            if (line.rfind("genfens: ", 0) == 0) {
                ++error_lines;
                EXPECT_NE(line.find(c.says), std::string::npos) << line;
            }
        EXPECT_EQ(error_lines, 1) << run.output;
    }
}

}  // namespace
