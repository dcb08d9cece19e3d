/*
 * Gives the book tests a private working directory, a started engine, and files, keys and moves to
 * compare with. A test sets up its TestDirectory before it touches files, because the fixed names
 * are relative to the current directory, and calls init_engine_for_tests before it asks for keys
 * or moves. key_after, placement_key and move_in each work on a static Position of their own,
 * while set_position plays on current_position. Problems are reported as GoogleTest failures
 * rather than by return values.
 */
#include "book_support.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <sstream>

#include "book/san.h"
#include "engine/game.h"
#include "eval/evaluate.h"
#include "eval/tables.h"
#include "position/fen.h"
#include "position/keys.h"
#include "position/make_move.h"
#include "search/classic/tt.h"
#include "search/settings.h"
#include "search/thread_flags.h"

TestDirectory::TestDirectory() {
    char cwd[4096];
    // If the directory cannot be read, previous_ stays empty and the destructor does not try to go
    // back.
    if (getcwd(cwd, sizeof cwd) != nullptr) previous_ = cwd;
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = info != nullptr ? std::string(info->test_suite_name()) + "." + info->name() : "no-test";
    // Names of parameterised tests contain '/', which would be taken as a path separator:
    // "Suite/3" becomes "Suite_3".
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '_') c = '_';
    std::string pattern = (std::filesystem::temp_directory_path() / (name + "-XXXXXX")).string();
    // mkdtemp replaces the six X in place, so pattern holds the real directory name afterwards.
    if (mkdtemp(pattern.data()) == nullptr) {
        ADD_FAILURE() << "cannot make " << pattern;
        return;
    }
    // Set only after success, so the destructor never removes a directory that was not made here.
    directory_ = pattern;
    EXPECT_EQ(chdir(directory_.c_str()), 0) << directory_;
}

// Leaves the directory before deleting it. The error_code form of remove_all keeps a failed
// clean-up from throwing out of the destructor.
TestDirectory::~TestDirectory() {
    if (!previous_.empty()) {
        EXPECT_EQ(chdir(previous_.c_str()), 0);
    }
    std::error_code ignored;
    if (!directory_.empty()) std::filesystem::remove_all(directory_, ignored);
}

void init_engine_for_tests() {
    static bool done = false;
    if (!done) {
        done = true;
        init_keys();
        init_eval_constants();
        size_hash_table(main_hash, 1 << 20);
        size_hash_table(pawn_hash, 1 << 18);
        size_hash_table(white_piece_hash, 1 << 18);
        size_hash_table(black_piece_hash, 1 << 18);
    }
    // Outside the once-only block, because any test may have changed these values.
    book_disabled = false;
    post_thinking = false;
    logging = false;
    settings.style = SearchStyle::Classic;  // the book values these tests pin
}

// Sorts a copy, so the caller's order is kept. If the file cannot be opened, ASSERT_NE returns
// before unload_book and a loaded book stays in place.
void write_book(const std::vector<BookEntry>& entries, const char* path) {
    std::vector<BookEntry> sorted = entries;
    std::sort(sorted.begin(), sorted.end(),
              [](const BookEntry& a, const BookEntry& b) { return entry_key(a) < entry_key(b); });
    std::FILE* f = std::fopen(path, "wb");
    ASSERT_NE(f, nullptr) << path;
    if (!sorted.empty()) std::fwrite(sorted.data(), sizeof(BookEntry), sorted.size(), f);  // an empty book: no data pointer
    std::fclose(f);
    unload_book();
}

void remove_file(const char* path) { std::remove(path); }

// A missing file and an empty one both give an empty list. Bytes at the end that do not fill an
// entry are ignored.
std::vector<BookEntry> read_book_file(const char* path) {
    std::vector<BookEntry> entries;
    std::FILE* f = std::fopen(path, "rb");
    if (f == nullptr) return entries;
    BookEntry e;
    while (std::fread(&e, sizeof e, 1, f) == 1) entries.push_back(e);
    std::fclose(f);
    return entries;
}

std::string read_text_file(const char* path) {
    std::string text;
    std::FILE* f = std::fopen(path, "rb");
    if (f == nullptr) return text;
    char chunk[4096];
    size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, f)) > 0) text.append(chunk, got);
    std::fclose(f);
    return text;
}

void write_text_file(const char* path, const std::string& text) {
    std::FILE* f = std::fopen(path, "wb");
    ASSERT_NE(f, nullptr) << path;
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
}

// The static position is shared between calls and therefore cleared first. mover trails
// side_to_move by one move: after "e4 e5" White is to move, but the key is made with Black.
// Without moves it is the side to move of the FEN.
uint64_t key_after(const char* fen, const std::string& moves) {
    static Position p;
    clear_position(p);
    EXPECT_EQ(parse_fen(p, fen), 0) << fen;
    std::istringstream words(moves);
    std::string san;
    int mover = p.side_to_move;
    while (words >> san) {
        Move m{};
        EXPECT_EQ(find_san_move(p, san.c_str(), m), 1) << san << " after " << fen;
        mover = p.side_to_move;
        make_move(p, m);
        // Sides are opposite numbers, so the minus sign passes the turn.
        p.side_to_move = -mover;
    }
    return book_key(p.position_key, mover);
}

uint64_t placement_key(const char* fen, int mover) {
    static Position p;
    clear_position(p);
    EXPECT_EQ(parse_fen(p, fen), 0) << fen;
    // The side comes from the caller, not from the side to move in p.
    return book_key(p.position_key, mover);
}

Move move_in(const char* fen, const char* san) {
    static Position p;
    clear_position(p);
    EXPECT_EQ(parse_fen(p, fen), 0) << fen;
    Move m{};
    EXPECT_EQ(find_san_move(p, san, m), 1) << san << " in " << fen;
    return m;
}

// The index keeps names apart when their texts reduce to the same letters: index 3 with "e2-e4"
// gives "C3_e2e4". Names stop at 40 characters.
std::string case_name(size_t index, const char* text) {
    std::string name = "C";
    name += std::to_string(index);
    name += '_';
    for (const char* c = text; *c != '\0' && name.size() < 40; ++c)
        if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
    return name;
}

// A failed ASSERT leaves only this function. The caller goes on with the moves played so far.
void set_position(const char* fen, const std::string& moves) {
    ASSERT_EQ(read_fen(fen), 0) << fen;
    Position& p = current_position;
    std::istringstream words(moves);
    std::string san;
    while (words >> san) {
        Move m{};
        ASSERT_EQ(find_san_move(p, san.c_str(), m), 1) << san << " in " << moves;
        const int mover = p.side_to_move;
        make_move(p, m);
        p.side_to_move = -mover;
    }
}

// From the lowest bit, three bits each: to file, to rank, from file, from rank, promotion. 19772 =
// 4 + 7*8 + 4*64 + 6*512 + 4*4096 gives "e7e8q"; promotions 1 to 4 are n, b, r and q.
std::string move_code_text(uint16_t code) {
    std::string text;
    text += static_cast<char>('a' + ((code >> 6) & 7));
    text += static_cast<char>('1' + ((code >> 9) & 7));
    text += static_cast<char>('a' + (code & 7));
    text += static_cast<char>('1' + ((code >> 3) & 7));
    const int promotion = (code >> 12) & 7;
    if (promotion != 0) text += " nbrq"[promotion];
    return text;
}

std::string polyglot_program() {
    // Debian installs it in /usr/games, which is not always on the PATH.
    std::string dirs = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
    dirs += ":/usr/games";
    std::istringstream list(dirs);
    std::string dir;
    while (std::getline(list, dir, ':')) {
        // An unset PATH leaves an empty first entry, which would otherwise make the path
        // "/polyglot".
        if (dir.empty()) continue;
        const std::string path = dir + "/polyglot";
        if (access(path.c_str(), X_OK) == 0) return path;
    }
    return "";
}

// std::system returns a wait status, from which the exit code must be extracted. A program the
// shell cannot find gives 127, not -1.
int run_command(const std::string& command) {
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
