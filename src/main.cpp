// Kerto: an xboard chess engine. The program entry.
#include "entry/entry.h"

int main(int argc, char** argv) { engine_main(argc, argv); }
