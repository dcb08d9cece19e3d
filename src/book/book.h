// The opening book: sorted 16-byte records keyed by position_key XOR the
// mover's side, loaded once from "openings.bin" in the working directory or,
// when there is none, from the book compiled into the binary.
#pragma once

#include <atomic>
#include <cstdint>

#include "position/position.h"

struct BookEntry {
    uint32_t key_low;
    uint32_t key_high;
    float score;        // value of the move leading here, for the side that made it
    uint32_t reserved;  // written as 0
};
static_assert(sizeof(BookEntry) == 16, "BookEntry is a 16-byte record");

struct OpeningBook {
    BookEntry* entries = nullptr;  // null until the first load
    int count = 0;
};
extern OpeningBook opening_book;

// The book key of a position reached by a move of `mover_side`.
inline uint64_t book_key(uint64_t position_key, int mover_side) {
    return position_key ^ static_cast<uint64_t>(static_cast<int64_t>(mover_side));
}

// The 64-bit key of an entry; the array is sorted by it, ascending unsigned.
inline uint64_t entry_key(const BookEntry& e) { return (static_cast<uint64_t>(e.key_high) << 32) | e.key_low; }
inline BookEntry make_book_entry(uint64_t key, float score) {
    return BookEntry{static_cast<uint32_t>(key), static_cast<uint32_t>(key >> 32), score, 0};
}

constexpr const char* BOOK_FILE_NAME = "openings.bin";

void load_book();
// Frees the array so that the next load_book reads the file again. The engine
// never reloads its book; tests and tools that build books do.
void unload_book();
// Tools: loads the book file at `path` in place of the loaded book, sorted.
// Unreadable (errno tells why) or not a non-empty whole number of records:
// the loaded book stays as it was.
enum class BookLoad : uint8_t { Loaded, Unreadable, NotABook };
BookLoad load_book_from(const char* path);
// The entry stored under `key` in the loaded book, or null.
const BookEntry* find_book_entry(uint64_t key);
// Keeps, of the generated moves, those whose resulting position is in the
// book, each with its book score; returns the end of the kept part.
Move* book_moves(Position& p, Move* list);

// --- The book in use. --------------------------------------------------------
// The "Book File" option (book_file.h) names a Polyglot book, which replaces
// this one while it is open; a file that was refused leaves the engine with
// no book until the option is set again. The root search reads these two
// functions (defined in book_file.cpp) for its book step.
enum class BookInUse : uint8_t { Shipped, Polyglot, None };
BookInUse book_in_use();
// A move of the open Polyglot book for the side to move of p: random by the
// weights or, with book_best_move, the heaviest. False when there is none.
bool choose_polyglot_move(Position& p, Move& out);
// Always the best book move instead of a random one ("Book Best Move", for
// testers who want a fixed line): the heaviest Polyglot move, or the best
// scored move of the shipped book.
extern std::atomic<bool> book_best_move;
