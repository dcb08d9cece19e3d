# Protocol tests: golden transcripts through the real binary, and the
# random-input test of the interpreter.
kerto_add_test(protocol_test SOURCES tests/protocol/protocol_test.cpp tests/protocol/engine_process.cpp LABELS threaded)
add_dependencies(protocol_test kerto)
kerto_add_test(fuzz_test SOURCES tests/protocol/fuzz_test.cpp tests/xboard/xboard_fixture.cpp LABELS threaded)
