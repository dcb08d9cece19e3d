// Kerto: an xboard chess engine. The program entry.
#include "control/input.h"

int main(int argc, char** argv) { engine_main(argc, argv); }
