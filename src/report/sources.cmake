target_sources(kerto_core PRIVATE
  src/report/output.cpp
)
