target_sources(kerto_core PRIVATE
  src/tablebase/syzygy.cpp
)
# The probing library (Debian's libfathom-dev). Without it the engine
# builds and runs without tables, and says so.
find_path(FATHOM_INCLUDE_DIR tbprobe.h)
find_library(FATHOM_LIBRARY fathom)
option(KERTO_SYZYGY "Endgame tables through the Syzygy probing library, when it is found" ON)
if(KERTO_SYZYGY AND FATHOM_INCLUDE_DIR AND FATHOM_LIBRARY)
  message(STATUS "Syzygy tables: probing through ${FATHOM_LIBRARY}")
  set_source_files_properties(src/tablebase/syzygy.cpp PROPERTIES COMPILE_DEFINITIONS KERTO_SYZYGY=1)
  target_include_directories(kerto_core PRIVATE ${FATHOM_INCLUDE_DIR})
  target_link_libraries(kerto_core PUBLIC ${FATHOM_LIBRARY})
else()
  message(STATUS "Syzygy tables: no probing library (libfathom-dev); the engine builds without tables")
endif()
