/*
 * Drives the engine inside a test process and reads back what it prints. Commands go in as lines
 * or bytes, and wait_until polls the captured replies while finishing ended searches on the
 * calling thread. The text helpers pick moves out of those replies, and Replay plays moves on a
 * separate position. Engine state is global, so an init function has to run first, and tests in
 * one process share it.
 */
#include "xboard_fixture.h"

#include <chrono>
#include <iterator>
#include <mutex>
#include <regex>
#include <thread>

#include "engine/engine.h"
#include "engine/game.h"
#include "engine/search_thread.h"
#include "entry/entry.h"
#include "eval/evaluate.h"
#include "eval/tables.h"
#include "movegen/attacks.h"
#include "movegen/movegen.h"
#include "position/fen.h"
#include "position/keys.h"
#include "position/make_move.h"
#include "search/classic/tt.h"
#include "search/modern/threads.h"
#include "search/settings.h"
#include "search/strength.h"
#include "search/thread_flags.h"
#include "xboard/move_text.h"
#include "xboard/xboard.h"

ExitRecord exit_record;

void init_engine_core() {
    static std::once_flag once;
    std::call_once(once, [] {
        init_eval_constants();
        init_keys();
        size_hash_table(main_hash, 1 << 20);
        size_hash_table(pawn_hash, 1 << 18);
        size_hash_table(white_piece_hash, 1 << 18);
        size_hash_table(black_piece_hash, 1 << 18);
        setup_start_position();
        install_exit_hook();
    });
}

void init_engine_with_thread() {
    init_engine_core();
    // Separate from the flag in init_engine_core, so the thread still starts when an earlier test
    // set up the core alone.
    static std::once_flag once;
    std::call_once(once, [] { start_search_thread(); });
}

void run_lines(const std::vector<std::string>& lines) {
    for (const std::string& line : lines) {
        // split_and_interpret takes a writable char pointer, so it gets a terminated copy and the
        // caller's strings stay unchanged.
        std::vector<char> copy(line.begin(), line.end());
        copy.push_back('\0');
        split_and_interpret(copy.data());
    }
}

void feed_bytes(const std::string& bytes) {
    for (char c : bytes) input_byte(c);
}

void install_exit_hook() {
    // The replacement returns, so code after a call to engine_exit keeps running. Nothing here
    // resets the record, so calls adds up across tests.
    engine_exit = [](int status) {
        ++exit_record.calls;
        exit_record.status = status;
    };
}

bool wait_until(CapturedOutput& out, const std::function<bool(const std::string&)>& done, double limit_seconds) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::duration<double>(limit_seconds);
    for (;;) {
        // Finishing comes first so that done sees whatever finish_search prints. The time is
        // tested last, so even a limit of 0 gives done one try.
        if (search_done.load()) finish_search();
        if (done(out.peek())) return true;
        if (std::chrono::steady_clock::now() > limit) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

// Files and ranks count from 0: file 4 with rank 1 gives e2. Types other than the four promotions
// add no fifth character.
std::string coordinates(int from, int to, int type) {
    std::string s;
    s += static_cast<char>('a' + file_of(from));
    s += static_cast<char>('1' + rank_of(from));
    s += static_cast<char>('a' + file_of(to));
    s += static_cast<char>('1' + rank_of(to));
    switch (type) {
    case PromoteQueen: s += 'q'; break;
    case PromoteKnight: s += 'n'; break;
    case PromoteBishop: s += 'b'; break;
    case PromoteRook: s += 'r'; break;
    default: break;
    }
    return s;
}

std::vector<std::string> legal_moves_now() {
    Position& p = current_position;
    Move list[MAX_MOVES];
    Move* end = generate_moves(p, list);
    std::vector<std::string> legal;
    for (Move* m = list; m != end; ++m) {
        make_move(p, *m);
        // make_move leaves side_to_move on the mover, so this drops moves that leave the mover's
        // own king attacked.
        if (!king_attacked(p, p.side_to_move)) legal.push_back(coordinates(m->from, m->to, m->type));
        unmake_move(p);
    }
    return legal;
}

std::string fen_of(const Position& p) {
    char text[128];
    write_fen(p, text);
    return text;
}

Replay::Replay(const char* fen, bool chess960) { parse_fen(p_, fen, chess960); }

bool Replay::play(const std::string& text) {
    Move list[MAX_MOVES];
    Move* end = generate_moves(p_, list);
    Move m{};
    if (parse_move(text.c_str(), m, list, end, p_) != 1) return false;
    make_move(p_, m);
    const bool legal = !king_attacked(p_, p_.side_to_move);
    // Turned only after the legality test, which needs the mover, so that the next call generates
    // moves for the opponent.
    p_.side_to_move = -p_.side_to_move;
    return legal;
}

// Takes the first legal move in generator order, or returns an empty string if there is none.
// Promotion letters count: avoiding e7e8q still allows e7e8n.
std::string Replay::other_move(const std::string& avoid) {
    Move list[MAX_MOVES];
    Move* end = generate_moves(p_, list);
    for (Move* m = list; m != end; ++m) {
        const std::string c = coordinates(m->from, m->to, m->type);
        if (c == avoid) continue;
        make_move(p_, *m);
        const bool legal = !king_attacked(p_, p_.side_to_move);
        unmake_move(p_);
        if (legal) return c;
    }
    return "";
}

namespace {
// The leading newline keeps out lines with "move" further in, and the closing one keeps out a line
// still being written.
const std::regex MOVE_LINE("\nmove ([^\n]+)\n");
}

// Returns the text after "move ", or an empty string while fewer than n lines match, so a
// wait_until condition can poll it.
std::string nth_move(const std::string& text, int n) {
    int seen = 0;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), MOVE_LINE); it != std::sregex_iterator(); ++it)
        if (++seen == n) return (*it)[1];
    return "";
}

int move_lines(const std::string& text) {
    return static_cast<int>(std::distance(std::sregex_iterator(text.begin(), text.end(), MOVE_LINE),
                                          std::sregex_iterator()));
}

// The two maxima come from the engine's own values; the rest is literal text, to be edited when a
// feature, its default or its order changes.
std::string default_features() {
    return
        "feature ping=1\nfeature setboard=1\nfeature playother=0\nfeature time=1\nfeature draw=0\n"
        "feature sigint=0\nfeature sigterm=0\nfeature reuse=0\nfeature analyze=1\nfeature colors=1\n"
        "feature ics=0\nfeature myname=\"Kerto 0.5.0 PM by Quillore [01-04-10]\"\n"
        "feature variants=\"normal,fischerandom\"\nfeature name=1\n"
        "feature memory=1\nfeature smp=1\nfeature option=\"Style -combo *Modern /// Classic\"\n"
        "feature option=\"Hash -spin 32 1 33554432\"\n"
        "feature option=\"OwnBook -check 1\"\nfeature option=\"Clear Hash -button\"\nfeature option=\"Book File -file \"\n"
        "feature option=\"Book Best Move -check 0\"\nfeature option=\"Threads -spin 1 1 " +
        std::to_string(modern::max_thread_setting()) +
        "\"\nfeature option=\"EvalFile -file <empty>\"\nfeature option=\"Use NNUE -check 1\"\n"
        "feature egt=\"syzygy\"\nfeature option=\"SyzygyPath -path <empty>\"\nfeature option=\"SyzygyProbeDepth -spin 1 1 100\"\n"
        "feature option=\"Syzygy50MoveRule -check 1\"\nfeature option=\"SyzygyProbeLimit -spin 7 0 7\"\n"
        "feature option=\"UCI_LimitStrength -check 0\"\nfeature option=\"UCI_Elo -spin 1500 1350 " +
        std::to_string(LEVEL_MAX_ELO) + "\"\nfeature done=1\n\n";
}
