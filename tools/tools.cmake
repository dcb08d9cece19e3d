# The extra programs, linked against the core.
# kerto-perft: leaf-node counts with the engine's own move generator.
add_executable(kerto-perft tools/perft.cpp)
target_link_libraries(kerto-perft PRIVATE kerto_core)
set_target_properties(kerto-perft PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
# kerto-book: builds an openings.bin from opening lines (TSV or PGN move text).
add_executable(kerto-book tools/book_maker.cpp)
target_link_libraries(kerto-book PRIVATE kerto_core)
set_target_properties(kerto-book PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
# kerto-uci-referee: games between two UCI engines, every move checked with
# the engine's own generator (tools/uci_match.sh runs it against stockfish).
add_executable(kerto-uci-referee tools/uci_referee.cpp)
target_link_libraries(kerto-uci-referee PRIVATE kerto_core)
set_target_properties(kerto-uci-referee PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
# kerto-eval-bench: cost of one static evaluation (cache hits and misses)
# and of one table build; a measurement for Release builds.
add_executable(kerto-eval-bench tools/eval_bench.cpp)
target_link_libraries(kerto-eval-bench PRIVATE kerto_core)
set_target_properties(kerto-eval-bench PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
# kerto-bench: the benchmark positions to a fixed depth; prints "Bench: N"
# (the node count commits quote) and the node rate.
add_executable(kerto-bench tools/bench.cpp)
target_link_libraries(kerto-bench PRIVATE kerto_core)
set_target_properties(kerto-bench PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
# kerto-epd: an EPD test suite (bm/am in SAN) on any UCI engine at a fixed
# time a position; counts the solved positions (tools/wac.sh runs it).
add_executable(kerto-epd tools/epd_suite.cpp)
target_link_libraries(kerto-epd PRIVATE kerto_core)
set_target_properties(kerto-epd PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
# kerto-book-check: the moves the book may choose in some positions, each
# searched alone to a fixed depth, against the best move there.
add_executable(kerto-book-check tools/book_check.cpp)
target_link_libraries(kerto-book-check PRIVATE kerto_core)
set_target_properties(kerto-book-check PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
