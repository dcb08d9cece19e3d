// Score constants and bounds. A leaf header.
#pragma once

#include "position/types.h"

constexpr Score MATE_SCORE = 512.0f;      // the mated side scores -512
constexpr Score MATE_THRESHOLD = 128.0f;  // beyond +-128 a score is a mate score
constexpr Score draw_score = 0.0f;
constexpr Score NULL_WINDOW = 0.015625f;  // 1/64 pawn
// A win the endgame tables prove: beyond any evaluation, below the mates.
constexpr Score TB_WIN_SCORE = 100.0f;

enum Bound : uint8_t { BOUND_NONE = 0, BOUND_EXACT = 1, BOUND_UPPER = 2, BOUND_LOWER = 3 };
