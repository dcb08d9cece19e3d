# Tests of this area are registered here with kerto_add_test.
set(KERTO_BOOK_TEST_SUPPORT tests/book/book_support.cpp)
kerto_add_test(book_test SOURCES tests/book/book_test.cpp ${KERTO_BOOK_TEST_SUPPORT} LABELS book)
kerto_add_test(build_book_test SOURCES tests/book/build_book_test.cpp ${KERTO_BOOK_TEST_SUPPORT} LABELS book)
kerto_add_test(opening_lines_test SOURCES tests/book/opening_lines_test.cpp ${KERTO_BOOK_TEST_SUPPORT} LABELS book)
kerto_add_test(book_maker_test SOURCES tests/book/book_maker_test.cpp ${KERTO_BOOK_TEST_SUPPORT} LABELS book)
add_dependencies(book_maker_test kerto-book kerto-book-check)
kerto_add_test(build_book_threaded_test SOURCES tests/book/build_book_threaded_test.cpp ${KERTO_BOOK_TEST_SUPPORT}
  LABELS threaded)
kerto_add_test(polyglot_test SOURCES tests/book/polyglot_test.cpp ${KERTO_BOOK_TEST_SUPPORT} LABELS book)
kerto_add_test(polyglot_oracle_test SOURCES tests/book/polyglot_oracle_test.cpp ${KERTO_BOOK_TEST_SUPPORT} LABELS book)
add_dependencies(polyglot_oracle_test kerto-book)
