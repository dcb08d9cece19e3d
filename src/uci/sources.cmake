# The UCI front end.
target_sources(kerto_core PRIVATE
  src/uci/uci.cpp
  src/uci/uci_position.cpp
  src/uci/uci_time.cpp
)
