target_sources(kerto_core PRIVATE
  src/eval/tables.cpp
  src/eval/evaluate.cpp
)
