# The Syzygy tables against the oracle program.
kerto_add_test(syzygy_oracle_test SOURCES tests/tablebase/syzygy_oracle_test.cpp LABELS tablebase)
target_include_directories(syzygy_oracle_test PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/tools)
