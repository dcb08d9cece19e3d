# Tests of this area are registered here with kerto_add_test.
kerto_add_test(search_test
  SOURCES tests/search/classic/sort_moves_test.cpp tests/search/classic/quiesce_test.cpp
          tests/search/classic/alpha_beta_test.cpp tests/search/classic/root_test.cpp
          tests/search/modern/modern_test.cpp tests/search/modern/move_picker_test.cpp
          tests/search/strength_test.cpp
  LABELS search)
# A process of its own: the signature needs a fresh engine state.
kerto_add_test(bench_signature_test SOURCES tests/search/bench_signature_test.cpp LABELS search)
# The parallel search: threaded, so it also runs under ThreadSanitizer.
kerto_add_test(search_threads_test SOURCES tests/search/threads_test.cpp LABELS threaded)
