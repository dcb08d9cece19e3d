# The extra programs, linked against the core.
# kerto-perft: leaf-node counts with the engine's own move generator.
add_executable(kerto-perft tools/perft.cpp)
target_link_libraries(kerto-perft PRIVATE kerto_core)
set_target_properties(kerto-perft PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
