# Protocol tests: golden transcripts through the real binary, and the
# random-input test of the interpreter.
kerto_add_test(protocol_test SOURCES tests/protocol/protocol_test.cpp tests/protocol/engine_process.cpp tests/protocol/scratch_directory.cpp tests/xboard/xboard_fixture.cpp LABELS threaded)
add_dependencies(protocol_test kerto)
# kerto bench on the command line, against kerto-bench and the README.
kerto_add_test(bench_arguments_test SOURCES tests/protocol/bench_arguments_test.cpp tests/protocol/engine_process.cpp tests/protocol/scratch_directory.cpp
  LABELS protocol)
add_dependencies(bench_arguments_test kerto kerto-bench)
# kerto genfens on the command line, as OpenBench's client runs it.
kerto_add_test(genfens_arguments_test SOURCES tests/protocol/genfens_arguments_test.cpp tests/protocol/engine_process.cpp tests/protocol/scratch_directory.cpp
  LABELS protocol)
add_dependencies(genfens_arguments_test kerto)
kerto_add_test(fuzz_test SOURCES tests/protocol/fuzz_test.cpp tests/xboard/xboard_fixture.cpp LABELS threaded)
# A game in a real xboard window under Xvfb with a take-back while the engine
# ponders (tools/gui/xboard_takeback.sh; skipped where xboard, xvfb-run or xdotool
# is missing).
add_test(NAME XboardWindow.TakeBackThenTheGameGoesOn
  COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/tools/gui/xboard_takeback.sh -e $<TARGET_FILE:kerto>
          -o ${CMAKE_BINARY_DIR}/testwork/xboard_takeback)
set_tests_properties(XboardWindow.TakeBackThenTheGameGoesOn PROPERTIES SKIP_RETURN_CODE 2 LABELS gui TIMEOUT 300)
kerto_add_test(strength_protocol_test SOURCES tests/protocol/strength_protocol_test.cpp tests/protocol/engine_process.cpp tests/protocol/scratch_directory.cpp
  LABELS threaded)
add_dependencies(strength_protocol_test kerto)
