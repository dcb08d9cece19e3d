# Tests of this area are registered here with kerto_add_test.
kerto_add_test(movegen_test
  SOURCES tests/movegen/attacks_test.cpp tests/movegen/movegen_test.cpp tests/movegen/captures_test.cpp
  LABELS movegen)
kerto_add_test(perft_test SOURCES tests/movegen/perft_test.cpp LABELS movegen)
kerto_add_test(chess960_test SOURCES tests/movegen/chess960_test.cpp LABELS movegen)
