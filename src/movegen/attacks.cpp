#include "movegen/attacks.h"

int square_attacked_by_white(const Position&, SquareOffset) { return 0; }
int square_attacked_by_black(const Position&, SquareOffset) { return 0; }
int king_attacked(const Position&, int) { return 0; }
int mark_check_squares(Position&) { return 0; }
int bare_kings_draw(const Position&, Score&) { return 0; }
