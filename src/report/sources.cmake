target_sources(kerto_core PRIVATE
  src/report/output.cpp
)
target_sources(kerto_core PRIVATE src/report/uci_info.cpp)
