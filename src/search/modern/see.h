// Static exchange evaluation: what a capture wins or loses when both sides
// go on taking on its square with their least valuable attacker. Pins are
// ignored; a king never takes a defended piece.
#pragma once

#include "position/position.h"

namespace modern {

// Exchange values in centipawns, by piece type without colour.
constexpr int SEE_VALUE[7] = {0, 500, 325, 975, 325, 100, 20000};
inline int see_value(PieceType t) { return SEE_VALUE[t < 0 ? -t : t]; }

// The material the side to move wins with m (negative: loses), in centipawns.
int static_exchange(const Position& p, const Move& m);
// static_exchange(p, m) >= threshold, with the early exits that make the
// usual questions cheap.
bool see_at_least(const Position& p, const Move& m, int threshold);

}  // namespace modern
