// The Hash and Threads options in process: what they size, and where the
// tables get their first touch (isready, ucinewgame) so that the first
// search does not pay for it.
#include "eval/evaluate.h"
#include "search/memory_plan.h"
#include "search/settings.h"
#include "uci_fixture.h"

namespace {

using namespace uci_fixture;

// The main table of the plan: its whole buckets.
uint64_t planned_main_table(int64_t total, int threads) {
    return hash_table_bytes(MAIN_HASH_ENTRY_SIZE, true, plan_memory(total, threads).main_table);
}

bool all_untouched(bool untouched) {
    for (const HashTableDescriptor* t : {&main_hash, &pawn_hash, &white_piece_hash, &black_piece_hash})
        if (t->untouched != untouched) return false;
    return true;
}

TEST(UciHash, ThreadsSharesOutAgainAndIsreadyOrUcinewgameTouchTheTables) {
    ensure_engine();
    CapturedOutput out;
    constexpr int64_t TOTAL = int64_t{16} << 20;
    run("setoption name Hash value 16");
    EXPECT_EQ(main_hash.byte_size, planned_main_table(TOTAL, 1));
    EXPECT_TRUE(all_untouched(true)) << "sized, not yet touched";
    run("isready");
    EXPECT_TRUE(all_untouched(false));
    run("setoption name Threads value 3");
    EXPECT_EQ(settings.threads.load(), 3);
    EXPECT_EQ(main_hash.byte_size, planned_main_table(TOTAL, 3))
        << "the helpers' caches come out of the total at once";
    EXPECT_TRUE(main_hash.untouched);
    run("ucinewgame");
    EXPECT_TRUE(all_untouched(false));
    run("setoption name Threads value 3");
    run("isready");
    EXPECT_FALSE(main_hash.untouched) << "the same count changes nothing";
    run("setoption name Threads value 1");
    EXPECT_EQ(main_hash.byte_size, planned_main_table(TOTAL, 1));
    const std::string text = out.text();
    EXPECT_NE(text.find("info string Hash 16 MB in use: main table 10.5 MB, evaluation caches 5.5 MB\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("readyok\n"), std::string::npos);
}

}  // namespace
