# Tests of the engine's shared floor: the game position and its upkeep.
kerto_add_test(game_test SOURCES tests/engine/game_test.cpp LABELS engine)
