// Win, draw and loss odds of a score: a logistic model in the score whose
// two parameters depend on the material on the board, fitted to Kerto's
// own self-play games by tools/strength/fit_wdl.py (see the README), which
// writes the parameter table report/wdl_coefficients.h.
#pragma once

#include "position/position.h"
#include "report/wdl_coefficients.h"

namespace wdl {

struct Odds {
    int win;   // per mille, the side to move's view
    int draw;
    int loss;
};

// The odds of a score in centipawns with `material` on the board.
Odds odds_from_score(int centipawns, int material);
// The odds of a mate score: the mating side wins.
constexpr Odds mate_odds(bool mating) { return mating ? Odds{1000, 0, 0} : Odds{0, 0, 1000}; }
// The material count of the model for a position.
int model_material(const Position& p);

}  // namespace wdl
