// kerto-uci-referee: plays games between two UCI engines under a real clock
// and checks every move with Kerto's own move generator.
//
//   kerto-uci-referee --engine-a CMD --engine-b CMD [--a-option NAME=VALUE]...
//                     [--b-option NAME=VALUE]... [--games N] [--tc 10+0.1 | 40/20]
//                     [--ponder-a] [--max-plies N] [--pgn FILE] [--verbose]
//
// Engine A is the one under test. The referee fails (exit status 1) when A
// plays an illegal move, loses on time, dies, answers a go with no bestmove
// or with more than one, or shows a principal variation with an illegal
// move. Colours alternate between games. With --ponder-a, A ponders on the
// move it predicts, and the referee sends ponderhit or stop as a GUI does.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "movegen/attacks.h"
#include "movegen/movegen.h"
#include "position/fen.h"
#include "position/keys.h"
#include "position/make_move.h"
#include "uci/uci.h"

namespace {

using Clock = std::chrono::steady_clock;

// Four FEN fields without the move counters; Board::reset parses it when no Chess960 FEN was
// given.
constexpr const char* START_TEXT = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -";
// --chess960 FEN: every game starts there, both engines play with
// UCI_Chess960, and the moves are read under its castling rules.
std::string chess960_start;
// Limits each single wait for uciok or readyok, so one handshake can take up to twice this long.
// sync waits under the same limit around the games.
constexpr int HANDSHAKE_MS = 20000;
constexpr int64_t HANG_GRACE_MS = 5000;  // past its clock plus this, an engine is hung

int64_t ms_since(Clock::time_point t) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count();
}

// --- The board --------------------------------------------------------------

struct Board {
    // Held by pointer, so a Board can be moved but not copied. Code that needs a second board,
    // such as legal_line and Engine::go, replays the move list instead.
    std::unique_ptr<Position> p = std::make_unique<Position>();
    std::vector<std::string> moves;
    // The starting position counts as one and play adds one after each move, so a count of 3 is a
    // threefold repetition.
    std::map<std::string, int> seen;  // positions (four FEN fields) and their count

    // Has to run before the first play on a new Board, since construction alone sets up no
    // position. The result of parse_fen is not looked at here; main tries the Chess960 FEN once
    // beforehand and exits if it is refused.
    void reset() {
        if (chess960_start.empty())
            parse_fen(*p, START_TEXT);
        else
            parse_fen(*p, chess960_start.c_str(), true);
        moves.clear();
        seen.clear();
        seen[fen()] = 1;
    }
    std::string fen() const {
        char text[128];
        write_fen(*p, text);
        return text;
    }
    // Plays the move text if it is legal.
    bool play(const std::string& text) {
        Move m{};
        if (!uci_find_move(*p, text.c_str(), m)) return false;
        make_move(*p, m);
        // make_move leaves side_to_move with the side that moved, so the turn is passed here.
        // Without this the next move would be looked up for the wrong side, and fen() would count
        // the position under the wrong side.
        p->side_to_move = -p->side_to_move;
        moves.push_back(text);
        ++seen[fen()];
        return true;
    }
    // The generator may yield moves that leave the king attacked, so each one is made, tested and
    // taken back until one passes. With no legal move, in_check then tells checkmate from
    // stalemate.
    bool has_legal_move() {
        Move list[MAX_MOVES];
        Move* end = generate_moves(*p, list);
        for (Move* m = list; m < end; ++m) {
            make_move(*p, *m);
            // The turn has not been passed after make_move, so side_to_move still names the mover
            // and its own king is tested.
            const bool legal = !king_attacked(*p, p->side_to_move);
            // Taken back before the result is used, so the board is unchanged on both ways out of
            // the function.
            unmake_move(*p);
            if (legal) return true;
        }
        return false;
    }
    bool in_check() const { return king_attacked(*p, p->side_to_move); }
    // Any rook, queen or pawn on either side rules this draw out. Otherwise bishops and knights of
    // both sides are added up: king and knight against king gives 1 and is a draw, a bishop on
    // each side gives 2 and the game goes on.
    bool bare_material() const {
        int minors = 0;
        for (PieceType t : {ROOK, QUEEN, PAWN})
            if (piece_list(*p, t).count || piece_list(*p, -t).count) return false;
        for (PieceType t : {BISHOP, KNIGHT}) minors += piece_list(*p, t).count + piece_list(*p, -t).count;
        return minors <= 1;
    }
    // Builds the whole game from its start each time, so an engine needs no memory of earlier
    // moves. `extra` is a move not yet played on the board: after e2e4 with extra e7e5 the text is
    // "position startpos moves e2e4 e7e5".
    std::string position_command(const std::string& extra = "") const {
        std::string text = chess960_start.empty() ? "position startpos" : "position fen " + chess960_start;
        if (!moves.empty() || !extra.empty()) text += " moves";
        for (const std::string& m : moves) text += " " + m;
        if (!extra.empty()) text += " " + extra;
        return text;
    }
};

// Tells whether the moves are legal one after another from the board.
bool legal_line(const Board& from, const std::vector<std::string>& line) {
    // Replays the game on a scratch board, so `from` keeps its moves and repetition counts. The
    // cost grows with the length of the game, and it is paid again for each principal variation
    // checked. An empty line is legal.
    Board b;
    b.reset();
    for (const std::string& m : from.moves) b.play(m);
    for (const std::string& m : line)
        if (!b.play(m)) return false;
    return true;
}

// --- Engines ------------------------------------------------------------------

struct Faults {
    int illegal_moves = 0;
    int time_losses = 0;
    int crashes = 0;
    int missing_bestmoves = 0;
    int extra_bestmoves = 0;
    int illegal_pvs = 0;
    // For engine A, any value above zero turns the exit status into 1.
    int total() const {
        return illegal_moves + time_losses + crashes + missing_bestmoves + extra_bestmoves + illegal_pvs;
    }
};

// One child process with a pipe each way. Commands go out through send; replies come in through
// read_available, which cuts them into lines for on_line. on_line only sets flags, counts faults
// and queues bestmoves, and the waiting is done by pump, whose condition looks at those fields.
struct Engine {
    std::string name;
    std::string command;
    std::vector<std::pair<std::string, std::string>> options;
    bool check_pv = false;
    pid_t pid = -1;
    int in = -1, out = -1;
    // Set when a pipe cannot be made, a write fails or the output ends, and never cleared. From
    // then on send does nothing and pump no longer polls the engine.
    bool dead = false;
    std::string buffer;
    // Whole bestmove lines in order of arrival. Match::play takes them from the front and empties
    // the queue at the end of a game, so that an old answer is not taken for a new one.
    std::deque<std::string> bestmoves;
    // go adds one and each bestmove takes one off. A ponderhit adds nothing, since the ponder
    // search it continues still owes its single answer.
    int outstanding = 0;          // gos not yet answered
    Board searched;               // the position of the running search
    // Moves sent to the engine beyond `searched`: the predicted move while pondering, otherwise
    // empty. They stay in place after ponderhit, because the principal variations still start
    // behind the predicted move.
    std::vector<std::string> searched_extra;
    bool ready_seen = false;
    bool uciok_seen = false;
    long long gos = 0;
    long long answered = 0;
    // INT64_MAX stands for no timed move yet; main prints that as -1.
    int64_t least_left_ms = INT64_MAX;  // the lowest its clock went after a move
    Faults faults;
    bool verbose = false;

    void start() {
        int to_child[2], from_child[2];
        if (pipe(to_child) != 0 || pipe(from_child) != 0) {
            dead = true;
            return;
        }
        // The child gets the pipe ends as its standard input and output, and each process closes
        // the ends it does not use. If the parent kept the write end of from_child, read would
        // never report the end of output after the engine exits.
        pid = fork();
        if (pid == 0) {
            dup2(to_child[0], STDIN_FILENO);
            dup2(from_child[1], STDOUT_FILENO);
            for (int fd : {to_child[0], to_child[1], from_child[0], from_child[1]}) close(fd);
            // The shell splits the command into words, so it may carry arguments. "exec" makes the
            // engine replace the shell, so pid is the engine itself and SIGKILL in stop_process
            // reaches it.
            execl("/bin/sh", "sh", "-c", ("exec " + command).c_str(), static_cast<char*>(nullptr));
            // Reached only when the shell cannot be started. _exit skips the exit handlers and
            // stdio buffers copied from the parent.
            _exit(127);
        }
        close(to_child[0]);
        close(from_child[1]);
        in = to_child[1];
        out = from_child[0];
    }

    // write may take only part of the text, so the loop goes on from what was accepted. A closed
    // pipe shows up as a failed write rather than a fatal signal because main ignores SIGPIPE.
    void send(const std::string& line) {
        if (dead) return;
        if (verbose) std::fprintf(stderr, "%s < %s\n", name.c_str(), line.c_str());
        const std::string text = line + "\n";
        size_t done = 0;
        while (done < text.size()) {
            const ssize_t n = write(in, text.data() + done, text.size() - done);
            if (n <= 0) {
                dead = true;
                return;
            }
            done += static_cast<size_t>(n);
        }
    }

    void on_line(const std::string& line) {
        if (verbose) std::fprintf(stderr, "%s > %s\n", name.c_str(), line.c_str());
        if (line == "uciok") uciok_seen = true;
        if (line == "readyok") ready_seen = true;
        if (line.rfind("bestmove", 0) == 0) {
            // An answer nobody asked for is counted but not queued; otherwise the next wait would
            // take it as the reply to a later go.
            if (outstanding == 0) {
                ++faults.extra_bestmoves;
                std::fprintf(stderr, "%s: bestmove without a go: %s\n", name.c_str(), line.c_str());
                return;
            }
            --outstanding;
            ++answered;
            bestmoves.push_back(line);
        } else if (check_pv && line.rfind("info", 0) == 0 && outstanding > 0) {
            // The spaces on both sides keep "multipv" from matching. Everything after the four
            // characters of " pv " is read as moves up to the end of the line.
            const size_t at = line.find(" pv ");
            if (at == std::string::npos) return;
            // `searched` stops before the pondered move, so that move is put in front of the
            // variation. With e7e5 pondered and "pv g1f3 b8c6", the line checked is e7e5 g1f3
            // b8c6.
            std::vector<std::string> pv = searched_extra;
            size_t i = at + 4;
            while (i < line.size()) {
                size_t j = line.find(' ', i);
                if (j == std::string::npos) j = line.size();
                if (j > i) pv.push_back(line.substr(i, j - i));
                i = j + 1;
            }
            if (!legal_line(searched, pv)) {
                ++faults.illegal_pvs;
                std::fprintf(stderr, "%s: illegal pv after %s: %s\n", name.c_str(),
                             searched.position_command().c_str(), line.c_str());
            }
        }
    }

    // Reads what is there; false once the engine's output has ended.
    void read_available() {
        char chunk[8192];
        const ssize_t n = read(out, chunk, sizeof chunk);
        if (n <= 0) {
            if (!dead) {
                dead = true;
                // Counted once: `dead` is set along with it and pump stops polling the engine.
                ++faults.crashes;
                std::fprintf(stderr, "%s: output ended (crash or exit)\n", name.c_str());
            }
            return;
        }
        // A read can end in the middle of a line. The tail stays in the buffer until a later read
        // brings its newline, and one read can also deliver several lines.
        buffer.append(chunk, static_cast<size_t>(n));
        size_t newline;
        while ((newline = buffer.find('\n')) != std::string::npos) {
            std::string line = buffer.substr(0, newline);
            buffer.erase(0, newline + 1);
            if (!line.empty() && line.back() == '\r') line.pop_back();
            on_line(line);
        }
    }

    // The caller has to send the matching position command first. The searched position and the
    // count of owed answers are set before the command goes out, so on_line judges the replies
    // against the right search.
    void go(const Board& board, const std::vector<std::string>& extra, const std::string& go_line) {
        searched.reset();
        for (const std::string& m : board.moves) searched.play(m);
        searched_extra = extra;
        ++outstanding;
        ++gos;
        send(go_line);
    }

    void stop_process() {
        // Keeps waitpid and kill away from pid -1, which they take to mean more than one process.
        // It also makes a second call harmless.
        if (pid <= 0) return;
        send("quit");
        close(in);
        // Waits up to 200 times 10 ms, about two seconds, for the engine to leave after quit.
        // After that it is killed, and the blocking waitpid collects it so no zombie stays behind.
        for (int i = 0; i < 200; ++i) {
            int status;
            if (waitpid(pid, &status, WNOHANG) == pid) {
                pid = -1;
                return;
            }
            usleep(10000);
        }
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        pid = -1;
    }
};

// Reads from both engines until `done` holds or the time is up.
template <typename Done>
bool pump(Engine& a, Engine& b, Done done, int64_t limit_ms) {
    // Returns true once `done` holds, tested before the time so that a reply from the last read
    // still counts. Callers include `dead` in their condition to end the wait early, so true does
    // not by itself mean that an answer came.
    const Clock::time_point start = Clock::now();
    while (!done()) {
        const int64_t left = limit_ms - ms_since(start);
        if (left <= 0) return false;
        pollfd fds[2];
        int n = 0;
        // Maps each poll slot back to its engine, since a dead engine is left out and slot 0 may
        // then belong to b.
        Engine* owners[2];
        // Both engines are read even when only one is awaited. Otherwise the other could fill its
        // pipe and block on its own output, and its lines would be handled late.
        for (Engine* e : {&a, &b})
            if (!e->dead) {
                fds[n] = {e->out, POLLIN, 0};
                owners[n++] = e;
            }
        if (n == 0) return done();
        // An interrupted poll just starts the loop again, and the time limit still applies because
        // it is measured from `start`. One poll sleeps at most 100 ms but returns as soon as
        // output is there.
        if (poll(fds, static_cast<nfds_t>(n), static_cast<int>(left > 100 ? 100 : left)) < 0) continue;
        for (int i = 0; i < n; ++i)
            if (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) owners[i]->read_available();
    }
    return true;
}

// Follows the UCI order: uci, wait for uciok, set the options, then isready. The final readyok
// shows that the engine has worked through the options, which may take time, before a game starts.
bool handshake(Engine& e, Engine& other) {
    e.send("uci");
    if (!pump(e, other, [&] { return e.uciok_seen || e.dead; }, HANDSHAKE_MS) || e.dead) return false;
    for (const auto& [name, value] : e.options) e.send("setoption name " + name + " value " + value);
    e.ready_seen = false;
    e.send("isready");
    return pump(e, other, [&] { return e.ready_seen || e.dead; }, HANDSHAKE_MS) && !e.dead;
}

bool sync(Engine& e, Engine& other) {
    // Cleared before isready is sent, so a readyok from an earlier round cannot end the wait.
    e.ready_seen = false;
    e.send("isready");
    return pump(e, other, [&] { return e.ready_seen || e.dead; }, HANDSHAKE_MS) && !e.dead;
}

// --- Time control -----------------------------------------------------------------

struct TimeControl {
    int64_t base_ms = 10000;
    int64_t inc_ms = 100;
    int moves = 0;  // moves per period, 0 for sudden death

    // "40/20" gives 40 moves in 20000 ms with no increment, and "10+0.1" gives 10000 ms plus 100
    // ms a move. atof stops at the plus sign and yields 0 for text that is no number, so such a
    // base is refused. `tc` may already be changed when false is returned; main then exits with
    // the usage text.
    static bool parse(const char* text, TimeControl& tc) {
        const char* slash = std::strchr(text, '/');
        if (slash) {
            tc.moves = std::atoi(text);
            tc.base_ms = static_cast<int64_t>(std::atof(slash + 1) * 1000.0);
            tc.inc_ms = 0;
            return tc.moves > 0 && tc.base_ms > 0;
        }
        const char* plus = std::strchr(text, '+');
        tc.base_ms = static_cast<int64_t>(std::atof(text) * 1000.0);
        tc.inc_ms = plus ? static_cast<int64_t>(std::atof(plus + 1) * 1000.0) : 0;
        tc.moves = 0;
        return tc.base_ms > 0;
    }
};

struct GameClock {
    // Index 0 is White and 1 is Black, whichever engine has the colour.
    int64_t left_ms[2];
    int moves_made[2] = {0, 0};
};

std::string go_command(const TimeControl& tc, const GameClock& clock, int mover_index, bool ponder) {
    char text[200];
    // Index 0 is White's clock.
    int n = std::snprintf(text, sizeof text, "go%s wtime %lld btime %lld", ponder ? " ponder" : "",
                          static_cast<long long>(clock.left_ms[0]), static_cast<long long>(clock.left_ms[1]));
    if (tc.inc_ms > 0)
        n += std::snprintf(text + n, sizeof text - n, " winc %lld binc %lld", static_cast<long long>(tc.inc_ms),
                           static_cast<long long>(tc.inc_ms));
    // Counts down within the period and never reaches 0: with 40 moves per period, 0 moves made
    // gives 40, 39 made gives 1, and 40 made gives 40 again.
    if (tc.moves > 0)
        std::snprintf(text + n, sizeof text - n, " movestogo %d", tc.moves - clock.moves_made[mover_index] % tc.moves);
    return text;
}

// Index 1 is the move and 3 the predicted reply. "bestmove e2e4 ponder e7e5" gives e2e4 and e7e5;
// without the ponder part index 3 gives an empty string, which Match::play takes as no prediction.
// Runs of spaces count as one.
std::string bestmove_word(const std::string& line, int index) {
    std::vector<std::string> words;
    size_t i = 0;
    while (i < line.size()) {
        size_t j = line.find(' ', i);
        if (j == std::string::npos) j = line.size();
        if (j > i) words.push_back(line.substr(i, j - i));
        i = j + 1;
    }
    // bestmove M [ponder P]
    if (index == 1 && words.size() >= 2) return words[1];
    if (index == 3 && words.size() >= 4 && words[2] == "ponder") return words[3];
    return "";
}

// --- One game -------------------------------------------------------------------------

enum class Result { WhiteWins, BlackWins, Draw, Aborted };

struct GameRecord {
    // Stays Aborted when an engine is not ready at the start. result_text then gives "*", and main
    // counts the game for neither side nor as a draw.
    Result result = Result::Aborted;
    std::string reason;
    std::vector<std::string> moves;
};

struct Match {
    Engine a, b;
    TimeControl tc;
    bool ponder_a = false;
    int max_plies = 400;

    // Plays one game on the referee's own board, which alone decides whose turn it is, what is
    // legal and when the game ends. Each turn of the loop handles one ply. Every way out of the
    // loop goes through finish and then steps 6 and 7, which leave live engines ready for the next
    // game; only the failed sync at the top returns directly.
    GameRecord play(bool a_is_white) {
        GameRecord record;
        Board board;
        board.reset();
        GameClock clock{{tc.base_ms, tc.base_ms}};
        for (Engine* e : {&a, &b}) e->send("ucinewgame");
        if (!sync(a, b) || !sync(b, a)) {
            record.reason = "engine not ready";
            return record;
        }
        bool a_pondering = false;
        std::string a_ponder_move;
        Clock::time_point ponder_started{};

        auto finish = [&](Result r, const std::string& why) {
            record.result = r;
            record.reason = why;
            record.moves = board.moves;
        };

        for (;;) {
            // 1. The game may be over already.
            const int side = board.p->side_to_move;
            const int mover_index = side > 0 ? 0 : 1;
            // Comes before the draw tests, so a mate delivered on the hundredth reversible ply is
            // still a win.
            if (!board.has_legal_move()) {
                if (board.in_check()) finish(side > 0 ? Result::BlackWins : Result::WhiteWins, "checkmate");
                else finish(Result::Draw, "stalemate");
                break;
            }
            // Counted in plies, so 100 means fifty moves by each side.
            if (board.p->reversible_moves >= 100) { finish(Result::Draw, "fifty moves"); break; }
            if (board.seen[board.fen()] >= 3) { finish(Result::Draw, "threefold repetition"); break; }
            if (board.bare_material()) { finish(Result::Draw, "insufficient material"); break; }
            if (static_cast<int>(board.moves.size()) >= max_plies) { finish(Result::Draw, "length limit"); break; }

            const bool a_moves = (side > 0) == a_is_white;
            Engine& mover = a_moves ? a : b;
            Engine& waiter = a_moves ? b : a;

            // 2. The mover gets the position and its clock; a pondering A gets
            // ponderhit when the pondered move was played, else stop first.
            Clock::time_point started;
            if (a_moves && a_pondering) {
                a_pondering = false;
                // A ponders only after its own move, so by its next turn the opponent has moved
                // and the last entry is the actual reply to compare with the prediction.
                if (board.moves.back() == a_ponder_move) {
                    a.send("ponderhit");
                    // A's clock starts at ponderhit; the time it spent pondering on the opponent's
                    // turn is not charged.
                    started = Clock::now();
                } else {
                    a.send("stop");
                    // The stopped search still owes a bestmove. It has to be taken off the queue
                    // before the new go, or step 3 would accept it as the answer for the real
                    // position.
                    if (!pump(a, b, [&] { return !a.bestmoves.empty() || a.dead; }, 10000) || a.bestmoves.empty()) {
                        ++a.faults.missing_bestmoves;
                        finish(a_is_white ? Result::BlackWins : Result::WhiteWins, "no bestmove after stop");
                        break;
                    }
                    const std::string reply = bestmove_word(a.bestmoves.front(), 1);
                    a.bestmoves.pop_front();
                    // The answer of the stopped ponder search belongs to the pondered line.
                    if (reply == "0000" || !legal_line(a.searched, {a.searched_extra[0], reply})) {
                        // Counted as a fault, but the game goes on, since this move is never
                        // played on the board.
                        ++a.faults.illegal_moves;
                        std::fprintf(stderr, "A: illegal bestmove %s after ponder stop\n", reply.c_str());
                    }
                    a.send(board.position_command());
                    // Taken after the stopped search has answered, so that wait does not cost A
                    // any clock time.
                    started = Clock::now();
                    a.go(board, {}, go_command(tc, clock, mover_index, false));
                }
            } else {
                mover.send(board.position_command());
                started = Clock::now();
                mover.go(board, {}, go_command(tc, clock, mover_index, false));
            }

            // 3. Wait for the bestmove, reading both engines.
            const int64_t allowed = clock.left_ms[mover_index];
            // Waits past the end of the clock so that a late move can be told from a hang. With
            // 10000 ms left, an answer after 10400 ms arrives here and loses on time by 400 ms,
            // while silence for 15000 ms is a hang.
            const bool answered = pump(a, b, [&] { return !mover.bestmoves.empty() || mover.dead; },
                                       allowed + HANG_GRACE_MS);
            const int64_t used = ms_since(started);
            if (mover.dead) {
                finish(a_moves == a_is_white ? Result::BlackWins : Result::WhiteWins, mover.name + " died");
                break;
            }
            if (!answered || mover.bestmoves.empty()) {
                ++mover.faults.time_losses;
                ++mover.faults.missing_bestmoves;
                finish(side > 0 ? Result::BlackWins : Result::WhiteWins, mover.name + " hung");
                break;
            }
            const std::string line = mover.bestmoves.front();
            mover.bestmoves.pop_front();
            // The time is charged before the increment is added. With 10000 ms left, 300 used and
            // 100 of increment, the low mark is 9700 and the clock goes on at 9800. Reaching
            // exactly 0 is not a loss.
            clock.left_ms[mover_index] -= used;
            if (clock.left_ms[mover_index] < 0) {
                ++mover.faults.time_losses;
                std::fprintf(stderr, "%s lost on time: used %lld ms, %lld ms over\n", mover.name.c_str(),
                             static_cast<long long>(used), static_cast<long long>(-clock.left_ms[mover_index]));
                finish(side > 0 ? Result::BlackWins : Result::WhiteWins, mover.name + " lost on time");
                break;
            }
            if (clock.left_ms[mover_index] < mover.least_left_ms) mover.least_left_ms = clock.left_ms[mover_index];
            clock.left_ms[mover_index] += tc.inc_ms;
            ++clock.moves_made[mover_index];
            // The new period's time is added to what is left: at 40/20, finishing move 40 with
            // 1500 ms left gives 21500 ms.
            if (tc.moves > 0 && clock.moves_made[mover_index] % tc.moves == 0) clock.left_ms[mover_index] += tc.base_ms;

            // 4. The move must be legal.
            const std::string move = bestmove_word(line, 1);
            // A refused move is not added to board.moves, so the record and the printed position
            // end with the last legal move.
            if (!board.play(move)) {
                ++mover.faults.illegal_moves;
                std::fprintf(stderr, "%s played an illegal move %s after %s\n", mover.name.c_str(), line.c_str(),
                             board.position_command().c_str());
                finish(side > 0 ? Result::BlackWins : Result::WhiteWins, mover.name + " illegal move");
                break;
            }

            // 5. A starts pondering on the move it expects, as a GUI lets it.
            const std::string predicted = bestmove_word(line, 3);
            // An engine may name any text as its prediction, so it is tested first. After a move
            // that ends the game by mate or stalemate no prediction is legal, and no ponder search
            // is started.
            if (a_moves && ponder_a && !predicted.empty() && legal_line(board, {predicted})) {
                // The engine is told the position with the prediction already played, while go
                // receives it separately. That keeps `searched` at the real game position and lets
                // the stop branch check a reply through searched_extra.
                a.send(board.position_command(predicted));
                a.go(board, {predicted}, go_command(tc, clock, 1 - mover_index, true));
                a_pondering = true;
                a_ponder_move = predicted;
                ponder_started = Clock::now();
            }
            (void)waiter;
        }

        // 6. A pondering engine is stopped; its answer is owed and checked.
        if (a_pondering) {
            a.send("stop");
            if (!pump(a, b, [&] { return !a.bestmoves.empty() || a.dead; }, 10000) || a.bestmoves.empty())
                ++a.faults.missing_bestmoves;
            else
                a.bestmoves.pop_front();
        }
        // 7. No go may stay unanswered, and no stray bestmove may follow.
        for (Engine* e : {&a, &b}) {
            if (e->dead) continue;
            // Output arrives in order, so any bestmove written before the readyok has been handled
            // when sync returns successfully. What is still outstanding then counts as missing.
            sync(*e, e == &a ? b : a);
            if (e->outstanding > 0) {
                e->faults.missing_bestmoves += e->outstanding;
                // Cleared so that the next game starts with no debt; a bestmove that arrives while
                // the count is 0 is recorded as an extra one.
                e->outstanding = 0;
            }
            e->bestmoves.clear();
        }
        (void)ponder_started;
        return record;
    }
};

const char* result_text(Result r) {
    switch (r) {
        case Result::WhiteWins: return "1-0";
        case Result::BlackWins: return "0-1";
        case Result::Draw: return "1/2-1/2";
        default: return "*";
    }
}

// Names the engines by the labels given by main, "A" and "B". The moves are written in the text
// form the engines sent.
void write_pgn(std::FILE* f, const GameRecord& g, const std::string& white, const std::string& black, int round) {
    std::fprintf(f, "[Event \"kerto-uci-referee\"]\n[Round \"%d\"]\n[White \"%s\"]\n[Black \"%s\"]\n[Result \"%s\"]\n",
                 round, white.c_str(), black.c_str(), result_text(g.result));
    if (!chess960_start.empty())
        std::fprintf(f, "[Variant \"Chess960\"]\n[SetUp \"1\"]\n[FEN \"%s\"]\n", chess960_start.c_str());
    std::fprintf(f, "[Termination \"%s\"]\n\n", g.reason.c_str());
    for (size_t i = 0; i < g.moves.size(); ++i) {
        // Two plies share one number: indexes 0 and 1 fall under "1.", index 2 opens "2.".
        if (i % 2 == 0) std::fprintf(f, "%zu. ", i / 2 + 1);
        std::fprintf(f, "%s ", g.moves[i].c_str());
    }
    std::fprintf(f, "%s\n\n", result_text(g.result));
}

void usage() {
    std::fprintf(stderr,
                 "usage: kerto-uci-referee --engine-a CMD --engine-b CMD [--a-option NAME=VALUE]...\n"
                 "       [--b-option NAME=VALUE]... [--games N] [--tc BASE+INC | MOVES/BASE] [--ponder-a]\n"
                 "       [--max-plies N] [--pgn FILE] [--chess960 FEN] [--verbose]\n");
}

bool split_option(const char* text, std::pair<std::string, std::string>& out) {
    // Splits at the first equals sign, so the value may contain more of them: "Path=a=b" gives
    // Path and a=b. An empty value is accepted.
    const char* eq = std::strchr(text, '=');
    if (!eq) return false;
    out = {std::string(text, eq), std::string(eq + 1)};
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    // Without this, writing to an engine that has exited would end the referee; now send sees the
    // failed write and marks the engine dead.
    signal(SIGPIPE, SIG_IGN);
    init_keys();
    Match match;
    match.a.name = "A";
    match.b.name = "B";
    match.a.check_pv = true;
    int games = 2;
    std::string pgn_path;
    bool verbose = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // The next argument, or null at the end. An option that lacks its value, or whose value
        // does not parse, matches no branch and falls through to the usage text with status 2.
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        std::pair<std::string, std::string> option;
        if (arg == "--engine-a" && value) match.a.command = argv[++i];
        else if (arg == "--engine-b" && value) match.b.command = argv[++i];
        else if (arg == "--a-option" && value && split_option(value, option)) { match.a.options.push_back(option); ++i; }
        else if (arg == "--b-option" && value && split_option(value, option)) { match.b.options.push_back(option); ++i; }
        else if (arg == "--games" && value) games = std::atoi(argv[++i]);
        else if (arg == "--tc" && value && TimeControl::parse(value, match.tc)) ++i;
        else if (arg == "--max-plies" && value) match.max_plies = std::atoi(argv[++i]);
        else if (arg == "--pgn" && value) pgn_path = argv[++i];
        else if (arg == "--ponder-a") match.ponder_a = true;
        else if (arg == "--chess960" && value) chess960_start = argv[++i];
        else if (arg == "--verbose") verbose = true;
        else {
            usage();
            return 2;
        }
    }
    if (match.a.command.empty() || match.b.command.empty() || games < 1) {
        usage();
        return 2;
    }
    match.a.verbose = match.b.verbose = verbose;
    if (!chess960_start.empty()) {
        Board trial;
        // Tried once on a scratch board, because Board::reset takes the FEN without checking the
        // result.
        if (parse_fen(*trial.p, chess960_start.c_str(), true) != 0) {
            std::fprintf(stderr, "the Chess960 FEN was refused\n");
            return 2;
        }
        // Put in front of the user's options, so both engines are told about Chess960 before any
        // other setting.
        for (Engine* e : {&match.a, &match.b}) e->options.insert(e->options.begin(), {"UCI_Chess960", "true"});
    }
    // Board::play never takes a move back, so the plies of a game pile up in its Position. The
    // length limit is kept 8 below the size of the undo stack.
    if (match.max_plies > UNDO_STACK_SIZE - 8) match.max_plies = UNDO_STACK_SIZE - 8;

    match.a.start();
    match.b.start();
    // Both engines are already running, so a failure of either one has to end both processes.
    if (!handshake(match.a, match.b) || !handshake(match.b, match.a)) {
        std::fprintf(stderr, "handshake failed\n");
        match.a.stop_process();
        match.b.stop_process();
        return 1;
    }

    std::FILE* pgn = pgn_path.empty() ? nullptr : std::fopen(pgn_path.c_str(), "w");
    int a_wins = 0, b_wins = 0, draws = 0;
    for (int g = 0; g < games; ++g) {
        // A has White in games 1, 3, 5 and so on, so an even number of games gives it both colours
        // equally often.
        const bool a_white = g % 2 == 0;
        const GameRecord record = match.play(a_white);
        const bool white_won = record.result == Result::WhiteWins, black_won = record.result == Result::BlackWins;
        if (record.result == Result::Draw) ++draws;
        else if ((white_won && a_white) || (black_won && !a_white)) ++a_wins;
        else if (white_won || black_won) ++b_wins;
        std::printf("game %d: A plays %s, %s (%s), %zu plies\n", g + 1, a_white ? "white" : "black",
                    result_text(record.result), record.reason.c_str(), record.moves.size());
        std::fflush(stdout);
        if (pgn) write_pgn(pgn, record, a_white ? "A" : "B", a_white ? "B" : "A", g + 1);
        // Engines are started once for the whole match and not restarted, so a dead one ends it.
        // The game just played has already been counted and written.
        if (match.a.dead || match.b.dead) break;
    }
    if (pgn) std::fclose(pgn);
    match.a.stop_process();
    match.b.stop_process();

    std::printf("A: +%d =%d -%d\n", a_wins, draws, b_wins);
    for (Engine* e : {&match.a, &match.b}) {
        const Faults& f = e->faults;
        std::printf("%s: %lld go, %lld bestmove; illegal moves %d, time losses %d, crashes %d, missing bestmoves %d, "
                    "extra bestmoves %d, illegal pvs %d; least time left %lld ms\n",
                    e->name.c_str(), e->gos, e->answered, f.illegal_moves, f.time_losses, f.crashes,
                    f.missing_bestmoves, f.extra_bestmoves, f.illegal_pvs,
                    static_cast<long long>(e->least_left_ms == INT64_MAX ? -1 : e->least_left_ms));
    }
    // B's faults are printed but do not affect the status, and neither does the score: A may lose
    // every game and still give 0.
    return match.a.faults.total() == 0 ? 0 : 1;
}
