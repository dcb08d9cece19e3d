# Tests of the engine's shared floor: the game position and its upkeep.
kerto_add_test(game_test SOURCES tests/engine/game_test.cpp LABELS engine)
# The table of options against both protocols' renderings and the README.
kerto_add_test(options_test SOURCES tests/engine/options_test.cpp tests/xboard/xboard_fixture.cpp LABELS engine)
# The opening generator's Chess960 start positions against their table.
kerto_add_test(openings_test SOURCES tests/engine/openings_test.cpp LABELS engine)
