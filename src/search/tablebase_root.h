// The endgame tables in both searches: the root filter, the score reported
// for a root the tables ranked, and the probe rule of the nodes.
#pragma once

#include "position/position.h"
#include "tablebase/syzygy.h"

// How the nodes of a search probe: positions of up to `cardinality` pieces
// (0: none), those of exactly that many only from `depth` plies on.
struct TableProbeRule {
    int cardinality = 0;
    int depth = 0;
    bool rule50 = true;
};

// The root's verdict of the running search (in_tables false when the
// tables did not rank its moves). Written by the search thread at the root.
extern syzygy::RootVerdict root_tables;

// A fresh search: no verdict, no hits yet.
void clear_root_tables();

// At the root of a search: ranks list[0 .. count-1] by the tables and keeps
// the moves of the best rank, says so in one line, and returns the rule of
// the nodes.
TableProbeRule prepare_root_tables(Position& p, Move* list, int& count);

// The score to report for a search result at this root: the tables' score
// where they ranked the root, unless the search found a mate.
Score table_backed_score(Score s);

// Whether a position since the last capture or pawn move came back.
bool repeated_since_zeroing(const Position& p);
