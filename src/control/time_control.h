// Playing modes, time-control commands and the per-search time budget.
#pragma once

#include <cstdint>

struct GameClock {
    int64_t time_left_us[3];   // [side + 1]
    int32_t moves_to_go[3];
    int clock_index;           // side whose clock runs
    double last_stamp_us;
};
extern GameClock game_clock;
extern int move_counter;

void reset_clocks();
void compute_time_budget();
