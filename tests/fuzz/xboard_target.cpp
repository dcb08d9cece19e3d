// xboard command lines through the input loop's line collector, with the
// search thread running, each input from a new game with the default
// settings (in the normal mode the engine starts in). Left out: the benchmarks and the book build, which run for
// minutes ("bench", "benchsearch", "minmaxbook"), and "log", which writes
// files. Every search stops after a few thousand nodes; a Hash, memory or
// thread count beyond a fuzz run's means is sized back between lines. At
// the end the engine must answer "ping" at once, and every line must have
// been handled with the search thread idle again.
#include <cstring>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/game.h"
#include "engine/search_thread.h"
#include "engine/time_budget.h"
#include "entry/entry.h"
#include "fuzz_support.h"
#include "fuzz_targets.h"
#include "search/search.h"
#include "search/settings.h"
#include "search/thread_flags.h"

namespace fuzz {

namespace {

constexpr const char* LEFT_OUT[] = {"bench", "benchsearch", "minmaxbook", "log"};
constexpr uint64_t SEARCH_NODES = 1000;

// Whether the collector's piece holds a command left out: the interpreter
// runs every word of a line as a command, with leading dashes dropped.
bool left_out(const std::string& piece) {
    size_t at = 0;
    while (at < piece.size()) {
        const size_t end = std::min(piece.find(' ', at), piece.size());
        size_t word = at;
        while (word < end && piece[word] == '-') ++word;
        const std::string w = piece.substr(word, end - word);
        const std::string c = std::string(w.c_str());  // the interpreter reads up to a zero byte
        for (const char* name : LEFT_OUT)
            if (c == name) return true;
        at = end + 1;
    }
    return false;
}

void feed(const std::string& bytes) {
    for (char c : bytes) input_byte(c);
}

// Between lines, as the input loop does: a finished search is handled, and
// tables or threads an input asked for beyond the run's means are cut.
void between_lines() {
    if (search_done.load()) finish_search();
    if (tables_too_large()) feed("memory 1\nhash 1\nhashp 0.0625\nhasha 0.0625\n");
    if (threads_too_many()) feed("cores 2\n");
}

}  // namespace

int xboard_target(const uint8_t* data, size_t size) {
    init_engine();
    uci_mode = false;
    static const bool first_line = (feed("\n"), true);  // the first line decides the protocol: xboard
    (void)first_line;
    feed("force\n");
    reset_engine_settings();
    // "new" after an input that searched; else what "new" does but for
    // emptying the tables and histories, which no search has filled.
    if (searched_since_last_look()) {
        feed("new\n");
    } else {
        end_search_state();
        setup_start_position();
        reset_clocks();
        thread_depth_limit = REGULAR_DEPTH_LIMIT;
    }
    node_limit = SEARCH_NODES;

    CaughtOutput out;
    const std::string input = text_of(data, size);
    size_t at = 0;
    while (at < input.size()) {
        // The collector's pieces: up to a newline, or LINE_LIMIT characters.
        size_t end = input.find('\n', at);
        const bool newline = end != std::string::npos && end - at < static_cast<size_t>(LINE_LIMIT);
        if (!newline) end = std::min(input.size(), at + LINE_LIMIT);
        const std::string piece = input.substr(at, end - at);
        at = newline ? end + 1 : end;
        if (left_out(piece)) continue;
        feed(piece.size() == static_cast<size_t>(LINE_LIMIT) ? piece : piece + "\n");
        between_lines();
    }
    feed("\nforce\n");
    check(search_idle(), "the search runs on after force");
    if (search_done.load()) finish_search();
    const std::string before = out.text();
    feed("ping 4242\n");
    const std::string reply = out.text().substr(before.size());
    check(reply.size() >= 10 && reply.compare(reply.size() - 10, 10, "pong 4242\n") == 0, "no pong after the input");
    node_limit = 0;
    return 0;
}

}  // namespace fuzz
