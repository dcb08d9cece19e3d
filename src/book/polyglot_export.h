// The engine's own book as Polyglot entries, so that other programs can
// play it: the tree of book positions is walked from a position, and each
// position gets an entry for every book move the engine itself could choose.
#pragma once

#include <vector>

#include "book/polyglot.h"

// Weights of the exported moves: the best book move of a position gets
// EXPORT_BEST_WEIGHT, and the weight falls linearly with the score to
// EXPORT_EDGE_WEIGHT for a move exactly `margin` below it. The engine
// chooses evenly among these moves; the falling weights keep that spread
// while other programs lean towards the better ones. Moves worse than the
// margin get no entry (a weighted choice would play them now and then,
// which the engine never does), but the walk still goes through them, so
// that the replies to an opponent's weaker book move are kept.
constexpr int EXPORT_BEST_WEIGHT = 100;
constexpr int EXPORT_EDGE_WEIGHT = 50;

// The weight of a move `behind` pawns below the best of its position.
int export_weight(Score behind, Score margin);

// Walks the loaded book (load_book or opening_book as a tool filled it)
// from `p`, each position once, and returns its entries, unsorted. The
// position is restored. `margin` is the engine's book margin.
std::vector<PolyglotEntry> export_polyglot_entries(Position& p, Score margin);
