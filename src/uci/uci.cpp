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

#include "book/book.h"
#include "book/book_file.h"
#include "engine/engine.h"
#include "engine/game.h"
#include "engine/network_options.h"
#include "engine/search_thread.h"
#include "movegen/attacks.h"
#include "movegen/movegen.h"
#include "movegen/perft.h"
#include "position/fen.h"
#include "position/make_move.h"
#include "report/output.h"
#include "report/uci_info.h"
#include "search/classic/tt.h"
#include "search/memory_plan.h"
#include "search/modern/modern.h"
#include "search/modern/threads.h"
#include "search/search.h"
#include "search/settings.h"
#include "search/strength.h"
#include "search/thread_flags.h"
#include "tablebase/syzygy.h"

namespace {

constexpr int64_t DEFAULT_HASH_MB = 32;
constexpr int64_t MAX_HASH_MB = 65536;
constexpr int64_t DEFAULT_MOVE_OVERHEAD_MS = 50;
constexpr int64_t MAX_MOVE_OVERHEAD_MS = 5000;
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
int64_t move_overhead_ms = DEFAULT_MOVE_OVERHEAD_MS;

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

void command_uci() {
    // The xboard start-up leaves Black to move until "new"; a UCI session
    // starts from the plain start position, in case a go comes first.
    static bool first = true;
    if (first) {
        first = false;
        char start[] = "startpos";
        uci_set_position(start);
    }
    time_grace_us = 0;
    engine_print("id name Kerto %s\n", ENGINE_VERSION);
    engine_print("id author Quillore\n");
    engine_print("option name Hash type spin default %lld min 1 max %lld\n", static_cast<long long>(DEFAULT_HASH_MB),
                 static_cast<long long>(MAX_HASH_MB));
    engine_print("option name Ponder type check default %s\n", settings.ponder ? "true" : "false");
    engine_print("option name OwnBook type check default %s\n", book_disabled ? "false" : "true");
    engine_print("option name Move Overhead type spin default %lld min 0 max %lld\n",
                 static_cast<long long>(DEFAULT_MOVE_OVERHEAD_MS), static_cast<long long>(MAX_MOVE_OVERHEAD_MS));
    engine_print("option name Clear Hash type button\n");
    engine_print("option name Style type combo default Modern var Modern var Classic\n");
    engine_print("option name MultiPV type spin default 1 min 1 max %d\n", MAX_MULTI_PV);
    engine_print("option name Threads type spin default 1 min 1 max %d\n", modern::max_thread_setting());
    engine_print("option name UCI_AnalyseMode type check default false\n");
    engine_print("option name UCI_Chess960 type check default false\n");
    engine_print("option name Book File type string default <empty>\n");
    engine_print("option name Book Best Move type check default false\n");
    engine_print("option name EvalFile type string default <empty>\n");
    engine_print("option name Use NNUE type check default true\n");
    // Without the probing library the path's default says why it is not read.
    engine_print("option name SyzygyPath type string default %s\n",
                 syzygy::library_available() ? syzygy::path().c_str() : "<unavailable: built without the probing library>");
    engine_print("option name SyzygyProbeDepth type spin default %d min 1 max %d\n",
                 syzygy::options.probe_depth.load(), syzygy::MAX_PROBE_DEPTH);
    engine_print("option name Syzygy50MoveRule type check default %s\n",
                 syzygy::options.rule50.load() ? "true" : "false");
    engine_print("option name SyzygyProbeLimit type spin default %d min 0 max %d\n",
                 syzygy::options.probe_limit.load(), syzygy::MAX_PROBE_LIMIT);
    engine_print("option name UCI_LimitStrength type check default false\n");
    engine_print("option name UCI_Elo type spin default %d min %d max %d\n", LEVEL_DEFAULT_ELO, LEVEL_MIN_ELO,
                 LEVEL_MAX_ELO);
    engine_print("option name UCI_ShowWDL type check default false\n");
    engine_print("uciok\n");
}

// The tables' sizes after a Hash setting, in MB rounded to the nearest.
void print_hash_in_use() {
    const int64_t total = tables_in_use_bytes(settings.threads.load());
    const double main_table = static_cast<double>(main_hash.byte_size);
    engine_print("info string Hash %lld MB in use: main table %.1f MB, evaluation caches %.1f MB\n",
                 static_cast<long long>((total + (1 << 19)) >> 20), main_table / (1 << 20),
                 static_cast<double>(total - static_cast<int64_t>(main_hash.byte_size)) / (1 << 20));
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
    if (strcasecmp(name, "Hash") == 0) {
        int64_t mb = read_number(value);
        mb = mb < 1 ? 1 : (mb > MAX_HASH_MB ? MAX_HASH_MB : mb);
        end_go();
        if (share_memory(mb << 20, settings.threads.load())) {
            settings.memory_bytes.store(mb << 20);
        } else {
            engine_print("info string Hash %lld MB refused: the machine cannot give that much memory\n",
                         static_cast<long long>(mb));
        }
        print_hash_in_use();
    } else if (strcasecmp(name, "Ponder") == 0) {
        settings.ponder = option_true(value) ? 1 : 0;
    } else if (strcasecmp(name, "OwnBook") == 0) {
        book_disabled = !option_true(value);
    } else if (strcasecmp(name, "Move Overhead") == 0) {
        const int64_t ms = read_number(value);
        move_overhead_ms = ms < 0 ? 0 : (ms > MAX_MOVE_OVERHEAD_MS ? MAX_MOVE_OVERHEAD_MS : ms);
    } else if (strcasecmp(name, "Clear Hash") == 0) {
        end_go();
        clear_main_hash();
    } else if (strcasecmp(name, "Style") == 0) {
        if (strcasecmp(value, "Classic") == 0) {
            settings.style = SearchStyle::Classic;
        } else if (strcasecmp(value, "Modern") == 0) {
            settings.style = SearchStyle::Modern;
        } else {
            engine_print("info string Style is Modern or Classic\n");
        }
    } else if (strcasecmp(name, "MultiPV") == 0) {
        const int64_t lines = read_number(value);
        settings.multi_pv = static_cast<int>(lines < 1 ? 1 : (lines > MAX_MULTI_PV ? MAX_MULTI_PV : lines));
    } else if (strcasecmp(name, "Threads") == 0) {
        // Taken by the next search (the Classic style searches on one thread).
        const int64_t n = read_number(value);
        const int most = modern::max_thread_setting();
        const int threads = static_cast<int>(n < 1 ? 1 : (n > most ? most : n));
        // The helpers' caches come out of the Hash size: shared out again
        // now, while the GUI waits, rather than at the next search.
        const int64_t total = settings.memory_bytes.load();
        if (total > 0 && threads != settings.threads.load()) {
            end_go();
            share_memory(total, threads);
        }
        settings.threads = threads;
    } else if (strcasecmp(name, "UCI_Chess960") == 0) {
        // Read by the next "position"; the position set up now stays.
        chess960.store(option_true(value));
    } else if (strcasecmp(name, "UCI_AnalyseMode") == 0) {
        // Accepted: analysis searches as any other.
    } else if (strcasecmp(name, "Book File") == 0) {
        end_go();  // the search reads the book
        const std::string error = set_book_file(value);
        if (!error.empty()) engine_print("info string %s\n", error.c_str());
    } else if (strcasecmp(name, "Book Best Move") == 0) {
        book_best_move = option_true(value);
    } else if (strcasecmp(name, "EvalFile") == 0) {
        end_go();  // the search reads the network
        const std::string error = set_eval_file(value);
        if (!error.empty())
            engine_print("info string %s; the network in use stays\n", error.c_str());
        else
            engine_print("info string EvalFile %s in use\n", eval_file().c_str());
    } else if (strcasecmp(name, "Use NNUE") == 0) {
        end_go();
        set_use_network(option_true(value));
    } else if (strcasecmp(name, "SyzygyPath") == 0) {
        end_go();  // the tables change between searches only
        engine_print("info string %s\n", syzygy::load(value).c_str());
    } else if (strcasecmp(name, "SyzygyProbeDepth") == 0) {
        const int64_t d = read_number(value);
        syzygy::options.probe_depth = static_cast<int>(d < 1 ? 1 : (d > syzygy::MAX_PROBE_DEPTH ? syzygy::MAX_PROBE_DEPTH : d));
    } else if (strcasecmp(name, "Syzygy50MoveRule") == 0) {
        syzygy::options.rule50 = option_true(value);
    } else if (strcasecmp(name, "SyzygyProbeLimit") == 0) {
        const int64_t n = read_number(value);
        syzygy::options.probe_limit = static_cast<int>(n < 0 ? 0 : (n > syzygy::MAX_PROBE_LIMIT ? syzygy::MAX_PROBE_LIMIT : n));
    } else if (strcasecmp(name, "UCI_LimitStrength") == 0) {
        settings.limit_strength = option_true(value);  // taken by the next search
    } else if (strcasecmp(name, "UCI_Elo") == 0) {
        const int64_t elo = read_number(value);
        const int64_t kept = elo < LEVEL_MIN_ELO ? LEVEL_MIN_ELO : (elo > LEVEL_MAX_ELO ? LEVEL_MAX_ELO : elo);
        if (kept != elo || value[0] == '\0')
            engine_print("info string UCI_Elo is %d to %d; %lld is used\n", LEVEL_MIN_ELO, LEVEL_MAX_ELO,
                         static_cast<long long>(kept));
        settings.strength_elo = static_cast<int>(kept);
    } else if (strcasecmp(name, "UCI_ShowWDL") == 0) {
        settings.show_wdl = option_true(value);
    } else {
        engine_print("info string unknown option %.60s\n", name);
    }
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
    const UciSearchLimits limits = uci_search_limits(go, current_position.side_to_move, move_overhead_ms);
    go_state.after_ponderhit = limits;
    go_state.holding = go.infinite || go.ponder;
    go_state.pondering = go.ponder;
    go_state.bestmove_owed = true;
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
