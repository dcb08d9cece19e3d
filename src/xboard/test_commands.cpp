// The development commands: "test" loads one position of an EPD suite,
// "bench" measures generator, make/unmake and search speed on the built-in
// positions, "benchsearch" times a whole suite against its best moves.
#include "xboard/test_commands.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "engine/game.h"
#include "engine/search_thread.h"
#include "movegen/movegen.h"
#include "position/fen.h"
#include "position/make_move.h"
#include "report/output.h"
#include "report/stats.h"
#include "search/bench_positions.h"
#include "search/search.h"
#include "search/settings.h"
#include "search/thread_flags.h"
#include "xboard/move_text.h"

namespace {

constexpr const char* TEST_SUITE_FILE = "testsuite.epd";
constexpr const char* SEARCH_SUITE_FILE = "all.epd";
constexpr const char* SELECTION_FILE = "100.epd";

constexpr int TEST_LINE_SIZE = 1024;      // "test" reads at most 1023 characters a line
constexpr int SUITE_LINE_SIZE = 499;      // "benchsearch" reads at most 498
constexpr int TEST_MESSAGE_SIZE = 256;
constexpr const char* LOADED = "loaded";

constexpr uint64_t SUITE_TIME_US = 100000000;  // 100 s per suite position
constexpr uint64_t SELECT_AFTER_US = 1000000;  // solved after more than 1 s: selected
constexpr uint64_t BENCH_TIME_US = 1000000;    // 1 s per benchmark search

// The text three characters after an opcode's start (opcode and blank), but
// never past the end of the text.
const char* opcode_value(const char* opcode) {
    const size_t length = std::strlen(opcode);
    return opcode + (length < 3 ? length : 3);
}

// Appends as much of `text` as fits while keeping `limit` - 1 characters at
// most in the zero-terminated `buffer`.
void append_cut(char* buffer, size_t limit, const char* text) {
    size_t used = std::strlen(buffer);
    while (*text != '\0' && used + 1 < limit) buffer[used++] = *text++;
    buffer[used] = '\0';
}

// The message of "test": "position <id> (<comment>) loaded", built in a
// text of 256 bytes. A long id or comment is cut so that "loaded" always
// fits. `id` points at "id" inside the (modifiable) line.
void build_test_message(char* id, char* message) {
    const size_t limit = TEST_MESSAGE_SIZE - std::strlen(LOADED);
    message[0] = '\0';
    append_cut(message, limit, "position ");
    char* semicolon = std::strchr(id, ';');
    if (semicolon == nullptr) {
        append_cut(message, limit, opcode_value(id));
        append_cut(message, limit, " ");
    } else {
        *semicolon = '\0';
        append_cut(message, limit, opcode_value(id));
        append_cut(message, limit, " ");
        if (char* comment = std::strstr(semicolon + 1, "c0"); comment != nullptr) {
            if (char* end = std::strchr(comment, ';'); end != nullptr) *end = '\0';
            append_cut(message, limit, "(");
            append_cut(message, limit, opcode_value(comment));
            append_cut(message, limit, ") ");
        }
    }
    append_cut(message, TEST_MESSAGE_SIZE, LOADED);
}

// One timed make/unmake phase: every listed move of every position, `reps`
// times. Returns the elapsed microseconds; `count` gets the list lengths.
template <typename Generator>
int64_t time_make_unmake(Generator generate, int reps, int64_t& count) {
    count = 0;
    const int64_t t0 = clock_us();
    for (const char* fen : BENCH_POSITIONS) {
        read_fen(fen);
        Position& p = current_position;
        root_moves_end = generate(p, root_moves);
        const int length = static_cast<int>(root_moves_end - root_moves);
        count += length;
        for (int r = 0; r < reps; ++r) {
            for (int i = 0; i < length; ++i) {
                make_move(p, root_moves[i]);
                unmake_move(p);
            }
        }
    }
    return clock_us() - t0;
}

// One timed generation phase: every position's list generated `reps` times.
template <typename Generator>
int64_t time_generation(Generator generate, int reps) {
    const int64_t t0 = clock_us();
    for (const char* fen : BENCH_POSITIONS) {
        read_fen(fen);
        Position& p = current_position;
        for (int r = 0; r < reps; ++r) root_moves_end = generate(p, root_moves);
    }
    return clock_us() - t0;
}

// Counts per microsecond, i.e. millions per second; an elapsed time below
// the clock's resolution counts as one microsecond.
double rate(int64_t count, int64_t reps, int64_t elapsed_us) {
    return static_cast<double>(count) * static_cast<double>(reps) /
           static_cast<double>(elapsed_us > 0 ? elapsed_us : 1);
}

// Keeps the book out of the benchmark searches while it lives.
class BookOff {
public:
    BookOff() : saved_(book_disabled.load()) { book_disabled = true; }
    ~BookOff() { book_disabled = saved_; }
    BookOff(const BookOff&) = delete;
    BookOff& operator=(const BookOff&) = delete;

private:
    bool saved_;
};

// The generators as types of their own, so that each timed loop calls its
// generator directly.
struct AllMoves {
    Move* operator()(Position& p, Move* out) const { return generate_moves(p, out); }
};
struct Captures {
    Move* operator()(Position& p, Move* out) const { return generate_captures(p, out); }
};

}  // namespace

void epd_field(char* dst, size_t room, const char* key, const char* line) {
    const char* found = std::strstr(line, key);
    if (found == nullptr) {
        dst[0] = '\0';
        return;
    }
    const char* value = found + std::strlen(key);
    size_t length = std::strcspn(value, ";");
    if (length + 1 > room) length = room - 1;
    std::memcpy(dst, value, length);
    dst[length] = '\0';
}

void load_test_line(char* line) {
    read_fen(line);
    if (char* id = std::strstr(line, "id"); id != nullptr) {
        char message[TEST_MESSAGE_SIZE];
        build_test_message(id, message);
        engine_print("%s", message);  // no newline: the next command line ends it
    }
}

void command_test(char** words) {
    const char* match = words[1];
    // 1.
    if (match == nullptr) {
        engine_print("\ntest takes one parameter\n\n");
        return;
    }
    // 2.-3.
    stop_search();
    std::FILE* file = std::fopen(TEST_SUITE_FILE, "r");
    if (file == nullptr) {
        engine_print("file %s not found\n", TEST_SUITE_FILE);
        return;
    }
    // 4. The first line holding the match text.
    char line[TEST_LINE_SIZE];
    bool found = false;
    while (std::fgets(line, sizeof line, file) != nullptr) {
        if (std::strstr(line, match) == nullptr) continue;
        found = true;
        load_test_line(line);
        break;
    }
    // 5.-6.
    std::fclose(file);
    if (!found) engine_print("position %s not found\n", match);
}

void command_bench() {
    // 1.
    stop_search();
    post_thinking = false;
    std::fflush(engine_out);

    // 2.-5. Raw speed of make/unmake and the two generators.
    int64_t moves = 0;
    int64_t elapsed = time_make_unmake(AllMoves{}, 10000, moves);
    engine_print("doing/undoing %6.2f M moves per sec\n", rate(moves, 10000, elapsed));
    elapsed = time_generation(AllMoves{}, 100000);
    engine_print("generating %6.2f M moves per sec\n", rate(moves, 100000, elapsed));
    int64_t caps = 0;
    elapsed = time_make_unmake(Captures{}, 30000, caps);
    engine_print("doing/undoing %6.2f M cap moves per sec\n", rate(caps, 30000, elapsed));
    elapsed = time_generation(Captures{}, 300000);
    engine_print("generating %6.2f M cap moves per sec\n", rate(caps, 300000, elapsed));

    // 6. One search per position under the benchmark depth limit. The book
    //    stays out of it: a book move would be played without a search and
    //    leave nothing to count or time.
    const BookOff book_off;
    time_budget.max_us = BENCH_TIME_US;
    time_budget.target_us = BENCH_TIME_US;
    double sum_log_nodes = 0.0;
    double sum_log_time = 0.0;
    int index = 0;
    for (const char* fen : BENCH_POSITIONS) {
        read_fen(fen);
        search_root(settings.depth_limit);
        const double nodes = static_cast<double>(stat_pos + stat_qpos);
        const double seconds = static_cast<double>(clock_us() - static_cast<int64_t>(search_start2_us)) * 0.000001;
        engine_print("position %2d: pos: %10.0f, time: %3.3f\n", index, nodes / 1000, seconds);
        // A search too short to count or time would make the means 0 or
        // infinite: count it as one position in one microsecond.
        sum_log_nodes += std::log(nodes > 1.0 ? nodes : 1.0);
        sum_log_time += std::log(seconds > 0.000001 ? seconds : 0.000001);
        ++index;
    }
    // 7. Geometric mean of the counts over geometric mean of the times.
    engine_print("%10.0f nps\n", std::exp(sum_log_nodes / index) / std::exp(sum_log_time / index));
}

void command_benchsearch() {
    // 1.
    stop_search();
    post_thinking = true;

    // 2. Both files open before either is used: nothing is read or written
    //    unless the suite can be read and the selection appended to.
    std::FILE* suite = std::fopen(SEARCH_SUITE_FILE, "r");
    if (suite == nullptr) {
        engine_print("\nbenchsearch: cannot read %s\n", SEARCH_SUITE_FILE);
        return;
    }
    std::FILE* selection = std::fopen(SELECTION_FILE, "a");
    if (selection == nullptr) {
        std::fclose(suite);
        engine_print("\nbenchsearch: cannot append to %s\n", SELECTION_FILE);
        return;
    }

    // 3. Each suite line, searched without the book (a book move would end
    //    the search before it could find the solution).
    const BookOff book_off;
    char line[SUITE_LINE_SIZE];
    char field[SUITE_LINE_SIZE];
    double sum_log_time = 0.0;
    int count = 0;
    while (std::fgets(line, sizeof line, suite) != nullptr) {
        // 3.1
        read_fen(line);
        root_moves_end = generate_moves(current_position, root_moves);
        // 3.2-3.3 The comment, then the best move matched against the list.
        epd_field(field, sizeof field, "c0 ", line);
        engine_print("***** %s ", field);
        epd_field(field, sizeof field, "bm ", line);
        parse_move(field, expected_move, root_moves, root_moves_end);
        engine_print("***** %s\n", field);
        // 3.4
        prepare_root();
        print_board(current_position, engine_out);
        // 3.5
        time_budget.max_us = SUITE_TIME_US;
        time_budget.target_us = SUITE_TIME_US;
        solution_time_us = SUITE_TIME_US;
        search_root(settings.depth_limit);
        // 3.6-3.7
        epd_field(field, sizeof field, "id ", line);
        if (solution_time_us == 0) solution_time_us = SUITE_TIME_US;
        const uint64_t solved_us = solution_time_us;
        engine_print("%s: %4.3f solution time\n\n", field, static_cast<double>(solved_us) * 0.000001);
        // 3.8 Solved after more than a second but within the time.
        if (solved_us > SELECT_AFTER_US && solved_us < SUITE_TIME_US) std::fputs(line, selection);
        // 3.9
        sum_log_time += std::log(static_cast<double>(solved_us) * 0.000001);
        ++count;
    }
    // 4.-5.
    engine_print("Mean time (geometric) %4.3f s\n", count > 0 ? std::exp(sum_log_time / count) : 0.0);
    std::fclose(selection);
    std::fclose(suite);
}
