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
set_tests_properties(XboardWindow.TakeBackThenTheGameGoesOn PROPERTIES SKIP_RETURN_CODE 2 LABELS gui TIMEOUT 300
  RESOURCE_LOCK gui)
# Whole games in gnome-chess and pychess over both protocols, and pychess's
# analysis from a book position, each in a real window under Xvfb
# (tools/gui; skipped where the program, xvfb-run, xdotool or ImageMagick
# is missing). One at a time: each runs a GUI and two engines.
foreach(gui_test
    "GnomeChess.XboardGame|gnome_chess_game.sh|-p;xboard"
    "GnomeChess.UciGame|gnome_chess_game.sh|-p;uci"
    "Pychess.UciGame|pychess_game.sh|-p;uci"
    "Pychess.XboardGame|pychess_game.sh|-p;xboard"
    "Pychess.UciAnalysisFromABookPosition|pychess_analysis.sh|-p;uci"
    "Pychess.XboardAnalysisFromABookPosition|pychess_analysis.sh|-p;xboard")
  string(REPLACE "|" ";" gui_fields "${gui_test}")
  list(GET gui_fields 0 gui_name)
  list(GET gui_fields 1 gui_script)
  list(SUBLIST gui_fields 2 -1 gui_args)
  add_test(NAME ${gui_name}
    COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/tools/gui/${gui_script} -e $<TARGET_FILE:kerto> ${gui_args}
            -o ${CMAKE_BINARY_DIR}/testwork/gui/${gui_name})
  set_tests_properties(${gui_name} PROPERTIES SKIP_RETURN_CODE 2 LABELS gui TIMEOUT 300 RESOURCE_LOCK gui)
endforeach()
kerto_add_test(strength_protocol_test SOURCES tests/protocol/strength_protocol_test.cpp tests/protocol/engine_process.cpp tests/protocol/scratch_directory.cpp
  LABELS threaded)
add_dependencies(strength_protocol_test kerto)
