# The extra programs, linked against the core, each beside the engine in the
# build directory.
# Their shared headers are tools/common/*.h, included as "common/NAME.h".
function(kerto_tool name source)
  add_executable(${name} ${source})
  target_link_libraries(${name} PRIVATE kerto_core)
  target_include_directories(${name} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/tools)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
endfunction()

# kerto-perft: leaf-node counts with the engine's own move generator.
kerto_tool(kerto-perft tools/measure/perft.cpp)
# kerto-book: builds an openings.bin from opening lines (TSV or PGN move text).
kerto_tool(kerto-book tools/book/book_maker.cpp)
# kerto-uci-referee: games between two UCI engines, every move checked with
# the engine's own generator (tools/match/uci_match.sh runs it against stockfish).
kerto_tool(kerto-uci-referee tools/match/uci_referee.cpp)
# kerto-eval-bench: cost of one static evaluation (cache hits and misses)
# and of one table build; a measurement for Release builds.
kerto_tool(kerto-eval-bench tools/measure/eval_bench.cpp)
# kerto-bench: the benchmark positions to a fixed depth; prints "Bench: N"
# and the node rate (the loop of "kerto bench", whose count commits quote).
kerto_tool(kerto-bench tools/measure/bench.cpp)
# kerto-epd: an EPD test suite (bm/am in SAN) on any UCI engine at a fixed
# time a position; counts the solved positions (tools/measure/wac.sh runs it).
kerto_tool(kerto-epd tools/measure/epd_suite.cpp)
# kerto-book-check: the moves the book may choose in some positions, each
# searched alone to a fixed depth, against the best move there.
kerto_tool(kerto-book-check tools/book/book_check.cpp)
# kerto-datagen: training positions for the network from games of the
# Modern search against itself at a fixed node budget a move.
kerto_tool(kerto-datagen tools/nnue/datagen.cpp)
# ... and, with --from-pgn, from the PGN games of an OpenBench DATAGEN workload.
target_sources(kerto-datagen PRIVATE tools/nnue/pgn_records.cpp)
# kerto-syzygy-oracle: random positions of the Syzygy tables, the engine's
# probes and root move against the fathom program's (tools/syzygy/syzygy_oracle.sh).
kerto_tool(kerto-syzygy-oracle tools/syzygy/syzygy_oracle.cpp)
# The training data stream (files mapped and read as one, no copy), shared
# by the data check and the trainer.
add_library(kerto_nnue_data STATIC tools/nnue/data_stream.cpp)
target_link_libraries(kerto_nnue_data PUBLIC kerto_core)
target_include_directories(kerto_nnue_data PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/tools/nnue)
# kerto-data-check: the data files on the machine, their records and checksums.
kerto_tool(kerto-data-check tools/nnue/data_check.cpp)
target_link_libraries(kerto-data-check PRIVATE kerto_nnue_data)
# kerto-train: the network trainer in C++ (tools/nnue/train.py is the
# reference it is tested against).
kerto_tool(kerto-train tools/nnue/trainer/train.cpp)
target_sources(kerto-train PRIVATE tools/nnue/trainer/arch.cpp tools/nnue/trainer/features.cpp
  tools/nnue/trainer/model.cpp tools/nnue/trainer/network_io.cpp tools/nnue/trainer/kernels.cpp
  tools/nnue/trainer/checkpoint.cpp)
target_link_libraries(kerto-train PRIVATE kerto_nnue_data)
# The inner loops want the vectoriser at full strength; -ffp-contract=off and
# no fast-math still hold, so every build gives the same floats.
target_compile_options(kerto-train PRIVATE -O3)
# GCC 12's AVX-512 headers start conversions from an undefined register and
# warn of it at -O3.
set_source_files_properties(tools/nnue/trainer/kernels.cpp PROPERTIES COMPILE_OPTIONS -Wno-maybe-uninitialized)
# kerto-soak: the engine under a long load over both protocols, every
# answer, move and the resident memory checked (tools/fuzz/soak.sh).
kerto_tool(kerto-soak tools/fuzz/soak.cpp)
