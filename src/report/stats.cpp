// The four per-search counters.
#include "report/stats.h"

uint64_t stat_pos = 0;
uint64_t stat_qpos = 0;
uint64_t stat_moves = 0;
uint64_t stat_qmoves = 0;
