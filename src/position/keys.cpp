#include "position/keys.h"

PieceSquareKeys key_table[13][128];

void seed_random(uint32_t) {}
uint32_t next_random32() { return 0; }
uint64_t next_random64() { return 0; }
void init_keys() {}
int repetition_insert(Position&) { return 0; }
void repetition_remove(Position&) {}
