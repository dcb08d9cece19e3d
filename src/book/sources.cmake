target_sources(kerto_core PRIVATE
  src/book/book.cpp
  src/book/build_book.cpp
)
