// The Modern search's tuned numbers: one table of each number's name, value,
// range and tuning step. A normal build reads them as constants. A build
// with KERTO_TUNE exposes them as options, so that a tuner (tools/tune, or
// an OpenBench SPSA test) can set them between games.
#pragma once

#include <array>
#include <cstddef>

namespace modern {

// The numbers, in the order of TUNABLES below. Margins are in centipawns.
enum class Tune : int {
    RazorMargin,            // per ply
    ReverseFutilityDepth,
    ReverseFutilityMargin,  // per ply, one ply less when improving
    NullMoveBase,           // plies a null move is reduced by at least
    NullMoveDepthDivisor,   // a ply more for each this many plies of depth
    NullMoveEvalStep,       // a ply more for each this much of eval over beta
    FutilityDepth,
    FutilityBase,
    FutilityPerPly,
    SeeQuietMargin,         // per ply
    SeeCaptureMargin,       // per ply squared
    HistoryPruneDepth,
    HistoryPruneMargin,     // per ply
    LmrBase,                // hundredths of a ply
    LmrDivisor,             // hundredths
    LmrHistoryDivisor,
    DeeperMargin,
    DeeperPerPly,
    ShallowerMargin,
    DeltaMargin,
    SingularMargin,         // 1/64 pawn per ply
    DoubleExtensionMargin,
    LateMoveBase,
    HistoryBonusPerPly,
    HistoryBonusOffset,
    HistoryBonusMax,
    CaptureHistoryDivisor,
    AspirationWindow,
    NewIterationShare,      // percent of the soft limit
    MoveChangeWeight,       // percent of the soft limit per best-move change
    FallingScore,
    StableStart,            // percent
    StableStep,             // percent per stable iteration
    Count
};

struct Tunable {
    const char* name;
    int value;
    int min;
    int max;
    int step;  // SPSA's final perturbation (c_end)
};

inline constexpr Tunable TUNABLES[] = {
    {"RazorMargin", 312, 100, 600, 20},
    {"ReverseFutilityDepth", 8, 4, 12, 1},
    {"ReverseFutilityMargin", 100, 40, 200, 8},
    {"NullMoveBase", 3, 2, 5, 1},
    {"NullMoveDepthDivisor", 4, 2, 8, 1},
    {"NullMoveEvalStep", 250, 100, 500, 20},
    {"FutilityDepth", 8, 4, 12, 1},
    {"FutilityBase", 112, 30, 250, 10},
    {"FutilityPerPly", 112, 30, 250, 10},
    {"SeeQuietMargin", 60, 20, 150, 6},
    {"SeeCaptureMargin", 20, 5, 60, 3},
    {"HistoryPruneDepth", 5, 2, 8, 1},
    {"HistoryPruneMargin", 1536, 500, 4000, 150},
    {"LmrBase", 75, 0, 150, 8},
    {"LmrDivisor", 225, 150, 350, 12},
    {"LmrHistoryDivisor", 8192, 3000, 16000, 600},
    {"DeeperMargin", 25, 5, 80, 4},
    {"DeeperPerPly", 5, 0, 20, 1},
    {"ShallowerMargin", 5, 0, 30, 2},
    {"DeltaMargin", 188, 80, 400, 15},
    {"SingularMargin", 2, 1, 6, 1},
    {"DoubleExtensionMargin", 25, 5, 80, 4},
    {"LateMoveBase", 3, 1, 8, 1},
    {"HistoryBonusPerPly", 300, 100, 600, 25},
    {"HistoryBonusOffset", 250, 0, 600, 25},
    {"HistoryBonusMax", 1500, 500, 3000, 100},
    {"CaptureHistoryDivisor", 8, 2, 32, 1},
    {"AspirationWindow", 16, 5, 50, 2},
    {"NewIterationShare", 55, 30, 80, 3},
    {"MoveChangeWeight", 60, 20, 150, 6},
    {"FallingScore", 15, 5, 50, 2},
    {"StableStart", 125, 100, 160, 3},
    {"StableStep", 8, 0, 20, 1},
};
static_assert(sizeof(TUNABLES) / sizeof(TUNABLES[0]) == static_cast<int>(Tune::Count), "a row for every number");

constexpr int TUNABLE_COUNT = static_cast<int>(Tune::Count);

#ifdef KERTO_TUNE
// The values in use, from the table until an option sets one.
extern std::array<int, TUNABLE_COUNT> tuned_values;
inline int tuned(Tune t) { return tuned_values[static_cast<std::size_t>(t)]; }
#else
constexpr int tuned(Tune t) { return TUNABLES[static_cast<int>(t)].value; }
#endif

// Sets a number (tuning builds only) and refreshes what is computed from it.
void set_tuned(int index, int value);

}  // namespace modern
