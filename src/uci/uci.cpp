// The UCI front end: command dispatch, the options, go/stop/ponderhit and the
// one bestmove line every go is owed.
//
// The search thread and its start/stop protocol are shared with the xboard
// front end. In a UCI session the main thread does not play the engine's
// moves: the GUI sends the whole game with every "position", so a finished
// search only produces its bestmove line. "go infinite" and "go ponder" hold
// that line back until "stop" or "ponderhit", even if the search ends first.
#include "uci/uci.h"

#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "engine/engine.h"
#include "engine/game.h"
#include "engine/network_options.h"
#include "engine/options.h"
#include "engine/search_thread.h"
#include "movegen/attacks.h"
#include "movegen/movegen.h"
#include "movegen/perft.h"
#include "position/fen.h"
#include "position/make_move.h"
#include "report/output.h"
#include "report/uci_info.h"
#include "search/memory_plan.h"
#include "search/modern/modern.h"
#include "search/search.h"
#include "search/settings.h"
#include "search/thread_flags.h"

namespace {

constexpr size_t OPTION_NAME_SIZE = 64;
constexpr size_t OPTION_VALUE_SIZE = 1024;  // room for a book path

// State of the running "go", main thread only.
struct GoState {
    bool searching = false;      // woken, and its end not yet handled
    bool bestmove_owed = false;  // the go still waits for its bestmove line
    bool holding = false;        // infinite or ponder: wait for stop or ponderhit
    bool pondering = false;      // a "go ponder" not yet hit
    UciSearchLimits after_ponderhit;  // the limits a ponder search takes on at ponderhit
    int64_t started_us = 0;      // clock when the search was woken
};
GoState go_state;

bool word_is(const char* word, const char* name) { return word != nullptr && std::strcmp(word, name) == 0; }

int64_t read_number(const char* word) { return word != nullptr ? std::strtoll(word, nullptr, 10) : 0; }

// --- Stopping -----------------------------------------------------------------

// Ends the running search and waits until the thread is idle again.
// stop_search repeats its abort request until the thread is back in its
// wait, so a stop that comes before the search has begun is not lost.
void halt_search() {
    if (!go_state.searching) return;
    stop_search();
    search_done = false;
    go_state.searching = false;
}

// Wakes the search thread and makes sure the request was taken: a wake-up
// given while the thread was not yet waiting would be lost, and the go with it.
bool start_search() {
    for (int attempt = 0; attempt < 100000; ++attempt) {
        wake_search();
        if (!search_idle() || search_done.load()) return true;
        std::this_thread::yield();
    }
    return false;
}

// --- The bestmove line ----------------------------------------------------------

bool is_legal(Position& p, const Move& m) {
    if (is_no_move(m)) return false;
    Move list[MAX_MOVES];
    Move* end = generate_moves(p, list);
    for (Move* g = list; g < end; ++g) {
        if (!same_move(*g, m)) continue;
        make_move(p, *g);
        const bool legal = !king_attacked(p, p.side_to_move);
        unmake_move(p);
        return legal;
    }
    return false;
}

// The legal move the generator scores best for the mover among those of
// "searchmoves", or no move: the answer when a search was stopped before it
// had scored any root move.
Move first_legal_move(Position& p) {
    Move list[MAX_MOVES];
    Move* end = generate_moves(p, list);
    Move chosen{};
    bool found = false;
    for (Move* g = list; g < end; ++g) {
        make_move(p, *g);
        const bool legal = !king_attacked(p, p.side_to_move);
        unmake_move(p);
        if (legal && root_move_allowed(*g) && (!found || g->score * p.side_to_move > chosen.score * p.side_to_move)) {
            chosen = *g;
            found = true;
        }
    }
    return chosen;
}

// Prints the bestmove of the finished search for the current position,
// which the search has left as it found it.
void print_bestmove() {
    Position& p = current_position;
    Move move = best_move;
    if (!is_legal(p, move)) move = first_legal_move(p);
    go_state.bestmove_owed = false;
    go_state.holding = false;
    go_state.pondering = false;
    if (is_no_move(move)) {
        engine_print("bestmove 0000\n");
        return;
    }
    // The reply to ponder on: the search's expected reply, else the second
    // move of the principal variation in the main table.
    Move pv[2];
    int length = collect_pv(p, move, pv, 2);
    if (!is_no_move(expected_reply)) {
        make_move(p, move);
        p.side_to_move = -p.side_to_move;
        if (is_legal(p, expected_reply)) {
            pv[1] = expected_reply;
            length = 2;
        }
        p.side_to_move = -p.side_to_move;
        unmake_move(p);
    }
    char text[6], reply[6];
    coordinate_move_text(move, text);
    if (length >= 2)
        engine_print("bestmove %s ponder %s\n", text, coordinate_move_text(pv[1], reply));
    else
        engine_print("bestmove %s\n", text);
}

// Brings a running go to its end before a command that changes the game:
// the search stops and its bestmove is printed, so every go gets one.
void end_go() {
    halt_search();
    if (go_state.bestmove_owed) print_bestmove();
}

// --- Commands -------------------------------------------------------------------

// A combo's choices as a sentence: "Modern or Classic".
std::string choices_text(const EngineOption& option) {
    std::string text;
    const int n = choice_count(option);
    for (int c = 0; c < n; ++c) {
        if (c > 0) text += c + 1 < n ? ", " : " or ";
        text += option.choices[c];
    }
    return text;
}

// One line of the handshake, with the value in use as the default.
void print_uci_option(const EngineOption& option) {
    const std::string now = option.current();
    switch (option.type) {
    case OptionType::Check:
        engine_print("option name %s type check default %s\n", option.name, now.c_str());
        break;
    case OptionType::Spin:
        engine_print("option name %s type spin default %s min %lld max %lld\n", option.name, now.c_str(),
                     static_cast<long long>(option.min), static_cast<long long>(option.max()));
        break;
    case OptionType::Combo: {
        std::string vars;
        for (int c = 0; c < choice_count(option); ++c) vars += std::string(" var ") + option.choices[c];
        engine_print("option name %s type combo default %s%s\n", option.name, now.c_str(), vars.c_str());
        break;
    }
    case OptionType::Button: engine_print("option name %s type button\n", option.name); break;
    case OptionType::String:
    case OptionType::File:
    case OptionType::Path:
        engine_print("option name %s type string default %s\n", option.name, now.empty() ? "<empty>" : now.c_str());
        break;
    }
}

// A change made by setoption: a running go ends with its bestmove first,
// and every message is an info string.
class UciOptionSink final : public OptionSink {
public:
    void stop_search() override { end_go(); }
    void say(OptionMessage, const std::string& text) override { engine_print("info string %s\n", text.c_str()); }
};

void command_uci() {
    // A UCI session starts from the plain start position, in case a go
    // comes first.
    static bool first = true;
    if (first) {
        first = false;
        char start[] = "startpos";
        uci_set_position(start);
    }
    time_grace_us = 0;
    engine_print("id name Kerto %s\n", ENGINE_VERSION);
    engine_print("id author Quillore\n");
    for (const EngineOption* o = engine_options_begin(); o != engine_options_end(); ++o)
        if (o->protocols & IN_UCI) print_uci_option(*o);
    engine_print("uciok\n");
}

bool option_true(const char* value) { return value != nullptr && strcasecmp(value, "true") == 0; }

// setoption name <name> [value <value>]; names and values may hold blanks
// (a value keeps single blanks between its words).
void command_setoption(char* cursor) {
    char name[OPTION_NAME_SIZE] = "";
    char value[OPTION_VALUE_SIZE] = "";
    char* target = nullptr;
    size_t room = 0;
    bool too_long = false;
    for (char* word = next_uci_word(cursor); word != nullptr; word = next_uci_word(cursor)) {
        if (std::strcmp(word, "name") == 0 && target == nullptr) {
            target = name;
            room = sizeof name;
        } else if (std::strcmp(word, "value") == 0 && target == name) {
            target = value;
            room = sizeof value;
        } else if (target != nullptr) {
            const size_t size = std::strlen(target);
            if (size + std::strlen(word) + 2 > room) {
                too_long = true;
                continue;
            }
            if (size) std::strcat(target, " ");
            std::strcat(target, word);
        }
    }
    // A name or value cut short would name something else (another file).
    if (too_long) {
        engine_print("info string setoption: name or value too long\n");
        return;
    }
    const EngineOption* option = find_engine_option(name, IN_UCI);
    if (option == nullptr) {
        engine_print("info string unknown option %.60s\n", name);
        return;
    }
    UciOptionSink sink;
    OptionValue read;
    switch (option->type) {
    case OptionType::Check: read.check = option_true(value); break;
    case OptionType::Spin: read.number = clamp_option_value(*option, read_number(value), sink); break;
    case OptionType::Combo:
        read.number = find_choice(*option, value);
        if (read.number < 0) {
            engine_print("info string %s is %s\n", option->name, choices_text(*option).c_str());
            return;
        }
        read.text = option->choices[read.number];
        break;
    case OptionType::Button: break;
    case OptionType::String:
    case OptionType::File:
    case OptionType::Path: read.text = value; break;
    }
    apply_engine_option(*option, read, sink);
}

bool is_go_keyword(const char* word) {
    static constexpr const char* KEYWORDS[] = {"searchmoves", "ponder", "wtime", "btime",    "winc",     "binc",
                                               "movestogo",   "depth",  "nodes", "mate",     "movetime", "infinite"};
    for (const char* k : KEYWORDS)
        if (word_is(word, k)) return true;
    return false;
}

// Adds a move of "searchmoves" to the root filter; other words are reported.
void add_search_move(const char* word) {
    Move m{};
    if (!uci_find_move(current_position, word, m)) {
        engine_print("info string searchmoves: %.16s is no legal move\n", word);
        return;
    }
    if (root_move_allowed(m) && root_move_filter_count > 0) return;  // named twice
    if (root_move_filter_count < MAX_MOVES) root_move_filter[root_move_filter_count++] = m;
}

// Reads the go arguments. The moves after "searchmoves" become the root
// filter (emptied for a go without them); no search may run meanwhile.
UciGoParams parse_go(char* cursor) {
    UciGoParams go;
    bool reading_moves = false;
    root_move_filter_count = 0;
    for (char* word = next_uci_word(cursor); word != nullptr; word = next_uci_word(cursor)) {
        if (reading_moves && !is_go_keyword(word)) {
            add_search_move(word);
            continue;
        }
        reading_moves = false;
        if (word_is(word, "searchmoves")) reading_moves = true;
        else if (word_is(word, "infinite")) go.infinite = true;
        else if (word_is(word, "ponder")) go.ponder = true;
        else if (word_is(word, "wtime")) go.wtime_ms = read_number(next_uci_word(cursor));
        else if (word_is(word, "btime")) go.btime_ms = read_number(next_uci_word(cursor));
        else if (word_is(word, "winc")) go.winc_ms = read_number(next_uci_word(cursor));
        else if (word_is(word, "binc")) go.binc_ms = read_number(next_uci_word(cursor));
        else if (word_is(word, "movestogo")) go.movestogo = static_cast<int>(read_number(next_uci_word(cursor)));
        else if (word_is(word, "movetime")) go.movetime_ms = read_number(next_uci_word(cursor));
        else if (word_is(word, "depth")) go.depth = static_cast<int>(read_number(next_uci_word(cursor)));
        else if (word_is(word, "nodes")) {
            const int64_t n = read_number(next_uci_word(cursor));
            go.nodes = n < 1 ? 1 : static_cast<uint64_t>(n);
        } else if (word_is(word, "mate")) {
            const int64_t n = read_number(next_uci_word(cursor));
            go.mate_moves = static_cast<int>(std::clamp<int64_t>(n, 0, MAX_MATE_MOVES));
        }
    }
    if (go.movestogo < 0) go.movestogo = 0;
    return go;
}

// The limits of the running go: while pondering neither time nor nodes
// count, only the depth.
void apply_limits(const UciSearchLimits& limits, bool pondering_now) {
    thread_depth_limit = limits.depth_limit;
    mate_goal_plies = limits.mate_goal_plies;
    time_grace_us = 0;
    node_limit = pondering_now ? 0 : limits.node_limit;
    time_budget.target_us = pondering_now ? 0 : limits.target_us;
    time_budget.max_us = pondering_now ? 0 : limits.max_us;
}

// "go perft N": each legal root move with its leaf count at depth N, then
// the total; the main thread counts, no bestmove follows.
void command_perft(int depth) {
    Position& p = current_position;
    if (depth < 1) depth = 1;
    Move list[MAX_MOVES];
    Move* const end = generate_moves(p, list);
    const int side = p.side_to_move;
    uint64_t total = 0;
    char text[6];
    for (const Move* m = list; m != end; ++m) {
        make_move(p, *m);
        if (!king_attacked(p, side)) {
            p.side_to_move = -side;
            const uint64_t n = perft(p, depth - 1);
            p.side_to_move = side;
            total += n;
            engine_print("%s: %llu\n", coordinate_move_text(*m, text), static_cast<unsigned long long>(n));
        }
        unmake_move(p);
    }
    engine_print("\nNodes searched: %llu\n\n", static_cast<unsigned long long>(total));
}

void command_go(char* cursor) {
    end_go();
    // Read on a copy: splitting words ends them in place.
    std::string first(cursor);
    char* peek = first.data();
    if (word_is(next_uci_word(peek), "perft")) {
        command_perft(static_cast<int>(read_number(next_uci_word(peek))));
        return;
    }
    const UciGoParams go = parse_go(cursor);
    const UciSearchLimits limits = uci_search_limits(go, current_position.side_to_move, move_overhead_ms());
    go_state.after_ponderhit = limits;
    go_state.holding = go.infinite || go.ponder;
    go_state.pondering = go.ponder;
    go_state.bestmove_owed = true;
    infinite_search = go.infinite;
    apply_limits(limits, go.ponder);
    go_state.started_us = clock_us();
    go_state.searching = start_search();
    // The first wake-up of the thread sets up the xboard clocks and budget;
    // the running search reads its limits live, so this go's are set again.
    apply_limits(limits, go.ponder);
    if (!go_state.searching) {
        engine_print("info string the search thread did not start\n");
        print_bestmove();
    }
}

void command_stop() {
    if (!go_state.bestmove_owed) return;
    halt_search();
    print_bestmove();
}

// The opponent played the pondered move: the search goes on as the engine's
// own, under the limits of its go counted from now.
void command_ponderhit() {
    if (!go_state.bestmove_owed || !go_state.pondering) return;
    go_state.pondering = false;
    go_state.holding = false;
    if (!go_state.searching) {  // the ponder search has already ended
        print_bestmove();
        return;
    }
    const UciSearchLimits& limits = go_state.after_ponderhit;
    const uint64_t spent = static_cast<uint64_t>(clock_us() - go_state.started_us);
    node_limit = limits.node_limit;
    time_budget.target_us = limits.target_us ? spent + limits.target_us : 0;
    time_budget.max_us = limits.max_us ? spent + limits.max_us : 0;
}

void command_ucinewgame() {
    end_go();
    previous_score = 0;
    modern_new_game();
    touch_tables();
    read_fen(START_FEN);
}

void command_quit() {
    halt_search();
    quit_engine(0);
}

// The input loop cuts every line after LINE_LIMIT characters and hands the
// rest on as the next line; UCI lines ("position ... moves ...") are often
// longer. A piece of exactly LINE_LIMIT characters that does not end in the
// newline is therefore held and joined with the pieces that follow it.
std::string long_line;

void execute(char* line) {
    char* cursor = line;
    char* word = next_uci_word(cursor);
    if (word == nullptr) return;
    if (word_is(word, "uci")) command_uci();
    else if (word_is(word, "isready")) {
        // GUIs wait for the answer: the place to pay the first touch of
        // tables sized since, not in the next search's time.
        if (search_idle()) touch_tables();
        engine_print("readyok\n");
    }
    else if (word_is(word, "position")) {
        end_go();
        uci_set_position(cursor);
    } else if (word_is(word, "go")) command_go(cursor);
    else if (word_is(word, "stop")) command_stop();
    else if (word_is(word, "ponderhit")) command_ponderhit();
    else if (word_is(word, "ucinewgame")) command_ucinewgame();
    else if (word_is(word, "setoption")) command_setoption(cursor);
    else if (word_is(word, "quit")) command_quit();
    else if (word_is(word, "d")) print_board(game_position_view(), engine_out);
    else if (word_is(word, "eval")) {
        end_go();
        const char* source = "";
        const int32_t cp = game_position_evaluation(&source);
        engine_print("info string eval %d cp side to move (%s)\n", cp, source);
    }
    else if (word_is(word, "spsa")) {
#ifdef KERTO_TUNE
        engine_print("%s", spsa_inputs().c_str());
#else
        engine_print("info string spsa: the tuned numbers are options only in a build with -DKERTO_TUNE=ON\n");
#endif
    }
    else if (word_is(word, "debug") || word_is(word, "register")) return;
    else engine_print("info string unknown command %.60s\n", word);
}

}  // namespace

bool is_uci_handshake(const char* line) {
    while (*line == ' ' || *line == '\t') ++line;
    return std::strncmp(line, "uci", 3) == 0 &&
           (line[3] == '\0' || line[3] == ' ' || line[3] == '\t' || line[3] == '\r' || line[3] == '\n');
}

void uci_command(char* line) {
    const size_t length = std::strlen(line);
    if (length >= static_cast<size_t>(LINE_LIMIT) && line[length - 1] != '\n') {
        long_line.append(line, length);
        return;
    }
    if (long_line.empty()) {
        execute(line);
        return;
    }
    long_line.append(line, length);
    std::string whole;
    whole.swap(long_line);
    execute(whole.data());
}

void uci_execute(char* line) { execute(line); }

void uci_handle_finished_search() {
    if (!search_done.load()) return;
    while (!search_idle()) std::this_thread::yield();
    search_done = false;
    go_state.searching = false;
    if (go_state.bestmove_owed && !go_state.holding) print_bestmove();
}
