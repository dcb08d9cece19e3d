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
  src/search/modern/turns.cpp
)
# Memory nodes through Debian's libnuma (libnuma-dev). Without it the engine
# builds and runs as on a machine of one node.
target_sources(kerto_core PRIVATE src/search/numa_nodes.cpp)
find_path(NUMA_INCLUDE_DIR numa.h)
find_library(NUMA_LIBRARY numa)
option(KERTO_NUMA "Threads and tables placed on the memory nodes through libnuma, when it is found" ON)
if(KERTO_NUMA AND NOT EMSCRIPTEN AND NUMA_INCLUDE_DIR AND NUMA_LIBRARY)
  message(STATUS "NUMA: threads and tables placed through ${NUMA_LIBRARY}")
  set_source_files_properties(src/search/numa_nodes.cpp PROPERTIES COMPILE_DEFINITIONS KERTO_NUMA=1)
  target_include_directories(kerto_core PRIVATE ${NUMA_INCLUDE_DIR})
  target_link_libraries(kerto_core PUBLIC ${NUMA_LIBRARY})
else()
  message(STATUS "NUMA: no libnuma (libnuma-dev); the engine builds as for a machine of one node")
endif()
