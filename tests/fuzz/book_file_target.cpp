// Kerto's own book file (openings.bin): 16-byte records of a key and a
// score. The first byte picks the reading of the rest: bit 0 clear, the
// bytes are the file; set, the keys become those of real positions (each
// record's low key word picks a legal move from the position the walk is
// in, its high word's low bit says whether the walk goes on from there or
// starts again), so that the scores meet real moves. The loaded book is
// then used as the engine uses it: the book moves of positions along a
// walk, the engine's choice among them (which must end and be legal), the
// moves shown to a person, and the export to Polyglot entries.
#include <cstring>
#include <vector>

#include "book/book.h"
#include "book/book_file.h"
#include "book/polyglot_export.h"
#include "fuzz_support.h"
#include "fuzz_targets.h"
#include "movegen/legal.h"
#include "position/fen.h"
#include "position/make_move.h"
#include "search/root_common.h"
#include "search/search.h"
#include "search/settings.h"

namespace fuzz {

namespace {

constexpr const char* START = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -";
constexpr int WALK_LIMIT = 64;

// Gives the records keys of positions reached from the start position.
void key_real_positions(std::vector<uint8_t>& bytes) {
    static Position p;
    parse_fen(p, START);
    int depth = 0;
    for (size_t at = 0; at + sizeof(BookEntry) <= bytes.size(); at += sizeof(BookEntry)) {
        BookEntry e;
        std::memcpy(&e, bytes.data() + at, sizeof e);
        Move list[MAX_MOVES];
        Move* end = generate_legal_moves(p, list);
        if (end == list || depth >= WALK_LIMIT) {
            parse_fen(p, START);
            depth = 0;
            end = generate_legal_moves(p, list);
        }
        const Move m = list[e.key_low % static_cast<uint32_t>(end - list)];
        const int mover = p.side_to_move;
        make_move(p, m);
        p.side_to_move = -mover;
        ++depth;
        const uint64_t key = book_key(p.position_key, mover);
        e.key_low = static_cast<uint32_t>(key);
        const bool go_on = (e.key_high & 1) != 0;
        e.key_high = static_cast<uint32_t>(key >> 32);
        std::memcpy(bytes.data() + at, &e, sizeof e);
        if (!go_on) {
            parse_fen(p, START);
            depth = 0;
        }
    }
}

void walk_the_book() {
    static Position p;
    parse_fen(p, START);
    for (int ply = 0; ply < WALK_LIMIT; ++ply) {
        Move list[MAX_MOVES];
        const int count = legal_book_moves(p, list);
        for (int i = 0; i < count; ++i) check(legal_here(p, list[i]), "an illegal book move");
        ListedBookMove shown[MAX_MOVES];
        bool polyglot = true;
        const int listed = list_book_moves(p, shown, polyglot);
        check(!polyglot && listed == count, "the moves shown are not the book moves");
        if (!choose_book_move(p, list)) {
            check(count == 0, "no choice among book moves");
            return;
        }
        check(legal_here(p, best_move), "an illegal book move is chosen");
        make_move(p, best_move);
        p.side_to_move = -p.side_to_move;
    }
}

}  // namespace

int book_file_target(const uint8_t* data, size_t size) {
    init_core();
    if (size == 0) return 0;
    static MemoryFile file;
    std::vector<uint8_t> bytes(data + 1, data + size);
    if (data[0] & 1) key_real_positions(bytes);
    file.set(bytes.data(), bytes.size());
    const bool whole = !bytes.empty() && bytes.size() % sizeof(BookEntry) == 0;
    const BookLoad load = load_book_from(file.path().c_str());
    check((load == BookLoad::Loaded) == whole, "a book of whole records refused, or a broken one taken");
    if (load == BookLoad::Loaded) {
        check(opening_book.count == static_cast<int>(bytes.size() / sizeof(BookEntry)), "the book lost records");
        for (int i = 1; i < opening_book.count; ++i)
            check(entry_key(opening_book.entries[i - 1]) <= entry_key(opening_book.entries[i]), "the book is not sorted");
        const bool saved = book_best_move.load();
        book_best_move = false;
        walk_the_book();
        book_best_move = true;
        walk_the_book();
        book_best_move = saved;
        static Position start;
        parse_fen(start, START);
        export_polyglot_entries(start, settings.book_margin);
    }
    // The other targets of the process play from the shipped book.
    unload_book();
    load_book();
    return 0;
}

}  // namespace fuzz
