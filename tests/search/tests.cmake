# Tests of this area are registered here with kerto_add_test.
kerto_add_test(search_test
  SOURCES tests/search/classic/sort_moves_test.cpp tests/search/classic/quiesce_test.cpp
          tests/search/classic/alpha_beta_test.cpp tests/search/classic/root_test.cpp
          tests/search/modern/modern_test.cpp tests/search/modern/move_picker_test.cpp
          tests/search/modern/tunables_test.cpp
          tests/search/strength_test.cpp tests/search/numa_nodes_test.cpp
  LABELS search)
# A process of its own: the signature needs a fresh engine state.
kerto_add_test(bench_signature_test SOURCES tests/search/bench_signature_test.cpp LABELS search)
# The parallel search: threaded, so it also runs under ThreadSanitizer.
kerto_add_test(search_threads_test SOURCES tests/search/threads_test.cpp LABELS threaded)
# A tuning build searches the normal build's tree at its defaults.
if(KERTO_TUNE)
  add_test(NAME TuneBuild.TheDefaultsSearchTheNormalTree
    COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/tests/search/modern/tune_build_test.sh $<TARGET_FILE:kerto> ${CMAKE_CURRENT_SOURCE_DIR}/README.md)
  set_tests_properties(TuneBuild.TheDefaultsSearchTheNormalTree PROPERTIES LABELS search TIMEOUT 300)
endif()
