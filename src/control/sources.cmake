target_sources(kerto_core PRIVATE
  src/control/shared_state.cpp
)
target_sources(kerto_core PRIVATE src/control/game.cpp)
target_sources(kerto_core PRIVATE src/control/uci.cpp)
target_sources(kerto_core PRIVATE src/control/test_commands.cpp)
