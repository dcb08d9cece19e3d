# Tests of this area are registered here with kerto_add_test.
set(KERTO_BOOK_TEST_SUPPORT tests/book/book_support.cpp)
kerto_add_test(book_test SOURCES tests/book/book_test.cpp ${KERTO_BOOK_TEST_SUPPORT} LABELS book)
kerto_add_test(build_book_test SOURCES tests/book/build_book_test.cpp ${KERTO_BOOK_TEST_SUPPORT} LABELS book)
kerto_add_test(opening_lines_test SOURCES tests/book/opening_lines_test.cpp ${KERTO_BOOK_TEST_SUPPORT} LABELS book)
kerto_add_test(build_book_threaded_test SOURCES tests/book/build_book_threaded_test.cpp ${KERTO_BOOK_TEST_SUPPORT}
  LABELS threaded)
kerto_add_test(polyglot_test SOURCES tests/book/polyglot_test.cpp ${KERTO_BOOK_TEST_SUPPORT} LABELS book)
kerto_add_test(polyglot_oracle_test SOURCES tests/book/polyglot_oracle_test.cpp ${KERTO_BOOK_TEST_SUPPORT} LABELS book)
add_dependencies(polyglot_oracle_test kerto-book)
# The shipped book against the search it ships with: kerto-book-check must
# pass, so a change of the search comes with a book rebuilt for it. Its
# searches reach 18 plies: optimised builds without a sanitizer only.
if(NOT KERTO_SANITIZER AND CMAKE_BUILD_TYPE MATCHES "^(Release|RelWithDebInfo)$")
  add_test(NAME ShippedBook.EveryMoveItMayChooseIsWithinTheCheckLimit
    COMMAND kerto-book-check --book ${CMAKE_CURRENT_SOURCE_DIR}/data/openings.bin
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/testwork)
  set_tests_properties(ShippedBook.EveryMoveItMayChooseIsWithinTheCheckLimit PROPERTIES LABELS book TIMEOUT 900)
endif()
