target_sources(kerto_core PRIVATE
  src/eval/constants.cpp
  src/eval/tables.cpp
  src/eval/dump.cpp
  src/eval/pawnless_kings.cpp
  src/eval/evaluate.cpp
)
