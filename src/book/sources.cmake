target_sources(kerto_core PRIVATE
  src/book/book.cpp
  src/book/book_file.cpp
  src/book/build_book.cpp
  src/book/san.cpp
  src/book/opening_lines.cpp
  src/book/polyglot.cpp
  src/book/polyglot_export.cpp
  src/book/polyglot_keys.cpp
  src/book/embedded_book.cpp
)
# The shipped book, assembled into the binary: the engine plays from it when
# its working directory has no "openings.bin".
set(KERTO_BOOK_FILE "${CMAKE_CURRENT_SOURCE_DIR}/data/openings.bin" CACHE FILEPATH "The opening book compiled into the engine")
if(EXISTS ${KERTO_BOOK_FILE} AND EMSCRIPTEN)
  kerto_embed_bytes(src/book/embedded_book.cpp KERTO_BOOK_BYTES "${KERTO_BOOK_FILE}" kerto_book.inc)
elseif(EXISTS ${KERTO_BOOK_FILE})
  set_source_files_properties(src/book/embedded_book.cpp PROPERTIES
    COMPILE_DEFINITIONS "KERTO_BOOK_FILE=${KERTO_BOOK_FILE}"
    OBJECT_DEPENDS "${KERTO_BOOK_FILE}")
else()
  message(STATUS "No opening book at ${KERTO_BOOK_FILE}: the engine is built without one")
endif()
# A copy goes next to the engine as well, where it is read as a file: the
# same book, and tools and tests that start from build/ find it there.
if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/data/openings.bin)
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/openings.bin
  COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_CURRENT_SOURCE_DIR}/data/openings.bin ${CMAKE_BINARY_DIR}/openings.bin
  DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/data/openings.bin
  COMMENT "Copying the opening book next to the engine")
add_custom_target(kerto-openings ALL DEPENDS ${CMAKE_BINARY_DIR}/openings.bin)
endif()
