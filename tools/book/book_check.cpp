// kerto-book-check: how good are the moves the shipped book may play? For
// each position, every legal book move is searched alone ("go searchmoves")
// at several depths, from empty tables, and so is the move that a search
// without a restriction picks. A move is worth the mean of its searches; the
// tool prints each move's book score, its searches, and its loss against the
// best, and marks the moves the choice rule can pick (within the book margin
// of the best book score). It fails when a move the rule can pick loses more
// than the limit.
//
//   kerto-book-check [--book openings.bin] [--depth PLIES] [--depths N] [--limit PAWNS] [--hash MB] [POSITION...]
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
#include "search/classic/tt.h"
#include "uci/uci.h"
#include "common/scratch_directory.h"
#include "common/search_tables.h"

namespace {

constexpr int DEFAULT_DEPTH = 18;
constexpr int DEFAULT_DEPTHS = 4;
constexpr double DEFAULT_LIMIT = 0.35;
constexpr int DEFAULT_HASH_MB = 64;

struct Options {
    std::string book = BOOK_FILE_NAME;
    int depth = DEFAULT_DEPTH;
    int depths = 0;  // DEFAULT_DEPTHS, or all of them when --depth is smaller
    double limit = DEFAULT_LIMIT;
    int hash_mb = DEFAULT_HASH_MB;
    std::vector<std::string> positions;
};

void usage() {
    std::fprintf(stderr,
                 "usage: kerto-book-check [--book FILE] [--depth PLIES] [--depths N] [--limit PAWNS] [--hash MB] [POSITION...]\n"
                 "  --book FILE   the book in the engine's format (default %s)\n"
                 "  --depth N     depth of the deepest searches, 1 to 60 plies (default %d)\n"
                 "  --depths N    a move is worth the mean of its searches at the N depths up to --depth (default %d)\n"
                 "  --limit X     most a move the book may choose may lose against the best (default %.2f)\n"
                 "  --hash MB     main table, 1 to 4096 MB (default %d)\n"
                 "  POSITION      as after UCI \"position\", e.g. \"startpos moves e2e4\" (default: the start\n"
                 "                position and the positions after 1. e4, 1. d4 and 1. c4)\n",
                 BOOK_FILE_NAME, DEFAULT_DEPTH, DEFAULT_DEPTHS, DEFAULT_LIMIT, DEFAULT_HASH_MB);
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
        } else if (arg == "--depths" && has_value) {
            if (!parse_number(argv[++i], 1, 60, number) || number != static_cast<int>(number)) return false;
            o.depths = static_cast<int>(number);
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
    if (o.depths > o.depth) return false;
    if (o.depths == 0) o.depths = std::min(DEFAULT_DEPTHS, o.depth);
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
    bool in_book;
    float book;
    bool choosable;
    std::vector<Score> searched;  // alone, at each depth checked
    Score mean = 0;
};

// A move's value is the mean of its searches alone at the depths checked:
// single searches of one move differ by about as much as the limit, and odd
// and even depths lean to opposite sides.
void value_move(const std::string& position, const Options& o, Checked& c) {
    Score sum = 0;
    for (int depth = o.depth - o.depths + 1; depth <= o.depth; ++depth) {
        c.searched.push_back(search_position(position, depth, c.move));
        sum += c.searched.back();
    }
    c.mean = sum / static_cast<Score>(o.depths);
}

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
    for (int i = 0; i < count; ++i) moves.push_back({list[i], true, list[i].score, list[i].score >= floor, {}});
    std::sort(moves.begin(), moves.end(), [](const Checked& a, const Checked& b) { return a.book > b.book; });

    // The move a free search picks is valued like the book moves, since a
    // free search and a restricted one of the same move differ too.
    search_position(position, o.depth, Move{});
    const Move picked = best_move;
    if (std::none_of(moves.begin(), moves.end(), [&](const Checked& c) { return same_move(c.move, picked); }))
        moves.push_back({picked, false, 0.0f, false, {}});
    Score best = -MATE_SCORE;
    for (Checked& c : moves) {
        value_move(position, o, c);
        best = std::max(best, c.mean);
    }

    char text[16] = "";
    coordinate_move_text(picked, text);
    std::printf("%s (%s to move): the free search to depth %d picks %s\n", position.c_str(), side, o.depth, text);
    std::printf("  move    book ");
    for (int depth = o.depth - o.depths + 1; depth <= o.depth; ++depth) std::printf("   d%-3d", depth);
    std::printf("   mean   loss  choosable\n");
    int failures = 0;
    for (const Checked& c : moves) {
        coordinate_move_text(c.move, text);
        const double loss = static_cast<double>(best - c.mean);
        const bool fails = c.choosable && loss > o.limit;
        failures += fails ? 1 : 0;
        if (c.in_book)
            std::printf("  %-6s %+6.2f", text, static_cast<double>(c.book));
        else
            std::printf("  %-6s      -", text);
        for (const Score score : c.searched) std::printf("  %+5.2f", static_cast<double>(score));
        std::printf("  %+5.2f  %5.2f  %s\n", static_cast<double>(c.mean), loss,
                    !c.in_book ? "not in the book" : c.choosable ? (fails ? "yes, loses too much" : "yes") : "no");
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
