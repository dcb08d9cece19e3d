// Helpers shared by the book tests: engine start-up, captured output, book
// files written by the test, and book keys of positions reached by moves.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "book/book.h"
#include "book/polyglot.h"

// Moves the test into a fresh directory of its own in the temporary folder
// for its lifetime, so that tests running in parallel do not share
// "openings.bin", "openings.tmp" and the other fixed file names; the
// directory is removed at the end.
class TestDirectory {
public:
    TestDirectory();
    ~TestDirectory();
    TestDirectory(const TestDirectory&) = delete;
    TestDirectory& operator=(const TestDirectory&) = delete;

private:
    std::string previous_;
    std::string directory_;
};

// Keys, evaluation constants and small hash tables, once per process; also
// clears the flags that earlier tests may have left set.
void init_engine_for_tests();

// Runs `action` with all engine output going to a scratch file; returns the text.
template <typename Action>
std::string capture_output(Action action);

// Writes `entries` sorted by key to `path` (openings.bin by default) and
// makes the next load_book read it.
void write_book(const std::vector<BookEntry>& entries, const char* path = BOOK_FILE_NAME);
void remove_file(const char* path);
std::vector<BookEntry> read_book_file(const char* path);
std::string read_text_file(const char* path);
void write_text_file(const char* path, const std::string& text);

// The book key of the position reached from `fen` by the SAN moves in
// `moves` (blank separated): position_key XOR the side that made the last
// move. Fails the test if a move is not legal.
uint64_t key_after(const char* fen, const std::string& moves);
// The book key of the placement of `fen` reached by a move of `mover`.
uint64_t placement_key(const char* fen, int mover);
// The Move of `san` in the position `fen`.
Move move_in(const char* fen, const char* san);

// The game position set to `fen` (read_fen) and the SAN `moves` played on
// it. Fails the test if a move is not legal.
void set_position(const char* fen, const std::string& moves);
// A Polyglot move code as text: from, to and the promotion letter ("e7e8q").
std::string move_code_text(uint16_t code);
// The Polyglot program of the machine, or "" when it is not installed.
std::string polyglot_program();
// Runs a shell command; its exit status, -1 if it did not exit.
int run_command(const std::string& command);

// A parameterised test's name: its index and the letters and digits of `text`.
std::string case_name(size_t index, const char* text);

constexpr const char* INITIAL = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -";

// --- template definition ----------------------------------------------------
#include <cstdio>

#include "report/output.h"

template <typename Action>
std::string capture_output(Action action) {
    std::FILE* saved = engine_out;
    std::FILE* scratch = std::tmpfile();
    engine_out = scratch;
    action();
    std::fflush(scratch);
    engine_out = saved;
    std::string text;
    std::rewind(scratch);
    char chunk[4096];
    size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, scratch)) > 0) text.append(chunk, got);
    std::fclose(scratch);
    return text;
}
