// The opening book: the sorted entry array read once from "openings.bin"
// or else taken from the book compiled in, and the lookup that turns
// generated moves into scored book moves.
#include "book/book.h"

#include <sys/stat.h>

#include <algorithm>
#include <bit>
#include <climits>
#include <cstdio>
#include <cstring>
#include <vector>

#include "book/embedded_book.h"
#include "movegen/attacks.h"
#include "movegen/movegen.h"
#include "position/make_move.h"

static_assert(std::endian::native == std::endian::little, "book files are read as little-endian records");

OpeningBook opening_book;

void load_book() {
    // 1. Only the first call of the process reads the file.
    if (opening_book.entries != nullptr) return;

    // 2. Without a readable file, the book compiled in (none when the build
    //    had none). The array, even empty, marks the book as loaded so that
    //    later calls do not try again.
    std::FILE* file = std::fopen(BOOK_FILE_NAME, "rb");
    struct stat info;
    if (file == nullptr || fstat(fileno(file), &info) != 0 || info.st_size < 0) {
        if (file != nullptr) std::fclose(file);
        const size_t count = embedded_book_size() / sizeof(BookEntry);
        opening_book.entries = new BookEntry[count == 0 ? 1 : count]();
        if (count > 0) std::memcpy(opening_book.entries, embedded_book_data(), count * sizeof(BookEntry));
        opening_book.count = static_cast<int>(count);
        return;
    }

    // 3. Read the whole file at once. A trailing partial record is read into
    //    the array's last slot but not counted.
    const uint64_t size = static_cast<uint64_t>(info.st_size);
    uint64_t slots = (size + sizeof(BookEntry) - 1) / sizeof(BookEntry);
    if (slots > static_cast<uint64_t>(INT_MAX)) slots = INT_MAX;  // far beyond any real book
    opening_book.entries = new BookEntry[slots == 0 ? 1 : slots]();
    const size_t got = std::fread(opening_book.entries, 1, static_cast<size_t>(slots * sizeof(BookEntry)), file);
    std::fclose(file);
    opening_book.count = static_cast<int>(got / sizeof(BookEntry));
}

void unload_book() {
    delete[] opening_book.entries;
    opening_book.entries = nullptr;
    opening_book.count = 0;
}

BookLoad load_book_from(const char* path) {
    std::FILE* file = std::fopen(path, "rb");
    if (file == nullptr) return BookLoad::Unreadable;
    std::vector<BookEntry> entries;
    BookEntry record;
    size_t got;
    while ((got = std::fread(&record, 1, sizeof record, file)) == sizeof record) entries.push_back(record);
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed) return BookLoad::Unreadable;
    if (got != 0 || entries.empty() || entries.size() > static_cast<size_t>(INT_MAX)) return BookLoad::NotABook;
    std::sort(entries.begin(), entries.end(),
              [](const BookEntry& a, const BookEntry& b) { return entry_key(a) < entry_key(b); });
    unload_book();
    opening_book.entries = new BookEntry[entries.size()];
    std::copy(entries.begin(), entries.end(), opening_book.entries);
    opening_book.count = static_cast<int>(entries.size());
    return BookLoad::Loaded;
}

const BookEntry* find_book_entry(uint64_t key) {
    // Bisection over the array sorted by the 64-bit key.
    const BookEntry* entries = opening_book.entries;
    int lo = 0;
    int hi = opening_book.count - 1;
    while (lo <= hi) {
        const int mid = lo + (hi - lo) / 2;
        const uint64_t probe = entry_key(entries[mid]);
        if (probe < key) {
            lo = mid + 1;
        } else if (key < probe) {
            hi = mid - 1;
        } else {
            return &entries[mid];
        }
    }
    return nullptr;
}

Move* book_moves(Position& p, Move* list) {
    // The check maps around the enemy king give the moves their check flags,
    // which the move text of a book move shows.
    const int side = p.side_to_move;
    p.side_to_move = -side;
    mark_check_squares(p);
    p.side_to_move = side;
    Move* const end = generate_moves(p, list);
    if (opening_book.count == 0) return list;  // nothing can be found
    Move* kept = list;
    for (Move* m = list; m != end; ++m) {
        // The side to move is not changed by make_move, so it is still the
        // mover's side when the key is formed.
        make_move(p, *m);
        const uint64_t key = book_key(p.position_key, p.side_to_move);
        unmake_move(p);
        const BookEntry* entry = find_book_entry(key);
        if (entry == nullptr) continue;
        *kept = *m;
        kept->score = entry->score;
        ++kept;
    }
    return kept;
}
