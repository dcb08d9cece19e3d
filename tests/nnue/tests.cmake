# Tests of the network floor.
kerto_add_test(nnue_test
  SOURCES tests/nnue/network_test.cpp tests/nnue/training_record_test.cpp
  LABELS nnue)
# The check-file test below runs the engine.
add_dependencies(nnue_test kerto)
# The built-in network against the check file the trainer wrote with it.
add_test(NAME NnueBuiltIn.TheEngineEvaluatesTheCheckPositionsAsTheTrainerDid
  COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/tests/nnue/check_network.sh ${CMAKE_BINARY_DIR}/kerto "" ${CMAKE_CURRENT_SOURCE_DIR}/data/kerto.nnue.check
  WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/testwork)
set_tests_properties(NnueBuiltIn.TheEngineEvaluatesTheCheckPositionsAsTheTrainerDid PROPERTIES LABELS nnue)
