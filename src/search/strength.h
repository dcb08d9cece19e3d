// Playing levels: what a UCI_Elo setting does to a search. A level caps the
// nodes and the depth, has the Modern search keep several candidate moves
// and at times play one that is not the best (within a bounded loss), and
// spends the clock as a player of that strength would. Both styles and both
// protocols read the same plan.
#pragma once

#include <cstdint>

constexpr int LEVEL_MIN_ELO = 1350;
// Full strength on the reference's scale at 20 s + 0.2 s (see README): a
// level at or above it plays at full strength.
constexpr int LEVEL_MAX_ELO = 2375;
constexpr int LEVEL_DEFAULT_ELO = 1500;
constexpr int MAX_LEVEL_CANDIDATES = 4;

struct LevelPlan {
    bool active = false;
    uint64_t nodes = 0;        // node cap of one search, 0 for none
    int depth = 0;             // iteration cap in plies, 0 for none
    int candidates = 1;        // root lines kept to choose among
    int max_loss_cp = 0;       // a chosen move is at most this much worse than the best
    int spread_cp = 1;         // the choice's weight falls by e for every spread_cp of loss
    double time_share = 1.0;   // share of the clock's target the level thinks for
};

// The calibration made by tools/strength/calibrate.sh: each level against
// the reference at the same UCI_Elo, 20 s + 0.2 s, with the node cap its
// plan had then. A change of a measured level's plan needs a new match.
struct LevelMeasure {
    int elo;
    uint64_t nodes;       // the plan's node cap
    int games;
    double score;         // per cent for Kerto
    double error;         // 95% interval, +- per cent
};
constexpr LevelMeasure LEVEL_MEASURES[] = {
    {1400, 1908, 100, 47.0, 9.7},
    {1800, 18000, 100, 56.5, 9.3},
    {2100, 180000, 101, 57.9, 9.1},
    {2300, 712604, 100, 51.0, 8.7},
    {LEVEL_MAX_ELO, 0, 100, 53.5, 8.6},  // full strength, the top of the range
};

// The plan of a level; LEVEL_MAX_ELO and above is inactive (full strength).
LevelPlan level_plan(int elo);
// The plan of the current settings (UCI_LimitStrength and UCI_Elo).
LevelPlan current_level();

// The candidate to play, given each candidate's loss against the best in
// centipawns (losses[0] is 0, the best), and a random 64-bit number. Only
// candidates within the plan's loss bound are taken.
int choose_level_candidate(const LevelPlan& plan, const int* losses_cp, int count, uint64_t random);
// A random number from the search thread's own generator.
uint64_t level_random();

// The plan of the search running now (inactive between searches); set by
// search_at_level on the search thread.
const LevelPlan& running_level();
// Runs `search` with the current settings' plan: its node cap (through
// level_node_limit) and depth cap; then, as long as the plan's time use
// asks, waits on the clock while a stop still ends the wait at once.
void search_at_level(int max_depth, void (*search)(int));
