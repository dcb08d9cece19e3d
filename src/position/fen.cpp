#include "position/fen.h"

int parse_fen(Position& p, const char*) { clear_position(p); return 1; }
char* write_fen(const Position&, char* buffer) { buffer[0] = 0; return buffer; }
void print_board(const Position&, std::FILE*) {}
