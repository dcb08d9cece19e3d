# Tests of the network floor.
kerto_add_test(nnue_test
  SOURCES tests/nnue/network_test.cpp tests/nnue/training_record_test.cpp tests/nnue/datagen_test.cpp
  LABELS nnue)
# The pipeline and check-file tests below run these programs.
add_dependencies(nnue_test kerto kerto-datagen)
# Data generator, trainer and engine together; needs Debian's python3-torch.
add_test(NAME NnuePipeline.GeneratedDataTrainsANetworkTheEngineReadsExactly
  COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/tests/nnue/pipeline_test.sh ${CMAKE_BINARY_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
set_tests_properties(NnuePipeline.GeneratedDataTrainsANetworkTheEngineReadsExactly PROPERTIES
  LABELS nnue SKIP_RETURN_CODE 77 TIMEOUT 600)
# The built-in network against the check file the trainer wrote with it.
add_test(NAME NnueBuiltIn.TheEngineEvaluatesTheCheckPositionsAsTheTrainerDid
  COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/tests/nnue/check_network.sh ${CMAKE_BINARY_DIR}/kerto "" ${CMAKE_CURRENT_SOURCE_DIR}/data/kerto.nnue.check
  WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/testwork)
set_tests_properties(NnueBuiltIn.TheEngineEvaluatesTheCheckPositionsAsTheTrainerDid PROPERTIES LABELS nnue)
# The trainer's unit tests.
add_test(NAME NnueTrainer.UnitTests COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/tests/nnue/trainer_test.sh ${CMAKE_CURRENT_SOURCE_DIR})
set_tests_properties(NnueTrainer.UnitTests PROPERTIES LABELS nnue SKIP_RETURN_CODE 77 TIMEOUT 300)
