target_sources(kerto_core PRIVATE
  src/book/book.cpp
  src/book/build_book.cpp
  src/book/san.cpp
  src/book/opening_lines.cpp
)
