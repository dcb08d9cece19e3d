// kerto-book: builds an opening book in the engine's own format from opening
// lines (the TSV lists of named openings, or PGN move text). Every position
// the lines reach becomes a book position. Each is searched to a fixed depth
// (with --leaves-only, as "minmaxbook" does, only the ends of the lines); a
// line end is worth its search, every other position the better of its
// search and the negamax over its book moves. The searches run in worker
// processes, each from empty tables, so that the book is the same whatever
// the number of workers. Moves far worse than the best move of the position
// they are played in are then left out: every move, the best that the
// position's own search found among them, is valued the same way, by the
// position it leads to. The book can also be written in Polyglot
// format, built from lines or read from a book file of the engine's format,
// for other programs to play.
//
//   kerto-book [-o openings.bin] [--depth PLIES] [--style modern|classic] [--jobs N] [--threads N]
//              [--hash MB] [--leaves-only] [--min-score PAWNS] [--max-loss PAWNS] [--verbose]
//              [--polyglot OUT] FILE...
//   kerto-book --polyglot OUT [--book openings.bin]
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "book/book.h"
#include "book/build_book.h"
#include "book/opening_lines.h"
#include "book/polyglot_export.h"
#include "engine/game.h"
#include "eval/evaluate.h"
#include "eval/tables.h"
#include "movegen/attacks.h"
#include "movegen/movegen.h"
#include "position/keys.h"
#include "position/make_move.h"
#include "report/output.h"
#include "search/modern/modern.h"
#include "search/modern/threads.h"
#include "search/search.h"
#include "search/settings.h"
#include "search/thread_flags.h"
#include "search/classic/tt.h"
#include "common/scratch_directory.h"
#include "common/search_tables.h"

namespace {

// Deep enough for the values to tell main lines from dubious ones.
constexpr int DEFAULT_DEPTH_PLIES = 16;
// A book move this bad for its mover is left out of the book, so that the
// engine searches instead of playing it: the named-opening lists hold traps
// and refuted gambits whose losing moves would otherwise be played whenever
// they are the only book move of a position.
constexpr double DEFAULT_MIN_SCORE = -1.5;
// Sharper: a book move this much worse for its mover than the best move of
// the position it is played in (from every book position that leads to it)
// is left out too, so that the engine searches there instead of following a
// dubious line of the lists. The best move is the best of the book moves and
// of the move the position's own search plays, each valued by the position it
// leads to: a search of the position itself would be a ply shallower, and
// odd and even depths lean to opposite sides.
constexpr double DEFAULT_MAX_LOSS = 0.25;
constexpr int DEFAULT_HASH_MB = 64;
constexpr int MAX_JOBS = 256;

struct Options {
    std::string output = BOOK_FILE_NAME;
    int depth_plies = DEFAULT_DEPTH_PLIES;
    SearchStyle style = SearchStyle::Modern;
    int jobs = 0;     // worker processes; 0: one per core
    int threads = 1;  // search threads of each worker (Modern only)
    int hash_mb = DEFAULT_HASH_MB;
    double min_score = DEFAULT_MIN_SCORE;
    double max_loss = DEFAULT_MAX_LOSS;
    bool leaves_only = false;  // search the line ends only, as "minmaxbook" does
    bool verbose = false;
    std::string polyglot;  // also write the book here in Polyglot format
    std::string book;      // without lines: the engine-format book to convert
    std::vector<std::string> inputs;
};

void usage() {
    std::fprintf(stderr,
                 "usage: kerto-book [-o FILE] [--depth PLIES] [--style modern|classic] [--jobs N] [--threads N]\n"
                 "                  [--hash MB] [--leaves-only] [--min-score PAWNS] [--max-loss PAWNS] [--verbose]\n"
                 "                  [--polyglot OUT] LINES...\n"
                 "       kerto-book --polyglot OUT [--book FILE]\n"
                 "  LINES       opening lines: *.tsv rows eco<TAB>name<TAB>moves, anything else PGN\n"
                 "  -o FILE     the book to write (default %s)\n"
                 "  --depth N   search depth of the book positions in plies, 2 to 30 (default %d)\n"
                 "  --style S   the search that values them: modern (default) or classic\n"
                 "  --jobs N    worker processes searching them, 1 to %d (default: one per core)\n"
                 "  --threads N search threads of each worker, 1 to %d (default 1; modern only; the\n"
                 "              helper threads make the values, and so the book, vary from run to run)\n"
                 "  --hash MB   main table of each worker, 1 to 4096 MB (default %d)\n"
                 "  --leaves-only  search the line ends only; by default every book position is searched\n"
                 "              too and is worth at least what its search finds\n"
                 "  --min-score X  leave out positions worth less than X pawns to their mover (default %.1f)\n"
                 "  --max-loss X   leave out moves worth more than X pawns less to their mover than the\n"
                 "              best move of every book position they are played in, each valued by the\n"
                 "              position it leads to (default %.2f)\n"
                 "  --verbose   print the value of every position searched\n"
                 "  --polyglot OUT  also write the book to OUT in Polyglot format; without LINES,\n"
                 "              convert the book FILE of --book (default %s) instead of building\n",
                 BOOK_FILE_NAME, DEFAULT_DEPTH_PLIES, MAX_JOBS, modern::MAX_SEARCH_THREADS, DEFAULT_HASH_MB,
                 DEFAULT_MIN_SCORE, DEFAULT_MAX_LOSS, BOOK_FILE_NAME);
}

// A whole number in [low, high], or false.
bool parse_count(const char* text, int low, int high, int& out) {
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || errno != 0 || value < low || value > high) return false;
    out = static_cast<int>(value);
    return true;
}

bool parse_options(int argc, char** argv, Options& o) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool has_value = i + 1 < argc;
        if ((arg == "-o" || arg == "--output") && has_value) {
            o.output = argv[++i];
        } else if (arg == "--depth" && has_value) {
            if (!parse_count(argv[++i], 2, 30, o.depth_plies)) return false;
        } else if (arg == "--style" && has_value) {
            const std::string style = argv[++i];
            if (style == "modern") {
                o.style = SearchStyle::Modern;
            } else if (style == "classic") {
                o.style = SearchStyle::Classic;
            } else {
                return false;
            }
        } else if (arg == "--jobs" && has_value) {
            if (!parse_count(argv[++i], 1, MAX_JOBS, o.jobs)) return false;
        } else if (arg == "--threads" && has_value) {
            if (!parse_count(argv[++i], 1, modern::MAX_SEARCH_THREADS, o.threads)) return false;
        } else if (arg == "--hash" && has_value) {
            if (!parse_count(argv[++i], 1, 4096, o.hash_mb)) return false;
        } else if (arg == "--min-score" && has_value) {
            char* end = nullptr;
            o.min_score = std::strtod(argv[++i], &end);
            if (*end != '\0') return false;
        } else if (arg == "--polyglot" && has_value) {
            o.polyglot = argv[++i];
        } else if (arg == "--book" && has_value) {
            o.book = argv[++i];
        } else if (arg == "--max-loss" && has_value) {
            char* end = nullptr;
            o.max_loss = std::strtod(argv[++i], &end);
            if (*end != '\0' || !(o.max_loss >= 0)) return false;
        } else if (arg == "--leaves-only") {
            o.leaves_only = true;
        } else if (arg == "--verbose") {
            o.verbose = true;
        } else if (arg == "-h" || arg == "--help" || (!arg.empty() && arg[0] == '-')) {
            return false;
        } else {
            o.inputs.push_back(arg);
        }
    }
    if (o.threads > 1 && o.style != SearchStyle::Modern) return false;
    // --book names the book to convert, which building from lines replaces.
    if (!o.book.empty()) return o.inputs.empty() && !o.polyglot.empty();
    return !o.inputs.empty() || !o.polyglot.empty();
}

std::string absolute(const std::string& path) {
    if (!path.empty() && path[0] == '/') return path;
    char cwd[PATH_MAX];
    if (getcwd(cwd, sizeof cwd) == nullptr) return path;
    return std::string(cwd) + "/" + path;
}

// The engine prints a line for every position it searches; the tool reports
// its own progress, so the engine's output is dropped.
ssize_t discard(void*, const char*, size_t size) { return static_cast<ssize_t>(size); }

std::FILE* null_sink() {
    cookie_io_functions_t io{};
    io.write = discard;
    return fopencookie(nullptr, "w", io);
}

// Progress is shown every PROGRESS_STEP positions searched.
constexpr int PROGRESS_STEP = 100;

// Every distinct position of the lines, sorted, as the book to be valued.
void load_positions(std::vector<uint64_t> keys) {
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    unload_book();
    opening_book.entries = new BookEntry[std::max<size_t>(keys.size(), 1)]();
    opening_book.count = static_cast<int>(keys.size());
    for (size_t i = 0; i < keys.size(); ++i) opening_book.entries[i] = make_book_entry(keys[i], 0.0f);
}

// Reads a book file of the engine's format as the loaded book.
bool load_book_file(const std::string& path) {
    switch (load_book_from(path.c_str())) {
    case BookLoad::Loaded: return true;
    case BookLoad::Unreadable:
        std::fprintf(stderr, "kerto-book: cannot read %s: %s\n", path.c_str(), std::strerror(errno));
        return false;
    case BookLoad::NotABook:
        std::fprintf(stderr, "kerto-book: %s is not a book of the engine's format\n", path.c_str());
        return false;
    }
    return false;
}

// --- The searches, by worker processes ----------------------------------------
// The search works on the engine's one position and publishes in globals, so
// the positions are searched in parallel by forked workers. Each worker walks
// the whole book tree (the walk itself is cheap) and searches the positions
// it claims first in memory shared by all; the tool then walks once more with
// their values. Every position is searched from empty tables, so its value,
// and thus the book, does not depend on which worker searched it or on how
// many there are.
struct LeafSlot {
    std::atomic<int32_t> state;
    float value;
    Move best;  // the move the search plays, no move without one
};
static_assert(std::atomic<int32_t>::is_always_lock_free, "the claims are shared between processes");
constexpr int32_t LEAF_FREE = 0;
constexpr int32_t LEAF_CLAIMED = 1;
constexpr int32_t LEAF_DONE = 2;

struct LeafShare {
    std::atomic<int32_t> done;
    int32_t count;
};

LeafShare* leaf_share = nullptr;
LeafSlot* leaf_slots = nullptr;
bool verbose_leaves = false;

bool map_leaves(int count) {
    const size_t bytes = sizeof(LeafShare) + static_cast<size_t>(count) * sizeof(LeafSlot);
    void* memory = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) return false;
    // Anonymous memory starts zeroed: no leaf done, every slot free.
    leaf_share = static_cast<LeafShare*>(memory);
    leaf_share->count = count;
    leaf_slots = reinterpret_cast<LeafSlot*>(static_cast<char*>(memory) + sizeof(LeafShare));
    return true;
}

Score count_leaf(Position&, int) { return 0.0f; }

// The walk's initial position, and the walk's own position during a search.
Position walk_root;
Position walk_saved;

// A search leaves the position as it found it for the rules, but not in
// every detail: the order of the piece lists (and so of the generated moves)
// and the running sums change. A position is therefore searched as replayed
// from the walk's initial one along the walk's line to it, with empty
// tables and caches, so that its value depends on the line alone and not on
// the searches made before it; the walk then goes on in its own position.
Score search_leaf_afresh(Position& p, const Move* then = nullptr) {
    walk_saved = p;
    const int first = walk_root.undo_top + 1;
    const int last = p.undo_top;
    p = walk_root;
    for (int i = first; i <= last; ++i) {
        // The walk's steps: a book move, the side turned, the repetition noted.
        Move list[MAX_MOVES];
        Move* const end = book_moves(p, list);
        const Move* m = list;
        while (m != end && !same_move(*m, walk_saved.undo_stack[i].move)) ++m;
        if (m == end) std::abort();  // the line's moves are the walk's own
        make_move(p, *m);
        p.side_to_move = -p.side_to_move;
        repetition_insert(p);
    }
    if (then != nullptr) {
        // One move more, which need not be a book move.
        Move list[MAX_MOVES];
        Move* const end = generate_moves(p, list);
        const Move* m = list;
        while (m != end && !same_move(*m, *then)) ++m;
        if (m == end) std::abort();  // a move the search played here
        make_move(p, *m);
        p.side_to_move = -p.side_to_move;
        repetition_insert(p);
    }
    modern_new_game();
    for (HashTableDescriptor* cache : {&pawn_hash, &white_piece_hash, &black_piece_hash})
        std::memset(cache->entries, 0, cache->byte_size);
    const Score value = search_book_leaf(p);
    p = walk_saved;
    return value;
}

Score claim_and_search_leaf(Position& p, int index) {
    if (index >= leaf_share->count) return 0.0f;  // the walks all meet the same leaves
    LeafSlot& slot = leaf_slots[index];
    int32_t expected = LEAF_FREE;
    if (!slot.state.compare_exchange_strong(expected, LEAF_CLAIMED)) return 0.0f;
    modern_new_game();
    for (HashTableDescriptor* cache : {&pawn_hash, &white_piece_hash, &black_piece_hash})
        std::memset(cache->entries, 0, cache->byte_size);
    slot.value = search_leaf_afresh(p);
    slot.best = root_move_count > 0 ? best_move : Move{};
    slot.state.store(LEAF_DONE, std::memory_order_release);
    const int done = leaf_share->done.fetch_add(1) + 1;
    if (verbose_leaves) std::fprintf(stderr, "position %d: %.2f\n", index + 1, static_cast<double>(slot.value));
    if (done % PROGRESS_STEP == 0)
        std::fprintf(stderr, "%d of %d positions searched\n", done, leaf_share->count);
    return 0.0f;  // this walk's values are not used
}

Score searched_leaf(Position&, int index) {
    if (index >= leaf_share->count) return 0.0f;
    return leaf_slots[index].value;
}

// --- The best move of each position, valued as its book moves are ------------
// A book move is valued by the position it leads to; so is the move the
// position's own search plays, searched once more after it where that
// position is no book position.
struct AfterBestSlot {
    std::atomic<int32_t> state;
    int32_t needed;
    float value;  // for the side to move after the best move
};
AfterBestSlot* after_best = nullptr;

// The valued book positions by their book keys, with their values for the
// side that moved into them.
std::unordered_map<uint64_t, Score> valued_scores;

// The valuers below work on a copy of the walk's position: generating the
// book moves and making and taking back a move reorder the piece lists, and
// with them the moves the walk generates next, so that the walk would reach
// its positions in another order than the walk of the searches did.
Position walk_copy;

uint64_t key_after(Position& p, const Move& m) {
    make_move(p, m);
    const uint64_t key = book_key(p.position_key, p.side_to_move);
    unmake_move(p);
    return key;
}

bool map_after_best(int count) {
    void* memory = mmap(nullptr, static_cast<size_t>(count) * sizeof(AfterBestSlot), PROT_READ | PROT_WRITE,
                        MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) return false;
    after_best = static_cast<AfterBestSlot*>(memory);
    return true;
}

// A walk's valuer: marks the positions with book moves whose best move
// leads out of the book (a line's end has no moves to compare).
Score mark_after_best(Position& p, int index) {
    if (index >= leaf_share->count) return 0.0f;
    const Move best = leaf_slots[index].best;
    walk_copy = p;
    // The walks must meet the positions in one order, or a position would
    // get another's move: the move must be one of this position's.
    if (!is_no_move(best)) {
        Move all[MAX_MOVES];
        Move* const all_end = generate_moves(walk_copy, all);
        if (std::none_of(all, all_end, [&](const Move& m) { return same_move(m, best); })) {
            std::fprintf(stderr, "kerto-book: the walk met position %d out of its order\n", index + 1);
            std::abort();
        }
    }
    Move list[MAX_MOVES];
    const bool book_position = book_moves(walk_copy, list) != list;
    after_best[index].needed =
        book_position && !is_no_move(best) && valued_scores.count(key_after(walk_copy, best)) == 0 ? 1 : 0;
    return leaf_slots[index].value;
}

int after_best_needed() {
    int n = 0;
    for (int i = 0; i < leaf_share->count; ++i) n += after_best[i].needed;
    return n;
}

Score claim_and_search_after_best(Position& p, int index) {
    if (index >= leaf_share->count) return 0.0f;
    AfterBestSlot& slot = after_best[index];
    if (!slot.needed) return 0.0f;
    int32_t expected = LEAF_FREE;
    if (!slot.state.compare_exchange_strong(expected, LEAF_CLAIMED)) return 0.0f;
    slot.value = search_leaf_afresh(p, &leaf_slots[index].best);
    slot.state.store(LEAF_DONE, std::memory_order_release);
    return 0.0f;
}

// The best move of every book position, for its mover: the best of its book
// moves and of the move its search plays, all valued by where they lead.
std::unordered_map<uint64_t, Score> best_move_values;

Score note_best_value(Position& p, int index) {
    if (index >= leaf_share->count) return 0.0f;
    walk_copy = p;
    Move list[MAX_MOVES];
    Move* const end = book_moves(walk_copy, list);
    Score best = -2 * BOOK_SCORE_LIMIT;
    bool any = false;
    for (Move* m = list; m != end; ++m) {
        const auto valued = valued_scores.find(key_after(walk_copy, *m));
        if (valued == valued_scores.end()) continue;
        best = std::max(best, valued->second);
        any = true;
    }
    const Move played = leaf_slots[index].best;
    if (!is_no_move(played)) {
        const auto valued = valued_scores.find(key_after(walk_copy, played));
        const Score v = valued != valued_scores.end() ? valued->second
                        : after_best[index].needed ? -after_best[index].value
                                                   : best;
        best = any ? std::max(best, v) : v;
        any = true;
    }
    if (any) best_move_values[book_key(p.position_key, -p.side_to_move)] = best;
    return leaf_slots[index].value;
}

// --- The sharper filter ---------------------------------------------------------
// For every book position, the least value, for the mover, of the best moves
// of the book positions it is played in: its move is dubious when it falls
// short of that by more than the allowed loss, whichever way the book reaches it.
void note_parent_values(Position& p, std::unordered_map<uint64_t, Score>& least,
                        std::unordered_map<uint64_t, bool>& seen) {
    const auto parent_best = best_move_values.find(book_key(p.position_key, -p.side_to_move));
    Move list[MAX_MOVES];
    Move* const end = book_moves(p, list);
    for (Move* m = list; m != end; ++m) {
        make_move(p, *m);
        if (!king_attacked(p, p.side_to_move)) {
            const uint64_t key = book_key(p.position_key, p.side_to_move);
            if (parent_best != best_move_values.end()) {
                const auto known = least.find(key);
                if (known == least.end() || parent_best->second < known->second) least[key] = parent_best->second;
            }
            if (!seen[key]) {
                seen[key] = true;
                p.side_to_move = -p.side_to_move;
                note_parent_values(p, least, seen);
                p.side_to_move = -p.side_to_move;
            }
        }
        unmake_move(p);
    }
}

// One walk over the book tree from the initial position, its leaves valued by
// `valuer`; returns the number of positions valued into `out`.
int walk(BookLeafValuer valuer, std::vector<BookEntry>& out) {
    book_leaf_valuer = valuer;
    read_fen(START_FEN);
    walk_root = current_position;
    return rescore_book(out.data());
}

void run_worker(const Options& options, BookLeafValuer valuer, std::vector<BookEntry>& out) {
    if (options.threads > 1) modern::set_search_threads(options.threads);
    walk(valuer, out);
}

// Walks the tree with `jobs` workers (one: in this process), each searching
// the positions `valuer` claims. False when a worker failed.
bool run_workers(const Options& options, int jobs, BookLeafValuer valuer, std::vector<BookEntry>& out) {
    std::vector<pid_t> workers;
    if (jobs > 1) {
        std::fflush(stdout);
        std::fflush(stderr);
        const pid_t parent = getpid();
        for (int k = 0; k < jobs; ++k) {
            const pid_t pid = fork();
            if (pid < 0) {
                // The workers started so far share the leaves among them.
                std::fprintf(stderr, "kerto-book: cannot start worker %d: %s\n", k + 1, std::strerror(errno));
                break;
            }
            if (pid == 0) {
                // A worker ends with the tool, and leaves the tool's files and buffers alone.
                prctl(PR_SET_PDEATHSIG, SIGTERM);
                if (getppid() != parent) _exit(1);
                run_worker(options, valuer, out);
                std::fflush(stderr);
                _exit(0);
            }
            workers.push_back(pid);
        }
    }
    if (workers.empty()) run_worker(options, valuer, out);
    bool ok = true;
    for (const pid_t pid : workers) {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) ok = false;
    }
    return ok;
}

// Searches every position; false when one was left unsearched.
bool search_leaves(const Options& options, int jobs, std::vector<BookEntry>& out) {
    bool ok = run_workers(options, jobs, claim_and_search_leaf, out);
    for (int i = 0; i < leaf_share->count; ++i)
        if (leaf_slots[i].state.load(std::memory_order_acquire) != LEAF_DONE) ok = false;
    return ok;
}

// Searches the positions after each best move that leads out of the book.
bool search_after_best(const Options& options, int jobs, std::vector<BookEntry>& walk_out) {
    bool ok = run_workers(options, jobs, claim_and_search_after_best, walk_out);
    for (int i = 0; i < leaf_share->count; ++i)
        if (after_best[i].needed && after_best[i].state.load(std::memory_order_acquire) != LEAF_DONE) ok = false;
    return ok;
}

double cpu_seconds() {
    double seconds = 0.0;
    for (const int who : {RUSAGE_SELF, RUSAGE_CHILDREN}) {
        rusage usage{};
        if (getrusage(who, &usage) != 0) continue;
        seconds += static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                   static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 0.000001;
    }
    return seconds;
}

// Writes the loaded book, walked from the initial position, in Polyglot format.
bool write_polyglot(const std::string& path) {
    read_fen(START_FEN);
    const std::vector<PolyglotEntry> entries = export_polyglot_entries(current_position, settings.book_margin);
    const std::string error = write_polyglot_book(path.c_str(), entries);
    if (!error.empty()) {
        std::fprintf(stderr, "kerto-book: %s\n", error.c_str());
        return false;
    }
    std::vector<uint64_t> keys;
    for (const PolyglotEntry& entry : entries) keys.push_back(entry.key);
    std::sort(keys.begin(), keys.end());
    const auto positions = std::unique(keys.begin(), keys.end()) - keys.begin();
    std::printf("%zu Polyglot entries for %td positions written to %s\n", entries.size(), positions, path.c_str());
    return true;
}

// kerto-book --polyglot OUT [--book FILE]: an existing book converted.
int convert(const Options& options) {
    const std::string source = absolute(options.book.empty() ? BOOK_FILE_NAME : options.book);
    const std::string output = absolute(options.polyglot);
    init_search_tables(static_cast<int64_t>(options.hash_mb) << 20);
    if (!load_book_file(source)) return 1;
    ScratchDirectory scratch;
    if (!scratch.enter("kerto-book")) {
        std::fprintf(stderr, "kerto-book: cannot create a scratch directory: %s\n", std::strerror(errno));
        return 1;
    }
    book_disabled = true;
    post_thinking = false;
    return write_polyglot(output) ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (!parse_options(argc, argv, options)) {
        usage();
        return 2;
    }
    if (options.inputs.empty()) return convert(options);
    const int64_t start_us = clock_us();
    const std::string output = absolute(options.output);
    const std::string polyglot_output = options.polyglot.empty() ? "" : absolute(options.polyglot);

    // 1. The lines, played with the engine's generator and keys.
    init_search_tables(static_cast<int64_t>(options.hash_mb) << 20);
    OpeningLines lines;
    for (const std::string& input : options.inputs) read_opening_file(input.c_str(), lines, stderr);
    if (lines.keys.empty()) {
        std::fprintf(stderr, "kerto-book: no moves read, no book written\n");
        return 1;
    }
    load_positions(lines.keys);
    std::printf("%d lines, %d moves, %d positions", lines.lines, lines.moves, opening_book.count);
    if (lines.errors > 0) std::printf(", %d problems reported", lines.errors);
    std::printf("\n");
    std::fflush(stdout);

    // 2. Value them from the initial position, as "minmaxbook" does: a walk
    //    counts the positions to search, the workers search them, and a last
    //    walk backs their values up.
    ScratchDirectory scratch;
    if (!scratch.enter("kerto-book")) {
        std::fprintf(stderr, "kerto-book: cannot create a scratch directory: %s\n", std::strerror(errno));
        return 1;
    }
    std::FILE* sink = null_sink();
    if (sink != nullptr) engine_out = sink;
    settings.style = options.style;
    book_leaf_depth = options.depth_plies * ONE_PLY;
    book_disabled = true;
    post_thinking = false;
    time_budget.max_us = 0;
    time_budget.target_us = 0;
    verbose_leaves = options.verbose;
    book_search_inner_nodes = !options.leaves_only;
    std::vector<BookEntry> out(static_cast<size_t>(2) * opening_book.count + 1);
    walk(count_leaf, out);
    const int leaves = book_endpoints;
    if (!map_leaves(leaves)) {
        std::fprintf(stderr, "kerto-book: no memory for %d positions: %s\n", leaves, std::strerror(errno));
        return 1;
    }
    int jobs = options.jobs;
    if (jobs == 0) jobs = static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, unsigned{MAX_JOBS}));
    jobs = std::max(1, std::min(jobs, leaves));
    std::printf("%d positions to search to %d plies (%s search), %d worker process%s of %d thread%s\n", leaves,
                options.depth_plies, options.style == SearchStyle::Modern ? "Modern" : "Classic", jobs,
                jobs == 1 ? "" : "es", options.threads, options.threads == 1 ? "" : "s");
    std::fflush(stdout);
    if (!search_leaves(options, jobs, out)) {
        std::fprintf(stderr, "kerto-book: a worker failed, no book written\n");
        return 1;
    }
    const int valued = walk(searched_leaf, out);
    for (int i = 0; i < valued; ++i) valued_scores[entry_key(out[i])] = out[i].score;

    // 3. The best move of each position valued as its book moves are: the
    //    positions after the moves the searches play, where they leave the
    //    book, are searched too.
    std::vector<BookEntry> walk_out(out.size());  // the later walks' values are not used
    if (!map_after_best(leaves)) {
        std::fprintf(stderr, "kerto-book: no memory for %d positions: %s\n", leaves, std::strerror(errno));
        return 1;
    }
    walk(mark_after_best, walk_out);
    const int after_best_count = after_best_needed();
    if (!search_after_best(options, std::max(1, std::min(jobs, after_best_count)), walk_out)) {
        std::fprintf(stderr, "kerto-book: a worker failed, no book written\n");
        return 1;
    }
    walk(note_best_value, walk_out);

    // 4. Leave out what the engine should not play, and write the book.
    std::unordered_map<uint64_t, Score> least_parent;
    std::unordered_map<uint64_t, bool> seen;
    read_fen(START_FEN);
    note_parent_values(current_position, least_parent, seen);
    int poor = 0;
    const auto kept_end = std::remove_if(out.begin(), out.begin() + valued, [&](const BookEntry& e) {
        if (e.score < options.min_score) return true;
        const auto parent = least_parent.find(entry_key(e));
        if (parent == least_parent.end() || e.score >= parent->second - options.max_loss) return false;
        ++poor;
        return true;
    });
    const int kept = static_cast<int>(kept_end - out.begin());
    if (!write_book_file(output.c_str(), out.data(), kept)) {
        std::fprintf(stderr, "kerto-book: cannot write %s\n", output.c_str());
        return 1;
    }
    std::printf("%d positions searched to %d plies, and %d after the best moves that leave the book; %d positions "
                "valued, %d written to %s (%d below %.2f left out, %d more than %.2f below the best move before "
                "them)\n",
                book_endpoints, options.depth_plies, after_best_count, valued, kept, options.output.c_str(),
                valued - kept - poor, options.min_score, poor, options.max_loss);
    std::printf("built in %.1f s (%.1f s of processor time)\n", static_cast<double>(clock_us() - start_us) * 0.000001,
                cpu_seconds());

    // 5. The same book for other programs.
    if (!polyglot_output.empty()) {
        unload_book();
        opening_book.entries = new BookEntry[std::max(kept, 1)]();
        std::copy(out.begin(), out.begin() + kept, opening_book.entries);
        opening_book.count = kept;
        if (!write_polyglot(polyglot_output)) return 1;
    }
    return 0;
}
