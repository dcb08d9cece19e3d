# What both styles share.
target_sources(kerto_core PRIVATE
  src/search/hash_table.cpp
  src/search/main_table.cpp
  src/search/memory_plan.cpp
  src/search/shared_state.cpp
)
target_sources(kerto_core PRIVATE
  src/search/results.cpp
  src/search/root_common.cpp
  src/search/tablebase_root.cpp
  src/search/search_root.cpp
  src/search/strength.cpp
)
# The Classic search and its table.
target_sources(kerto_core PRIVATE
  src/search/classic/tt.cpp
  src/search/classic/sort_moves.cpp
  src/search/classic/quiesce.cpp
  src/search/classic/alpha_beta.cpp
  src/search/classic/root.cpp
)
# The Modern search.
target_sources(kerto_core PRIVATE
  src/search/modern/transposition.cpp
  src/search/modern/see.cpp
  src/search/modern/move_picker.cpp
  src/search/modern/node_search.cpp
  src/search/modern/root.cpp
  src/search/modern/threads.cpp
  src/search/modern/tunables.cpp
)
