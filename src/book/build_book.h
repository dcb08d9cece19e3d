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

extern int book_endpoints;  // leaves valued by the running build so far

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
