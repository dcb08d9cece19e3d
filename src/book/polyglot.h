// Polyglot opening books, the format most engines and GUIs share: the key of
// a position, the 16-byte big-endian entries, a reader that finds a
// position's entries by binary search on the file itself, and the choice of
// a book move. The engine's own book (book.h) is a different format.
//
// Use from a front end:
//   std::string error = polyglot_book.open(path);   // "" when opened
//   if (!error.empty()) ...print error...            // the book is then closed
//   Move m;
//   if (polyglot_book.choose(p, BookPick::Weighted, polyglot_random, m)) ...play m...
//   BookMove list[MAX_BOOK_MOVES];
//   int n = polyglot_book.moves(p, list);            // for bk and hint
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "position/position.h"

// ---------------------------------------------------------------------------
// Keys. The values are indexed as the format orders them (polyglot_keys.cpp).
constexpr int POLYGLOT_RANDOM_COUNT = 781;
constexpr int POLYGLOT_CASTLE_INDEX = 768;      // White short, White long, Black short, Black long
constexpr int POLYGLOT_EN_PASSANT_INDEX = 772;  // + file of the pawn that may be taken
constexpr int POLYGLOT_TURN_INDEX = 780;        // xored in when White is to move
constexpr uint64_t POLYGLOT_START_KEY = 0x463B96181691FC9Cull;
extern const uint64_t POLYGLOT_RANDOM[POLYGLOT_RANDOM_COUNT];

// The Polyglot key of a position. The en-passant file counts only when a
// pawn of the side to move stands beside the pawn that has just advanced two
// squares, whether or not the capture would be legal: that is the format's
// rule, and books made by other programs follow it.
uint64_t polyglot_key(const Position& p);

// ---------------------------------------------------------------------------
// Entries and move codes.
struct PolyglotEntry {
    uint64_t key;
    uint16_t move;    // see polyglot_move_code
    uint16_t weight;  // relative frequency of the move among the position's entries
    uint32_t learn;   // kept for other programs, unused here
};
constexpr int POLYGLOT_ENTRY_BYTES = 16;

void encode_polyglot_entry(const PolyglotEntry& e, unsigned char out[POLYGLOT_ENTRY_BYTES]);
PolyglotEntry decode_polyglot_entry(const unsigned char in[POLYGLOT_ENTRY_BYTES]);

// The code of a move: to file in bits 0-2, to rank 3-5, from file 6-8, from
// rank 9-11, promotion piece 12-14 (0 none, 1 knight, 2 bishop, 3 rook,
// 4 queen). Castling is written as the king taking its own rook (e1h1).
uint16_t polyglot_move_code(const Move& m);

// Writes the entries to `path`, sorted by key and, within a key, heaviest
// first, as Polyglot writes them. Returns "" or a one-line error.
std::string write_polyglot_book(const char* path, std::vector<PolyglotEntry> entries);

// ---------------------------------------------------------------------------
// Choice.
struct BookMove {
    Move move;        // the complete record of the generator (score, piece, check flag, type)
    uint32_t weight;  // the weights of the entries naming the move, added up
    double percent;   // its share of the weights of the position's legal book moves
};
constexpr int MAX_BOOK_MOVES = MAX_MOVES;

enum class BookPick {
    Weighted,  // random in proportion to the weights, as Polyglot chooses
    Heaviest,  // always the heaviest move (the first of moves()), for a fixed line
};

// The random source of the weighted choice (splitmix64): seeded, so that a
// test or a tester can repeat a choice.
struct BookRandom {
    uint64_t state;
    explicit BookRandom(uint64_t seed) : state(seed) {}
    uint64_t next();
};

class PolyglotBook {
public:
    PolyglotBook() = default;
    ~PolyglotBook();
    PolyglotBook(const PolyglotBook&) = delete;
    PolyglotBook& operator=(const PolyglotBook&) = delete;

    // Opens the book at `path`, closing the one open before. A file that
    // cannot be opened or read, is empty, is not a whole number of 16-byte
    // entries or is not sorted by key is refused: the return value is then
    // a one-line message naming the file and the book stays closed.
    // Returns "" when the book is open. The order check reads the file once.
    std::string open(const std::string& path);
    void close();
    bool is_open() const { return fd_ >= 0; }
    const std::string& path() const { return path_; }
    uint64_t entry_count() const { return count_; }

    // The entries stored under `key`, in file order, at most `room` of them;
    // returns how many were written.
    int entries(uint64_t key, PolyglotEntry* out, int room) const;

    // The legal book moves of `p` (the side to move moves), heaviest first,
    // entries for the same move added up; entries naming no legal move are
    // ignored. `out` has room for MAX_BOOK_MOVES. The position is restored;
    // its check maps are set for the moves' check flags, as generate_moves
    // needs them. Returns the count (0 outside the book or when closed).
    int moves(Position& p, BookMove* out) const;

    // A book move for `p` by `pick`, or false when there is none. Moves of
    // weight 0 are listed by moves() but never chosen.
    bool choose(Position& p, BookPick pick, BookRandom& random, Move& out) const;

private:
    bool read_entry(uint64_t index, PolyglotEntry& e) const;

    int fd_ = -1;
    uint64_t count_ = 0;
    std::string path_;
};

// The engine's Polyglot book and the random source of its choices. Opening
// and closing must not overlap a lookup on another thread; lookups read
// with pread and may run on the search thread.
extern PolyglotBook polyglot_book;
extern BookRandom polyglot_random;
