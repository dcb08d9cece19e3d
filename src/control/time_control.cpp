// Playing modes and time control (first version: stubs).
#include "control/time_control.h"

GameClock game_clock{};
int move_counter = 0;

void reset_clocks() {}
void compute_time_budget() {}
