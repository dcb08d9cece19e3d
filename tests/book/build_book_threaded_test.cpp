// "minmaxbook" while the search thread is thinking: the build stops that
// search before it uses the position (run under ThreadSanitizer in CI).
#include <gtest/gtest.h>

#include "book/build_book.h"
#include "book_support.h"
#include "engine/game.h"
#include "engine/search_thread.h"
#include "search/settings.h"
#include "search/thread_flags.h"

namespace {

TEST(BuildBookThreadedTest, RunningSearchIsStoppedFirst) {
    TestDirectory directory;
    init_engine_for_tests();
    book_leaf_depth = 2 * ONE_PLY;
    write_book({make_book_entry(key_after(INITIAL, "e4"), 0.0f), make_book_entry(key_after(INITIAL, "d4"), 0.0f)});
    start_search_thread();
    book_disabled = true;  // the thread's search must not play from the book
    read_fen(INITIAL);
    wake_search();
    time_budget.max_us = 0;  // and must not end by itself
    time_budget.target_us = 0;
    const std::string output = capture_output([] { build_book(); });
    EXPECT_TRUE(search_idle());
    EXPECT_NE(output.find("previous: 2, now 2\n"), std::string::npos) << output;
    EXPECT_EQ(read_book_file(BUILT_BOOK_FILE_NAME).size(), 2u);
    book_leaf_depth = BOOK_LEAF_DEPTH;
}

}  // namespace
