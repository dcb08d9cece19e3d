// "minmaxbook": walks the tree of book positions depth first, values each
// leaf with a search and every inner position by negamax over its book
// moves, and writes the re-scored positions, sorted, to "openings.tmp".
#include "book/build_book.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Book building sits above the search and below the engine; it reaches up
// only through the engine's leaf of prototypes: stop_search before the build
// starts and prepare_root for the game position once the build is done.
#include "engine/book_calls.h"
#include "movegen/attacks.h"
#include "position/keys.h"
#include "position/make_move.h"
#include "report/output.h"
#include "search/scores.h"
#include "search/search.h"
#include "search/settings.h"
#include "search/thread_flags.h"

PlyDepth book_leaf_depth = BOOK_LEAF_DEPTH;
int book_endpoints = 0;
BookLeafValuer book_leaf_valuer = nullptr;
bool book_search_inner_nodes = false;

namespace {

// Visited table: open addressing on the low key bits, a slot with both key
// halves 0 is empty. 2^21 slots of 16 bytes, allocated on first use so that
// start-up does not pay for 32 MB it may never need.
constexpr uint32_t VISITED_SLOTS = 1u << 21;
constexpr uint32_t VISITED_MASK = VISITED_SLOTS - 1;
BookEntry* visited = nullptr;
// The reserved field of a visited slot marks a position being valued.
constexpr uint32_t VISIT_IN_PROGRESS = 1;

// Deeper book lines are cut here and valued as leaves: the leaf search needs
// room on the undo stack above the path, and the repetition table must never
// fill up.
constexpr int BOOK_PATH_LIMIT = UNDO_STACK_SIZE / 2;

BookEntry* visited_table() {
    if (visited == nullptr) {
        visited = static_cast<BookEntry*>(std::calloc(VISITED_SLOTS, sizeof(BookEntry)));
        if (visited == nullptr) {
            engine_print("\nout of memory for the book table\n");
            std::exit(4);
        }
    }
    return visited;
}

void clear_visited_table() {
    if (visited != nullptr) std::memset(visited, 0, VISITED_SLOTS * sizeof(BookEntry));
}

bool slot_empty(const BookEntry& e) { return e.key_low == 0 && e.key_high == 0; }

// The slot holding `key`, or the empty slot where it would go.
BookEntry& visited_slot(uint64_t key) {
    BookEntry* table = visited_table();
    uint32_t index = static_cast<uint32_t>(key) & VISITED_MASK;
    while (!slot_empty(table[index]) && entry_key(table[index]) != key) index = (index + 1) & VISITED_MASK;
    return table[index];
}

// Room of the output array: twice the loaded book, and never more than the
// visited table can hold besides the claims of the current line (it must
// keep an empty slot to end its probes).
int output_capacity() {
    const int64_t twice = 2 * static_cast<int64_t>(opening_book.count);
    return static_cast<int>(std::min<int64_t>(twice, VISITED_SLOTS - BOOK_PATH_LIMIT - 1));
}

Score clamp_leaf(Score value) { return std::clamp(value, -BOOK_SCORE_LIMIT, BOOK_SCORE_LIMIT); }

// Steps 3 and 5 of build_node: a position valued by a search.
Score value_by_search(Position& p, int n) {
    const int index = book_endpoints++;
    engine_print("\nprevious: %d, now %d, endpoints %d\n", opening_book.count, n, book_endpoints);
    return book_leaf_valuer != nullptr ? book_leaf_valuer(p, index) : search_book_leaf(p);
}

}  // namespace

Score search_book_leaf(Position& p) {
    search_root(book_leaf_depth);
    Score value = root_score;
    // Without a legal move the root search leaves its initial -512 behind,
    // stalemate included: value mate and stalemate here.
    if (root_move_count == 0) value = king_attacked(p, p.side_to_move) ? -BOOK_SCORE_LIMIT : draw_score;
    return clamp_leaf(value);
}

Score build_node(BookEntry* out, int& n) {
    Position& p = current_position;
    // 1. Only the first load of the process reads the file.
    load_book();

    // 2. The book moves of the position.
    Move list[MAX_MOVES];
    Move* const end = book_moves(p, list);

    // 3. Leaf: no book move (or a line too deep to follow).
    if (end == list || p.undo_top >= BOOK_PATH_LIMIT) return value_by_search(p, n);

    // 4. Negamax over the book moves.
    Score best = -MATE_THRESHOLD;
    for (Move* m = list; m != end; ++m) {
        // 4.1 A move that leaves the own king attacked is skipped.
        make_move(p, *m);
        if (king_attacked(p, p.side_to_move)) {
            unmake_move(p);
            continue;
        }
        // 4.2 The book key of the new position, formed with the mover's side.
        const uint64_t key = book_key(p.position_key, p.side_to_move);

        // 4.3 A transposition already valued keeps its value. A position
        //     whose valuation is still under way lies on the current line:
        //     it recurs (perhaps with other en-passant or castling state,
        //     which the repetition table would tell apart) and is a draw.
        BookEntry& slot = visited_slot(key);
        if (!slot_empty(slot)) {
            best = std::max(best, slot.reserved == VISIT_IN_PROGRESS ? draw_score : slot.score);
            unmake_move(p);
            continue;
        }

        // 4.4 A repetition of the game or the line is a draw; otherwise
        //     recurse. The repetition table sees the new side to move, as for
        //     the moves of the game and the search path.
        p.side_to_move = -p.side_to_move;
        Score v = draw_score;
        if (repetition_insert(p) == 0) {
            // The slot is claimed before the recursion, so every position
            // gets one slot and one output entry.
            slot = make_book_entry(key, 0.0f);
            slot.reserved = VISIT_IN_PROGRESS;
            v = -build_node(out, n);
            repetition_remove(p);
            slot = make_book_entry(key, v);
            out[n++] = slot;
            if (n >= output_capacity()) {
                engine_print("\nbook full\n");
                std::exit(4);
            }
        }
        p.side_to_move = -p.side_to_move;
        best = std::max(best, v);
        // 4.5 Back to the position of this node.
        unmake_move(p);
    }
    // 5. The side to move may also leave the book.
    if (book_search_inner_nodes) best = std::max(best, value_by_search(p, n));
    return best;
}

void sort_book_entries(BookEntry* entries, int n) {
    std::sort(entries, entries + n,
              [](const BookEntry& a, const BookEntry& b) { return entry_key(a) < entry_key(b); });
}

bool write_book_file(const char* path, const BookEntry* entries, int n) {
    std::FILE* file = std::fopen(path, "wb");
    if (file == nullptr) return false;
    const size_t written = std::fwrite(entries, sizeof(BookEntry), static_cast<size_t>(n), file);
    const bool closed = std::fclose(file) == 0;
    return written == static_cast<size_t>(n) && closed;
}

int rescore_book(BookEntry* out) {
    // Each build starts from an empty visited table, so that a second build
    // in the same process values and writes every position again.
    visited_table();
    clear_visited_table();
    book_endpoints = 0;
    int n = 0;
    build_node(out, n);  // the value of the starting position itself is not stored
    sort_book_entries(out, n);
    return n;
}

void build_book() {
    // 1. No search may run on the other thread while this one uses the
    //    position; the searches made here must not play from the book and
    //    have no time limit. Both settings stay in force afterwards.
    stop_search();
    load_book();
    BookEntry* out = new BookEntry[std::max(1, output_capacity())]();
    time_budget.max_us = 0;
    time_budget.target_us = 0;
    book_disabled = true;

    // 2. Value the tree from the current position.
    const int n = rescore_book(out);

    // 3. Summary.
    engine_print("previous: %d, now %d\n", opening_book.count, n);

    // 4. The sorted result; an unwritable file loses it silently.
    write_book_file(BUILT_BOOK_FILE_NAME, out, n);
    delete[] out;

    // 5. The leaf searches left their tables and move lists behind; the game
    //    position gets its own again, so that the next move typed is matched
    //    against the moves of this position.
    prepare_root();
}
