# Tests of the tools, in folders named as the tools' own.

# kerto-perft through the real program.
kerto_add_test(perft_tool_test SOURCES tests/tools/measure/perft_tool_test.cpp LABELS movegen)
add_dependencies(perft_tool_test kerto-perft)

# kerto-book and kerto-book-check end to end.
kerto_add_test(book_maker_test SOURCES tests/tools/book/book_maker_test.cpp ${KERTO_BOOK_TEST_SUPPORT} LABELS book)
add_dependencies(book_maker_test kerto-book kerto-book-check)

# kerto-datagen through the real program.
kerto_add_test(datagen_test SOURCES tests/tools/nnue/datagen_test.cpp LABELS nnue)
add_dependencies(datagen_test kerto-datagen)
# kerto-datagen --from-pgn: the fixture through the real program, the reader in-process.
kerto_add_test(pgn_records_test SOURCES tests/tools/nnue/pgn_records_test.cpp tools/nnue/pgn_records.cpp LABELS nnue)
target_include_directories(pgn_records_test PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/tools)
add_dependencies(pgn_records_test kerto-datagen)

# The training data read as one stream, and kerto-data-check.
kerto_add_test(data_stream_test SOURCES tests/tools/nnue/data_stream_test.cpp LABELS nnue)
target_link_libraries(data_stream_test PRIVATE kerto_nnue_data)
add_dependencies(data_stream_test kerto-data-check)

# Data generator, trainer and engine together; needs Debian's python3-torch.
add_test(NAME NnuePipeline.GeneratedDataTrainsANetworkTheEngineReadsExactly
  COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/tests/tools/nnue/pipeline_test.sh ${CMAKE_BINARY_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
set_tests_properties(NnuePipeline.GeneratedDataTrainsANetworkTheEngineReadsExactly PROPERTIES
  LABELS nnue SKIP_RETURN_CODE 77 TIMEOUT 600)

# kerto-train through the real program.
kerto_add_test(trainer_program_test SOURCES tests/tools/nnue/trainer_program_test.cpp LABELS nnue)
add_dependencies(trainer_program_test kerto kerto-datagen kerto-train)

# kerto-train against the reference trainer; needs Debian's python3-torch.
add_test(NAME NnueTrainerAgreement.TheTwoTrainersReachTheSameLossAndTheEngineReadsBoth
  COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/tests/tools/nnue/trainer_agreement_test.sh ${CMAKE_BINARY_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
set_tests_properties(NnueTrainerAgreement.TheTwoTrainersReachTheSameLossAndTheEngineReadsBoth PROPERTIES
  LABELS nnue SKIP_RETURN_CODE 77 TIMEOUT 600)

# The trainer's unit tests.
add_test(NAME NnueTrainer.UnitTests COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/tests/tools/nnue/trainer_test.sh ${CMAKE_CURRENT_SOURCE_DIR})
set_tests_properties(NnueTrainer.UnitTests PROPERTIES LABELS nnue SKIP_RETURN_CODE 77 TIMEOUT 300)

# The SPSA driver against a stand-in match with a known optimum.
find_package(Python3 COMPONENTS Interpreter)
if(Python3_FOUND)
  add_test(NAME Spsa.DriverMovesTowardTheOptimumAndResumes
    COMMAND ${Python3_EXECUTABLE} -m unittest tests/tools/tune/spsa_test.py
    WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR})
  set_tests_properties(Spsa.DriverMovesTowardTheOptimumAndResumes PROPERTIES LABELS search TIMEOUT 120)
endif()

# OpenBench's own client code (../shared/vendor/openbench-client) against the
# engine "make EXE=" builds: its bench check and its genfens collector.
# Skipped where the client code or a python3 with requests is missing. The
# make build is a Release build whatever this one is: the sanitizer builds
# leave it to the plain one.
if(KERTO_SANITIZER STREQUAL "")
  add_test(NAME OpenBenchClient.BenchAndGenfensPassTheClientsOwnCode
    COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/tests/tools/openbench/client_test.sh ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_BINARY_DIR} 2)
  set_tests_properties(OpenBenchClient.BenchAndGenfensPassTheClientsOwnCode PROPERTIES
    LABELS openbench SKIP_RETURN_CODE 77 TIMEOUT 1500)
endif()
