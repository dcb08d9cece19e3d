# Tests of this area are registered here with kerto_add_test.
kerto_add_test(uci_time_test SOURCES tests/uci/uci_time_test.cpp LABELS uci)
kerto_add_test(uci_position_test SOURCES tests/uci/uci_position_test.cpp LABELS uci)
kerto_add_test(uci_info_test SOURCES tests/uci/uci_info_test.cpp LABELS uci)
kerto_add_test(uci_hash_test SOURCES tests/uci/uci_hash_test.cpp LABELS uci)
kerto_add_test(uci_transcript_test SOURCES tests/uci/uci_transcript_test.cpp tests/protocol/engine_process.cpp tests/protocol/scratch_directory.cpp LABELS threaded)
add_dependencies(uci_transcript_test kerto)
kerto_add_test(uci_strength_test SOURCES tests/uci/uci_strength_test.cpp tests/protocol/engine_process.cpp tests/protocol/scratch_directory.cpp LABELS threaded)
add_dependencies(uci_strength_test kerto)
# Timed searches of the real engine on a machine kept busy.
# One at a time: each loads every processor.
kerto_add_test(uci_time_load_test SOURCES tests/uci/uci_time_load_test.cpp tests/protocol/engine_process.cpp tests/protocol/scratch_directory.cpp LABELS uci SERIAL)
add_dependencies(uci_time_load_test kerto)
# More threads than processors through the real binary, in both protocols.
kerto_add_test(uci_many_threads_test SOURCES tests/uci/uci_many_threads_test.cpp tests/protocol/engine_process.cpp tests/protocol/scratch_directory.cpp LABELS threaded)
add_dependencies(uci_many_threads_test kerto)
