// Random and mutated command lines fed to the interpreter in-process, with
// the search thread running: binary bytes, long lines, odd and impossible
// FENs, huge and negative numbers, missing arguments, moves in many
// notations, take-backs, hints, book displays, options and table sizes, and
// commands in every mode. Afterwards the engine must still answer "ping" and play a
// legal move. KERTO_FUZZ_LINES and KERTO_FUZZ_SEED change the run.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <regex>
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

}  // namespace
