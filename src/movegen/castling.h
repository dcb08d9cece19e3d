// Castling with the king and rooks anywhere on the back rank (Chess960);
// the generators take this path when the geometry is not the normal one.
#pragma once

#include "position/position.h"

// May the side to move castle by `right` now? Its rook stands on the
// right's square; every square the king or rook crosses or lands on is
// empty but for those two; the king is not attacked on its square, on the
// way, or where it lands, with the rook lifted off (a rook can shield its
// own king's path from a piece behind it).
bool castling_allowed(const Position& p, int side, int32_t right);
