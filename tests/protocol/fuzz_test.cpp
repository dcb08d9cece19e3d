// Random and mutated command lines fed to the interpreter in-process, with
// the search thread running: binary bytes, long lines, odd and impossible
// FENs, huge and negative numbers, missing arguments, moves in many
// notations, take-backs, hints, book displays, options and table sizes, and
// commands in every mode. Afterwards the engine must still answer "ping" and play a
// legal move. The same for UCI: positions with legal and broken move lists,
// go with every argument, stop, ponderhit, options; then "isready" must be
// answered and a legal move played. KERTO_FUZZ_LINES and KERTO_FUZZ_SEED
// change the run.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "../xboard/xboard_fixture.h"
#include "engine/game.h"
#include "engine/search_thread.h"
#include "entry/entry.h"
#include "eval/evaluate.h"
#include "movegen/attacks.h"
#include "book/polyglot.h"
#include "movegen/movegen.h"
#include "position/fen.h"
#include "position/make_move.h"
#include "report/output.h"
#include "search/settings.h"
#include "search/thread_flags.h"
#include "search/classic/tt.h"
#include "uci/uci.h"
#include "xboard/move_text.h"

namespace {

long env_number(const char* name, long fallback) {
    const char* v = std::getenv(name);
    return v ? std::strtol(v, nullptr, 10) : fallback;
}

// Commands of the dispatch table; the benchmarks, book building and "log"
// (which leaves files behind) are left out.
const char* const COMMANDS[] = {
    "?", "go", "help", "h", "new", "setboard", "nolog", "debug", "test", "book", "nobook", "ping",
    "protover", "variant", "result", "quit", "exit", "hash", "hashp", "hasha", "sd", "st", "time", "otim",
    "level", "name", "white", "black", "easy", "hard", "post", "nopost", "xboard", "analyze", ".", "auto",
    "force", "random", "computer", "accepted", "rejected", "--xboard", "-", "--", "move", "stat",
    "undo", "remove", "hint", "bk", "option",
};

// The options of the options dialog, with values of every kind. The table
// sizes are kept small (see below); one book file exists, one does not.
const char* const OPTION_NAMES[] = {"Style", "Hash", "OwnBook", "Clear Hash", "Book File", "Book Best Move",
                                    "hash", "Threads", "", "Book"};
const char* const OPTION_VALUES[] = {"Modern", "Classic", "classic", "0", "1", "2", "-1", "", "true", "fuzz.bin",
                                     "missing.bin", ".", "/", "8", "abc", "1=2", " ", "Modern /// Classic"};

// Positions a GUI's editor can send that the engine refuses.
const char* const IMPOSSIBLE_FENS[] = {
    "8/8/8/8/8/8/8/8 w - -", "4k3/8/8/8/8/8/8/8 w - -", "4k3/8/8/8/8/8/8/4KK2 w - -", "4k2P/8/8/8/8/8/8/4K3 w - -",
    "rnbqkbnr/pppppppp/8/8/8/5N2/PPPPPPPP/RNBQKBNR w KQkq -", "4k3/8/8/8/8/8/8/p3K3 b - -",
};

const char* const NUMBERS[] = {
    "0", "1", "2", "3", "5", "7", "10", "40", "100", "300", "7999", "8000", "30000", "-1", "-5", "-7999",
    "99999999999999999999", "-99999999999999999999", "9223372036854775807", "-9223372036854775808",
    "2147483648", "4294967296", "1e308", "-1e308", "nan", "inf", "-inf", "0x10", "1.5", "0.001", "", "abc",
    "3:", ":30", "5:30", "0:0", "1:99999999999999999999", "12abc", "+4", "--3", "\r", "5\r", "\t6",
};

// Table sizes that keep the run light. A huge one is followed at once by a
// small one: every search clears the main table, which would slow the run.
const char* const TABLE_SIZES[] = {"0", "0.01", "0.5", "1", "2", "-1", "abc", "nan", "", "4", "1e-9"};
const char* const HUGE_SIZES[] = {"100000", "1e308", "inf", "2047.99"};

class Fuzzer {
public:
    explicit Fuzzer(uint64_t seed) : random_(seed) {}

    std::string line() {
        if (!pending_.empty()) {
            std::string l = pending_;
            pending_.clear();
            return l;
        }
        switch (pick(13)) {
        case 0: return random_bytes(pick(2) ? pick(40) : pick(600));
        case 1: return fen_line();
        case 12: return game_line();
        case 2:
        case 3: return move_line();
        case 4: return mutated(command_line());
        case 5: return timing_line();
        default: return command_line();
        }
    }

private:
    unsigned pick(unsigned n) { return n ? static_cast<unsigned>(random_() % n) : 0; }
    template <typename T, size_t N>
    const char* any(const T (&items)[N]) {
        return items[pick(N)];
    }

    std::string number() {
        if (pick(5) == 0) return std::to_string(static_cast<int64_t>(random_()));
        return any(NUMBERS);
    }

    std::string command_line() {
        std::string l = any(COMMANDS);
        const std::string head = l;
        const unsigned args = pick(4);
        for (unsigned i = 0; i < args; ++i) {
            l += ' ';
            if (head == "hash" || head == "hashp" || head == "hasha") {
                if (pick(500) == 0) {
                    l += any(HUGE_SIZES);
                    pending_ = head + " 1";
                } else {
                    l += any(TABLE_SIZES);
                }
            }
            else if (pick(3) == 0)
                l += any(COMMANDS);
            else
                l += number();
        }
        if (pick(6) == 0) l += ' ';
        if (pick(8) == 0) l += '\r';
        return l;
    }

    // What a player sends about the game and the settings.
    std::string game_line() {
        switch (pick(6)) {
        case 0: return pick(2) ? "undo" : "remove";
        case 1: return pick(2) ? "hint" : "bk";
        case 2: return std::string("setboard ") + any(IMPOSSIBLE_FENS);
        case 3: return "sd " + std::to_string(pick(6));
        case 4:
            // "memory" sizes every table: a huge total is made small at once.
            if (pick(100) == 0) {
                pending_ = "memory 1";
                return std::string("memory ") + any(HUGE_SIZES);
            }
            return std::string("memory ") + any(TABLE_SIZES);
        default: {
            std::string l = std::string("option ") + any(OPTION_NAMES);
            if (pick(4)) l += std::string("=") + any(OPTION_VALUES);
            return l;
        }
        }
    }

    // The clock commands GUIs send, mostly sensible so that searches stay short.
    std::string timing_line() {
        switch (pick(4)) {
        case 0: return "level " + std::to_string(pick(50)) + " " + std::to_string(pick(3)) + " " + std::to_string(pick(3));
        case 1: return "time " + std::to_string(pick(3000));
        case 2: return "st " + std::to_string(pick(2));
        default: return "otim " + number();
        }
    }

    std::string random_bytes(unsigned length) {
        std::string s;
        for (unsigned i = 0; i < length; ++i) {
            char c = static_cast<char>(pick(256));
            if (c == '\n') c = ' ';
            s += c;
        }
        return s;
    }

    std::string fen_line() {
        static const char BOARD[] = "pnbrqkPNBRQK12345678/////09xX ";
        std::string fen;
        if (pick(3) == 0) {
            fen = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR";
            for (unsigned i = pick(4); i > 0; --i) fen[pick(static_cast<unsigned>(fen.size()))] = BOARD[pick(sizeof BOARD - 1)];
        } else {
            const unsigned length = pick(2) ? pick(80) : pick(400);
            for (unsigned i = 0; i < length; ++i) fen += BOARD[pick(sizeof BOARD - 2)];
            if (pick(2)) fen = "4k3/8/8/8/8/8/8/4K3";
        }
        static const char* const SIDES[] = {"w", "b", "W", "B", "x", "-", ""};
        static const char* const CASTLES[] = {"KQkq", "-", "qkQK", "Kx", "", "KQkqKQkq"};
        static const char* const EPS[] = {"-", "e3", "e6", "a9", "h0", "z1", "d6", "c3 0 1", "e3 99999999999999999999 -4"};
        std::string l = "setboard " + fen;
        if (pick(5)) l += std::string(" ") + any(SIDES);
        if (pick(4)) l += std::string(" ") + any(CASTLES);
        if (pick(3)) l += std::string(" ") + any(EPS);
        return l;
    }

    // A move of the root list in one of the notations, or a near miss.
    std::string move_line() {
        const long count = root_moves_end - root_moves;
        if (count <= 0 || pick(10) == 0) return any(NUMBERS);
        const Move& m = root_moves[pick(static_cast<unsigned>(count))];
        std::string text;
        switch (pick(5)) {
        case 0: text = move_text(m); break;
        case 1: text = coordinates(m.from, m.to, m.type); break;
        case 2: {
            text = coordinates(m.from, m.to, m.type);
            text = text.substr(2);  // destination only (with promotion)
            break;
        }
        case 3: text = coordinates(m.from, m.to, m.type) + (pick(2) ? "+" : "#"); break;
        default: text = mutated(coordinates(m.from, m.to, m.type)); break;
        }
        return text;
    }

    std::string mutated(std::string s) {
        for (unsigned i = pick(4); i > 0; --i) {
            const unsigned at = s.empty() ? 0 : pick(static_cast<unsigned>(s.size()));
            switch (pick(3)) {
            case 0:
                if (!s.empty()) s.erase(at, 1);
                break;
            case 1: s.insert(at, 1, static_cast<char>(32 + pick(95))); break;
            default:
                if (!s.empty()) s[at] = static_cast<char>(pick(256) == '\n' ? ' ' : pick(256));
                break;
            }
        }
        for (char& c : s)
            if (c == '\n') c = ' ';
        return s;
    }

    std::mt19937_64 random_;
    std::string pending_;
};

TEST(Fuzz, RandomCommandLinesNeverBreakTheEngine) {
    init_engine_with_thread();
    // ThreadSanitizer runs look for races, which need fewer lines.
#if defined(__SANITIZE_THREAD__)
    const long lines = env_number("KERTO_FUZZ_LINES", 20000);
#else
    const long lines = env_number("KERTO_FUZZ_LINES", 100000);
#endif
    const uint64_t seed = static_cast<uint64_t>(env_number("KERTO_FUZZ_SEED", 20260101));
    std::printf("fuzz: %ld lines, seed %llu\n", lines, static_cast<unsigned long long>(seed));

    // The Polyglot book the options may name: the start position's moves.
    {
        read_fen(START_FEN);
        Move list[MAX_MOVES];
        Move* end = generate_moves(current_position, list);
        std::vector<PolyglotEntry> entries;
        for (Move* m = list; m != end; ++m)
            entries.push_back({polyglot_key(current_position), polyglot_move_code(*m), static_cast<uint16_t>(m - list), 0});
        ASSERT_EQ(write_polyglot_book("fuzz.bin", entries), "");
    }
    std::FILE* sink = std::fopen("/dev/null", "w");
    ASSERT_NE(sink, nullptr);
    std::FILE* saved = engine_out;
    engine_out = sink;
    run_lines({"new", "st 1", "time 100"});
    Fuzzer fuzzer(seed);
    const bool report_slow = std::getenv("KERTO_FUZZ_SLOW") != nullptr;
    for (long i = 0; i < lines; ++i) {
        const std::string l = fuzzer.line();
        const int64_t t0 = clock_us();
        feed_bytes(l + "\n");
        if (search_done.load()) finish_search();
        // Huge tables (reached through any argument) are made small again:
        // every search clears the main table.
        // A large total stays for the next thread count too: made small.
        if (settings.memory_bytes.load() > (64 << 20)) run_lines({"memory 1"});
        if (main_hash.byte_size > (64u << 20)) run_lines({"hash 1"});
        if (pawn_hash.byte_size > (64u << 20)) run_lines({"hashp 1"});
        if (white_piece_hash.byte_size > (64u << 20)) run_lines({"hasha 1"});
        if (report_slow && clock_us() - t0 > 20000)
            std::fprintf(stderr, "slow %lld us (main table %llu bytes): %s\n", static_cast<long long>(clock_us() - t0), static_cast<unsigned long long>(main_hash.byte_size), l.c_str());
    }
    // Whatever state the input left: back to a plain game.
    feed_bytes("\n");
    run_lines({"force", "new", "easy", "nobook", "nopost", "st 1", "time 1000", "otim 1000", "option Book File=",
               "option Style=Modern", "hash 1", "hashp 0.25", "hasha 0.25"});
    engine_out = saved;

    CapturedOutput out;
    run_lines({"ping 424242"});
    EXPECT_EQ(out.take(), "\n\npong 424242\n");
    run_lines({"go"});
    ASSERT_TRUE(wait_until(out, [](const std::string& t) {
        return std::regex_search(t, std::regex("\nmove [^\n]+\n"));
    })) << out.peek();
    std::smatch m;
    const std::string text = out.take();
    ASSERT_TRUE(std::regex_search(text, m, std::regex("\nmove ([^\n]+)\n")));

    // The move is one of White's legal moves in the start position.
    Position start;
    ASSERT_EQ(parse_fen(start, "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -"), 0);
    Move list[MAX_MOVES];
    Move* end = generate_moves(start, list);
    Move played{};
    ASSERT_EQ(parse_move(m[1].str().c_str(), played, list, end), 1) << m[1];
    make_move(start, played);
    EXPECT_FALSE(king_attacked(start, 1)) << m[1];
    run_lines({"force", "hard"});
    std::fclose(sink);
}


// --- UCI ---------------------------------------------------------------------

const char* const UCI_COMMANDS[] = {"uci", "isready", "ucinewgame", "position", "go", "stop", "ponderhit", "setoption",
                                    "d", "eval", "debug", "register", "quit", "", "  ", "position startpos moves"};
const char* const GO_WORDS[] = {"wtime", "btime", "winc", "binc", "movestogo", "depth", "nodes", "mate", "movetime",
                                "infinite", "ponder", "searchmoves", "perft"};
// Names and values of every option; table sizes and thread counts small.
const char* const UCI_OPTIONS[] = {"Hash", "Ponder", "OwnBook", "Move Overhead", "Clear Hash", "Style", "MultiPV",
                                   "Threads", "UCI_AnalyseMode", "UCI_Chess960", "Book File", "Book Best Move",
                                   "EvalFile", "Use NNUE", "SyzygyPath", "SyzygyProbeDepth", "Syzygy50MoveRule",
                                   "SyzygyProbeLimit", "UCI_LimitStrength", "UCI_Elo", "UCI_ShowWDL", "hash", "Nonsense"};
const char* const UCI_VALUES[] = {"true", "false", "1", "2", "0", "-1", "4", "Modern", "Classic", "<empty>", "",
                                  "fuzz.bin", "missing.nnue", ".", "/", "3000", "99999999999999999999", "abc", "1e9"};

class UciFuzzer {
public:
    explicit UciFuzzer(uint64_t seed) : random_(seed) {}

    // A line, with "go perft" kept shallow: a deep count runs on the main
    // thread for as long as it takes, as a person asked for.
    std::string line() {
        std::string l = any_line();
        std::istringstream words(l);
        std::string go, perft;
        long depth = 0;
        if (words >> go >> perft >> depth && go == "go" && perft == "perft" && depth > 3) l = "go perft 3";
        return l;
    }

private:
    std::string any_line() {
        switch (pick(12)) {
        case 0: return random_bytes(pick(2) ? pick(40) : pick(600));
        case 1:
        case 2: return position_line();
        case 3:
        case 4:
        case 5: return go_line();
        case 6: return pick(2) ? "stop" : "ponderhit";
        case 7: return option_line();
        case 8: return mutated(pick(2) ? go_line() : position_line());
        default: {
            std::string l = any(UCI_COMMANDS);
            for (unsigned i = pick(3); i > 0; --i) l += std::string(" ") + (pick(2) ? any(NUMBERS) : any(GO_WORDS));
            return l;
        }
        }
    }

    unsigned pick(unsigned n) { return n ? static_cast<unsigned>(random_() % n) : 0; }
    template <typename T, size_t N>
    const char* any(const T (&items)[N]) {
        return items[pick(N)];
    }

    // A game from the start or a FEN: legal moves mostly, then at times a
    // broken one (an illegal move ends the list with an info string).
    std::string position_line() {
        static const char* const FENS[] = {
            "fen rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
            "fen 4k3/8/8/8/8/8/4P3/4K3 w - - 0 1",
            "fen r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1",
            "fen 8/P7/8/8/8/8/7p/K6k w - - 0 1",
            "fen 4k3/8/8/8/8/8/8/4K2R b K - 99 80",
            "fen 8/8/8/8/8/8/8/8 w - - 0 1",
            "fen 4k3/8/8/8/8/8/8/4KK2 w - - 0 1",
            "fen rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR",
        };
        const bool start = pick(2);
        std::string l = std::string("position ") + (start ? "startpos" : any(FENS));
        Position p;
        if (parse_fen(p, start ? START_FEN : l.c_str() + 13) != 0) return l + " moves e2e4";
        if (pick(4) == 0) return l;
        l += " moves";
        for (unsigned i = pick(pick(2) ? 12 : 120); i > 0; --i) {
            Move list[MAX_MOVES];
            Move* end = generate_moves(p, list);
            std::vector<Move> legal;
            for (Move* m = list; m != end; ++m) {
                make_move(p, *m);
                if (!king_attacked(p, p.side_to_move)) legal.push_back(*m);
                unmake_move(p);
            }
            if (legal.empty() || pick(40) == 0) {
                l += pick(2) ? " e9e4" : " 0000";
                break;
            }
            const Move& m = legal[pick(static_cast<unsigned>(legal.size()))];
            l += " " + coordinates(m.from, m.to, m.type);
            make_move(p, m);
            p.side_to_move = -p.side_to_move;
        }
        return l;
    }

    // Searches stay short: a depth or node bound, or an infinite search
    // that a later stop ends (the test stops whatever still runs).
    std::string go_line() {
        std::string l = "go";
        for (unsigned i = pick(5); i > 0; --i) {
            const std::string word = any(GO_WORDS);
            l += " " + word;
            if (word == "depth") l += " " + std::to_string(pick(5));
            else if (word == "perft") l += " " + std::to_string(pick(3));
            else if (word == "nodes") l += " " + std::to_string(pick(3000));
            else if (word == "movetime") l += " " + std::to_string(pick(20));
            else if (word == "mate") l += " " + std::to_string(pick(4));
            else if (word == "searchmoves") l += pick(2) ? " e2e4 d2d4" : " a1a1";
            else if (word != "infinite" && word != "ponder") l += " " + std::string(pick(3) ? std::to_string(pick(200)) : any(NUMBERS));
        }
        if (pick(2)) l += " nodes " + std::to_string(1 + pick(2000));
        return l;
    }

    std::string option_line() {
        std::string name = any(UCI_OPTIONS);
        std::string l = "setoption name " + name;
        if (pick(6)) l += std::string(" value ") + any(UCI_VALUES);
        // Table sizes that keep the run light (every new game clears them).
        if (name == "Hash" && pick(50)) l = "setoption name Hash value " + std::to_string(1 + pick(8));
        if (name == "Threads" && pick(20)) l = "setoption name Threads value " + std::to_string(1 + pick(3));
        return l;
    }

    std::string random_bytes(unsigned length) {
        std::string s;
        for (unsigned i = 0; i < length; ++i) {
            char c = static_cast<char>(pick(256));
            if (c == '\n') c = ' ';
            s += c;
        }
        return s;
    }

    std::string mutated(std::string s) {
        for (unsigned i = pick(4); i > 0; --i) {
            const unsigned at = s.empty() ? 0 : pick(static_cast<unsigned>(s.size()));
            switch (pick(3)) {
            case 0:
                if (!s.empty()) s.erase(at, 1);
                break;
            case 1: s.insert(at, 1, static_cast<char>(32 + pick(95))); break;
            default:
                if (!s.empty()) s[at] = static_cast<char>(pick(256) == '\n' ? ' ' : pick(256));
                break;
            }
        }
        for (char& c : s)
            if (c == '\n') c = ' ';
        return s;
    }

    std::mt19937_64 random_;
};

TEST(Fuzz, RandomUciLinesNeverBreakTheEngine) {
    init_engine_with_thread();
#if defined(__SANITIZE_THREAD__)
    const long lines = env_number("KERTO_FUZZ_LINES", 20000) / 2;
#else
    const long lines = env_number("KERTO_FUZZ_LINES", 100000) / 2;
#endif
    const uint64_t seed = static_cast<uint64_t>(env_number("KERTO_FUZZ_SEED", 20260101));
    std::printf("fuzz: %ld UCI lines, seed %llu\n", lines, static_cast<unsigned long long>(seed));
    std::FILE* sink = std::fopen("/dev/null", "w");
    ASSERT_NE(sink, nullptr);
    std::FILE* saved = engine_out;
    engine_out = sink;
    feed_bytes("\n");  // after the first line the protocol is set here, not by the input
    uci_mode = true;
    feed_bytes("uci\nsetoption name Hash value 1\nisready\n");
    UciFuzzer fuzzer(seed);
    for (long i = 0; i < lines; ++i) {
        feed_bytes(fuzzer.line() + "\n");
        if (search_done.load()) finish_search();
        // Large tables or many threads (reached through any argument) are
        // made small again: every new game clears the tables.
        if (settings.memory_bytes.load() > (64 << 20) || main_hash.byte_size > (64u << 20))
            feed_bytes("setoption name Hash value 1\n");
        if (settings.threads.load() > 4) feed_bytes("setoption name Threads value 2\n");
    }
    // Whatever state the input left: the search stops, then a plain game.
    feed_bytes("\nstop\nsetoption name Book File value <empty>\nsetoption name EvalFile value <empty>\n"
               "setoption name UCI_Chess960 value false\nsetoption name Style value Modern\n"
               "setoption name Threads value 1\nsetoption name UCI_LimitStrength value false\n"
               "setoption name MultiPV value 1\nsetoption name SyzygyPath value <empty>\n");
    engine_out = saved;

    CapturedOutput out;
    feed_bytes("isready\n");
    EXPECT_EQ(out.take(), "readyok\n");
    feed_bytes("ucinewgame\nposition startpos moves e2e4\ngo depth 4\n");
    ASSERT_TRUE(wait_until(out, [](const std::string& t) { return t.find("bestmove ") != std::string::npos; }))
        << out.peek();
    std::smatch m;
    const std::string text = out.take();
    ASSERT_TRUE(std::regex_search(text, m, std::regex("(^|\n)bestmove ([a-h][1-8][a-h][1-8][qrbn]?)"))) << text;
    // The move is one of Black's legal moves after 1. e4.
    Replay game(START_FEN);
    ASSERT_TRUE(game.play("e2e4"));
    EXPECT_TRUE(game.play(m[2])) << m[2];
    feed_bytes("setoption name Hash value 1\n");
    uci_mode = false;
    std::fclose(sink);
}

}  // namespace
