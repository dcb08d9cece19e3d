// Book text as the book builder reads it: the first byte's low bit picks
// the named-opening rows (TSV) over PGN move text, the rest is the text.
// The lines are played with the engine's generator; then, as kerto-book
// does, their positions become a book, which is walked from the start
// position into Polyglot entries, written, opened and read back.
#include <algorithm>
#include <cstdio>
#include <vector>

#include "book/book.h"
#include "book/opening_lines.h"
#include "book/polyglot.h"
#include "book/polyglot_export.h"
#include "fuzz_support.h"
#include "fuzz_targets.h"
#include "position/fen.h"
#include "search/settings.h"

namespace fuzz {

namespace {

void load_positions(std::vector<uint64_t> keys) {
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    unload_book();
    opening_book.entries = new BookEntry[std::max<size_t>(keys.size(), 1)]();
    opening_book.count = static_cast<int>(keys.size());
    for (size_t i = 0; i < keys.size(); ++i) opening_book.entries[i] = make_book_entry(keys[i], 0.0f);
}

}  // namespace

int book_text_target(const uint8_t* data, size_t size) {
    init_core();
    if (size == 0) return 0;
    static std::FILE* messages = std::fopen("/dev/null", "w");
    static MemoryFile book;
    const LineFormat format = (data[0] & 1) ? LineFormat::Tsv : LineFormat::Pgn;
    const std::string text = text_of(data + 1, size - 1);
    OpeningLines lines;
    read_opening_text(text.c_str(), "fuzz", format, lines, messages);
    check(lines.played.size() == static_cast<size_t>(lines.moves), "a move played without its entry");
    check(lines.keys.size() >= lines.played.size(), "a move played without its position");
    check(lines.lines >= 0 && lines.errors >= 0, "negative counts");
    if (lines.keys.empty()) return 0;

    load_positions(lines.keys);
    static Position start;
    parse_fen(start, "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -");
    const std::vector<PolyglotEntry> entries = export_polyglot_entries(start, settings.book_margin);
    check(position_consistent(start), "the book walk left the start position changed");
    if (entries.empty()) return 0;
    const std::string path = book.path();
    std::vector<PolyglotEntry> all = lines.played;
    all.insert(all.end(), entries.begin(), entries.end());
    check(write_polyglot_book(path.c_str(), all).empty(), "the Polyglot book was not written");
    PolyglotBook reader;
    const std::string error = reader.open(path);
    check(error.empty(), "the written Polyglot book is refused");
    check(reader.entry_count() == all.size(), "the written Polyglot book lost entries");
    BookMove moves[MAX_BOOK_MOVES];
    reader.moves(start, moves);
    return 0;
}

}  // namespace fuzz
