target_sources(kerto_core PRIVATE
  src/movegen/attacks.cpp
  src/movegen/movegen.cpp
  src/movegen/captures.cpp
  src/movegen/castling.cpp
  src/movegen/legal.cpp
  src/movegen/perft.cpp
)
