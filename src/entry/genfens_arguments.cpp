// genfens on the command line: the arguments read and checked, then the
// openings printed one a line as they are made, so that a client sees the
// run progress.
#include "entry/genfens_arguments.h"

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "engine/openings.h"
#include "entry/setoption_arguments.h"
#include "report/output.h"
#include "search/settings.h"

namespace {

constexpr const char* USAGE = "genfens N seed S book None|FILE [PLIES]";

bool starts_with_word(const char* text, const char* word) {
    const size_t n = std::strlen(word);
    return std::strncmp(text, word, n) == 0 && (text[n] == '\0' || text[n] == ' ' || text[n] == '\t');
}

// A whole decimal number within [low, high].
bool read_number(const std::string& word, uint64_t low, uint64_t high, uint64_t& out) {
    if (word.empty() || word.size() > 20 || word.find_first_not_of("0123456789") != std::string::npos) return false;
    errno = 0;
    const unsigned long long v = std::strtoull(word.c_str(), nullptr, 10);
    if (errno != 0 || v < low || v > high) return false;
    out = v;
    return true;
}

bool names_chess960(std::string name) {
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return name.find("FRC") != std::string::npos || name.find("960") != std::string::npos ||
           name.find("FISCHER") != std::string::npos;
}

int refuse(const std::string& why) {
    engine_print("genfens: %s (%s)\n", why.c_str(), USAGE);
    return 1;
}

}  // namespace

bool is_genfens_command_line(char* const* words) {
    for (char* const* w = words; *w != nullptr; ++w) {
        if (starts_with_word(*w, "genfens")) return true;
        if (!is_setoption_argument(*w)) return false;
    }
    return false;
}

int run_genfens_command_line(char** words) {
    bool network_refused = false;
    char** w = run_setoption_arguments(words, "genfens", network_refused);
    if (network_refused) return 1;

    // 1. The words of the command, from one argument or several.
    std::vector<std::string> arg;
    for (; w != nullptr && *w != nullptr; ++w) {
        if (std::strcmp(*w, "quit") == 0 && w[1] == nullptr) break;
        std::istringstream split(*w);
        for (std::string word; split >> word;) arg.push_back(word);
    }
    // 2. genfens N seed S book B [PLIES]
    OpeningRequest request;
    uint64_t value = 0;
    if (arg.size() < 2) return refuse("the number of openings is missing");
    if (!read_number(arg[1], 1, OPENING_MAX_COUNT, value))
        return refuse("the number of openings is 1 to " + std::to_string(OPENING_MAX_COUNT) + ", not " + arg[1]);
    request.count = static_cast<long>(value);
    if (arg.size() < 4 || arg[2] != "seed") return refuse("the seed is missing");
    if (!read_number(arg[3], 0, UINT64_MAX, value)) return refuse("the seed is a whole number, not " + arg[3]);
    request.seed = value;
    if (arg.size() < 6 || arg[4] != "book") return refuse("the book is missing");
    std::vector<BookStart> book;
    const bool with_book = arg[5] != "None";
    // OpenBench's client plays Chess960 where a book's name says so: read
    // its lines as Chess960 then too.
    if (with_book && names_chess960(arg[5])) chess960 = true;
    if (with_book) {
        const std::string error = read_opening_book(arg[5].c_str(), book);
        if (!error.empty()) return refuse(error);
        request.book = &book;
    }
    request.plies = with_book ? OPENING_PLIES_AFTER_BOOK : OPENING_PLIES_WITHOUT_BOOK;
    if (arg.size() >= 7) {
        if (!read_number(arg[6], 0, OPENING_MAX_PLIES, value))
            return refuse("the plies are 0 to " + std::to_string(OPENING_MAX_PLIES) + ", not " + arg[6]);
        request.plies = static_cast<int>(value);
    }
    if (arg.size() > 7) return refuse("unexpected " + arg[7]);

    // 3. The openings as they come.
    const long made =
        generate_openings(request, [](const char* fen) { engine_print("info string genfens %s\n", fen); });
    if (made < request.count) {
        engine_print("genfens: only %ld distinct openings of %ld found; give more plies or a larger book\n", made,
                     request.count);
        return 1;
    }
    return 0;
}
