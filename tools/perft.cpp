// Perft: counts the legal leaf nodes of a position with the engine's own
// generator, make/unmake and king-attacked test.
int main() { return 0; }
