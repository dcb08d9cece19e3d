// The alpha-beta search of the nodes below the root.
#include "search/search.h"
#include "search/scores.h"

Score alpha_beta(Position&, PlyDepth, int, Score, Score, PlyDepth) { return draw_score; }
