# The engine's own control, shared by both protocol front ends.
target_sources(kerto_core PRIVATE
  src/engine/game.cpp
  src/engine/game_moves.cpp
  src/engine/search_thread.cpp
  src/engine/time_budget.cpp
  src/engine/startup.cpp
  src/engine/network_options.cpp
  src/engine/options.cpp
  src/engine/bench.cpp
  src/engine/openings.cpp
)
