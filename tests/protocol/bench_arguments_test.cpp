// "kerto bench" through the real binary, as test clients run it: the count
// the README quotes, the same count on every run and with any Hash, Threads
// or Style given before it, kerto-bench's count at the same depth, networks
// chosen by a setoption argument, refused depths, and the closing lines read
// the way the clients read them.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "engine_process.h"
#include "entry/bench_arguments.h"
#include "nnue/embedded_network.h"
#include "nnue/network.h"

namespace {

// Far beyond any bench here: only guards against a hang.
constexpr double HANG_GUARD_SECONDS = 900;

// The reading of a test client: the last line holding a number next to
// "nodes" and the last holding one next to "nps", punctuation ignored. A
// line with two different numbers next to its word could be read either
// way; it reads as 0 here.
struct ClientReading {
    uint64_t nodes = 0;
    uint64_t nps = 0;
};

bool is_number(const std::string& word) {
    return !word.empty() && word.find_first_not_of("0123456789") == std::string::npos;
}

// The number next to `key` in the line's words: -1 for none, 0 when two differ.
long long number_next_to(const std::vector<std::string>& words, const std::string& key) {
    long long found = -1;
    for (size_t i = 0; i < words.size(); ++i) {
        if (words[i] != key) continue;
        for (size_t j : {i - 1, i + 1}) {
            if (j >= words.size() || !is_number(words[j])) continue;  // i - 1 wraps at 0
            const long long n = std::stoll(words[j]);
            found = found < 0 || found == n ? n : 0;
        }
    }
    return found;
}

ClientReading read_like_a_client(const std::string& output) {
    ClientReading reading;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        for (char& c : line) c = std::isalnum(static_cast<unsigned char>(c)) ? static_cast<char>(std::tolower(c)) : ' ';
        std::istringstream split(line);
        const std::vector<std::string> words{std::istream_iterator<std::string>(split), {}};
        if (const long long n = number_next_to(words, "nodes"); n >= 0) reading.nodes = static_cast<uint64_t>(n);
        if (const long long n = number_next_to(words, "nps"); n >= 0) reading.nps = static_cast<uint64_t>(n);
    }
    return reading;
}

struct EngineRun {
    int status;
    std::string output;
};

EngineRun run_engine(const std::vector<std::string>& args) {
    EngineProcess e(args);
    e.close_input();
    const int status = e.wait_exit(HANG_GUARD_SECONDS);
    return {status, e.output()};
}

// The count of a bench run: the client's reading, checked against the
// positions' own lines, which must add up to it.
uint64_t bench_count(const EngineRun& run) {
    EXPECT_EQ(run.status, 0) << run.output;
    const ClientReading reading = read_like_a_client(run.output);
    EXPECT_GT(reading.nps, 0u) << run.output;
    const std::regex position_line("position +\\d+: +(\\d+) nodes");
    uint64_t sum = 0;
    int positions = 0;
    std::istringstream lines(run.output);
    for (std::string line; std::getline(lines, line);) {
        std::smatch m;
        if (!std::regex_match(line, m, position_line)) continue;
        sum += std::stoull(m[1]);
        ++positions;
    }
    EXPECT_EQ(positions, 33) << run.output;
    EXPECT_EQ(sum, reading.nodes) << run.output;
    return reading.nodes;
}

// kerto-bench's "Bench: N" with the arguments.
uint64_t kerto_bench_count(const std::string& args) {
    const std::string command = std::string(KERTO_BINARY_DIR) + "/kerto-bench " + args + " 2>&1";
    std::FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return 0;
    std::string output;
    char chunk[4096];
    size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, pipe)) > 0) output.append(chunk, got);
    EXPECT_EQ(pclose(pipe), 0) << command << "\n" << output;
    std::smatch m;
    if (!std::regex_search(output, m, std::regex("\nBench: (\\d+)\n"))) return 0;
    return std::stoull(m[1]);
}

TEST(BenchArguments, TheReadmeQuotesTheCountOfTheDefaultBench) {
    std::ifstream readme(KERTO_SOURCE_DIR "/README.md");
    ASSERT_TRUE(readme) << "README.md";
    const std::regex quoted("^ *Bench: (\\d+) *$");
    std::vector<uint64_t> counts;
    for (std::string line; std::getline(readme, line);) {
        std::smatch m;
        if (std::regex_match(line, m, quoted)) counts.push_back(std::stoull(m[1]));
    }
    ASSERT_EQ(counts.size(), 1u) << "one line \"Bench: N\" in the README";
    EXPECT_EQ(bench_count(run_engine({"bench"})), counts[0]);
}

// Fresh tables of fixed sizes, one thread, the Modern style: whatever comes
// before it, the bench counts what kerto-bench counts from a fresh process.
TEST(BenchArguments, EveryRunAndAnyHashThreadsOrStyleGiveKertoBenchsCount) {
    const uint64_t expected = kerto_bench_count("8");
    ASSERT_GT(expected, 0u);
    const std::vector<std::vector<std::string>> command_lines = {
        {"bench", "8"},
        {"bench", "8"},
        {"setoption name Hash value 1", "setoption name Threads value 3", "setoption name Style value Classic",
         "bench", "8", "quit"},
        // Modern's helpers, started by the setting, are gone before the
        // tables are sized: they once shared the Hash out again over theirs.
        {"setoption name Hash value 1", "setoption name Threads value 3", "bench", "8", "quit"},
        {"setoption name Hash value 300", "setoption name OwnBook value true", "bench", "8", "quit"},
    };
    for (const auto& args : command_lines) {
        SCOPED_TRACE(args.front());
        EXPECT_EQ(bench_count(run_engine(args)), expected);
    }
}

// A network file or the hand-written evaluation chosen before the bench is
// the one it runs with; a refused file is said, and no bench runs: a count
// of another network would mislead the client.
TEST(BenchArguments, SetoptionBeforeBenchChoosesTheEvaluation) {
    // The built-in network with its output weights negated, in a folder
    // whose name has a blank: the option's value keeps it.
    std::vector<unsigned char> image(nnue::embedded_network_data(),
                                     nnue::embedded_network_data() + nnue::embedded_network_size());
    ASSERT_EQ(image.size(), nnue::FILE_SIZE);
    const size_t output_weights = nnue::HEADER_SIZE + 2 * (nnue::INPUTS * nnue::HIDDEN + nnue::HIDDEN);
    for (size_t i = 0; i < 2 * nnue::HIDDEN; ++i) {
        unsigned char* w = &image[output_weights + 2 * i];
        const auto negated = static_cast<uint16_t>(-static_cast<int16_t>(w[0] | (w[1] << 8)));
        w[0] = static_cast<unsigned char>(negated);
        w[1] = static_cast<unsigned char>(negated >> 8);
    }
    const uint64_t hash = nnue::fnv1a64(&image[nnue::HEADER_SIZE], nnue::BODY_SIZE);
    for (int b = 0; b < 8; ++b) image[40 + b] = static_cast<unsigned char>(hash >> (8 * b));
    const std::filesystem::path folder = std::filesystem::absolute(scratch_directory()) / "a folder";
    std::filesystem::create_directories(folder);
    const std::string network = (folder / "other.nnue").string();
    std::ofstream(network, std::ios::binary).write(reinterpret_cast<const char*>(image.data()), image.size());

    const uint64_t built_in = kerto_bench_count("6");
    struct Case {
        std::string setoption;
        std::string kerto_bench_args;
        std::string said;
    };
    const Case cases[] = {
        {"setoption name EvalFile value " + network, "--eval-file '" + network + "' 6", "EvalFile " + network + " in use"},
        {"setoption name Use NNUE value false", "--eval hand 6", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setoption);
        const EngineRun run = run_engine({c.setoption, "bench", "6", "quit"});
        const uint64_t expected = kerto_bench_count(c.kerto_bench_args);
        EXPECT_EQ(bench_count(run), expected);
        EXPECT_EQ(expected == built_in, c.kerto_bench_args == "6") << "the evaluation must change the count";
        if (!c.said.empty()) {
            EXPECT_NE(run.output.find("info string " + c.said), std::string::npos) << run.output;
        }
    }
    const EngineRun refused = run_engine({"setoption name EvalFile value /no/such/file.nnue", "bench", "6"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.output.find("info string network file /no/such/file.nnue"), std::string::npos) << refused.output;
    EXPECT_NE(refused.output.find("bench: the network /no/such/file.nnue was refused"), std::string::npos)
        << refused.output;
    EXPECT_EQ(refused.output.find("Nodes searched"), std::string::npos) << refused.output;
}

TEST(BenchArguments, ADepthOutsideOneToSixtyFourIsRefused) {
    for (const char* depth : {"0", "65", "7x", "-2"}) {
        SCOPED_TRACE(depth);
        const EngineRun run = run_engine({"bench", depth});
        EXPECT_EQ(run.status, 2);
        EXPECT_NE(run.output.find(std::string("bench: the depth is 1 to 64 plies, not ") + depth + "\n"),
                  std::string::npos)
            << run.output;
        EXPECT_EQ(run.output.find("Nodes searched"), std::string::npos) << run.output;
    }
}

// Only setoption commands may come before "bench"; other arguments stay one
// xboard command line, whose own "bench" command is another one.
TEST(BenchArguments, OnlySetoptionCommandsBeforeBenchMakeTheBenchCommandLine) {
    struct Case {
        std::vector<const char*> words;
        bool bench;
    };
    const Case cases[] = {
        {{"bench"}, true},
        {{"bench", "12", "quit"}, true},
        {{"setoption name EvalFile value a b.nnue", "setoption name Hash value 1", "bench"}, true},
        {{}, false},
        {{"setoption name Hash value 1"}, false},
        {{"ping", "1", "bench"}, false},
        {{"setoption name Hash value 1", "ping", "bench"}, false},
        {{"setoption", "bench"}, false},
        {{"benchsearch"}, false},
        {{"-bench"}, false},
    };
    for (const Case& c : cases) {
        std::vector<char*> words;
        for (const char* w : c.words) words.push_back(const_cast<char*>(w));
        words.push_back(nullptr);
        EXPECT_EQ(is_bench_command_line(words.data()), c.bench) << (c.words.empty() ? "(none)" : c.words.front());
    }
}

}  // namespace
