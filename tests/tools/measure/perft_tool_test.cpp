// The kerto-perft program: arguments, divide output and the summary line.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <sys/wait.h>

namespace {

// Runs the built kerto-perft through a shell and judges it by its exit status and its printed
// text. run_perft gathers both output streams into one Outcome, last_line cuts out the final line,
// and summary_reads parses that line and compares depth and node count. Times and rates differ
// from run to run, so they only have to be non-negative.
struct Outcome {
    int status;
    std::string output;
};

Outcome run_perft(const std::string& arguments) {
    // The shell splits the arguments, so a test quotes a FEN to pass it as one. Joining stderr to
    // stdout lets the usage text be found on either stream.
    const std::string command = std::string(KERTO_BINARY_DIR) + "/kerto-perft " + arguments + " 2>&1";
    std::FILE* pipe = popen(command.c_str(), "r");
    // No exit code is negative, so -1 fails each status check when the pipe cannot be opened.
    Outcome r{-1, ""};
    if (pipe == nullptr) return r;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) r.output.append(buffer, n);
    // pclose waits for the child and returns a wait status, not an exit code, hence the macros
    // below.
    const int raw = pclose(pipe);
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return r;
}

std::string last_line(const std::string& text) {
    // Trailing newlines go first, or the last line of "a\nb\n" would be empty instead of "b".
    std::string t = text;
    while (!t.empty() && t.back() == '\n') t.pop_back();
    return t.substr(t.rfind('\n') == std::string::npos ? 0 : t.rfind('\n') + 1);
}

// "perft D: N nodes, T s, R M nodes/s", nothing more.
bool summary_reads(const std::string& line, int depth, unsigned long long nodes) {
    int d = 0, used = 0;
    unsigned long long n = 0;
    double seconds = -1, rate = -1;
    // %n stores the characters read so far but is not counted in the return value, so a full match
    // gives 4, not 5.
    if (std::sscanf(line.c_str(), "perft %d: %llu nodes, %lf s, %lf M nodes/s%n", &d, &n, &seconds, &rate, &used) != 4)
        return false;
    // Text after "nodes/s" leaves used short of the line's length and fails the match.
    return used == static_cast<int>(line.size()) && d == depth && n == nodes && seconds >= 0 && rate >= 0;
}

TEST(PerftTool, CountsTheStartPositionByDefault) {
    const Outcome r = run_perft("3");
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(summary_reads(last_line(r.output), 3, 8902)) << r.output;
}

TEST(PerftTool, TakesTheFenAsOneArgumentOrAsItsFields) {
    const char* fen = "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -";
    // Unquoted, the four FEN fields reach the program as separate arguments after the depth.
    for (const std::string& args : {std::string("2 '") + fen + "'", std::string("2 ") + fen}) {
        const Outcome r = run_perft(args);
        EXPECT_EQ(r.status, 0) << args;
        EXPECT_TRUE(summary_reads(last_line(r.output), 2, 2039)) << r.output;
    }
}

// Shredder-FEN is read as Chess960 by itself, X-FEN with --chess960; the
// divide lines write castling as the king taking its rook.
TEST(PerftTool, ReadsChess960Positions) {
    const char* shredder = "bqnb1rkr/pp3ppp/3ppn2/2p5/5P2/P2P4/NPP1P1PP/BQ1BNRKR w HFhf - 2 9";
    const Outcome a = run_perft(std::string("3 '") + shredder + "'");
    EXPECT_TRUE(summary_reads(last_line(a.output), 3, 12189)) << a.output;
    const Outcome b = run_perft("--chess960 --divide 1 '4k3/8/8/8/8/8/8/RK6 w Q -'");
    EXPECT_NE(b.output.find("b1a1: 1"), std::string::npos) << b.output;
    // Seven rook moves up the a-file, four king moves and the castling make 12; the run without
    // --chess960 loses just the castling.
    EXPECT_TRUE(summary_reads(last_line(b.output), 1, 12)) << b.output;
    // Without it KQkq keep their normal meaning: no king on e1, no castling.
    const Outcome c = run_perft("1 '4k3/8/8/8/8/8/8/RK6 w Q -'");
    EXPECT_TRUE(summary_reads(last_line(c.output), 1, 11)) << c.output;
}

TEST(PerftTool, DivideListsEveryRootMove) {
    const Outcome r = run_perft("--divide 2 '8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - -'");
    EXPECT_EQ(r.status, 0);
    // One "move: count" line per legal root move, then the summary.
    std::istringstream lines(r.output);
    std::string line;
    int moves = 0;
    long sum = 0;
    // The loop stops with the summary still in line, where the last check reads it.
    while (std::getline(lines, line) && line.rfind("perft ", 0) != 0) {
        char from_file, from_rank, to_file, to_rank;
        long count = 0;
        // The pattern has no room for a promotion letter; this position has no pawn that can
        // promote at the root.
        ASSERT_EQ(std::sscanf(line.c_str(), "%c%c%c%c: %ld", &from_file, &from_rank, &to_file, &to_rank, &count), 5)
            << line;
        ++moves;
        sum += count;
    }
    EXPECT_EQ(moves, 14);
    // At depth 2 each count is the number of replies to that move, so they add up to the summary's
    // total.
    EXPECT_EQ(sum, 191);
    EXPECT_NE(r.output.find("e2e4: "), std::string::npos);
    EXPECT_TRUE(summary_reads(line, 2, 191)) << line;
}

TEST(PerftTool, BadArgumentsGetUsageAndStatusTwo) {
    // The rows cover a missing depth, depths out of range or not a number, an unknown option,
    // castling with a rook on the h-file where none stands, a board without a white king, and text
    // that is no FEN.
    for (const char* args : {"", "0", "65", "-3", "two", "3x", "--divide", "--split 3", "--chess960",
                             "--chess960 3 '4k3/8/8/8/8/8/8/RK6 w H -'",
                             "3 '4k3/8/8/8/8/8/8/8 w - -'", "3 'nonsense'"}) {
        const Outcome r = run_perft(args);
        EXPECT_EQ(r.status, 2) << "'" << args << "'";
        EXPECT_NE(r.output.find("usage: kerto-perft [--divide] [--chess960] DEPTH [FEN]"), std::string::npos) << args;
    }
}

}  // namespace
