target_sources(kerto_core PRIVATE
  src/book/book.cpp
  src/book/build_book.cpp
  src/book/san.cpp
  src/book/opening_lines.cpp
  src/book/polyglot.cpp
  src/book/polyglot_export.cpp
  src/book/polyglot_keys.cpp
)
# The shipped book goes next to the engine, which reads "openings.bin" from
# its working directory (start build/kerto from build/).
if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/data/openings.bin)
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/openings.bin
  COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_CURRENT_SOURCE_DIR}/data/openings.bin ${CMAKE_BINARY_DIR}/openings.bin
  DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/data/openings.bin
  COMMENT "Copying the opening book next to the engine")
add_custom_target(kerto-openings ALL DEPENDS ${CMAKE_BINARY_DIR}/openings.bin)
endif()
