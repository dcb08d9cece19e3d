target_sources(kerto_core PRIVATE
  src/control/input.cpp
  src/control/commands.cpp
  src/control/finished_search.cpp
  src/control/move_input.cpp
  src/control/time_control.cpp
)
target_sources(kerto_core PRIVATE src/control/uci.cpp)
target_sources(kerto_core PRIVATE src/control/test_commands.cpp)
target_sources(kerto_core PRIVATE src/control/uci_position.cpp src/control/uci_time.cpp)
