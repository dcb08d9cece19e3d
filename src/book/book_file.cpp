// Which book the engine plays from: the shipped one, a Polyglot book named by
// the "Book File" option, or none after a refused file; and the book moves
// of a position as a person is shown them.
#include "book/book_file.h"

#include <atomic>

#include "book/book.h"
#include "book/polyglot.h"
#include "movegen/attacks.h"
#include "position/make_move.h"

std::atomic<bool> book_best_move{false};

namespace {

// Written by the main thread while no search runs, read by the search.
std::atomic<BookInUse> in_use{BookInUse::Shipped};
std::string option_value;

constexpr const char* UCI_EMPTY = "<empty>";

}  // namespace

BookInUse book_in_use() { return in_use.load(std::memory_order_relaxed); }

bool choose_polyglot_move(Position& p, Move& out) {
    const BookPick pick = book_best_move.load(std::memory_order_relaxed) ? BookPick::Heaviest : BookPick::Weighted;
    return polyglot_book.choose(p, pick, polyglot_random, out);
}

std::string set_book_file(const std::string& path) {
    if (path.empty() || path == UCI_EMPTY) {
        polyglot_book.close();
        option_value.clear();
        in_use.store(BookInUse::Shipped);
        return "";
    }
    option_value = path;
    const std::string error = polyglot_book.open(path);
    in_use.store(error.empty() ? BookInUse::Polyglot : BookInUse::None);
    return error;
}

const std::string& book_file() { return option_value; }

int list_book_moves(Position& p, ListedBookMove* out, bool& polyglot) {
    polyglot = book_in_use() == BookInUse::Polyglot;
    if (book_in_use() == BookInUse::None) return 0;
    if (polyglot) {
        BookMove found[MAX_BOOK_MOVES];
        const int n = polyglot_book.moves(p, found);
        for (int i = 0; i < n; ++i) out[i] = {found[i].move, found[i].percent};
        return n;
    }
    Move list[MAX_MOVES];
    Move* const end = book_moves(p, list);
    int n = 0;
    for (Move* m = list; m != end; ++m) {
        make_move(p, *m);
        const bool legal = !king_attacked(p, p.side_to_move);
        unmake_move(p);
        if (!legal) continue;
        // Best score first; equal scores keep the generator's order.
        int at = n++;
        for (; at > 0 && out[at - 1].value < m->score; --at) out[at] = out[at - 1];
        out[at] = {*m, m->score};
    }
    return n;
}
