target_sources(kerto_core PRIVATE
  src/control/search_thread.cpp
  src/control/game_moves.cpp
  src/control/input.cpp
  src/control/startup.cpp
  src/control/commands.cpp
  src/control/move_input.cpp
  src/control/time_control.cpp
)
target_sources(kerto_core PRIVATE src/control/game.cpp)
target_sources(kerto_core PRIVATE src/control/uci.cpp)
target_sources(kerto_core PRIVATE src/control/test_commands.cpp)
target_sources(kerto_core PRIVATE src/control/uci_position.cpp src/control/uci_time.cpp)
