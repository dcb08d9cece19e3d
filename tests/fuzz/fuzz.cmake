# The libFuzzer targets (KERTO_FUZZ=ON, clang): one program per input
# surface, kerto-fuzz-NAME, each beside the engine in the build folder, and
# the target kerto-fuzz that builds them all. tools/fuzz/ runs them.
set(KERTO_FUZZ_TARGETS fen epd book_text polyglot book_file network training_data xboard uci)
set(KERTO_FUZZ_SOURCES)
foreach(name ${KERTO_FUZZ_TARGETS})
  list(APPEND KERTO_FUZZ_SOURCES tests/fuzz/${name}_target.cpp)
endforeach()
list(APPEND KERTO_FUZZ_SOURCES tests/fuzz/fuzz_support.cpp)

if(KERTO_FUZZ)
  add_library(kerto_fuzz_targets STATIC ${KERTO_FUZZ_SOURCES})
  target_link_libraries(kerto_fuzz_targets PUBLIC kerto_core)
  add_custom_target(kerto-fuzz)
  foreach(name ${KERTO_FUZZ_TARGETS})
    add_executable(kerto-fuzz-${name} tests/fuzz/fuzz_main.cpp)
    target_compile_definitions(kerto-fuzz-${name} PRIVATE KERTO_FUZZ_TARGET=${name}_target)
    target_link_libraries(kerto-fuzz-${name} PRIVATE kerto_fuzz_targets)
    target_link_options(kerto-fuzz-${name} PRIVATE -fsanitize=fuzzer)
    set_target_properties(kerto-fuzz-${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
    add_dependencies(kerto-fuzz kerto-fuzz-${name})
  endforeach()
endif()
