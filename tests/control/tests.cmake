# Tests of the engine control: move input, time control, the interpreter's
# transcripts (in-process, no search thread) and game flows with the thread.
kerto_add_test(move_input_test SOURCES tests/control/move_input_test.cpp tests/control/control_fixture.cpp LABELS control)
kerto_add_test(time_control_test SOURCES tests/control/time_control_test.cpp tests/control/control_fixture.cpp LABELS control)
kerto_add_test(interpreter_test SOURCES tests/control/interpreter_test.cpp tests/control/control_fixture.cpp LABELS control)
kerto_add_test(game_flow_test SOURCES tests/control/game_flow_test.cpp tests/control/control_fixture.cpp LABELS threaded)
