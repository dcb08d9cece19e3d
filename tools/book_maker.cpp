// kerto-book: builds an opening book in the engine's own format from opening
// lines (the TSV lists of named openings, or PGN move text). Every position
// the lines reach becomes a book position; the positions are then valued as
// "minmaxbook" values them: each end of a line by a fixed-depth search of the
// engine, every other position by negamax over its book moves. The book can
// also be written in Polyglot format, built from lines or read from a book
// file of the engine's format, for other programs to play.
//
//   kerto-book [-o openings.bin] [--depth PLIES] [--min-score PAWNS] [--verbose] [--polyglot OUT] FILE...
//   kerto-book --polyglot OUT [--book openings.bin]
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "book/book.h"
#include "book/build_book.h"
#include "book/opening_lines.h"
#include "book/polyglot_export.h"
#include "engine/game.h"
#include "eval/evaluate.h"
#include "eval/tables.h"
#include "position/keys.h"
#include "report/output.h"
#include "search/settings.h"
#include "search/thread_flags.h"
#include "search/tt.h"

namespace {

constexpr int DEFAULT_DEPTH_PLIES = BOOK_LEAF_DEPTH / ONE_PLY;
// A book move this bad for its mover is left out of the book, so that the
// engine searches instead of playing it: the named-opening lists hold traps
// and refuted gambits whose losing moves would otherwise be played whenever
// they are the only book move of a position.
constexpr double DEFAULT_MIN_SCORE = -1.5;
constexpr int64_t MAIN_HASH_BYTES = 33554432;
constexpr int64_t CACHE_BYTES = 8388608;

struct Options {
    std::string output = BOOK_FILE_NAME;
    int depth_plies = DEFAULT_DEPTH_PLIES;
    double min_score = DEFAULT_MIN_SCORE;
    bool verbose = false;
    std::string polyglot;  // also write the book here in Polyglot format
    std::string book;      // without lines: the engine-format book to convert
    std::vector<std::string> inputs;
};

void usage() {
    std::fprintf(stderr,
                 "usage: kerto-book [-o FILE] [--depth PLIES] [--min-score PAWNS] [--verbose] [--polyglot OUT]\n"
                 "                  LINES...\n"
                 "       kerto-book --polyglot OUT [--book FILE]\n"
                 "  LINES       opening lines: *.tsv rows eco<TAB>name<TAB>moves, anything else PGN\n"
                 "  -o FILE     the book to write (default %s)\n"
                 "  --depth N   search depth of the line ends in plies, 2 to 30 (default %d)\n"
                 "  --min-score X  leave out positions worth less than X pawns to their mover (default %.1f)\n"
                 "  --verbose   print a progress line for every line end searched\n"
                 "  --polyglot OUT  also write the book to OUT in Polyglot format; without LINES,\n"
                 "              convert the book FILE of --book (default %s) instead of building\n",
                 BOOK_FILE_NAME, DEFAULT_DEPTH_PLIES, DEFAULT_MIN_SCORE, BOOK_FILE_NAME);
}

bool parse_options(int argc, char** argv, Options& o) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool has_value = i + 1 < argc;
        if ((arg == "-o" || arg == "--output") && has_value) {
            o.output = argv[++i];
        } else if (arg == "--depth" && has_value) {
            char* end = nullptr;
            const long depth = std::strtol(argv[++i], &end, 10);
            if (*end != '\0' || depth < 2 || depth > 30) return false;
            o.depth_plies = static_cast<int>(depth);
        } else if (arg == "--min-score" && has_value) {
            char* end = nullptr;
            o.min_score = std::strtod(argv[++i], &end);
            if (*end != '\0') return false;
        } else if (arg == "--polyglot" && has_value) {
            o.polyglot = argv[++i];
        } else if (arg == "--book" && has_value) {
            o.book = argv[++i];
        } else if (arg == "--verbose") {
            o.verbose = true;
        } else if (arg == "-h" || arg == "--help" || (!arg.empty() && arg[0] == '-')) {
            return false;
        } else {
            o.inputs.push_back(arg);
        }
    }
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

// The engine writes its table dump "eval.csv" into the working directory at
// every evaluation-table build; the tool works in a scratch directory of its
// own so that nothing is left next to the user's files.
struct ScratchDirectory {
    std::string path;
    bool enter() {
        char name[] = "/tmp/kerto-book-XXXXXX";
        if (mkdtemp(name) == nullptr || chdir(name) != 0) return false;
        path = name;
        return true;
    }
    ~ScratchDirectory() {
        if (path.empty()) return;
        std::remove((path + "/eval.csv").c_str());
        rmdir(path.c_str());
    }
};

// Without --verbose the engine's progress lines (one per line end searched)
// are swallowed, and a count is shown every PROGRESS_STEP line ends instead.
constexpr int PROGRESS_STEP = 100;

ssize_t count_line_ends(void* cookie, const char* text, size_t size) {
    int& seen = *static_cast<int*>(cookie);
    const std::string chunk(text, size);
    for (size_t at = chunk.find("endpoints"); at != std::string::npos; at = chunk.find("endpoints", at + 1))
        if (++seen % PROGRESS_STEP == 0) std::fprintf(stderr, "%d line ends searched\n", seen);
    return static_cast<ssize_t>(size);
}

std::FILE* progress_counter(int& seen) {
    cookie_io_functions_t io{};
    io.write = count_line_ends;
    return fopencookie(&seen, "w", io);
}

void init_engine() {
    init_keys();
    init_eval_constants();
    size_hash_table(main_hash, MAIN_HASH_BYTES);
    size_hash_table(pawn_hash, CACHE_BYTES);
    size_hash_table(white_piece_hash, CACHE_BYTES);
    size_hash_table(black_piece_hash, CACHE_BYTES);
}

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
bool load_book_from(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        std::fprintf(stderr, "kerto-book: cannot read %s: %s\n", path.c_str(), std::strerror(errno));
        return false;
    }
    std::vector<char> bytes;
    char chunk[4096];
    size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) bytes.insert(bytes.end(), chunk, chunk + got);
    std::fclose(file);
    if (bytes.empty() || bytes.size() % sizeof(BookEntry) != 0) {
        std::fprintf(stderr, "kerto-book: %s is not a book of the engine's format\n", path.c_str());
        return false;
    }
    std::vector<BookEntry> entries(bytes.size() / sizeof(BookEntry));
    std::memcpy(entries.data(), bytes.data(), bytes.size());
    sort_book_entries(entries.data(), static_cast<int>(entries.size()));
    unload_book();
    opening_book.entries = new BookEntry[entries.size()];
    std::copy(entries.begin(), entries.end(), opening_book.entries);
    opening_book.count = static_cast<int>(entries.size());
    return true;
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
    init_engine();
    if (!load_book_from(source)) return 1;
    ScratchDirectory scratch;
    if (!scratch.enter()) {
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
    init_engine();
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

    // 2. Value them from the initial position, as "minmaxbook" does.
    ScratchDirectory scratch;
    if (!scratch.enter()) {
        std::fprintf(stderr, "kerto-book: cannot create a scratch directory: %s\n", std::strerror(errno));
        return 1;
    }
    int line_ends_seen = 0;
    std::FILE* progress = options.verbose ? stderr : progress_counter(line_ends_seen);
    if (progress != nullptr) engine_out = progress;
    book_leaf_depth = options.depth_plies * ONE_PLY;
    book_disabled = true;
    post_thinking = false;
    time_budget.max_us = 0;
    time_budget.target_us = 0;
    read_fen(START_FEN);
    std::vector<BookEntry> out(static_cast<size_t>(2) * opening_book.count + 1);
    const int valued = rescore_book(out.data());

    // 3. Leave out what the engine should not play, and write the book.
    const auto kept_end = std::remove_if(out.begin(), out.begin() + valued, [&](const BookEntry& e) {
        return e.score < options.min_score;
    });
    const int kept = static_cast<int>(kept_end - out.begin());
    if (!write_book_file(output.c_str(), out.data(), kept)) {
        std::fprintf(stderr, "kerto-book: cannot write %s\n", output.c_str());
        return 1;
    }
    std::printf("%d line ends searched to %d plies; %d positions valued, %d written to %s (%d below %.2f left out)\n",
                book_endpoints, options.depth_plies, valued, kept, options.output.c_str(), valued - kept,
                options.min_score);
    std::printf("built in %.1f s\n", static_cast<double>(clock_us() - start_us) * 0.000001);

    // 4. The same book for other programs.
    if (!polyglot_output.empty()) {
        unload_book();
        opening_book.entries = new BookEntry[std::max(kept, 1)]();
        std::copy(out.begin(), out.begin() + kept, opening_book.entries);
        opening_book.count = kept;
        if (!write_polyglot(polyglot_output)) return 1;
    }
    return 0;
}
