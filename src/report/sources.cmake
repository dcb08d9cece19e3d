target_sources(kerto_core PRIVATE
  src/report/output.cpp
  src/report/stats.cpp
  src/report/game_log.cpp
  src/report/thinking.cpp
)
target_sources(kerto_core PRIVATE src/report/uci_info.cpp src/report/wdl_model.cpp)
