// The quiescence search: captures only, at the leaves of alpha_beta.
#include "search/search.h"
#include "search/scores.h"

Score quiesce(Position&, PlyDepth, Score alpha, Score) { return alpha; }
