// Random openings: a start (the start position, a Chess960 start position or
// a book line), random legal plies, then the checks of generate_openings.
#include "engine/openings.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <utility>

#include "engine/game.h"
#include "engine/game_moves.h"
#include "movegen/attacks.h"
#include "movegen/movegen.h"
#include "position/fen.h"
#include "position/make_move.h"
#include "search/modern/modern.h"
#include "search/scores.h"
#include "search/search.h"
#include "search/settings.h"
#include "search/thread_flags.h"

namespace {

constexpr int CHESS960_STARTS = 960;
constexpr int MAX_HALFMOVE_CLOCK = 100;
constexpr int FEN_TEXT_SIZE = 128;

// Where the two knights stand among the five squares the bishops and the
// queen leave, by the last digit of Scharnagl's number.
constexpr int KNIGHT_PLACES[10][2] = {{0, 1}, {0, 2}, {0, 3}, {0, 4}, {1, 2},
                                      {1, 3}, {1, 4}, {2, 3}, {2, 4}, {3, 4}};

bool read_int(const std::string& word, int& out) {
    if (word.empty() || word.size() > 9 || word.find_first_not_of("0123456789") != std::string::npos) return false;
    out = std::atoi(word.c_str());
    return true;
}

// One line of a book: the four FEN fields, then either the two clocks or
// EPD operations, of which "hmvc N;" and "fmvn N;" are read.
bool parse_book_line(const std::string& line, BookStart& out) {
    std::istringstream words(line);
    std::string field[4];
    for (std::string& f : field)
        if (!(words >> f)) return false;
    out.fen = field[0] + ' ' + field[1] + ' ' + field[2] + ' ' + field[3];
    std::vector<std::string> rest;
    for (std::string w; words >> w;) rest.push_back(w);
    int halfmove = 0, fullmove = 1;
    if (rest.size() >= 2 && read_int(rest[0], halfmove) && read_int(rest[1], fullmove)) {
    } else {
        halfmove = 0;
        fullmove = 1;
        for (size_t i = 0; i + 1 < rest.size(); ++i) {
            std::string value = rest[i + 1];
            if (!value.empty() && value.back() == ';') value.pop_back();
            if (rest[i] == "hmvc") read_int(value, halfmove);
            if (rest[i] == "fmvn") read_int(value, fullmove);
        }
    }
    out.halfmove = halfmove > MAX_HALFMOVE_CLOCK ? MAX_HALFMOVE_CLOCK : halfmove;
    out.fullmove = fullmove < 1 ? 1 : fullmove;
    return true;
}

// A position the engine can play from: read as the options say, and the
// side that has just moved is not in check.
bool playable(const std::string& fen) {
    static Position scratch;
    if (parse_fen(scratch, fen.c_str(), chess960.load()) != 0) return false;
    return !king_attacked(scratch, -scratch.side_to_move);
}

// The state the checks search in, restored afterwards: the Modern search on
// one thread, no book, no output, a node limit.
class CheckSearch {
public:
    CheckSearch()
        : style_(settings.style.load()), threads_(settings.threads.load()), book_off_(book_disabled.load()),
          post_(post_thinking.load()), nodes_(node_limit.load()) {
        settings.style = SearchStyle::Modern;
        settings.threads = 1;
        book_disabled = true;
        post_thinking = false;
        modern_new_game();
    }
    ~CheckSearch() {
        settings.style = style_;
        settings.threads = threads_;
        book_disabled = book_off_;
        post_thinking = post_;
        node_limit = nodes_;
    }
    CheckSearch(const CheckSearch&) = delete;
    CheckSearch& operator=(const CheckSearch&) = delete;

    // The score of the game position in centipawns, side to move's view.
    static long score_cp() {
        node_limit = OPENING_CHECK_NODES;
        search_root(REGULAR_DEPTH_LIMIT);
        if (std::fabs(root_score) >= MATE_THRESHOLD) return 1000000;
        return std::lround(root_score * 100.0f);
    }

private:
    SearchStyle style_;
    int threads_;
    bool book_off_, post_;
    uint64_t nodes_;
};

// Plays a random legal move on the game position; false when there is none.
// The evaluation tables are left to the prepare_root after the last ply.
bool play_random_move(std::mt19937_64& rng) {
    Position& p = current_position;
    Move list[MAX_MOVES];
    Move* const end = generate_moves(p, list);
    Move* legal = list;
    for (Move* m = list; m != end; ++m) {
        const PieceType victim = victim_of(p, *m);
        if (victim == KING || victim == -KING) continue;
        make_move(p, *m);
        const bool kept = !king_attacked(p, p.side_to_move);
        unmake_move(p);
        if (kept) *legal++ = *m;
    }
    if (legal == list) return false;
    play_game_move(list[rng() % static_cast<uint64_t>(legal - list)]);
    return true;
}

// The en-passant square is written only where a pawn of the side to move
// stands beside the pawn that double-stepped: elsewhere it changes nothing,
// and the same opening would be written in two ways.
void drop_idle_ep_square(Position& p) {
    if (p.ep_square == 0) return;
    const PieceType own_pawn = PAWN * p.side_to_move;
    const SquareOffset s = p.ep_square;
    const bool west = file_of(s) > 0 && piece_on(p, s + WEST) == own_pawn;
    const bool east = file_of(s) < 7 && piece_on(p, s + EAST) == own_pawn;
    if (!west && !east) p.ep_square = 0;
}

// The opening's identity: the board's key with the side to move, the
// castling rights and the en-passant square.
uint64_t opening_key(const Position& p) {
    uint64_t extra = (p.side_to_move < 0 ? 1u : 0u) | static_cast<uint64_t>(p.castling_rights) << 1 |
                     static_cast<uint64_t>(p.ep_square) << 8;
    extra *= 0x9E3779B97F4A7C15ull;
    return p.position_key ^ (extra ^ (extra >> 29));
}

// The openings tried so far, by key: open addressing in a table that
// doubles when half full, so that a try allocates nothing but at a growth.
class TriedSet {
public:
    explicit TriedSet(long expected) : slots_(table_size(expected), 0) {}
    // False when the key was there already. Key 0 stands for an empty slot
    // and is kept apart.
    bool insert(uint64_t key) {
        if (key == 0) return !std::exchange(zero_seen_, true);
        if (2 * (used_ + 1) > slots_.size()) grow();
        if (!place(slots_, key)) return false;
        ++used_;
        return true;
    }

private:
    static size_t table_size(long expected) {
        size_t size = 1024;
        while (size < 4 * static_cast<size_t>(expected) && size < (size_t{1} << 22)) size *= 2;
        return size;
    }
    static bool place(std::vector<uint64_t>& table, uint64_t key) {
        const size_t mask = table.size() - 1;
        for (size_t i = (key * 0x9E3779B97F4A7C15ull) >> 7 & mask;; i = (i + 1) & mask) {
            if (table[i] == key) return false;
            if (table[i] == 0) {
                table[i] = key;
                return true;
            }
        }
    }
    void grow() {
        std::vector<uint64_t> bigger(2 * slots_.size(), 0);
        for (const uint64_t key : slots_)
            if (key != 0) place(bigger, key);
        slots_.swap(bigger);
    }
    std::vector<uint64_t> slots_;
    size_t used_ = 0;
    bool zero_seen_ = false;
};

// Sets up the start of a try on the game position; returns its full-move number.
int set_up_start(std::mt19937_64& rng, const OpeningRequest& r) {
    if (r.book != nullptr && !r.book->empty()) {
        const BookStart& b = (*r.book)[rng() % r.book->size()];
        read_fen(b.fen.c_str());
        current_position.reversible_moves = b.halfmove;
        return b.fullmove;
    }
    if (chess960.load()) {
        const std::string fen = chess960_start_fen(static_cast<int>(rng() % CHESS960_STARTS));
        read_fen(fen.c_str());
        return 1;
    }
    read_fen(START_FEN);
    return 1;
}

}  // namespace

std::string chess960_start_fen(int number) {
    char rank[9] = "........";
    auto place = [&](int nth_empty, char piece) {
        for (int f = 0; f < 8; ++f)
            if (rank[f] == '.' && nth_empty-- == 0) {
                rank[f] = piece;
                return;
            }
    };
    int n = number;
    rank[2 * (n % 4) + 1] = 'B';  // the bishop of the light squares: b, d, f, h
    n /= 4;
    rank[2 * (n % 4)] = 'B';  // of the dark squares: a, c, e, g
    n /= 4;
    place(n % 6, 'Q');
    n /= 6;
    // The second knight first: placing the first would move the count.
    place(KNIGHT_PLACES[n][1], 'N');
    place(KNIGHT_PLACES[n][0], 'N');
    place(0, 'R');
    place(0, 'K');
    place(0, 'R');
    std::string black(rank);
    for (char& c : black) c = static_cast<char>(c | 0x20);
    return black + "/pppppppp/8/8/8/8/PPPPPPPP/" + rank + " w KQkq -";
}

std::string read_opening_book(const char* path, std::vector<BookStart>& out) {
    std::ifstream in(path);
    if (!in) return std::string("cannot read the book ") + path + ": " + std::strerror(errno);
    out.clear();
    std::string line;
    for (long number = 1; std::getline(in, line); ++number) {
        const size_t first = line.find_first_not_of(" \t\r");
        if (first == std::string::npos || line[first] == '#') continue;
        BookStart start;
        if (!parse_book_line(line, start) || !playable(start.fen))
            return std::string("the book ") + path + ", line " + std::to_string(number) + ", is no position: " +
                   line.substr(first, 80);
        out.push_back(std::move(start));
    }
    if (in.bad()) return std::string("cannot read the book ") + path;
    if (out.empty()) return std::string("the book ") + path + " holds no position";
    return "";
}

long generate_openings(const OpeningRequest& r, const std::function<void(const char* fen)>& each) {
    CheckSearch check;
    std::mt19937_64 rng(r.seed);
    // Every position tried, kept or not: a second try of it cannot be new.
    TriedSet tried(r.count);
    long made = 0;
    for (long failed = 0; made < r.count && failed < OPENING_MAX_FAILED_TRIES; ++failed) {
        int fullmove = set_up_start(rng, r);
        bool alive = true;
        for (int i = 0; i < r.plies && alive; ++i) {
            const bool black_moves = current_position.side_to_move < 0;
            alive = play_random_move(rng);
            if (alive && black_moves) ++fullmove;
        }
        if (!alive) continue;
        prepare_root();
        if (root_moves_end == root_moves) continue;
        drop_idle_ep_square(current_position);
        if (!tried.insert(opening_key(current_position))) continue;
        const long cp = CheckSearch::score_cp();
        if (cp > OPENING_SCORE_BOUND_CP || cp < -OPENING_SCORE_BOUND_CP) continue;
        char fen[FEN_TEXT_SIZE];
        char* end = write_fen(current_position, fen);
        std::snprintf(end, static_cast<size_t>(fen + sizeof fen - end), " %d %d", current_position.reversible_moves,
                      fullmove);
        each(fen);
        ++made;
        failed = -1;
    }
    return made;
}
