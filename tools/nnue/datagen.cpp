// kerto-datagen: training positions from games of the Modern search against
// itself. Worker processes play the games, each with a main table and move
// histories of its own that are emptied before every game, a fixed node
// budget a move, and write each finished game's kept positions to the one
// output file in a single append. The parent prints the progress.
//   kerto-datagen -o FILE [--games N] [--workers W] [--nodes N | --soft-nodes S
//                 [--hard-nodes H]] [--seed S] [--random-plies P] [--hash MB]
// A fixed budget stops each search at N nodes; a soft one finishes the
// iteration that passes S nodes, never going beyond H. Game g of a run is
// the same for the same seed, node limits and random plies, whichever
// worker plays it and whatever else runs.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "engine/game.h"
#include "engine/game_moves.h"
#include "movegen/attacks.h"
#include "nnue/training_record.h"
#include "report/stats.h"
#include "search/modern/modern.h"
#include "search/scores.h"
#include "search/search.h"
#include "search/settings.h"
#include "search/thread_flags.h"
#include "common/search_tables.h"
#include "pgn_records.h"

namespace {

struct Options {
    const char* output = nullptr;
    long games = 1000;
    int workers = 1;
    long nodes = 5000;       // the hard cap of every search
    long soft_nodes = 0;     // 0: a fixed budget of `nodes`
    uint64_t seed = 1;
    int random_plies = 8;
    long hash_mb = 16;
};

// Adjudication and filtering, in centipawns and plies.
constexpr int OPENING_SCORE_LIMIT = 400;    // a start the first search scores beyond this is lopsided
constexpr int WIN_SCORE = 1000;             // both sides see at least this ...
constexpr int WIN_PLIES = 6;                // ... for this many plies in a row: a win
constexpr int DRAW_SCORE = 10;              // scores within this ...
constexpr int DRAW_PLIES = 12;              // ... for this many plies in a row ...
constexpr int DRAW_FROM_PLY = 80;           // ... after this ply: a draw
constexpr int MAX_GAME_PLIES = 400;         // a draw by length
constexpr int MAX_START_TRIES = 64;

// Counters the workers share with the parent through one shared page.
struct Progress {
    std::atomic<long> games{0};
    std::atomic<long> positions{0};
    std::atomic<long> white_wins{0};
    std::atomic<long> draws{0};
    std::atomic<long> black_wins{0};
    std::atomic<long> searches{0};
    std::atomic<long> searched_nodes{0};
    std::atomic<long> most_nodes{0};
};

volatile sig_atomic_t stop_flag = 0;
void on_signal(int) { stop_flag = 1; }

int usage() {
    std::fprintf(stderr,
                 "usage: kerto-datagen -o FILE [--games N] [--workers W]\n"
                 "                     [--nodes N | --soft-nodes S [--hard-nodes H]] [--seed S]\n"
                 "                     [--random-plies P] [--hash MB]\n"
                 "  Plays N games (default 1000) of the Modern search against itself on W\n"
                 "  worker processes (default 1), N nodes a move (default 5000) or, with\n"
                 "  --soft-nodes, until the iteration that passes S nodes ends, at most H\n"
                 "  (default 20 S), after P random plies from the start position (default 8,\n"
                 "  one more in odd games), and appends the quiet positions to FILE.\n");
    return 2;
}

bool parse_long(const char* text, long low, long high, long& out) {
    char* end = nullptr;
    const long v = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || v < low || v > high) return false;
    out = v;
    return true;
}

bool is_capture_or_promotion(const Move& m) {
    return piece_on(current_position, m.to) != NO_PIECE || m.type == EnPassant || is_promotion(m.type);
}

// The search of the current position within the node limits; its score in
// centipawns from the side to move's view, or a mate marker beyond 30000.
int search_score(const Options& o, Progress* progress = nullptr) {
    node_limit.store(static_cast<uint64_t>(o.nodes), std::memory_order_relaxed);
    soft_node_limit.store(static_cast<uint64_t>(o.soft_nodes), std::memory_order_relaxed);
    search_root(REGULAR_DEPTH_LIMIT);
    if (progress) {
        const long n = static_cast<long>(stat_moves + stat_qmoves);
        progress->searches.fetch_add(1);
        progress->searched_nodes.fetch_add(n);
        long most = progress->most_nodes.load();
        while (n > most && !progress->most_nodes.compare_exchange_weak(most, n)) {
        }
    }
    const Score s = root_score;
    if (s >= MATE_THRESHOLD) return 31000;
    if (s <= -MATE_THRESHOLD) return -31000;
    const long cp = std::lround(static_cast<double>(s) * 100.0);
    return static_cast<int>(cp > 30000 ? 30000 : (cp < -30000 ? -30000 : cp));
}

// Three repetitions of the current position since the last irreversible move.
bool threefold(const std::vector<uint64_t>& keys) {
    int seen = 0;
    const uint64_t now = current_position.position_key;
    for (uint64_t k : keys)
        if (k == now) ++seen;
    return seen >= 3;
}

// A start: random legal plies from the start position, kept when the game
// goes on and a short search does not call it lopsided.
bool play_start(std::mt19937_64& rng, int plies, const Options& o, int& ply_count) {
    for (int attempt = 0; attempt < MAX_START_TRIES; ++attempt) {
        read_fen(START_FEN);
        bool alive = true;
        for (int i = 0; i < plies && alive; ++i) {
            const long count = root_moves_end - root_moves;
            if (count == 0) {
                alive = false;
                break;
            }
            play_game_move(root_moves[rng() % static_cast<uint64_t>(count)]);
            prepare_root();
        }
        if (!alive || root_moves_end == root_moves) continue;
        modern_new_game();
        const int score = search_score(o);
        if (std::abs(score) > OPENING_SCORE_LIMIT) continue;
        ply_count = plies;
        return true;
    }
    return false;
}

// Plays game `index` and appends its kept positions to `fd`.
void play_game(long index, const Options& o, int fd, Progress& progress) {
    std::mt19937_64 rng(o.seed * 0x9E3779B97F4A7C15ull + static_cast<uint64_t>(index));
    int ply = 0;
    if (!play_start(rng, o.random_plies + static_cast<int>(index & 1), o, ply)) return;
    modern_new_game();

    std::vector<nnue::TrainingRecord> kept;
    std::vector<int> kept_side;  // +1 White to move, -1 Black
    std::vector<uint64_t> keys{current_position.position_key};
    int result = 0;  // White's view: +1, 0, -1
    int win_run = 0, draw_run = 0;
    int last_score_white = 0;
    for (;;) {
        Position& p = current_position;
        const int side = p.side_to_move;
        if (root_moves_end == root_moves) {
            result = king_attacked(p, side) ? -side : 0;
            break;
        }
        Score bare;
        if (p.reversible_moves >= 100 || threefold(keys) || bare_kings_draw(p, bare) || ply >= MAX_GAME_PLIES) {
            result = 0;
            break;
        }
        const int score = search_score(o, &progress);
        const Move m = best_move;
        if (is_no_move(m)) break;  // cannot happen with legal moves; no result then

        // Adjudication by the scores of both sides, White's view.
        const int white_score = side * score;
        if (std::abs(score) >= WIN_SCORE && (win_run == 0 || (white_score > 0) == (last_score_white > 0)))
            ++win_run;
        else
            win_run = std::abs(score) >= WIN_SCORE ? 1 : 0;
        last_score_white = white_score;
        draw_run = (std::abs(score) <= DRAW_SCORE && ply >= DRAW_FROM_PLY) ? draw_run + 1 : 0;

        const bool quiet = !king_attacked(p, side) && !is_capture_or_promotion(m) && std::abs(score) < 30000;
        if (quiet) {
            nnue::TrainingRecord r = nnue::encode_position(p, 1 + ply / 2);
            r.score = static_cast<int16_t>(score);
            kept.push_back(r);
            kept_side.push_back(side);
        }
        if (win_run >= WIN_PLIES) {
            result = white_score > 0 ? 1 : -1;
            break;
        }
        if (draw_run >= DRAW_PLIES) {
            result = 0;
            break;
        }

        const bool irreversible = m.piece == PAWN || m.piece == -PAWN || is_capture_or_promotion(m);
        play_game_move(m);
        prepare_root();
        ++ply;
        if (irreversible) keys.clear();
        keys.push_back(current_position.position_key);
    }

    for (size_t i = 0; i < kept.size(); ++i) {
        const int own = result * kept_side[i];
        kept[i].result = own > 0 ? nnue::RESULT_WIN : (own < 0 ? nnue::RESULT_LOSS : nnue::RESULT_DRAW);
    }
    // One write a game: appends of other workers never fall inside it.
    const size_t bytes = kept.size() * sizeof(nnue::TrainingRecord);
    if (bytes > 0 && write(fd, kept.data(), bytes) != static_cast<ssize_t>(bytes)) {
        std::perror("kerto-datagen: write");
        _exit(1);
    }
    progress.games.fetch_add(1);
    progress.positions.fetch_add(static_cast<long>(kept.size()));
    (result > 0 ? progress.white_wins : result < 0 ? progress.black_wins : progress.draws).fetch_add(1);
}

void run_worker(int worker, const Options& o, int fd, Progress& progress) {
    init_search_tables(o.hash_mb * 1048576);
    settings.style = SearchStyle::Modern;
    settings.threads = 1;
    book_disabled = true;
    post_thinking = false;
    for (long g = worker; g < o.games && !stop_flag; g += o.workers) play_game(g, o, fd, progress);
}

// Opens the output for appending; a new file gets its header, an old one
// must have the same. The lock keeps two runs from writing the header at once.
int open_output(const char* path) {
    const int fd = open(path, O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (fd < 0) {
        std::fprintf(stderr, "kerto-datagen: cannot open %s: %s\n", path, std::strerror(errno));
        return -1;
    }
    flock(fd, LOCK_EX);
    struct stat st;
    fstat(fd, &st);
    bool ok = true;
    if (st.st_size == 0) {
        uint8_t header[nnue::TRAINING_HEADER_SIZE];
        nnue::write_training_header(header);
        ok = write(fd, header, sizeof header) == static_cast<ssize_t>(sizeof header);
    } else {
        uint8_t header[nnue::TRAINING_HEADER_SIZE];
        const int rd = open(path, O_RDONLY);
        ok = rd >= 0 && read(rd, header, sizeof header) == static_cast<ssize_t>(sizeof header) &&
             nnue::training_header_valid(header);
        if (rd >= 0) close(rd);
        if (!ok) std::fprintf(stderr, "kerto-datagen: %s is not a training data file of this version\n", path);
    }
    flock(fd, LOCK_UN);
    if (!ok) {
        close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "--from-pgn") == 0) return pgn_records::from_pgn_main(argc, argv);
    Options o;
    long hard_nodes = 0;
    bool fixed_nodes = false;
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        const bool has_value = i + 1 < argc;
        long v = 0;
        if (std::strcmp(a, "-o") == 0 && has_value) {
            o.output = argv[++i];
        } else if (std::strcmp(a, "--games") == 0 && has_value && parse_long(argv[i + 1], 1, 1000000000L, v)) {
            o.games = v, ++i;
        } else if (std::strcmp(a, "--workers") == 0 && has_value && parse_long(argv[i + 1], 1, 256, v)) {
            o.workers = static_cast<int>(v), ++i;
        } else if (std::strcmp(a, "--nodes") == 0 && has_value && parse_long(argv[i + 1], 100, 100000000L, v)) {
            o.nodes = v, fixed_nodes = true, ++i;
        } else if (std::strcmp(a, "--soft-nodes") == 0 && has_value && parse_long(argv[i + 1], 100, 100000000L, v)) {
            o.soft_nodes = v, ++i;
        } else if (std::strcmp(a, "--hard-nodes") == 0 && has_value && parse_long(argv[i + 1], 100, 2000000000L, v)) {
            hard_nodes = v, ++i;
        } else if (std::strcmp(a, "--seed") == 0 && has_value && parse_long(argv[i + 1], 0, 0x7fffffffL, v)) {
            o.seed = static_cast<uint64_t>(v), ++i;
        } else if (std::strcmp(a, "--random-plies") == 0 && has_value && parse_long(argv[i + 1], 0, 40, v)) {
            o.random_plies = static_cast<int>(v), ++i;
        } else if (std::strcmp(a, "--hash") == 0 && has_value && parse_long(argv[i + 1], 1, 4096, v)) {
            o.hash_mb = v, ++i;
        } else {
            return usage();
        }
    }
    if (!o.output) return usage();
    if (o.soft_nodes > 0 && fixed_nodes) {
        std::fprintf(stderr, "kerto-datagen: --nodes is a fixed budget; give it or --soft-nodes, not both\n");
        return 2;
    }
    if (hard_nodes > 0 && o.soft_nodes == 0) {
        std::fprintf(stderr, "kerto-datagen: --hard-nodes caps a soft limit: give --soft-nodes too\n");
        return 2;
    }
    if (o.soft_nodes > 0) {
        o.nodes = hard_nodes > 0 ? hard_nodes : 20 * o.soft_nodes;
        if (o.nodes < o.soft_nodes) {
            std::fprintf(stderr, "kerto-datagen: --hard-nodes must not be below --soft-nodes\n");
            return 2;
        }
    }
    const int fd = open_output(o.output);
    if (fd < 0) return 1;

    void* shared = mmap(nullptr, sizeof(Progress), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (shared == MAP_FAILED) {
        std::perror("kerto-datagen: mmap");
        return 1;
    }
    Progress& progress = *new (shared) Progress();
    struct sigaction sa {};
    sa.sa_handler = on_signal;
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);

    std::vector<pid_t> children;
    for (int w = 0; w < o.workers; ++w) {
        const pid_t pid = fork();
        if (pid < 0) {
            std::perror("kerto-datagen: fork");
            break;
        }
        if (pid == 0) {
            run_worker(w, o, fd, progress);
            _exit(0);
        }
        children.push_back(pid);
    }

    const auto start = std::chrono::steady_clock::now();
    int running = static_cast<int>(children.size());
    int failed = 0;
    auto last_report = start;
    while (running > 0) {
        int status = 0;
        const pid_t done = waitpid(-1, &status, WNOHANG);
        if (done > 0) {
            --running;
            if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) ++failed;
            continue;
        }
        if (done < 0 && errno != EINTR) break;
        usleep(200000);
        if (stop_flag) for (pid_t c : children) kill(c, SIGTERM);
        const auto now = std::chrono::steady_clock::now();
        if (now - last_report >= std::chrono::seconds(10) || running == 0) {
            last_report = now;
            const double secs = std::chrono::duration<double>(now - start).count();
            const long g = progress.games.load(), n = progress.positions.load();
            const double left = g > 0 ? secs * static_cast<double>(o.games - g) / static_cast<double>(g) : 0.0;
            std::fprintf(stderr,
                         "games %ld/%ld  positions %ld  %.0f positions/s  +%ld =%ld -%ld  %.0f s left\n", g, o.games,
                         n, secs > 0 ? static_cast<double>(n) / secs : 0.0, progress.white_wins.load(),
                         progress.draws.load(), progress.black_wins.load(), left);
        }
    }
    const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::fprintf(stderr, "done: %ld games, %ld positions in %.0f s (%.0f positions/s)\n", progress.games.load(),
                 progress.positions.load(), secs,
                 secs > 0 ? static_cast<double>(progress.positions.load()) / secs : 0.0);
    const long searches = progress.searches.load();
    std::fprintf(stderr, "nodes a move: mean %.0f, most %ld (limits: %s %ld, hard %ld)\n",
                 searches > 0 ? static_cast<double>(progress.searched_nodes.load()) / static_cast<double>(searches) : 0.0,
                 progress.most_nodes.load(), o.soft_nodes > 0 ? "soft" : "fixed",
                 o.soft_nodes > 0 ? o.soft_nodes : o.nodes, o.nodes);
    close(fd);
    return failed == 0 ? 0 : 1;
}
