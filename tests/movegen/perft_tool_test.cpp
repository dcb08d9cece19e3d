// The kerto-perft program: arguments, divide output and the summary line.
#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <string>
#include <sys/wait.h>

namespace {

// A status of -1 stands for a pipe that could not be opened or a program that did not exit
// normally, so it matches neither the 0 nor the 2 the tests expect.
struct Outcome {
    int status;
    std::string output;
};

Outcome run_perft(const std::string& arguments) {
    // popen hands the command to the shell, so quotes inside the arguments group words as they
    // would at a prompt. Standard error joins the output because the pipe carries standard output
    // only.
    const std::string command = std::string(KERTO_BINARY_DIR) + "/kerto-perft " + arguments + " 2>&1";
    std::FILE* pipe = popen(command.c_str(), "r");
    Outcome r{-1, ""};
    if (pipe == nullptr) return r;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) r.output.append(buffer, n);
    const int raw = pclose(pipe);
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return r;
}

// Trailing newlines go first, or the text after the last one would be empty; text without a
// newline is returned whole.
std::string last_line(const std::string& text) {
    std::string t = text;
    while (!t.empty() && t.back() == '\n') t.pop_back();
    return t.substr(t.rfind('\n') == std::string::npos ? 0 : t.rfind('\n') + 1);
}

TEST(PerftTool, CountsTheStartPositionByDefault) {
    const Outcome r = run_perft("3");
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(std::regex_match(last_line(r.output),
                                 std::regex(R"(perft 3: 8902 nodes, [0-9]+\.[0-9]+ s, [0-9]+\.[0-9]+ M nodes/s)")))
        << r.output;
}

TEST(PerftTool, TakesTheFenAsOneArgumentOrAsItsFields) {
    const char* fen = "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -";
    // With quotes the shell passes the FEN as one argument, without them as four.
    for (const std::string& args : {std::string("2 '") + fen + "'", std::string("2 ") + fen}) {
        const Outcome r = run_perft(args);
        EXPECT_EQ(r.status, 0) << args;
        EXPECT_NE(last_line(r.output).find("perft 2: 2039 nodes"), std::string::npos) << r.output;
    }
}

TEST(PerftTool, DivideListsEveryRootMove) {
    const Outcome r = run_perft("--divide 2 '8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - -'");
    EXPECT_EQ(r.status, 0);
    std::smatch m;
    // The count must run to the end of its line, which keeps the summary line out of the sum.
    const std::regex line(R"(([a-h][1-8][a-h][1-8][qrbn]?): ([0-9]+)\n)");
    int moves = 0;
    long sum = 0;
    for (auto it = std::sregex_iterator(r.output.begin(), r.output.end(), line); it != std::sregex_iterator(); ++it) {
        ++moves;
        sum += std::stol((*it)[2]);
    }
    EXPECT_EQ(moves, 14);
    EXPECT_EQ(sum, 191);
    EXPECT_NE(r.output.find("e2e4: "), std::string::npos);
    EXPECT_NE(last_line(r.output).find("perft 2: 191 nodes"), std::string::npos);
}

TEST(PerftTool, BadArgumentsGetUsageAndStatusTwo) {
    // 3x must not pass as 3, and the first FEN is refused because it has no white king.
    for (const char* args : {"", "0", "65", "-3", "two", "3x", "--divide", "--split 3",
                             "3 '4k3/8/8/8/8/8/8/8 w - -'", "3 'nonsense'"}) {
        const Outcome r = run_perft(args);
        EXPECT_EQ(r.status, 2) << "'" << args << "'";
        EXPECT_NE(r.output.find("usage: kerto-perft [--divide] DEPTH [FEN]"), std::string::npos) << args;
    }
}

}  // namespace
