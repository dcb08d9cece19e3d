target_sources(kerto_core PRIVATE
  src/search/hash_table.cpp
  src/search/tt.cpp
  src/search/shared_state.cpp
)
target_sources(kerto_core PRIVATE
  src/search/results.cpp
  src/search/sort_moves.cpp
  src/search/quiesce.cpp
  src/search/alpha_beta.cpp
  src/search/root.cpp
)
