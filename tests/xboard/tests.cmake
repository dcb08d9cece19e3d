# Tests of the xboard front end: move input, time control, the interpreter's
# transcripts (in-process, no search thread), game flows with the thread, and
# the test and benchmark commands.
kerto_add_test(move_text_test SOURCES tests/xboard/move_text_test.cpp tests/xboard/xboard_fixture.cpp LABELS xboard)
kerto_add_test(time_control_test SOURCES tests/xboard/time_control_test.cpp tests/xboard/xboard_fixture.cpp LABELS xboard)
kerto_add_test(interpreter_test SOURCES tests/xboard/interpreter_test.cpp tests/xboard/xboard_fixture.cpp LABELS xboard)
kerto_add_test(game_flow_test SOURCES tests/xboard/game_flow_test.cpp tests/xboard/xboard_fixture.cpp LABELS threaded)
kerto_add_test(test_commands_test SOURCES tests/xboard/test_commands_test.cpp ${KERTO_BOOK_TEST_SUPPORT} LABELS xboard)
kerto_add_test(game_commands_test SOURCES tests/xboard/game_commands_test.cpp tests/xboard/xboard_fixture.cpp LABELS threaded)
kerto_add_test(book_commands_test SOURCES tests/xboard/book_commands_test.cpp tests/xboard/xboard_fixture.cpp ${KERTO_BOOK_TEST_SUPPORT} LABELS xboard)
kerto_add_test(network_commands_test SOURCES tests/xboard/network_commands_test.cpp tests/xboard/xboard_fixture.cpp LABELS threaded)
kerto_add_test(syzygy_commands_test SOURCES tests/xboard/syzygy_commands_test.cpp tests/xboard/xboard_fixture.cpp LABELS threaded)
