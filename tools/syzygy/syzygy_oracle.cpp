// kerto-syzygy-oracle: random positions of the loaded Syzygy tables, each
// probed by the engine and by the oracle program (Debian's fathom), which
// must agree: the WDL of the search's probe and of the root probe, the
// root's DTZ, and the class (winning, drawing, losing) of the move a short
// search plays, which must be the best class the oracle lists.
//
//   kerto-syzygy-oracle [--tables DIR] [--oracle PROGRAM] [--count N] [--seed S]
//                       [--style modern|classic] [--depth D] [--verbose]
//                       [--emit ENDING,ENDING... win|draw]
//
// Prints one line per disagreement and a summary; exits 1 on any.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <dirent.h>

#include "book/san.h"
#include "engine/game.h"
#include "movegen/attacks.h"
#include "movegen/movegen.h"
#include "position/fen.h"
#include "position/make_move.h"
#include "search/search.h"
#include "search/settings.h"
#include "search/thread_flags.h"
#include "syzygy/fathom_answer.h"
#include "common/search_tables.h"
#include "tablebase/syzygy.h"

namespace {

struct Oracle {
    int wdl = 0;
    int dtz = 0;
    std::vector<std::string> moves[3];  // winning, drawing, losing
};

int wdl_of(const std::string& text) {
    if (text == "Win") return syzygy::WDL_WIN;
    if (text == "Loss") return syzygy::WDL_LOSS;
    if (text == "Draw") return syzygy::WDL_DRAW;
    if (text.find("Cursed") != std::string::npos) return syzygy::WDL_CURSED_WIN;
    if (text.find("Blessed") != std::string::npos) return syzygy::WDL_BLESSED_LOSS;
    return 99;
}

bool ask_oracle(const std::string& program, const std::string& tables, const std::string& fen, Oracle& o) {
    FathomAnswer answer;
    if (!ask_fathom(program, tables, fen, answer)) return false;
    o.wdl = wdl_of(answer.wdl);
    o.dtz = answer.dtz;
    for (int k = 0; k < 3; ++k) o.moves[k] = std::move(answer.moves[k]);
    return true;
}

// The tables' material from their file names: "KQvKR" and the like.
std::vector<std::string> endings(const std::string& folder) {
    std::vector<std::string> names;
    if (DIR* dir = opendir(folder.c_str())) {
        while (const dirent* e = readdir(dir)) {
            const std::string name = e->d_name;
            if (name.size() > 5 && name.compare(name.size() - 5, 5, ".rtbw") == 0) names.push_back(name.substr(0, name.size() - 5));
        }
        closedir(dir);
    }
    std::sort(names.begin(), names.end());
    return names;
}

int legal_move_count(Position& p) {
    Move list[MAX_MOVES];
    Move* end = generate_moves(p, list);
    int n = 0;
    for (Move* m = list; m != end; ++m) {
        make_move(p, *m);
        if (!king_attacked(p, p.side_to_move)) ++n;
        unmake_move(p);
    }
    return n;
}

// A random legal position of the ending, clock zero; sometimes with an en
// passant square where one is possible.
std::string random_position(const std::string& ending, std::mt19937& rng) {
    for (;;) {
        char board[64];
        std::memset(board, 0, sizeof board);
        const size_t v = ending.find('v');
        bool ok = true;
        std::vector<int> pawn_squares;
        for (size_t i = 0; i < ending.size() && ok; ++i) {
            if (i == v) continue;
            const bool white = i < v;
            const char piece = white ? ending[i] : static_cast<char>(ending[i] - 'A' + 'a');
            int square;
            int tries = 0;
            do {
                square = static_cast<int>(rng() % 64);
                if (++tries > 1000) ok = false;
            } while (ok && (board[square] != 0 || ((ending[i] == 'P') && (square < 8 || square >= 56))));
            board[square] = piece;
        }
        if (!ok) continue;
        const bool white_to_move = rng() % 2 == 0;
        bool forced_ep = false;
        // With a pawn on each side, half the time the one not to move has
        // just stepped two squares beside the other.
        const size_t their_at = ending.find('P', white_to_move ? v : 0);
        const size_t mover_at = ending.find('P', white_to_move ? 0 : v);
        if (their_at != std::string::npos && mover_at != std::string::npos && (mover_at < v) == white_to_move &&
            (their_at > v) == white_to_move && rng() % 2 == 0) {
            forced_ep = true;
            const char mover_pawn = white_to_move ? 'P' : 'p';
            const char their_pawn = white_to_move ? 'p' : 'P';
            const int file = static_cast<int>(rng() % 8);
            const int side_file = file == 0 ? 1 : (file == 7 ? 6 : file + (rng() % 2 ? 1 : -1));
            const int rank = white_to_move ? 4 : 3;
            const int step = white_to_move ? 8 : -8;
            const int s = rank * 8 + file, beside = rank * 8 + side_file;
            for (char& c : board)
                if (c == mover_pawn || c == their_pawn) c = 0;
            if (board[s] || board[beside] || board[s + step] || board[s + 2 * step]) continue;
            board[s] = their_pawn;
            board[beside] = mover_pawn;
            // Other pawns of the ending go back on free squares of ranks 2 to 7.
            int missing = 0;
            for (size_t i = 0; i < ending.size(); ++i) missing += ending[i] == 'P' ? 1 : 0;
            for (int placed = 2; placed < missing;) {
                const int sq = 8 + static_cast<int>(rng() % 48);
                if (board[sq]) continue;
                board[sq] = placed % 2 ? mover_pawn : their_pawn;  // rare: the tables hold at most four pieces
                ++placed;
            }
        }
        // En passant: a pawn of the side not to move on its fourth rank,
        // the two squares behind it empty, an enemy pawn beside it.
        std::string ep = "-";
        if (forced_ep || rng() % 3 == 0) {
            const char mover_pawn = white_to_move ? 'P' : 'p';
            const char their_pawn = white_to_move ? 'p' : 'P';
            const int rank = white_to_move ? 4 : 3;
            const int step = white_to_move ? 8 : -8;
            for (int file = 0; file < 8 && ep == "-"; ++file) {
                const int s = rank * 8 + file;
                if (board[s] != their_pawn || board[s + step] != 0 || board[s + 2 * step] != 0) continue;
                if ((file > 0 && board[s - 1] == mover_pawn) || (file < 7 && board[s + 1] == mover_pawn)) {
                    ep = std::string(1, static_cast<char>('a' + file)) + std::to_string(rank + 1 + (white_to_move ? 1 : -1));
                }
            }
        }
        std::string fen;
        for (int rank = 7; rank >= 0; --rank) {
            int empty = 0;
            for (int file = 0; file < 8; ++file) {
                const char c = board[rank * 8 + file];
                if (c == 0) {
                    ++empty;
                    continue;
                }
                if (empty) fen += static_cast<char>('0' + empty);
                empty = 0;
                fen += c;
            }
            if (empty) fen += static_cast<char>('0' + empty);
            if (rank) fen += '/';
        }
        fen += white_to_move ? " w - " : " b - ";
        fen += ep + " 0 1";
        if (read_fen(fen.c_str()) != 0) continue;
        Position& p = current_position;
        if (king_attacked(p, -p.side_to_move)) continue;  // the side not to move in check
        if (legal_move_count(p) == 0) continue;           // mate and stalemate say nothing of the tables
        return fen;
    }
}

const char* CLASS_NAMES[3] = {"winning", "drawing", "losing"};

}  // namespace

int main(int argc, char** argv) {
    std::string tables = "/work/shared/testdata/syzygy";
    if (const char* env = std::getenv("KERTO_SYZYGY_DIR")) tables = env;
    std::string oracle = "/usr/games/fathom";
    int count = 1000, depth = 4;
    unsigned seed = 1;
    bool verbose = false;
    SearchStyle style = SearchStyle::Modern;
    // --emit ENDINGS win|draw: only prints `count` positions of the endings
    // (comma-separated) that the side to move wins, or that are drawn, as
    // EPD lines for games from them.
    std::vector<std::string> emit_endings;
    int emit_wdl = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool more = i + 1 < argc;
        if (a == "--tables" && more) tables = argv[++i];
        else if (a == "--oracle" && more) oracle = argv[++i];
        else if (a == "--count" && more) count = std::atoi(argv[++i]);
        else if (a == "--seed" && more) seed = static_cast<unsigned>(std::atoi(argv[++i]));
        else if (a == "--depth" && more) depth = std::atoi(argv[++i]);
        else if (a == "--style" && more) style = std::strcmp(argv[++i], "classic") == 0 ? SearchStyle::Classic : SearchStyle::Modern;
        else if (a == "--verbose") verbose = true;
        else if (a == "--emit" && i + 2 < argc &&
                 (std::strcmp(argv[i + 2], "win") == 0 || std::strcmp(argv[i + 2], "draw") == 0)) {
            emit_endings = split_comma_list(argv[++i]);
            emit_wdl = std::strcmp(argv[++i], "win") == 0 ? syzygy::WDL_WIN : syzygy::WDL_DRAW;
        }
        else {
            std::fprintf(stderr, "usage: kerto-syzygy-oracle [--tables DIR] [--oracle PROGRAM] [--count N] [--seed S] "
                                 "[--style modern|classic] [--depth D] [--verbose] [--emit ENDING,ENDING... win|draw]\n");
            return 2;
        }
    }
    if (!syzygy::library_available()) {
        std::printf("kerto-syzygy-oracle: this build has no probing library\n");
        return 2;
    }
    init_search_tables(int64_t{16} << 20);
    book_disabled = true;
    post_thinking = false;
    settings.style = style;
    // Emitted starts are an EPD file of their own: the load line goes aside.
    std::fprintf(emit_endings.empty() ? stdout : stderr, "%s\n", syzygy::load(tables).c_str());
    const std::vector<std::string> names = endings(tables);
    if (syzygy::largest() == 0 || names.empty()) return 2;

    std::mt19937 rng(seed);
    if (!emit_endings.empty()) {
        for (int n = 0; n < count;) {
            const std::string& ending = emit_endings[static_cast<size_t>(n) % emit_endings.size()];
            const std::string fen = random_position(ending, rng);
            Oracle o;
            if (!ask_oracle(oracle, tables, fen, o) || o.wdl != emit_wdl) continue;
            // Four fields for EPD: the clocks go.
            std::printf("%s ; %s\n", fen.substr(0, fen.rfind(" 0 1")).c_str(), ending.c_str());
            ++n;
        }
        return 0;
    }
    int wdl_ok = 0, root_ok = 0, dtz_ok = 0, class_ok = 0, asked = 0, sides[2] = {0, 0}, with_ep = 0;
    int faults = 0;
    for (int n = 0; n < count; ++n) {
        // One position in ten from KPvKP, the ending of the en passant captures.
        const bool pawns = n % 10 == 0 && std::find(names.begin(), names.end(), "KPvKP") != names.end();
        const std::string ending = pawns ? "KPvKP" : names[rng() % names.size()];
        const std::string fen = random_position(ending, rng);
        Oracle o;
        if (!ask_oracle(oracle, tables, fen, o)) {
            std::printf("oracle failed: %s\n", fen.c_str());
            ++faults;
            continue;
        }
        ++asked;
        Position& p = current_position;
        ++sides[p.side_to_move > 0 ? 0 : 1];
        if (p.ep_square != 0) ++with_ep;
        std::string fault;
        syzygy::Wdl wdl;
        if (syzygy::probe_wdl(p, wdl) && wdl == o.wdl) ++wdl_ok;
        else fault += " search-WDL";
        syzygy::Wdl root_wdl;
        int dtz = 0;
        if (syzygy::probe_root_dtz(p, root_wdl, dtz) && root_wdl == o.wdl) ++root_ok;
        else fault += " root-WDL";
        if (dtz == o.dtz) ++dtz_ok;
        else fault += " DTZ " + std::to_string(dtz) + " against " + std::to_string(o.dtz);

        // The class of the move the search plays: the best the oracle lists.
        int best_class = 0;
        while (best_class < 2 && o.moves[best_class].empty()) ++best_class;
        search_root(depth * ONE_PLY);
        int played = -1;
        for (int k = 0; k < 3 && played < 0; ++k)
            for (const std::string& san : o.moves[k]) {
                Move m;
                if (find_san_move(p, san.c_str(), m) && same_move(m, best_move)) played = k;
            }
        if (played == best_class) ++class_ok;
        else fault += std::string(" move in class ") + (played < 0 ? "none" : CLASS_NAMES[played]) + ", best " + CLASS_NAMES[best_class];
        if (!fault.empty()) {
            ++faults;
            std::printf("disagree: %s (%s):%s\n", fen.c_str(), ending.c_str(), fault.c_str());
        } else if (verbose) {
            std::printf("agree: %s wdl %d dtz %d\n", fen.c_str(), o.wdl, o.dtz);
        }
    }
    std::printf("positions %d (white to move %d, black %d, en passant %d): search WDL %d, root WDL %d, DTZ %d, "
                "move class %d agree; %d faults\n",
                asked, sides[0], sides[1], with_ep, wdl_ok, root_ok, dtz_ok, class_ok, faults);
    return faults == 0 ? 0 : 1;
}
