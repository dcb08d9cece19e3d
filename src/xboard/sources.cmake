# The xboard front end.
target_sources(kerto_core PRIVATE
  src/xboard/commands.cpp
  src/xboard/finished_search.cpp
  src/xboard/move_input.cpp
  src/xboard/move_text.cpp
  src/xboard/time_control.cpp
  src/xboard/test_commands.cpp
  src/xboard/game_commands.cpp
  src/xboard/options.cpp
)
