// "minmaxbook": re-scores the book by minimax into "openings.tmp".
#pragma once

#include "book/book.h"

// Depth of the search that values a leaf of the book tree: a fixed depth, so
// that the build is bounded and each leaf gets complete iterations (the time
// limits are off while building). Tools may lower it for quick builds.
constexpr PlyDepth BOOK_LEAF_DEPTH = 6 * ONE_PLY;
extern PlyDepth book_leaf_depth;  // BOOK_LEAF_DEPTH unless a tool changes it

// Leaf values are kept inside +-BOOK_SCORE_LIMIT, so that every stored score
// lies well above the -128.25 below which the book choice finds no move.
constexpr Score BOOK_SCORE_LIMIT = 100.0f;

constexpr const char* BUILT_BOOK_FILE_NAME = "openings.tmp";

extern int book_endpoints;  // positions searched by the running build so far

// With this set, a build searches every book position, not only the leaves:
// the side to move may always leave the book, so a position is worth at
// least what its search finds, even when its book moves are poor. Off for
// "minmaxbook"; kerto-book sets it.
extern bool book_search_inner_nodes;

// How a build values the positions it searches (the leaves, and the inner
// positions too with book_search_inner_nodes). By default each is searched in
// turn; a tool may value them elsewhere (kerto-book shares them among worker
// processes). `index` numbers them in walk order from 0; the walk visits the
// same positions in the same order whatever the values, so a second walk can
// be given the values of the first.
using BookLeafValuer = Score (*)(Position& p, int index);
extern BookLeafValuer book_leaf_valuer;  // null: search_book_leaf
// The value of a leaf by a search of book_leaf_depth, from the side to
// move's view: mate and stalemate exact, the rest kept inside the limits.
Score search_book_leaf(Position& p);

void build_book();
Score build_node(BookEntry* out, int& n);

// The core of a build, shared with the book tool: empties the visited table,
// values the tree of book positions reachable from current_position into
// `out` (room for twice the loaded book's entries) and sorts them. Returns
// the number of entries written.
int rescore_book(BookEntry* out);
void sort_book_entries(BookEntry* entries, int n);
// Creates or truncates `path` and writes the entries; false if it cannot.
bool write_book_file(const char* path, const BookEntry* entries, int n);
