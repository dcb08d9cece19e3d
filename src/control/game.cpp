/*
 * Holds the root move list and fills current_position from FEN.
 */
#include "control/game.h"

#include "position/fen.h"

Move root_moves[MAX_MOVES];
Move* root_moves_end = root_moves;

int read_fen(const char* text) { return parse_fen(current_position, text); }
// Empties the list; old moves stay in the array.
void prepare_root() { root_moves_end = root_moves; }
void setup_start_position() { read_fen(START_FEN); }
