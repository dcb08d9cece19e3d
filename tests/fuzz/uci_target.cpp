// UCI command lines through the input loop's line collector, with the
// search thread running, each input from a new game (ucinewgame after an
// input that searched, the start position) with the default settings. Every "go" gets a depth and node
// bound after its own words, so that searches end by themselves within a
// few thousand nodes, and "go perft" at most depth 3; a Hash or thread
// count beyond a fuzz run's means is sized back between lines. At the end,
// after "stop", the engine must answer "isready", and every go must have
// had its one bestmove line (counted where each line is one command: no
// zero byte and no line of the collector's length).
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/search_thread.h"
#include "entry/entry.h"
#include "fuzz_support.h"
#include "fuzz_targets.h"
#include "search/settings.h"
#include "search/thread_flags.h"

namespace fuzz {

namespace {

constexpr const char* SEARCH_BOUND = " depth 5 nodes 1000";
constexpr long MOST_PERFT_DEPTH = 3;

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

std::vector<std::string> words_of(const std::string& line) {
    std::vector<std::string> words;
    size_t at = 0;
    while (at < line.size()) {
        while (at < line.size() && is_blank(line[at])) ++at;
        size_t end = at;
        while (end < line.size() && !is_blank(line[end])) ++end;
        if (end > at) words.push_back(line.substr(at, end - at));
        at = end;
    }
    return words;
}

// The line as the engine gets it: searches bounded, perft kept shallow.
// `searches` counts the go commands that owe a bestmove.
std::string bounded(const std::string& line, int& searches) {
    const std::vector<std::string> words = words_of(line);
    if (words.empty() || words[0] != "go") return line;
    if (words.size() > 1 && words[1] == "perft") {
        const long depth = words.size() > 2 ? std::strtol(words[2].c_str(), nullptr, 10) : 0;
        if (depth > MOST_PERFT_DEPTH) return "go perft " + std::to_string(MOST_PERFT_DEPTH);
        return line;
    }
    ++searches;
    return line + SEARCH_BOUND;
}

void feed(const std::string& bytes) {
    for (char c : bytes) input_byte(c);
}

void between_lines() {
    if (search_done.load()) finish_search();
    if (tables_too_large()) feed("setoption name Hash value 1\n");
    if (threads_too_many()) feed("setoption name Threads value 2\n");
}

int count_of(const std::string& text, const std::string& line_start) {
    int n = 0;
    for (size_t at = 0; (at = text.find(line_start, at)) != std::string::npos; at += line_start.size())
        if (at == 0 || text[at - 1] == '\n') ++n;
    return n;
}

}  // namespace

int uci_target(const uint8_t* data, size_t size) {
    init_engine();
    static const bool first_line = (feed("\n"), true);  // the protocol is chosen here, not by the first line
    (void)first_line;
    uci_mode = true;
    feed("stop\n");
    reset_engine_settings();
    feed("setoption name Move Overhead value 50\n");
    if (searched_since_last_look()) feed("ucinewgame\n");
    feed("position startpos\n");

    CaughtOutput out;
    const std::string input = text_of(data, size);
    bool countable = input.find('\0') == std::string::npos;
    int searches = 0;
    size_t at = 0;
    while (at < input.size()) {
        size_t end = input.find('\n', at);
        if (end == std::string::npos) end = input.size();
        const std::string line = input.substr(at, end - at);
        at = end + 1;
        if (line.size() >= static_cast<size_t>(LINE_LIMIT) - 1) countable = false;
        feed(bounded(line, searches) + "\n");
        between_lines();
    }
    feed("stop\n");
    check(search_idle(), "the search runs on after stop");
    const std::string before = out.text();
    feed("isready\n");
    const std::string text = out.text();
    check(text.size() - before.size() >= 8 && text.compare(text.size() - 8, 8, "readyok\n") == 0,
          "no readyok after the input");
    if (countable && count_of(text, "bestmove ") != searches) fail("%d go, %d bestmove", searches, count_of(text, "bestmove "));
    return 0;
}

}  // namespace fuzz
