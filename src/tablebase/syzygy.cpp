// The Syzygy tables through the probing library. The library keeps its own
// state: loading replaces it (only between searches), the WDL probe is
// thread safe, and the root probe is not, so the main search thread alone
// calls it, once per search.
#include "tablebase/syzygy.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "search/scores.h"

#ifdef KERTO_SYZYGY
#include <tbprobe.h>
#endif

namespace syzygy {

Options options;
std::atomic<uint64_t> hits{0};

namespace {

std::string path_value = "<empty>";
// The library as Debian builds it has no locks of its own: it maps a table
// on its first probe, and two threads doing that at once crash it. Every
// call into it holds this lock.
std::mutex library_lock;
std::atomic<int> largest_loaded{0};  // read by the searching threads

#ifdef KERTO_SYZYGY
// A table file's name: K, the strong side's pieces, v, K, the other side's
// pieces, then .rtbw (WDL) or .rtbz (DTZ). Returns its piece count, 0 for
// any other name.
int table_pieces(const char* name, bool& dtz) {
    const char* c = name;
    int pieces = 0;
    for (int side = 0; side < 2; ++side) {
        if (*c++ != 'K') return 0;
        ++pieces;
        while (*c && std::strchr("QRBNP", *c)) {
            ++c;
            ++pieces;
        }
        if (side == 0 && *c++ != 'v') return 0;
    }
    if (std::strcmp(c, ".rtbw") == 0)
        dtz = false;
    else if (std::strcmp(c, ".rtbz") == 0)
        dtz = true;
    else
        return 0;
    return pieces <= MAX_PROBE_LIMIT ? pieces : 0;
}

std::vector<std::string> split_path(const std::string& path) {
    std::vector<std::string> folders;
    size_t start = 0;
    while (start <= path.size()) {
        const size_t end = path.find(':', start);
        const std::string folder = path.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!folder.empty()) folders.push_back(folder);
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return folders;
}

// The table files of the folders, counted as the library will find them;
// the folders that cannot be read are named in `missing`.
void count_tables(const std::vector<std::string>& folders, int& wdl, int& dtz, std::string& missing) {
    wdl = dtz = 0;
    for (const std::string& folder : folders) {
        DIR* dir = opendir(folder.c_str());
        if (dir == nullptr) {
            missing += (missing.empty() ? "" : ", ") + folder;
            continue;
        }
        while (const dirent* entry = readdir(dir)) {
            bool is_dtz = false;
            if (table_pieces(entry->d_name, is_dtz) == 0) continue;
            ++(is_dtz ? dtz : wdl);
        }
        closedir(dir);
    }
}

// The position as the library reads it: bitboards with a1 = 0, h8 = 63.
struct Boards {
    uint64_t white = 0, black = 0, kings = 0, queens = 0, rooks = 0, bishops = 0, knights = 0, pawns = 0;
    unsigned ep = 0;   // the square a pawn may take en passant on, 0 for none
    bool white_to_move = true;
};

constexpr unsigned square64(SquareOffset s) { return static_cast<unsigned>(rank_of(s) * 8 + file_of(s)); }

Boards boards_of(const Position& p) {
    Boards b;
    uint64_t* const of_type[7] = {nullptr, &b.rooks, &b.bishops, &b.queens, &b.knights, &b.pawns, &b.kings};
    for (PieceType type = ROOK; type <= KING; ++type) {
        for (const int side : {1, -1}) {
            const PieceList& list = piece_list(p, type * side);
            for (int i = 0; i < list.count; ++i) {
                const uint64_t bit = uint64_t{1} << square64(list.squares[i]);
                *of_type[type] |= bit;
                (side > 0 ? b.white : b.black) |= bit;
            }
        }
    }
    // The engine keeps the square of the pawn that just moved two squares;
    // the library wants the square behind it.
    if (p.ep_square != 0) b.ep = square64(p.ep_square + 64 * p.side_to_move);
    b.white_to_move = p.side_to_move > 0;
    return b;
}

constexpr unsigned promotion_code(uint8_t type) {
    return type == PromoteQueen    ? TB_PROMOTES_QUEEN
           : type == PromoteRook   ? TB_PROMOTES_ROOK
           : type == PromoteBishop ? TB_PROMOTES_BISHOP
           : type == PromoteKnight ? TB_PROMOTES_KNIGHT
                                   : TB_PROMOTES_NONE;
}

// The library's ranks: above this a win (or a loss below its negative)
// that the fifty-move rule lets stand.
constexpr int RANK_BOUND = 900;
constexpr int TB_SCORE_WIN = TB_VALUE_MATE - TB_MAX_MATE_PLY - 1;

// The library's root ranks of `list`. Its root-move arrays are large and
// the root probe runs on one thread at a time, so they are kept here.
TbRootMoves root_results;
#endif

}  // namespace

bool library_available() {
#ifdef KERTO_SYZYGY
    return true;
#else
    return false;
#endif
}

const std::string& path() { return path_value; }
int largest() { return largest_loaded.load(std::memory_order_relaxed); }

std::string load(const std::string& path) {
    const bool none = path.empty() || path == "<empty>";
    path_value = none ? "<empty>" : path;
#ifdef KERTO_SYZYGY
    // The library's tb_free leaves it unable to load again (and a second
    // call crashes), and an empty path leaves the old tables in place: the
    // tables are unloaded by probing no more, and replaced by loading anew.
    largest_loaded = 0;
    if (none) return "Syzygy tables unloaded";
    const std::vector<std::string> folders = split_path(path);
    int wdl = 0, dtz = 0;
    std::string missing;
    count_tables(folders, wdl, dtz, missing);
    std::unique_lock<std::mutex> lock(library_lock);
    if (!tb_init(path.c_str())) {
        return "Syzygy tables could not be loaded from " + path + "; playing on without them";
    }
    largest_loaded = static_cast<int>(TB_LARGEST);
    std::string text;
    if (largest() == 0) {
        text = "Syzygy: no tables found in " + path + "; playing on without them";
    } else {
        text = "Syzygy: " + std::to_string(wdl) + " WDL and " + std::to_string(dtz) + " DTZ tables found, up to " +
               std::to_string(largest()) + " pieces";
    }
    if (!missing.empty()) text += " (no folder " + missing + ")";
    return text;
#else
    largest_loaded = 0;
    if (none) return "Syzygy tables unavailable: this build has no probing library";
    return "Syzygy tables unavailable: this build has no probing library; " + path + " is not read";
#endif
}

bool probe_wdl(const Position& p, Wdl& result) {
#ifdef KERTO_SYZYGY
    if (p.castling_rights != 0 || p.reversible_moves != 0 || piece_count(p) > largest_loaded.load(std::memory_order_relaxed)) return false;
    const Boards b = boards_of(p);
    std::unique_lock<std::mutex> lock(library_lock);
    const unsigned r = tb_probe_wdl(b.white, b.black, b.kings, b.queens, b.rooks, b.bishops, b.knights, b.pawns, 0, 0,
                                    b.ep, b.white_to_move);
    if (r == TB_RESULT_FAILED) return false;
    hits.fetch_add(1, std::memory_order_relaxed);
    result = static_cast<Wdl>(static_cast<int>(r) - 2);
    return true;
#else
    (void)p;
    (void)result;
    return false;
#endif
}

bool probe_root_dtz(const Position& p, Wdl& wdl, int& dtz) {
#ifdef KERTO_SYZYGY
    if (p.castling_rights != 0 || piece_count(p) > largest()) return false;
    const Boards b = boards_of(p);
    std::unique_lock<std::mutex> lock(library_lock);
    const unsigned r = tb_probe_root(b.white, b.black, b.kings, b.queens, b.rooks, b.bishops, b.knights, b.pawns,
                                     static_cast<unsigned>(p.reversible_moves), 0, b.ep, b.white_to_move, nullptr);
    if (r == TB_RESULT_FAILED) return false;
    hits.fetch_add(1, std::memory_order_relaxed);
    wdl = static_cast<Wdl>(static_cast<int>(TB_GET_WDL(r)) - 2);
    dtz = static_cast<int>(TB_GET_DTZ(r));
    return true;
#else
    (void)p;
    (void)wdl;
    (void)dtz;
    return false;
#endif
}

RootVerdict rank_root_moves(Position& p, Move* list, int& count, bool repeated) {
    RootVerdict verdict;
#ifdef KERTO_SYZYGY
    const int limit = options.probe_limit.load(std::memory_order_relaxed);
    const int pieces = piece_count(p);
    if (count == 0 || p.castling_rights != 0 || pieces > largest() || pieces > limit) return verdict;
    const Boards b = boards_of(p);
    const bool rule50 = options.rule50.load(std::memory_order_relaxed);
    const unsigned clock = static_cast<unsigned>(p.reversible_moves);
    std::unique_lock<std::mutex> lock(library_lock);
    bool by_dtz = tb_probe_root_dtz(b.white, b.black, b.kings, b.queens, b.rooks, b.bishops, b.knights, b.pawns, clock, 0,
                                    b.ep, b.white_to_move, repeated, rule50, &root_results) != 0;
    if (!by_dtz && tb_probe_root_wdl(b.white, b.black, b.kings, b.queens, b.rooks, b.bishops, b.knights, b.pawns, clock,
                                     0, b.ep, b.white_to_move, rule50, &root_results) == 0)
        return verdict;
    hits.fetch_add(1, std::memory_order_relaxed);

    // Each move of the list with its rank; a move the library does not
    // list is not legal.
    int ranks[MAX_MOVES];
    int best = -1000000;
    int best_score = 0;
    int ranked = 0;
    for (int i = 0; i < count; ++i) {
        ranks[i] = -1000000;
        for (unsigned k = 0; k < root_results.size; ++k) {
            const TbRootMove& r = root_results.moves[k];
            if (TB_MOVE_FROM(r.move) != square64(list[i].from) || TB_MOVE_TO(r.move) != square64(list[i].to) ||
                TB_MOVE_PROMOTES(r.move) != promotion_code(list[i].type))
                continue;
            ranks[i] = r.tbRank;
            ++ranked;
            if (r.tbRank > best) {
                best = r.tbRank;
                best_score = r.tbScore;
            }
            break;
        }
    }
    lock.unlock();
    if (ranked == 0) return verdict;
    verdict.total = count;
    int kept = 0;
    for (int i = 0; i < count; ++i)
        if (ranks[i] == best) list[kept++] = list[i];
    count = kept;

    verdict.in_tables = true;
    verdict.by_dtz = by_dtz;
    Wdl root_wdl;
    if (!by_dtz || !probe_root_dtz(p, root_wdl, verdict.dtz)) verdict.dtz = -1;
    verdict.kept = kept;
    const int bound = rule50 ? RANK_BOUND : 1;
    verdict.wdl = best >= bound ? WDL_WIN : best > 0 ? WDL_CURSED_WIN : best == 0 ? WDL_DRAW : best > -bound ? WDL_BLESSED_LOSS : WDL_LOSS;
    verdict.score = best_score >= TB_SCORE_WIN    ? TB_WIN_SCORE
                    : best_score <= -TB_SCORE_WIN ? -TB_WIN_SCORE
                                                  : static_cast<Score>(best_score) / static_cast<Score>(TB_VALUE_PAWN);
#else
    (void)p;
    (void)list;
    (void)count;
    (void)repeated;
#endif
    return verdict;
}

}  // namespace syzygy
