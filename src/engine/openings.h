// Random opening positions for data generation by test clients (OpenBench's
// "genfens"): a few random legal plies from the start position, from a
// Chess960 start position, or from a line of a book, each kept when it has
// legal moves, was not made before, and a short search scores it within a
// bound. Made on the game position with the search of the main thread, so no
// search may run meanwhile.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// Random plies after the start position, and after a book line, when the
// command names no number.
constexpr int OPENING_PLIES_WITHOUT_BOOK = 8;
constexpr int OPENING_PLIES_AFTER_BOOK = 2;
constexpr int OPENING_MAX_PLIES = 40;
// The check: a search of this many nodes scores the opening within this many
// centipawns, from the side to move's view, or the opening is tried again.
constexpr uint64_t OPENING_CHECK_NODES = 1000;
constexpr int OPENING_SCORE_BOUND_CP = 400;
// Tries in a row that find nothing new before the generator gives up: the
// book and the plies allow too few openings.
constexpr long OPENING_MAX_FAILED_TRIES = 10000;
constexpr long OPENING_MAX_COUNT = 100000000;

// A position of a book: its first four FEN fields and its clocks.
struct BookStart {
    std::string fen;
    int halfmove = 0;
    int fullmove = 1;
};

// Reads an EPD file or a file of FENs, one position a line (blank lines and
// lines starting with '#' are skipped; EPD's "hmvc" and "fmvn" give the
// clocks). Every position must be one the engine can play from, read as
// Chess960 when that option is on. Returns "" or what is wrong, with the line.
std::string read_opening_book(const char* path, std::vector<BookStart>& out);

struct OpeningRequest {
    long count = 0;
    uint64_t seed = 0;
    int plies = 0;
    const std::vector<BookStart>* book = nullptr;  // null or empty: no book
};

// Makes the openings one after the other and hands each FEN (six fields,
// X-FEN castling) to `each`. Random starts are Chess960 positions when that
// option is on. The same request gives the same openings in a process in the
// same state (options and tables). Returns the number made: the count, or
// fewer when OPENING_MAX_FAILED_TRIES tries in a row found nothing new.
long generate_openings(const OpeningRequest& request, const std::function<void(const char* fen)>& each);

// The Chess960 start position of Scharnagl's number (0 to 959, 518 the
// normal start) as the first four fields of an X-FEN.
std::string chess960_start_fen(int number);
