// The integer scores of the Modern search: 1/64 pawn, the unit of the
// evaluation, with mate scores counted in plies from the root. A leaf header.
#pragma once

#include <cmath>
#include <cstdint>

#if defined(__x86_64__) && defined(__SSE__)
#include <xmmintrin.h>
#endif

#include "position/types.h"
#include "search/scores.h"

namespace modern {

using Value = int32_t;

constexpr int MAX_PLY = 128;  // deepest ply a Modern search reaches

constexpr Value VALUE_PAWN = 64;
constexpr Value VALUE_DRAW = 0;
constexpr Value VALUE_MATE = 32000;
constexpr Value VALUE_INFINITE = 32001;
constexpr Value VALUE_NONE = 32002;  // no value (an entry without a static evaluation)
constexpr Value VALUE_MATE_IN_MAX_PLY = VALUE_MATE - MAX_PLY;
// A win the endgame tables prove, less a point per ply from the root so
// that the nearer one is preferred; reported as TB_WIN_SCORE pawns at most.
constexpr Value VALUE_TB_WIN = 100 * VALUE_PAWN;
constexpr Value VALUE_TB_WIN_IN_MAX_PLY = VALUE_TB_WIN - MAX_PLY;
static_assert(VALUE_TB_WIN == static_cast<Value>(TB_WIN_SCORE) * VALUE_PAWN, "one table-backed win");

constexpr Value mate_in(int ply) { return VALUE_MATE - ply; }
constexpr Value mated_in(int ply) { return -VALUE_MATE + ply; }
constexpr bool is_mate_value(Value v) { return v >= VALUE_MATE_IN_MAX_PLY || v <= -VALUE_MATE_IN_MAX_PLY; }

// A centipawn figure in the search's unit, for tuned margins.
constexpr Value cp(int centipawns) { return centipawns * VALUE_PAWN / 100; }

// The evaluation's float pawns (multiples of 1/64) as a Value, rounded as
// std::lrint rounds. On x86-64 that is one instruction, which the compiler
// will not inline by itself (lrint may set errno): a call in the search's
// hot paths otherwise.
inline Value to_value(float pawns) {
    const float x = pawns * static_cast<float>(VALUE_PAWN);
#if defined(__x86_64__) && defined(__SSE__)
    return static_cast<Value>(_mm_cvtss_si64(_mm_set_ss(x)));
#else
    return static_cast<Value>(std::lrint(x));
#endif
}

// A Value in the float scores the rest of the engine reports: pawns, or for
// a mate in n moves 513 - n, and -512 + n for being mated in n moves.
inline Score to_score(Value v) {
    if (v >= VALUE_MATE_IN_MAX_PLY) {
        const int moves = (VALUE_MATE - v + 1) / 2;
        return MATE_SCORE + 1.0f - static_cast<float>(moves);
    }
    if (v <= -VALUE_MATE_IN_MAX_PLY) {
        const int moves = (VALUE_MATE + v) / 2;
        return -MATE_SCORE + static_cast<float>(moves);
    }
    return static_cast<float>(v) / static_cast<float>(VALUE_PAWN);
}

}  // namespace modern
