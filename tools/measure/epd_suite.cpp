// kerto-epd: runs an EPD test suite (Win at Chess and the like) on a UCI
// engine at a fixed time a position and counts the solved positions.
//
//   kerto-epd --engine CMD [--dir DIR] [--option NAME=VALUE]... [--ms N]
//             [--first N] [--count N] [--verbose] FILE
//
// A position is solved when the engine's bestmove is one of its "bm" moves
// and none of its "am" moves. The suite's moves are SAN, read with the
// engine's own SAN reader against the position, so any UCI engine is judged
// the same way. CMD is split at blanks and run without a shell, in DIR.
// Prints one line a position, then "solved: S/T" and the median depth of the
// last "info depth" line of each search, when the engine reports one.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "book/san.h"
#include "uci/uci.h"
#include "position/fen.h"
#include "position/keys.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int HANDSHAKE_MS = 20000;
// Added to the move time as the wait for each line of a search: with --ms 1000, main waits up to
// 11000 ms for the next line.
constexpr int ANSWER_GRACE_MS = 10000;  // past the move time plus this, the engine is hung

// Splits at any run of whitespace, newlines included, so no word is ever empty and a blank text
// gives an empty list.
std::vector<std::string> split_words(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> words;
    for (std::string w; in >> w;) words.push_back(w);
    return words;
}

// --- The engine process --------------------------------------------------------

class Engine {
public:
    // Forks the engine with its standard input and output on two pipes. True means only that the
    // fork worked: a failed chdir or exec ends the child, which the parent notices as an end of
    // output in its first wait_for.
    bool start(const std::vector<std::string>& argv, const std::string& dir) {
        int to_child[2], from_child[2];
        if (pipe(to_child) != 0 || pipe(from_child) != 0) return false;
        pid_ = fork();
        if (pid_ < 0) return false;
        if (pid_ == 0) {
            dup2(to_child[0], STDIN_FILENO);
            dup2(from_child[1], STDOUT_FILENO);
            // The child must drop its copy of to_child[1] too, or it would hold its own input open
            // and never see the end when stop() closes in_.
            for (int fd : {to_child[0], to_child[1], from_child[0], from_child[1]}) close(fd);
            // _exit skips the exit handlers and stdio buffers copied from the parent, which would
            // otherwise run or be flushed twice.
            if (!dir.empty() && chdir(dir.c_str()) != 0) _exit(126);
            std::vector<char*> args;
            for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
            args.push_back(nullptr);
            execvp(args[0], args.data());
            _exit(127);
        }
        // Closing the parent's copy of the child's ends lets read() report the end of output once
        // the engine exits; with from_child[1] still open here it would just time out.
        close(to_child[0]);
        close(from_child[1]);
        in_ = to_child[1];
        out_ = from_child[0];
        return true;
    }

    // Adds the newline that ends a UCI command. False once the engine no longer reads its input.
    bool send(const std::string& line) {
        const std::string text = line + "\n";
        size_t done = 0;
        while (done < text.size()) {
            // A pipe may take only part of the text, so the loop carries on from the bytes already
            // written.
            const ssize_t n = write(in_, text.data() + done, text.size() - done);
            if (n <= 0) return false;
            done += static_cast<size_t>(n);
        }
        return true;
    }

    // Next line of output within `timeout_ms`; false on a time-out or when
    // the output has ended.
    bool read_line(std::string& line, int64_t timeout_ms) {
        const Clock::time_point start = Clock::now();
        for (;;) {
            // Lines already buffered are served before any wait. One read may bring "id name
            // X\nuciok\n", and the second line then comes from buffer_ without a poll.
            const size_t newline = buffer_.find('\n');
            if (newline != std::string::npos) {
                line = buffer_.substr(0, newline);
                buffer_.erase(0, newline + 1);
                // Accepts engines that end their lines with CR LF.
                if (!line.empty() && line.back() == '\r') line.pop_back();
                return true;
            }
            const int64_t left =
                timeout_ms - std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
            if (left <= 0) return false;
            pollfd fd{out_, POLLIN, 0};
            // Waits in slices of at most a second, which also keeps the value within poll's int. A
            // slice without data, or an interrupted poll, goes back to the deadline check above.
            if (poll(&fd, 1, static_cast<int>(std::min<int64_t>(left, 1000))) <= 0) continue;
            char chunk[4096];
            const ssize_t n = read(out_, chunk, sizeof chunk);
            // The end of output or a read error; an unfinished last line in buffer_ is not handed
            // out.
            if (n <= 0) return false;
            buffer_.append(chunk, static_cast<size_t>(n));
        }
    }

    // Reads lines until one starts with `word`; false on a time-out or an end.
    bool wait_for(const std::string& word, int64_t timeout_ms) {
        // Every line gets the full timeout_ms afresh, so the limit is on silence, not on the whole
        // wait. Lines that do not match are dropped.
        std::string line;
        while (read_line(line, timeout_ms))
            if (line.rfind(word, 0) == 0) return true;
        return false;
    }

    // Asks the engine to quit, then forces it, and reaps the process either way. Does nothing if
    // no process was started or it has already been stopped.
    void stop() {
        if (pid_ <= 0) return;
        send("quit");
        close(in_);
        // 100 polls 20 ms apart give the engine about two seconds to leave by itself.
        for (int i = 0; i < 100; ++i) {
            if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
                pid_ = -1;
                return;
            }
            usleep(20000);
        }
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
    // The parent's ends: in_ writes to the engine's input, out_ reads its output.
    int in_ = -1, out_ = -1;
    // Output read but not yet returned as lines; it carries over from one read_line call to the
    // next.
    std::string buffer_;
};

// --- The suite -----------------------------------------------------------------------

struct Problem {
    std::string fen;  // four fields
    std::string id;
    std::vector<std::string> best, avoid;  // SAN as written in the suite
};

// Reads "FEN-fields opcode operands; opcode operands; ...". False for a line
// that holds no position.
bool parse_epd_line(const std::string& text, Problem& out) {
    // Only the number of words is checked here; whether they form a position is left to parse_fen
    // in main.
    std::vector<std::string> words = split_words(text);
    if (words.size() < 4) return false;
    out = Problem{};
    out.fen = words[0] + " " + words[1] + " " + words[2] + " " + words[3];
    size_t at = 0;
    // Steps over the four fields in the original text, since the operations must keep their quotes
    // and inner blanks. If the line ends with the fourth field, at becomes npos and stays there.
    for (int field = 0; field < 4; ++field) {
        at = text.find_first_not_of(" \t", at);
        at = text.find_first_of(" \t", at);
    }
    std::string rest = at == std::string::npos ? "" : text.substr(at);
    std::istringstream operations(rest);
    // For ' bm Qg6; id "A 1";' the pieces are ' bm Qg6', ' id "A 1"' and whatever follows the last
    // semicolon, which is skipped when blank.
    for (std::string op; std::getline(operations, op, ';');) {
        std::vector<std::string> parts = split_words(op);
        if (parts.empty()) continue;
        const std::string code = parts[0];
        parts.erase(parts.begin());
        if (code == "bm") out.best = parts;
        else if (code == "am") out.avoid = parts;
        else if (code == "id") {
            // A quoted id is cut from the raw text to keep its blanks. With fewer than two quotes,
            // open and close coincide or are both npos, and the first operand is taken instead.
            const size_t open = op.find('"'), close = op.rfind('"');
            out.id = open != std::string::npos && close > open ? op.substr(open + 1, close - open - 1)
                                                              : (parts.empty() ? "" : parts[0]);
        }
    }
    return true;
}

// Whether the engine's coordinate move is one of the SAN moves; `unread`
// collects the SAN texts that name no legal move.
bool among(Position& p, const Move& played, const std::vector<std::string>& sans, std::vector<std::string>& unread) {
    // The loop does not stop at a match, so every unreadable move of the list reaches `unread`.
    bool found = false;
    for (const std::string& san : sans) {
        Move m{};
        if (!find_san_move(p, san.c_str(), m)) unread.push_back(san);
        else if (same_move(m, played)) found = true;
    }
    return found;
}

void usage() {
    std::fprintf(stderr,
                 "usage: kerto-epd --engine CMD [--dir DIR] [--option NAME=VALUE]... [--ms N]\n"
                 "                 [--first N] [--count N] [--verbose] FILE\n"
                 "  Runs each position of the EPD FILE for N ms (default 1000) on the UCI engine CMD\n"
                 "  (run in DIR) and counts the positions whose bm move it plays and whose am move it avoids.\n");
}

}  // namespace

int main(int argc, char** argv) {
    // Without this, writing to an engine that has exited would kill this program; now write fails
    // and send returns false.
    signal(SIGPIPE, SIG_IGN);
    init_keys();
    std::string command, dir, file;
    std::vector<std::pair<std::string, std::string>> options;
    int64_t ms = 1000;
    // first counts from 1; a negative count means no limit.
    int first = 1, count = -1;
    bool verbose = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool has_value = i + 1 < argc;
        if (arg == "--engine" && has_value) command = argv[++i];
        else if (arg == "--dir" && has_value) dir = argv[++i];
        else if (arg == "--ms" && has_value) ms = std::atoll(argv[++i]);
        else if (arg == "--first" && has_value) first = std::atoi(argv[++i]);
        else if (arg == "--count" && has_value) count = std::atoi(argv[++i]);
        else if (arg == "--option" && has_value) {
            // Split at the first '=', so the value may itself contain one: "A=b=c" sets A to
            // "b=c".
            const std::string pair = argv[++i];
            const size_t eq = pair.find('=');
            if (eq == std::string::npos) {
                usage();
                return 2;
            }
            options.emplace_back(pair.substr(0, eq), pair.substr(eq + 1));
        } else if (arg == "--verbose") verbose = true;
        else if (arg == "--help" || arg == "-h") {
            usage();
            return 0;
        } else if (file.empty() && arg[0] != '-') file = arg;
        else {
            usage();
            return 2;
        }
    }
    std::vector<std::string> engine_argv = split_words(command);
    if (engine_argv.empty() || file.empty() || ms <= 0) {
        usage();
        return 2;
    }
    // A path to the program holds from here, not from DIR.
    if (engine_argv[0].find('/') != std::string::npos) {
        // The child changes to DIR before the exec, so a relative path must be made absolute now.
        // A bare name is left alone for execvp to look up in PATH. If realpath fails, the text
        // stays as given.
        char* full = realpath(engine_argv[0].c_str(), nullptr);
        if (full) {
            engine_argv[0] = full;
            std::free(full);
        }
    }

    std::vector<Problem> problems;
    {
        std::FILE* in = std::fopen(file.c_str(), "r");
        if (!in) {
            std::fprintf(stderr, "kerto-epd: cannot read %s\n", file.c_str());
            return 2;
        }
        char line[2048];
        int number = 0;
        while (std::fgets(line, sizeof line, in)) {
            Problem problem;
            if (!parse_epd_line(line, problem)) continue;
            ++number;
            // Positions are numbered over the whole file, before selection: --first 3 --count 2
            // keeps numbers 3 and 4, and one without an id is still called "#3".
            if (number < first || (count >= 0 && static_cast<int>(problems.size()) >= count)) continue;
            if (problem.id.empty()) problem.id = "#" + std::to_string(number);
            problems.push_back(problem);
        }
        std::fclose(in);
    }

    Engine engine;
    if (!engine.start(engine_argv, dir) || !engine.send("uci") || !engine.wait_for("uciok", HANDSHAKE_MS)) {
        std::fprintf(stderr, "kerto-epd: no uciok from %s\n", command.c_str());
        engine.stop();
        return 1;
    }
    for (const auto& [name, value] : options) engine.send("setoption name " + name + " value " + value);

    auto position = std::make_unique<Position>();
    int solved = 0, judged = 0;
    std::vector<int> depths;
    for (const Problem& problem : problems) {
        // A position that cannot be read is reported but not judged, so it is missing from the
        // total in "solved: S/T".
        if (parse_fen(*position, problem.fen.c_str()) != 0) {
            std::printf("%-10s  unreadable FEN: %s\n", problem.id.c_str(), problem.fen.c_str());
            continue;
        }
        engine.send("ucinewgame");
        // The readyok confirms that the engine has worked through the options and ucinewgame, so
        // that time is not taken from the search.
        engine.send("isready");
        if (!engine.wait_for("readyok", HANDSHAKE_MS)) {
            std::fprintf(stderr, "kerto-epd: no readyok at %s\n", problem.id.c_str());
            engine.stop();
            return 1;
        }
        // The suite's FEN has four fields; the halfmove clock and move number are filled in as 0
        // and 1.
        engine.send("position fen " + problem.fen + " 0 1");
        engine.send("go movetime " + std::to_string(ms));
        std::string line, best;
        // Stays -1 when no info line names a depth, and the position is then left out of the
        // median.
        int depth = -1;
        while (engine.read_line(line, ms + ANSWER_GRACE_MS)) {
            const std::vector<std::string> words = split_words(line);
            if (words.empty()) continue;
            if (words[0] == "bestmove") {
                best = words.size() > 1 ? words[1] : "";
                break;
            }
            if (words[0] != "info") continue;
            // Compares whole words, so "seldepth" does not count; each later depth overwrites the
            // one before.
            for (size_t w = 1; w + 1 < words.size(); ++w)
                if (words[w] == "depth") depth = std::atoi(words[w + 1].c_str());
        }
        // Reached after a time-out, an end of output or a bestmove without a move. The run ends
        // here without a total, as the engine cannot be relied on for the next position.
        if (best.empty()) {
            std::fprintf(stderr, "kerto-epd: no bestmove at %s\n", problem.id.c_str());
            engine.stop();
            return 1;
        }
        Move played{};
        std::vector<std::string> unread;
        const bool legal = uci_find_move(*position, best.c_str(), played);
        const bool hit = legal && among(*position, played, problem.best, unread);
        const bool blunder = legal && among(*position, played, problem.avoid, unread);
        // Without bm moves, any legal move that is not an am move solves the position. An illegal
        // answer is a miss, and the suite's moves are then not read at all.
        const bool ok = legal && (problem.best.empty() || hit) && !blunder;
        ++judged;
        if (ok) ++solved;
        if (depth >= 0) depths.push_back(depth);
        std::string wanted;
        for (const std::string& m : problem.best) wanted += " bm " + m;
        for (const std::string& m : problem.avoid) wanted += " am " + m;
        // Solved positions are printed only with --verbose or when a suite move could not be read.
        if (verbose || !ok || !unread.empty())
            std::printf("%-10s  %-8s  played %-6s%s  depth %d%s%s\n", problem.id.c_str(), ok ? "solved" : "missed",
                        best.c_str(), wanted.c_str(), depth, legal ? "" : "  (not a legal move)",
                        unread.empty() ? "" : "  (a suite move names no legal move)");
        // Shows each result at once even when the output goes to a file or pipe.
        std::fflush(stdout);
    }
    engine.stop();

    std::printf("solved: %d/%d\n", solved, judged);
    if (!depths.empty()) {
        std::sort(depths.begin(), depths.end());
        const size_t n = depths.size();
        // Depths 9, 11, 14 give 11; depths 10, 12, 13, 15 give (12 + 13) / 2 = 12.5.
        const double median = n % 2 ? depths[n / 2] : (depths[n / 2 - 1] + depths[n / 2]) / 2.0;
        std::printf("median depth: %g (over %zu positions)\n", median, n);
    }
    return 0;
}
