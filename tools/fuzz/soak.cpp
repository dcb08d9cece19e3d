// kerto-soak: the engine under a long load, the way an analyst's machine and
// a busy server use it, over both protocols at once: one engine process
// speaks UCI, another xboard, and the soak drives them in turns.
//
//   kerto-soak --engine PATH --syzygy DIR --network FILE [--seconds N] [--seed N]
//              [--memory-tolerance PERCENT] [--transcript FILE] [--smaps DIR] [--verbose]
//
// UCI: go infinite with stop storms, timed moves of a running game, ponder
// hits and misses, Hash and Threads changed between searches, ucinewgame,
// the table path set, changed and cleared (with endgame positions searched),
// a network file loaded and a broken one refused. xboard: games against
// random moves with pondering (hint tells the pondered move, which is then
// played or not), analysis started and left in storms, take-backs, the same
// option changes through option, memory, cores and egtpath.
//
// Checked: every answer comes in time (uciok, readyok, each go's one
// bestmove, pong, move, the refusal of a broken network), every move the
// engine plays is legal by Kerto's own generator, and the resident memory
// of each process is steady: at checkpoints in one fixed configuration
// (Hash 16, one thread, the built-in network, the table path set anew,
// after a search of a table endgame and of an opening and a new game; the
// pages of mapped table files left out), measured
// against a baseline after a warm-up that runs every kind of step once,
// within 2% at the end (baseline and end each the least of three checkpoints
// in a row: the allocator's state moves by a granule between checkpoints and
// back, which a leak would not; --memory-tolerance sets another bound).
// Exit status 1 on any fault.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "movegen/attacks.h"
#include "movegen/movegen.h"
#include "position/fen.h"
#include "position/keys.h"
#include "position/make_move.h"
#include "report/uci_info.h"
#include "uci/uci.h"
#include "xboard/move_text.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* START = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
// Endgames the tables hold, searched while a table path is set.
constexpr const char* TABLE_POSITIONS[] = {
    "8/8/8/4k3/8/8/3QK3/8 w - - 0 1", "8/8/3k4/8/8/2R5/4K3/8 b - - 0 1", "8/4k3/8/8/4P3/8/4K3/8 w - - 0 1",
    "8/8/2k5/8/8/1B6/1N2K3/8 w - - 0 1", "8/8/8/4kp2/8/8/3RK3/8 w - - 0 1",
};
constexpr int64_t ANSWER_MS = 10000;   // an answer that should come at once, on a loaded machine
constexpr int64_t MOVE_GRACE_MS = 5000;  // past the clock, a move is late
constexpr int PLY_LIMIT = 160;
double memory_tolerance = 0.02;  // --memory-tolerance PERCENT

int64_t ms_since(Clock::time_point t) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count();
}
const Clock::time_point began = Clock::now();
int64_t ms_since_start() { return ms_since(began); }
void sleep_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

int faults = 0;
bool verbose = false;
std::FILE* transcript = nullptr;  // --transcript: every line both ways, with the time
std::string smaps_dir;             // --smaps: each checkpoint's memory map of each engine, to find a growth

void note_line(const std::string& who, const char* way, const std::string& text) {
    if (verbose) std::fprintf(stderr, "%s %s %s\n", who.c_str(), way, text.c_str());
    if (transcript) std::fprintf(transcript, "%9.3f %s %s %s\n", ms_since_start() / 1000.0, who.c_str(), way, text.c_str());
}

void fault(const std::string& what) {
    ++faults;
    std::fprintf(stderr, "FAULT: %s\n", what.c_str());
    if (transcript) std::fprintf(transcript, "%9.3f FAULT: %s\n", ms_since_start() / 1000.0, what.c_str());
}

// --- The board of the driver -----------------------------------------------------------

struct Board {
    std::unique_ptr<Position> p = std::make_unique<Position>();
    std::vector<std::string> moves;  // UCI coordinates
    std::string start = START;

    Board() { reset(); }
    Board(const Board& o) : p(std::make_unique<Position>(*o.p)), moves(o.moves), start(o.start) {}
    Board& operator=(const Board& o) {
        *p = *o.p;
        moves = o.moves;
        start = o.start;
        return *this;
    }

    void reset(const std::string& fen = START) {
        start = fen;
        parse_fen(*p, fen.c_str());
        moves.clear();
    }
    std::vector<Move> legal() {
        Move list[MAX_MOVES];
        Move* end = generate_moves(*p, list);
        std::vector<Move> out;
        for (Move* m = list; m < end; ++m) {
            make_move(*p, *m);
            if (!king_attacked(*p, p->side_to_move)) out.push_back(*m);
            unmake_move(*p);
        }
        return out;
    }
    static std::string coordinates(const Move& m) {
        char text[8];
        return coordinate_move_text(m, text);
    }
    void play(const Move& m) {
        moves.push_back(coordinates(m));
        make_move(*p, m);
        p->side_to_move = -p->side_to_move;
    }
    // A UCI move text, if legal here.
    bool play_uci(const std::string& text) {
        Move m{};
        if (!uci_find_move(*p, text.c_str(), m)) return false;
        play(m);
        return true;
    }
    // An xboard move text (any notation the engine writes), if legal here.
    bool play_xboard(const std::string& text) {
        const std::vector<Move> list = legal();
        Move m{};
        if (list.empty() || parse_move(text.c_str(), m, list.data(), list.data() + list.size(), *p) != 1) return false;
        play(m);
        return true;
    }
    bool over() { return moves.size() >= PLY_LIMIT || legal().empty(); }
    std::string position_command() const {
        std::string text = start == START ? "position startpos" : "position fen " + start;
        if (!moves.empty()) text += " moves";
        for (const std::string& m : moves) text += " " + m;
        return text;
    }
};

// --- An engine process ---------------------------------------------------------------

struct Engine {
    std::string name;
    pid_t pid = -1;
    int in = -1, out = -1;
    std::string buffer;
    bool dead = false;

    void start(const std::string& path, const std::string& dir) {
        int to_child[2], from_child[2];
        if (pipe(to_child) != 0 || pipe(from_child) != 0) {
            fault(name + ": no pipes");
            dead = true;
            return;
        }
        pid = fork();
        if (pid == 0) {
            if (chdir(dir.c_str()) != 0) _exit(126);
            dup2(to_child[0], STDIN_FILENO);
            dup2(from_child[1], STDOUT_FILENO);
            for (int fd : {to_child[0], to_child[1], from_child[0], from_child[1]}) close(fd);
            execl(path.c_str(), path.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        close(to_child[0]);
        close(from_child[1]);
        in = to_child[1];
        out = from_child[0];
    }
    void send(const std::string& text) {
        if (dead) return;
        for (size_t at = 0, end; at < text.size(); at = end + 1) {
            end = text.find('\n', at);
            if (end == std::string::npos) end = text.size();
            note_line(name, "<", text.substr(at, end - at));
        }
        size_t done = 0;
        while (done < text.size()) {
            const ssize_t n = write(in, text.data() + done, text.size() - done);
            if (n <= 0) {
                fault(name + ": the engine stopped reading");
                dead = true;
                return;
            }
            done += static_cast<size_t>(n);
        }
    }
    void line(const std::string& text) { send(text + "\n"); }
    // The next line, or false when none came within the time.
    bool next_line(std::string& line, int64_t limit_ms) {
        const Clock::time_point start = Clock::now();
        for (;;) {
            const size_t newline = buffer.find('\n');
            if (newline != std::string::npos) {
                line = buffer.substr(0, newline);
                buffer.erase(0, newline + 1);
                if (!line.empty() && line.back() == '\r') line.pop_back();
                note_line(name, ">", line);
                return true;
            }
            const int64_t left = limit_ms - ms_since(start);
            if (dead || left <= 0) return false;
            pollfd fd{out, POLLIN, 0};
            if (poll(&fd, 1, static_cast<int>(left)) <= 0) continue;
            char chunk[8192];
            const ssize_t n = read(out, chunk, sizeof chunk);
            if (n <= 0) {
                fault(name + ": the engine's output ended (a crash or an exit)");
                dead = true;
                return false;
            }
            buffer.append(chunk, static_cast<size_t>(n));
        }
    }
    // Reads up to a line that starts with `prefix`; `seen` gets it.
    bool wait_for(const std::string& prefix, int64_t limit_ms, std::string* seen = nullptr) {
        const Clock::time_point start = Clock::now();
        std::string l;
        while (next_line(l, limit_ms - ms_since(start))) {
            if (l.rfind(prefix, 0) == 0) {
                if (seen) *seen = l;
                return true;
            }
            on_other_line(l);
        }
        return false;
    }
    // Lines that no step waits for: a bestmove then is one too many.
    void on_other_line(const std::string& l) {
        if (l.rfind("bestmove", 0) == 0) fault(name + ": a bestmove no go asked for: " + l);
    }
    // Resident memory in kB, less the pages of mapped endgame-table files
    // (the tables the probes have read).
    long rss_kb() const {
        if (!smaps_dir.empty()) {
            static int copies = 0;
            std::ifstream from("/proc/" + std::to_string(pid) + "/smaps");
            std::ofstream(smaps_dir + "/" + name + "-" + std::to_string(copies++) + ".smaps") << from.rdbuf();
        }
        std::ifstream smaps("/proc/" + std::to_string(pid) + "/smaps");
        std::string l;
        long total = 0;
        bool table_file = false;
        while (std::getline(smaps, l)) {
            if (l.rfind("Rss:", 0) == 0) {
                if (!table_file) total += std::atol(l.c_str() + 4);
            } else if (!l.empty() && std::isxdigit(static_cast<unsigned char>(l[0])) && l.find('-') < 17) {
                table_file = l.size() > 5 && (l.compare(l.size() - 5, 5, ".rtbw") == 0 || l.compare(l.size() - 5, 5, ".rtbz") == 0);
            }
        }
        return total > 0 ? total : -1;
    }
    void stop() {
        if (pid <= 0) return;
        line("quit");
        close(in);
        for (int i = 0; i < 300; ++i) {
            int status = 0;
            if (waitpid(pid, &status, WNOHANG) == pid) {
                if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) fault(name + ": did not exit cleanly at quit");
                pid = -1;
                return;
            }
            sleep_ms(10);
        }
        fault(name + ": still running 3 s after quit");
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        pid = -1;
    }
};

// --- What both sessions share ------------------------------------------------------------

// The resident memory at the checkpoints. Between checkpoints the
// allocator's state moves by a granule (about 2.5 MB here) and back, which a
// leak would not: the baseline is the least of the three checkpoints after
// the warm-up, the end the least of the three at the end.
struct Memory {
    std::vector<long> all;
    void note(const char* name, long kb) {
        std::printf("%s: checkpoint %zu at %.1f min: %ld kB resident\n", name, all.size(), ms_since_start() / 60000.0, kb);
        std::fflush(stdout);
        if (kb > 0) all.push_back(kb);
    }
    long least_of(size_t from, size_t count) const {
        long least = -1;
        for (size_t i = from; i < from + count && i < all.size(); ++i) least = least < 0 ? all[i] : std::min(least, all[i]);
        return least;
    }
    long baseline() const { return least_of(0, 3); }
    long end() const { return least_of(all.size() >= 3 ? all.size() - 3 : 0, 3); }
    long least() const { return least_of(0, all.size()); }
    long most() const { return all.empty() ? -1 : *std::max_element(all.begin(), all.end()); }
    double drift(long kb) const {
        const long b = baseline();
        return b > 0 ? static_cast<double>(kb - b) / b : 0.0;
    }
};

struct Counts {
    long searches = 0, storms = 0, ponder_hits = 0, ponder_misses = 0, hash_changes = 0, thread_changes = 0,
         new_games = 0, table_paths = 0, networks = 0, refusals = 0, moves = 0, games = 0, pings = 0;
};

struct Setup {
    std::string engine, syzygy, network, broken_network, work;
    int64_t seconds = 3600;
    uint64_t seed = 1;
};

// --- UCI ---------------------------------------------------------------------------------

class UciSession {
public:
    UciSession(const Setup& s, std::mt19937_64& random) : setup_(s), random_(random) { engine_.name = "uci"; }

    bool start() {
        engine_.start(setup_.engine, setup_.work + "/uci");
        engine_.line("uci");
        if (!engine_.wait_for("uciok", ANSWER_MS)) return fail("no uciok");
        engine_.line("setoption name Ponder value true");
        board_.reset();
        return ready();
    }
    static constexpr unsigned STEPS = 12;
    void step() { step(pick(STEPS)); }
    void step(unsigned kind) {
        switch (kind) {
            case 0: case 1: stop_storm(); break;
            case 2: case 3: case 4: timed_move(); break;
            case 5: case 6: ponder(); break;
            case 7: hash(); break;
            case 8: threads(); break;
            case 9: new_game(); break;
            case 10: tables(); break;
            default: network(); break;
        }
    }
    // The fixed configuration of the memory checks.
    void checkpoint() {
        settle();
        memory.note(engine_.name.c_str(), engine_.rss_kb());
        board_.reset();
    }
    void settle() {
        engine_.line("setoption name SyzygyPath value " + setup_.syzygy);
        engine_.line("setoption name EvalFile value <empty>");
        engine_.line("setoption name Hash value 16");
        engine_.line("setoption name Threads value 1");
        engine_.line("ucinewgame");
        ready();
        Board endgame;
        endgame.reset(TABLE_POSITIONS[0]);
        engine_.line(endgame.position_command());
        engine_.line("go depth 9");
        bestmove(60000, nullptr, nullptr, &endgame);
        Board opening;
        for (const char* m : {"e2e4", "e7e5", "g1f3"}) opening.play_uci(m);
        engine_.line(opening.position_command());
        engine_.line("go depth 9");
        bestmove(60000, nullptr, nullptr, &opening);
        engine_.line("ucinewgame");
        ready();
    }
    void stop() { engine_.stop(); }
    Memory memory;
    Counts counts;

private:
    unsigned pick(unsigned n) { return static_cast<unsigned>(random_() % n); }
    bool fail(const std::string& what) {
        fault("uci: " + what);
        return false;
    }
    bool ready() {
        engine_.line("isready");
        return engine_.wait_for("readyok", ANSWER_MS) || fail("no readyok");
    }
    // The one bestmove of a go, its move checked on `on` (the searched position).
    bool bestmove(int64_t limit_ms, std::string* move, std::string* ponder = nullptr, Board* on = nullptr) {
        std::string l;
        if (!engine_.wait_for("bestmove", limit_ms, &l)) return fail("no bestmove within " + std::to_string(limit_ms) + " ms");
        return check_bestmove(l, on ? *on : board_, move, ponder);
    }
    bool check_bestmove(const std::string& l, const Board& b, std::string* move, std::string* ponder) {
        ++counts.searches;
        char text[16] = "", reply[16] = "";
        std::sscanf(l.c_str(), "bestmove %15s ponder %15s", text, reply);
        Board copy = b;
        if (std::strcmp(text, "0000") == 0) {
            if (!copy.legal().empty()) return fail("bestmove 0000 with legal moves: " + b.position_command());
        } else {
            if (!copy.play_uci(text)) return fail("illegal bestmove " + std::string(text) + " after " + b.position_command());
            if (reply[0] && !copy.play_uci(reply)) return fail("illegal ponder move " + std::string(reply) + " after " + l);
        }
        if (move) *move = text;
        if (ponder) *ponder = reply;
        return true;
    }
    void continue_game() {
        if (board_.over()) new_game();
    }
    void random_reply() {
        const std::vector<Move> list = board_.legal();
        if (!list.empty()) board_.play(list[pick(static_cast<unsigned>(list.size()))]);
        continue_game();
    }
    // go infinite, then a burst of stops and isreadys: exactly one bestmove
    // (a legal one) and every readyok, the bestmove before the last readyok.
    void stop_storm() {
        ++counts.storms;
        engine_.line(board_.position_command());
        engine_.line("go infinite");
        sleep_ms(static_cast<int>(pick(300)));
        std::string burst = "stop\n";
        int readies = 1;
        for (unsigned i = 0, n = pick(20); i < n; ++i) {
            const bool ready_line = pick(4) == 0;
            burst += ready_line ? "isready\n" : "stop\n";
            readies += ready_line;
        }
        engine_.send(burst + "isready\n");
        int bestmoves = 0;
        std::string l;
        const Clock::time_point start = Clock::now();
        while (readies > 0 && engine_.next_line(l, ANSWER_MS - ms_since(start))) {
            if (l == "readyok") --readies;
            if (l.rfind("bestmove", 0) == 0 && ++bestmoves == 1) check_bestmove(l, board_, nullptr, nullptr);
        }
        if (readies > 0) fail("readyok missing after a stop storm");
        if (bestmoves != 1) fail(std::to_string(bestmoves) + " bestmoves for one go infinite and its stops");
    }
    void timed_move() {
        engine_.line(board_.position_command());
        const int clock = 500 + static_cast<int>(pick(3000));
        engine_.line("go wtime " + std::to_string(clock) + " btime " + std::to_string(clock) + " winc 20 binc 20");
        std::string move;
        if (!bestmove(clock + MOVE_GRACE_MS, &move)) return;
        if (move != "0000") board_.play_uci(move);
        if (board_.over()) return new_game();
        random_reply();
    }
    void ponder() {
        engine_.line(board_.position_command());
        engine_.line("go wtime 2000 btime 2000 winc 20 binc 20");
        std::string move, expected;
        if (!bestmove(2000 + MOVE_GRACE_MS, &move, &expected) || move == "0000") return new_game();
        board_.play_uci(move);
        if (board_.over() || expected.empty()) return new_game();
        Board pondered = board_;
        pondered.play_uci(expected);
        if (pondered.over()) return new_game();
        engine_.line(pondered.position_command());
        engine_.line("go ponder wtime 2000 btime 2000 winc 20 binc 20");
        sleep_ms(static_cast<int>(pick(400)));
        if (pick(2)) {
            ++counts.ponder_hits;
            engine_.line("ponderhit");
            if (!bestmove(2000 + MOVE_GRACE_MS, &move, nullptr, &pondered)) return;
            board_ = pondered;
            if (move != "0000") board_.play_uci(move);
            continue_game();
        } else {
            ++counts.ponder_misses;
            engine_.line("stop");
            bestmove(ANSWER_MS, nullptr, nullptr, &pondered);
            random_reply();
        }
    }
    void hash() {
        ++counts.hash_changes;
        static constexpr int SIZES[] = {1, 2, 8, 16, 32, 64};
        engine_.line("setoption name Hash value " + std::to_string(SIZES[pick(6)]));
        ready();
    }
    void threads() {
        ++counts.thread_changes;
        engine_.line("setoption name Threads value " + std::to_string(1 + pick(2)));
        ready();
    }
    void new_game() {
        ++counts.new_games;
        engine_.line("ucinewgame");
        board_.reset();
        ready();
    }
public:
    // Each table endgame played out against random replies: the probing
    // library keeps what it read of each table it probed.
    void play_endgames() {
        engine_.line("setoption name SyzygyPath value " + setup_.syzygy);
        engine_.wait_for("info string", ANSWER_MS);
        for (const char* fen : TABLE_POSITIONS) {
            board_.reset(fen);
            for (int ply = 0; ply < 60 && !board_.over(); ply += 2) {
                engine_.line(board_.position_command());
                engine_.line("go movetime 30");
                std::string move;
                if (!bestmove(ANSWER_MS, &move) || move == "0000") break;
                board_.play_uci(move);
                if (board_.over()) break;
                const std::vector<Move> list = board_.legal();
                board_.play(list[pick(static_cast<unsigned>(list.size()))]);
            }
        }
        new_game();
    }

private:
    void tables() {
        ++counts.table_paths;
        const unsigned choice = pick(4);
        const std::string path = choice == 0 ? "<empty>" : choice == 1 ? setup_.work + "/missing-tables" : setup_.syzygy;
        engine_.line("setoption name SyzygyPath value " + path);
        if (!engine_.wait_for("info string", ANSWER_MS)) fail("no word on the table path " + path);
        Board endgame;
        endgame.reset(TABLE_POSITIONS[pick(sizeof TABLE_POSITIONS / sizeof *TABLE_POSITIONS)]);
        engine_.line(endgame.position_command());
        engine_.line("go movetime " + std::to_string(50 + pick(300)));
        bestmove(ANSWER_MS, nullptr, nullptr, &endgame);
        ready();
    }
    void network() {
        ++counts.networks;
        if (pick(2)) {
            engine_.line("setoption name EvalFile value " + setup_.network);
            if (!engine_.wait_for("info string EvalFile", ANSWER_MS)) fail("the network file was not taken");
        } else {
            ++counts.refusals;
            engine_.line("setoption name EvalFile value " + setup_.broken_network);
            std::string l;
            if (!engine_.wait_for("info string", ANSWER_MS, &l) || l.find("the network in use stays") == std::string::npos)
                fail("the broken network was not refused: " + l);
        }
        timed_move();
    }

    const Setup& setup_;
    std::mt19937_64& random_;
    Engine engine_;
    Board board_;
};

// --- xboard ------------------------------------------------------------------------------

class XboardSession {
public:
    XboardSession(const Setup& s, std::mt19937_64& random) : setup_(s), random_(random) { engine_.name = "xboard"; }

    bool start() {
        engine_.start(setup_.engine, setup_.work + "/xboard");
        engine_.line("xboard");
        engine_.line("protover 2");
        if (!engine_.wait_for("feature done=1", ANSWER_MS)) return fail("no feature done=1");
        engine_.line("hard");  // pondering on
        new_game();
        return ping();
    }
    static constexpr unsigned STEPS = 10;
    void step() { step(pick(STEPS)); }
    void step(unsigned kind) {
        switch (kind) {
            case 0: case 1: case 2: case 3: game_moves(); break;
            case 4: analysis_storm(); break;
            case 5: take_back(); break;
            case 6: sizes(); break;
            case 7: tables(); break;
            case 8: network(); break;
            default: new_game(); break;
        }
    }
    void checkpoint() {
        settle();
        memory.note(engine_.name.c_str(), engine_.rss_kb());
    }
    void settle() {
        engine_.line("force");
        engine_.line("option SyzygyPath=" + setup_.syzygy);
        engine_.line("setboard " + std::string(TABLE_POSITIONS[0]));
        engine_.line("sd 9");
        engine_.line("go");
        std::string l;
        if (!engine_.wait_for("move ", 60000, &l)) fail("no move at the checkpoint");
        engine_.line("force");
        engine_.line("option EvalFile=");
        engine_.line("memory 16");
        engine_.line("cores 1");
        engine_.line("new");
        engine_.line("force");
        engine_.line("sd 9");
        engine_.line("e2e4");
        engine_.line("e7e5");
        engine_.line("g1f3");
        engine_.line("go");
        if (!engine_.wait_for("move ", 60000, &l)) fail("no move at the checkpoint");
        new_game();
    }
    void stop() { engine_.stop(); }
    // While the other session runs, this engine does not ponder: the soak
    // keeps to two cores.
    void pause() {
        engine_.line("force");
        force_ = true;
        engine_to_move_ = false;
        ping();
    }
    Memory memory;
    Counts counts;

private:
    unsigned pick(unsigned n) { return static_cast<unsigned>(random_() % n); }
    bool fail(const std::string& what) {
        fault("xboard: " + what);
        return false;
    }
    bool ping() {
        ++counts.pings;
        const std::string n = std::to_string(++pings_);
        engine_.line("ping " + n);
        std::string l;
        const Clock::time_point start = Clock::now();
        while (engine_.next_line(l, ANSWER_MS - ms_since(start))) {
            if (l == "pong " + n) return true;
            if (!on_line(l)) return false;
        }
        return fail("no pong " + n);
    }
    // A line while waiting for something else: an engine move is checked
    // and played; false after a fault.
    bool on_line(const std::string& l) {
        if (l.rfind("move ", 0) == 0) return engine_move(l.substr(5));
        if (l == "computer mates") mate_announced_ = true;  // it plays no more in this game
        return true;
    }
    bool engine_move(const std::string& text) {
        if (!engine_to_move_) return fail("a move when none was owed: " + text);
        engine_to_move_ = false;
        ++counts.moves;
        if (!board_.play_xboard(text)) return fail("illegal move " + text + " after " + board_.position_command());
        return true;
    }
    void new_game() {
        ++counts.new_games;
        mate_announced_ = false;
        engine_.line("new");
        engine_.line("level 0 0:30 0.2");
        board_.reset();
        engine_to_move_ = false;
        ping();
    }
    void clocks() {
        engine_.line("time 1500");
        engine_.line("otim 1500");
    }
    // The engine plays a few moves of its game, against random replies, a
    // pondered reply half the time.
    void game_moves() {
        for (int i = 0; i < 4; ++i) {
            if (board_.over()) {
                engine_.line("result 1/2-1/2 {soak}");
                ++counts.games;
                return new_game();
            }
            clocks();
            engine_to_move_ = true;
            if (board_.moves.empty() || force_) {
                engine_.line("go");
                force_ = false;
            } else {
                send_reply();
                if (board_.over()) {  // the reply ended the game: no move is owed
                    engine_to_move_ = false;
                    engine_.line("result 1/2-1/2 {soak}");
                    ++counts.games;
                    return new_game();
                }
            }
            std::string l;
            const Clock::time_point start = Clock::now();
            while (engine_to_move_) {
                if (!engine_.next_line(l, 15000 + MOVE_GRACE_MS - ms_since(start))) {
                    fail("no move after " + board_.position_command());
                    return new_game();
                }
                if (l.rfind("1-0", 0) == 0 || l.rfind("0-1", 0) == 0 || l.rfind("1/2-1/2", 0) == 0 || l == "resign" ||
                    l == "game has ended.") {
                    engine_to_move_ = false;
                    ++counts.games;
                    return new_game();
                }
                if (!on_line(l)) return new_game();
            }
            // The mate announcement follows the move line.
            if (mate_announced_ || engine_.wait_for("computer mates", 50)) {
                ++counts.games;
                return new_game();
            }
            if (board_.over()) continue;
            // Pondering now: ask which reply it expects.
            engine_.line("hint");
            pondered_.clear();
            if (engine_.wait_for("Hint: ", 2000, &l)) pondered_ = l.substr(6);
        }
    }
    // The reply to the engine's move: the pondered one or another.
    void send_reply() {
        const std::vector<Move> list = board_.legal();
        Move chosen = list[pick(static_cast<unsigned>(list.size()))];
        if (!pondered_.empty() && pick(2)) {
            Move m{};
            if (parse_move(pondered_.c_str(), m, list.data(), list.data() + list.size(), *board_.p) == 1) {
                chosen = m;
                ++counts.ponder_hits;
            }
        } else {
            ++counts.ponder_misses;
        }
        const std::string text = Board::coordinates(chosen);
        board_.play(chosen);
        engine_.line(text);
    }
    void analysis_storm() {
        ++counts.storms;
        engine_.line("force");
        force_ = true;
        engine_to_move_ = false;
        for (unsigned i = 0, n = 1 + pick(6); i < n; ++i) {
            engine_.line("analyze");
            sleep_ms(static_cast<int>(pick(200)));
            engine_.send(pick(2) ? ".\nexit\n" : "exit\n");
        }
        ping();
    }
    void take_back() {
        engine_.line("force");
        force_ = true;
        engine_to_move_ = false;
        const bool two = pick(2) && board_.moves.size() >= 2;
        if (board_.moves.empty()) return (void)ping();
        engine_.line(two ? "remove" : "undo");
        std::vector<std::string> moves = board_.moves;
        moves.resize(moves.size() - (two ? 2 : 1));
        board_.reset(board_.start);
        for (const std::string& m : moves) board_.play_uci(m);
        ping();
    }
    void sizes() {
        engine_.line("force");
        force_ = true;
        engine_to_move_ = false;
        switch (pick(4)) {
            case 0: ++counts.hash_changes; engine_.line("memory " + std::to_string(1 + pick(64))); break;
            case 1: ++counts.hash_changes; engine_.line("option Hash=" + std::to_string(1 + pick(64))); break;
            case 2: ++counts.thread_changes; engine_.line("cores " + std::to_string(1 + pick(2))); break;
            default: ++counts.thread_changes; engine_.line("option Threads=" + std::to_string(1 + pick(2))); break;
        }
        ping();
    }
public:
    // Each table endgame played out against random replies (see UciSession).
    void play_endgames() {
        for (const char* fen : TABLE_POSITIONS) {
            engine_.line("force");
            engine_.line("option SyzygyPath=" + setup_.syzygy);
            engine_.wait_for("# Syzygy", ANSWER_MS);
            engine_.line("setboard " + std::string(fen));
            board_.reset(fen);
            force_ = true;
            engine_to_move_ = false;
            const long games = counts.new_games;
            for (int i = 0; i < 8 && counts.new_games == games; ++i) game_moves();
        }
        new_game();
    }

private:
    void tables() {
        ++counts.table_paths;
        engine_.line("force");
        force_ = true;
        engine_to_move_ = false;
        const unsigned choice = pick(4);
        if (choice == 0) engine_.line("option SyzygyPath=");
        else if (choice == 1) engine_.line("egtpath syzygy " + setup_.work + "/missing-tables");
        else engine_.line(pick(2) ? "egtpath syzygy " + setup_.syzygy : "option SyzygyPath=" + setup_.syzygy);
        if (!engine_.wait_for("# Syzygy", ANSWER_MS)) fail("no word on the table path");
        // An endgame from the tables, one move.
        const std::string fen = TABLE_POSITIONS[pick(sizeof TABLE_POSITIONS / sizeof *TABLE_POSITIONS)];
        engine_.line("setboard " + fen);
        board_.reset(fen);
        ping();
    }
    void network() {
        ++counts.networks;
        engine_.line("force");
        force_ = true;
        engine_to_move_ = false;
        if (pick(2)) {
            engine_.line("option EvalFile=" + setup_.network);
        } else {
            ++counts.refusals;
            engine_.line("option EvalFile=" + setup_.broken_network);
            std::string l;
            if (!engine_.wait_for("tellusererror", ANSWER_MS, &l) || l.find("the network in use stays") == std::string::npos)
                fail("the broken network was not refused: " + l);
        }
        ping();
    }

    const Setup& setup_;
    std::mt19937_64& random_;
    Engine engine_;
    Board board_;
    bool engine_to_move_ = false;
    bool mate_announced_ = false;
    bool force_ = false;
    std::string pondered_;
    long pings_ = 0;
};

void print_counts(const char* name, const Counts& c, const Memory& m) {
    std::printf("%s: %ld searches, %ld moves, %ld games, %ld storms, ponder %ld hits %ld misses, %ld Hash and %ld thread "
                "changes, %ld new games, %ld table paths, %ld network loads (%ld refused), %ld pings\n",
                name, c.searches, c.moves, c.games, c.storms, c.ponder_hits, c.ponder_misses, c.hash_changes,
                c.thread_changes, c.new_games, c.table_paths, c.networks, c.refusals, c.pings);
    std::printf("%s: resident memory at %zu checkpoints: baseline %ld kB, least %ld (%+.2f%%), most %ld (%+.2f%%), at the "
                "end %ld (%+.2f%%)\n",
                name, m.all.size(), m.baseline(), m.least(), 100.0 * m.drift(m.least()), m.most(), 100.0 * m.drift(m.most()),
                m.end(), 100.0 * m.drift(m.end()));
}

int usage() {
    std::fprintf(stderr, "usage: kerto-soak --engine PATH --syzygy DIR --network FILE [--seconds N] [--seed N]\n"
                         "                  [--memory-tolerance PERCENT] [--transcript FILE] [--smaps DIR] [--verbose]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    Setup setup;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool more = i + 1 < argc;
        if (a == "--engine" && more) setup.engine = argv[++i];
        else if (a == "--syzygy" && more) setup.syzygy = argv[++i];
        else if (a == "--network" && more) setup.network = argv[++i];
        else if (a == "--seconds" && more) setup.seconds = std::atoll(argv[++i]);
        else if (a == "--seed" && more) setup.seed = std::strtoull(argv[++i], nullptr, 10);
        else if (a == "--verbose") verbose = true;
        else if (a == "--transcript" && more) transcript = std::fopen(argv[++i], "w");
        else if (a == "--smaps" && more) smaps_dir = argv[++i];
        else if (a == "--memory-tolerance" && more) memory_tolerance = std::atof(argv[++i]) / 100.0;
        else return usage();
    }
    if (setup.engine.empty() || setup.syzygy.empty() || setup.network.empty()) return usage();
    signal(SIGPIPE, SIG_IGN);
    init_keys();
    namespace fs = std::filesystem;
    setup.engine = fs::absolute(setup.engine).string();
    setup.syzygy = fs::absolute(setup.syzygy).string();
    setup.network = fs::absolute(setup.network).string();
    setup.work = (fs::temp_directory_path() / ("kerto-soak-" + std::to_string(getpid()))).string();
    fs::create_directories(setup.work + "/uci");
    fs::create_directories(setup.work + "/xboard");
    // A broken network: the good one with one weight changed (its hash no longer matches).
    setup.broken_network = setup.work + "/broken.nnue";
    fs::copy_file(setup.network, setup.broken_network);
    {
        std::fstream f(setup.broken_network, std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(1000);
        f.put('\x55');
    }

    std::mt19937_64 random(setup.seed);
    UciSession uci(setup, random);
    XboardSession xboard(setup, random);
    if (!uci.start() || !xboard.start()) return 1;
    // Warm-up: every kind of step once (the first network load, the first
    // helper threads and table path allocate for good) and the table
    // endgames played out (what the probing library reads of a table it
    // keeps), then the checkpoints of the baseline.
    for (unsigned kind = 0; kind < UciSession::STEPS; ++kind) uci.step(kind);
    uci.play_endgames();
    for (unsigned kind = 0; kind < XboardSession::STEPS; ++kind) xboard.step(kind);
    xboard.play_endgames();
    xboard.pause();
    for (int i = 0; i < 3; ++i) {
        uci.checkpoint();
        xboard.checkpoint();
    }
    const Clock::time_point start = Clock::now();
    const int64_t checkpoint_every_ms = std::max<int64_t>(setup.seconds * 1000 / 12, 5000);
    int64_t next_checkpoint = checkpoint_every_ms;
    while (ms_since(start) < setup.seconds * 1000 && faults < 20) {
        for (int i = 0; i < 3; ++i) uci.step();
        for (int i = 0; i < 3; ++i) xboard.step();
        xboard.pause();
        if (ms_since(start) >= next_checkpoint) {
            uci.checkpoint();
            xboard.checkpoint();
            next_checkpoint += checkpoint_every_ms;
        }
    }
    for (int i = 0; i < 3; ++i) {
        uci.checkpoint();
        xboard.checkpoint();
    }
    uci.stop();
    xboard.stop();
    fs::remove_all(setup.work);

    std::printf("soak: %.1f minutes, seed %llu\n", ms_since(start) / 60000.0, static_cast<unsigned long long>(setup.seed));
    print_counts("uci", uci.counts, uci.memory);
    print_counts("xboard", xboard.counts, xboard.memory);
    for (const Memory* m : {&uci.memory, &xboard.memory})
        if (m->all.size() < 6 || std::abs(m->drift(m->end())) > memory_tolerance)
            fault("resident memory at the end differs from the baseline by more than the tolerance");
    std::printf("soak: %d faults\n", faults);
    return faults == 0 ? 0 : 1;
}
