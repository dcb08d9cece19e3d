target_sources(kerto_core PRIVATE
  src/position/position.cpp
  src/position/keys.cpp
  src/position/make_move.cpp
  src/position/fen.cpp
)
