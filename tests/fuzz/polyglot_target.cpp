// The Polyglot book reader. The first byte picks the reading of the rest:
// bit 0 clear, the bytes are the book file; set, every entry's key becomes
// the start position's, so that the moves and weights of the entries meet
// a real position. An opened book is looked up along a walk from the start
// position, by the heaviest and the weighted choice: every move chosen must
// be a legal move of its position, and the shares must add up.
#include <cmath>
#include <vector>

#include "book/polyglot.h"
#include "fuzz_support.h"
#include "fuzz_targets.h"
#include "position/fen.h"
#include "position/make_move.h"

namespace fuzz {

namespace {

void walk(const PolyglotBook& book, BookPick pick, uint64_t seed) {
    static Position p;
    parse_fen(p, "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -");
    BookRandom random(seed);
    for (int ply = 0; ply < 16; ++ply) {
        BookMove list[MAX_BOOK_MOVES];
        const int n = book.moves(p, list);
        check(n >= 0 && n <= MAX_BOOK_MOVES, "more book moves than moves");
        double percent = 0;
        for (int i = 0; i < n; ++i) {
            check(legal_here(p, list[i].move), "an illegal book move is listed");
            check(i == 0 || list[i].weight <= list[i - 1].weight, "the book moves are not heaviest first");
            percent += list[i].percent;
        }
        uint64_t total = 0;
        for (int i = 0; i < n; ++i) total += list[i].weight;
        check(total == 0 || std::fabs(percent - 100.0) < 1e-6, "the shares do not add up to 100");
        Move m{};
        if (!book.choose(p, pick, random, m)) return;
        check(legal_here(p, m), "an illegal book move is chosen");
        make_move(p, m);
        p.side_to_move = -p.side_to_move;
        check(position_consistent(p), "inconsistent after a book move");
    }
}

}  // namespace

int polyglot_target(const uint8_t* data, size_t size) {
    init_core();
    if (size == 0) return 0;
    static MemoryFile file;
    std::vector<uint8_t> bytes(data + 1, data + size);
    if (data[0] & 1) {
        for (size_t at = 0; at + 8 <= bytes.size(); at += POLYGLOT_ENTRY_BYTES)
            for (int i = 0; i < 8; ++i) bytes[at + i] = static_cast<uint8_t>(POLYGLOT_START_KEY >> (56 - 8 * i));
    }
    file.set(bytes.data(), bytes.size());
    PolyglotBook book;
    if (!book.open(file.path()).empty()) {
        check(!book.is_open(), "a refused book stays open");
        return 0;
    }
    check(book.entry_count() * POLYGLOT_ENTRY_BYTES == bytes.size(), "the book counts other entries");
    PolyglotEntry found[MAX_BOOK_MOVES];
    check(book.entries(POLYGLOT_START_KEY, found, MAX_BOOK_MOVES) <= MAX_BOOK_MOVES, "entries past the room");
    walk(book, BookPick::Heaviest, 1);
    walk(book, BookPick::Weighted, size);
    return 0;
}

}  // namespace fuzz
