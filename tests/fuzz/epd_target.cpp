// EPD lines as the engine's suite commands read them: each line of the
// input (cut as fgets cuts them) goes through the "test" command's step
// (the position and its message), then the "benchsearch" steps on it (its
// comment, its best move against the root moves, its id), then every bm and
// am move in SAN, as kerto-epd reads them. The game position must stay
// consistent and every move found must be legal.
#include <cstring>
#include <string>

#include "book/san.h"
#include "engine/game.h"
#include "fuzz_support.h"
#include "fuzz_targets.h"
#include "movegen/attacks.h"
#include "movegen/movegen.h"
#include "position/make_move.h"
#include "search/search.h"
#include "xboard/move_text.h"
#include "xboard/test_commands.h"

namespace fuzz {

namespace {

constexpr size_t TEST_LINE = 1024;   // the buffers of "test" and "benchsearch"
constexpr size_t SUITE_LINE = 499;

// The moves of the "bm" and "am" operations, in SAN.
void check_san_operands(const std::string& line) {
    size_t at = 0;
    while (at < line.size()) {
        size_t end = line.find(';', at);
        if (end == std::string::npos) end = line.size();
        const std::string op = line.substr(at, end - at);
        at = end + 1;
        const size_t code = op.find_first_not_of(" \t");
        if (code == std::string::npos || (op.compare(code, 3, "bm ") != 0 && op.compare(code, 3, "am ") != 0)) continue;
        size_t word = code + 3;
        while ((word = op.find_first_not_of(" \t", word)) != std::string::npos) {
            const size_t stop = op.find_first_of(" \t", word);
            const std::string san = op.substr(word, stop == std::string::npos ? std::string::npos : stop - word);
            word = stop;
            Move m{};
            if (find_san_move(current_position, san.c_str(), m) == 1)
                check(legal_here(current_position, m), "find_san_move found an illegal move");
            check(position_consistent(current_position), "find_san_move changed the position");
        }
    }
}

void one_line(const std::string& line) {
    // "test": the position, then the message from the id and comment.
    char test_line[TEST_LINE];
    std::snprintf(test_line, sizeof test_line, "%s", line.c_str());
    load_test_line(test_line);
    check(position_consistent(current_position), "the test line left an inconsistent position");

    // "benchsearch" reads the same position (from a shorter buffer), then
    // the comment, the best move against the root moves, and the id.
    char suite_line[SUITE_LINE], field[SUITE_LINE];
    std::snprintf(suite_line, sizeof suite_line, "%s", line.c_str());
    root_moves_end = generate_moves(current_position, root_moves);
    epd_field(field, sizeof field, "c0 ", suite_line);
    epd_field(field, sizeof field, "bm ", suite_line);
    parse_move(field, expected_move, root_moves, root_moves_end);
    epd_field(field, sizeof field, "id ", suite_line);
    if (!king_attacked(current_position, -current_position.side_to_move)) check_san_operands(line);
}

}  // namespace

int epd_target(const uint8_t* data, size_t size) {
    init_core();
    const std::string input = text_of(data, size);
    size_t at = 0;
    while (at < input.size()) {
        // fgets hands a line on in pieces of the buffer's size.
        size_t end = input.find('\n', at);
        end = end == std::string::npos ? input.size() : end + 1;
        if (end - at > TEST_LINE - 1) end = at + TEST_LINE - 1;
        one_line(input.substr(at, end - at));
        at = end;
    }
    return 0;
}

}  // namespace fuzz
