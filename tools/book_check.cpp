// kerto-book-check: how good are the moves the shipped book may play? For
// each position, every legal book move is searched alone ("go searchmoves")
// to a fixed depth, and the position without a restriction; the tool prints
// each move's book score, its search score and its loss against the best, and
// marks the moves the choice rule can pick (within the book margin of the
// best book score). It fails when a move the rule can pick loses more than
// the limit.
//
//   kerto-book-check [--book openings.bin] [--depth PLIES] [--limit PAWNS] [--hash MB] [POSITION...]
//
// A POSITION is written as after UCI's "position": "startpos moves e2e4" or
// "fen FEN [moves ...]". Without one, the start position and the positions
// after 1. e4, 1. d4 and 1. c4 are checked.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "book/book.h"
#include "engine/game.h"
#include "eval/evaluate.h"
#include "eval/tables.h"
#include "position/keys.h"
#include "report/output.h"
#include "report/uci_info.h"
#include "search/modern/modern.h"
#include "search/root_common.h"
#include "search/search.h"
#include "search/settings.h"
#include "search/thread_flags.h"
#include "search/tt.h"
#include "uci/uci.h"
#include "scratch_directory.h"
#include "search_tables.h"

namespace {

constexpr int DEFAULT_DEPTH = 16;
constexpr double DEFAULT_LIMIT = 0.35;
constexpr int DEFAULT_HASH_MB = 64;

struct Options {
    std::string book = BOOK_FILE_NAME;
    int depth = DEFAULT_DEPTH;
    double limit = DEFAULT_LIMIT;
    int hash_mb = DEFAULT_HASH_MB;
    std::vector<std::string> positions;
};

void usage() {
    std::fprintf(stderr,
                 "usage: kerto-book-check [--book FILE] [--depth PLIES] [--limit PAWNS] [--hash MB] [POSITION...]\n"
                 "  --book FILE   the book in the engine's format (default %s)\n"
                 "  --depth N     depth of the searches, 1 to 60 plies (default %d)\n"
                 "  --limit X     most a move the book may choose may lose against the best (default %.2f)\n"
                 "  --hash MB     main table, 1 to 4096 MB (default %d)\n"
                 "  POSITION      as after UCI \"position\", e.g. \"startpos moves e2e4\" (default: the start\n"
                 "                position and the positions after 1. e4, 1. d4 and 1. c4)\n",
                 BOOK_FILE_NAME, DEFAULT_DEPTH, DEFAULT_LIMIT, DEFAULT_HASH_MB);
}

bool parse_number(const char* text, double low, double high, double& out) {
    char* end = nullptr;
    errno = 0;
    const double value = std::strtod(text, &end);
    if (end == text || *end != '\0' || errno != 0 || !(value >= low && value <= high)) return false;
    out = value;
    return true;
}

bool parse_options(int argc, char** argv, Options& o) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool has_value = i + 1 < argc;
        double number = 0;
        if (arg == "--book" && has_value) {
            o.book = argv[++i];
        } else if (arg == "--depth" && has_value) {
            if (!parse_number(argv[++i], 1, 60, number) || number != static_cast<int>(number)) return false;
            o.depth = static_cast<int>(number);
        } else if (arg == "--limit" && has_value) {
            if (!parse_number(argv[++i], 0, 100, o.limit)) return false;
        } else if (arg == "--hash" && has_value) {
            if (!parse_number(argv[++i], 1, 4096, number) || number != static_cast<int>(number)) return false;
            o.hash_mb = static_cast<int>(number);
        } else if (!arg.empty() && arg[0] == '-') {
            return false;
        } else {
            o.positions.push_back(arg);
        }
    }
    if (o.positions.empty())
        o.positions = {"startpos", "startpos moves e2e4", "startpos moves d2d4", "startpos moves c2c4"};
    return true;
}

ssize_t discard(void*, const char*, size_t size) { return static_cast<ssize_t>(size); }

std::FILE* null_sink() {
    cookie_io_functions_t io{};
    io.write = discard;
    return fopencookie(nullptr, "w", io);
}

// Sets up the position afresh, so that every search starts from the same state.
void set_position(const std::string& text) {
    std::vector<char> words(text.begin(), text.end());
    words.push_back('\0');
    uci_set_position(words.data());
}

// A search of `depth` plies from empty tables, restricted to `only` unless it
// is no move; the root side's score.
Score search_position(const std::string& position, int depth, const Move& only) {
    set_position(position);
    modern_new_game();
    for (HashTableDescriptor* cache : {&pawn_hash, &white_piece_hash, &black_piece_hash})
        std::memset(cache->entries, 0, cache->byte_size);
    root_move_filter_count = 0;
    if (!is_no_move(only)) root_move_filter[root_move_filter_count++] = only;
    std::FILE* shown = engine_out;
    std::FILE* sink = null_sink();
    if (sink != nullptr) engine_out = sink;
    search_root(depth * ONE_PLY);
    engine_out = shown;
    if (sink != nullptr) std::fclose(sink);
    root_move_filter_count = 0;
    return root_score;
}

struct Checked {
    Move move;
    float book;
    Score searched;
    bool choosable;
};

// Checks one position; returns the number of choosable moves that lose more than the limit.
int check_position(const std::string& position, const Options& o) {
    set_position(position);
    Position& p = current_position;
    const char* side = p.side_to_move > 0 ? "White" : "Black";
    Move list[MAX_MOVES];
    const int count = legal_book_moves(p, list);
    if (count == 0) {
        std::printf("%s (%s to move): not in the book\n\n", position.c_str(), side);
        return 0;
    }
    const float floor = book_choice_floor(list, count);
    std::vector<Checked> moves;
    for (int i = 0; i < count; ++i) moves.push_back({list[i], list[i].score, 0.0f, list[i].score >= floor});
    std::sort(moves.begin(), moves.end(), [](const Checked& a, const Checked& b) { return a.book > b.book; });

    const Score free_score = search_position(position, o.depth, Move{});
    char best_text[16] = "";
    coordinate_move_text(best_move, best_text);
    Score best = free_score;
    for (Checked& c : moves) {
        c.searched = search_position(position, o.depth, c.move);
        best = std::max(best, c.searched);
    }
    std::printf("%s (%s to move): best %s %+.2f at depth %d\n", position.c_str(), side, best_text,
                static_cast<double>(free_score), o.depth);
    std::printf("  move    book  depth %-3d  loss  choosable\n", o.depth);
    int failures = 0;
    for (const Checked& c : moves) {
        char text[16] = "";
        coordinate_move_text(c.move, text);
        const double loss = static_cast<double>(best - c.searched);
        const bool fails = c.choosable && loss > o.limit;
        failures += fails ? 1 : 0;
        std::printf("  %-6s %+6.2f   %+6.2f   %5.2f  %s\n", text, static_cast<double>(c.book),
                    static_cast<double>(c.searched), loss, c.choosable ? (fails ? "yes, loses too much" : "yes") : "no");
    }
    std::printf("\n");
    std::fflush(stdout);
    return failures;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (!parse_options(argc, argv, options)) {
        usage();
        return 2;
    }
    init_search_tables(static_cast<int64_t>(options.hash_mb) << 20);
    switch (load_book_from(options.book.c_str())) {
    case BookLoad::Loaded: break;
    case BookLoad::Unreadable:
        std::fprintf(stderr, "kerto-book-check: cannot read %s: %s\n", options.book.c_str(), std::strerror(errno));
        return 2;
    case BookLoad::NotABook:
        std::fprintf(stderr, "kerto-book-check: %s is not a book of the engine's format\n", options.book.c_str());
        return 2;
    }
    ScratchDirectory scratch;
    if (!scratch.enter("kerto-book-check")) {
        std::fprintf(stderr, "kerto-book-check: cannot create a scratch directory: %s\n", std::strerror(errno));
        return 2;
    }
    engine_out = stderr;  // a position's errors
    book_disabled = true;
    post_thinking = false;
    time_budget.max_us = 0;
    time_budget.target_us = 0;
    std::printf("book %s: %d positions, margin %.2f\n\n", options.book.c_str(), opening_book.count,
                static_cast<double>(settings.book_margin));
    int failures = 0;
    for (const std::string& position : options.positions) failures += check_position(position, options);
    if (failures == 0) {
        std::printf("every move the book may choose is within %.2f of the best\n", options.limit);
        return 0;
    }
    std::printf("%d move%s the book may choose lose%s more than %.2f\n", failures, failures == 1 ? "" : "s",
                failures == 1 ? "s" : "", options.limit);
    return 1;
}
