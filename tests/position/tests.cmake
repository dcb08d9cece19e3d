# Tests of this area are registered here with kerto_add_test.
kerto_add_test(position_test
  SOURCES tests/position/position_test.cpp tests/position/make_move_test.cpp
          tests/position/keys_test.cpp tests/position/fen_test.cpp
  LABELS position)
