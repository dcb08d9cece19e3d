# Tests of this area are registered here with kerto_add_test.
kerto_add_test(search_test
  SOURCES tests/search/sort_moves_test.cpp tests/search/quiesce_test.cpp tests/search/alpha_beta_test.cpp
          tests/search/root_test.cpp tests/search/modern_test.cpp
          tests/search/move_picker_test.cpp tests/search/strength_test.cpp
  LABELS search)
# A process of its own: the signature needs a fresh engine state.
kerto_add_test(bench_signature_test SOURCES tests/search/bench_signature_test.cpp LABELS search)
# The parallel search: threaded, so it also runs under ThreadSanitizer.
kerto_add_test(search_threads_test SOURCES tests/search/threads_test.cpp LABELS threaded)
