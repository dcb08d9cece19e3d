// The parallel Modern search: legal results with helpers, stops while they
// run, a thread count changed between searches, one thread as exact as the
// single-threaded search, and node counts of all threads together; more
// threads than processors, which take turns. Under ThreadSanitizer these
// also check that the threads share nothing but the main table and the flags.
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "search/modern/modern.h"
#include "search/modern/threads.h"
#include "search/modern/turns.h"
#include "search/numa_nodes.h"
#include "search_fixture.h"

namespace {

using namespace search_test;

class ThreadsTest : public SearchTest {
protected:
    void SetUp() override {
        SearchTest::SetUp();
        settings.style = SearchStyle::Modern;
        modern_new_game();
    }
    void TearDown() override {
        settings.threads = 1;
        modern::set_search_threads(1);
        SearchTest::TearDown();
    }
};

bool variation_is_legal(Position& p) {
    int made = 0;
    bool legal = root_pv_length > 0 && same_move(root_pv[0], best_move);
    for (; legal && made < root_pv_length; ++made) {
        legal = legal_in(p, root_pv[made]);
        if (!legal) break;
        make_move(p, root_pv[made]);
        p.side_to_move = -p.side_to_move;
    }
    for (; made > 0; --made) {
        p.side_to_move = -p.side_to_move;
        unmake_move(p);
    }
    return legal;
}

TEST_F(ThreadsTest, ParallelSearchesGiveLegalMovesAndVariations) {
    settings.threads = 4;
    const char* fens[] = {
        START_FEN,
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -",
        "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - -",
        "6k1/5ppp/8/8/8/8/8/R5K1 w - -",
    };
    for (const char* fen : fens) {
        Position& p = setup(fen);
        const Snapshot before(p);
        search_root(9 * ONE_PLY);
        ASSERT_FALSE(is_no_move(best_move)) << fen;
        EXPECT_TRUE(legal_in(p, best_move)) << fen;
        EXPECT_TRUE(variation_is_legal(p)) << fen;
        EXPECT_EQ(Snapshot(p).diff(before), "") << fen;
        EXPECT_EQ(modern::search_threads(), 4);
        // The report counts every thread's nodes (a helper may find the
        // search over before it has made a move).
        EXPECT_GE(stat_moves + stat_qmoves, modern::main_context().moves + modern::main_context().qmoves) << fen;
    }
}

// A stop from another thread ends the main thread and every helper; the
// next search starts from idle helpers.
TEST_F(ThreadsTest, AStopEndsTheHelpersToo) {
    settings.threads = 3;
    for (int round = 0; round < 3; ++round) {
        Position& p = setup("r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -");
        std::atomic<bool> ended{false};
        std::thread search([&ended] {
            search_root(REGULAR_DEPTH_LIMIT);
            ended = true;
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(30 + 20 * round));
        // The root clears the flag when it starts, which on a busy machine
        // can come after the sleep: the stop is repeated until the search
        // has ended, as the engine's own stop does.
        while (!ended) {
            abort_search = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        search.join();
        ASSERT_FALSE(is_no_move(best_move));
        EXPECT_TRUE(legal_in(p, best_move));
    }
}

TEST_F(ThreadsTest, TheThreadCountChangesBetweenSearches) {
    // One thread gives exactly the single-threaded search.
    Position& p = setup(START_FEN);
    search_root(8 * ONE_PLY);
    const uint64_t single = stat_moves + stat_qmoves;
    const Move single_move = best_move;
    for (int threads : {4, 2, 6, 1}) {
        settings.threads = threads;
        setup("8/pp3k2/2p1qp2/2P5/5P2/1R2p1rp/PP2R3/4K2Q b - -");
        search_root(7 * ONE_PLY);
        EXPECT_EQ(modern::search_threads(), threads);
        EXPECT_TRUE(legal_in(current_position, best_move)) << threads;
    }
    modern_new_game();
    setup(START_FEN);
    search_root(8 * ONE_PLY);
    EXPECT_EQ(stat_moves + stat_qmoves, single);
    EXPECT_TRUE(same_move(best_move, single_move));
    (void)p;
}

// More threads than processors: the helpers beyond take turns, a search
// to a depth and a stop from another thread both end with a legal move, and
// a new game empties every helper's tables.
TEST_F(ThreadsTest, MoreThreadsThanProcessorsSearchAndStop) {
    settings.threads = usable_processors() + 3;
    Position& p = setup("r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -");
    search_root(6 * ONE_PLY);
    EXPECT_EQ(modern::search_threads(), settings.threads.load());
    ASSERT_FALSE(is_no_move(best_move));
    EXPECT_TRUE(legal_in(p, best_move));
    EXPECT_TRUE(variation_is_legal(p));
    modern_new_game();
    std::atomic<bool> ended{false};
    std::thread search([&ended] {
        search_root(REGULAR_DEPTH_LIMIT);
        ended = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    while (!ended) {
        abort_search = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    search.join();
    ASSERT_FALSE(is_no_move(best_move));
    EXPECT_TRUE(legal_in(p, best_move));
}

// The line of turns alone, with threads that sleep on their seats as the
// helpers do: never more in turn than the slots, each gets turns until its
// work is done (a turn passes on after 64 ms), and a release wakes only
// those that had begun, counting the others.
struct Line {
    explicit Line(int n) : seats(static_cast<size_t>(n)), pointers(static_cast<size_t>(n)) {
        for (int i = 0; i < n; ++i) pointers[static_cast<size_t>(i)] = &seats[static_cast<size_t>(i)];
    }
    std::vector<modern::Seat> seats;
    std::vector<modern::Seat*> pointers;
};

TEST(Turns, NoMoreInTurnThanTheSlotsAndEveryHelperFinishes) {
    constexpr int HELPERS = 12, SLOTS = 3, UNITS = 400;  // 80 ms of work each: more than a turn
    Line line(HELPERS);
    std::atomic<int> in_turn{0}, most{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < HELPERS; ++i)
        threads.emplace_back([&, i] {
            modern::Seat& seat = line.seats[static_cast<size_t>(i)];
            modern::sit(&seat);
            modern::wait_for_bell(seat);  // the first turn
            seat.since = std::chrono::steady_clock::now();
            for (int unit = 0; unit < UNITS; ++unit) {
                const int now = ++in_turn;
                for (int seen = most.load(); now > seen && !most.compare_exchange_weak(seen, now);) {
                }
                std::this_thread::sleep_for(std::chrono::microseconds(200));  // a unit of work, in turn
                --in_turn;
                modern::pass_turn();
            }
            modern::end_turn();
        });
    modern::open_turns(line.pointers.data(), HELPERS, SLOTS);
    for (std::thread& t : threads) t.join();
    EXPECT_LE(most.load(), SLOTS);
    EXPECT_GE(most.load(), 1);
    EXPECT_EQ(modern::turn_waiters.load(), 0);
    EXPECT_EQ(modern::release_turns(), 0);
}

TEST(Turns, AReleaseWakesOnlyThoseThatHadBegun) {
    constexpr int HELPERS = 8, SLOTS = 2;
    Line line(HELPERS);
    std::atomic<bool> stop{false};
    std::atomic<int> woken_to_leave{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < HELPERS; ++i)
        threads.emplace_back([&, i] {
            modern::Seat& seat = line.seats[static_cast<size_t>(i)];
            modern::sit(&seat);
            modern::wait_for_bell(seat);
            if (!seat.begun) {
                ++woken_to_leave;  // rung after the release: never had a turn
                return;
            }
            seat.since = std::chrono::steady_clock::now();
            while (!stop) {
                modern::pass_turn();
                std::this_thread::yield();
            }
            modern::end_turn();
        });
    modern::open_turns(line.pointers.data(), HELPERS, SLOTS);
    EXPECT_EQ(modern::turn_waiters.load(), HELPERS - SLOTS) << "in line for their first turns";
    stop = true;
    const int not_begun = modern::release_turns();
    EXPECT_EQ(modern::turn_waiters.load(), 0);
    EXPECT_GE(not_begun, 1);
    EXPECT_LE(not_begun, HELPERS - SLOTS);
    // Those that had not begun still sleep: the next job wakes them.
    int rung = 0;
    for (modern::Seat& seat : line.seats)
        if (!seat.begun) {
            modern::ring(seat);
            ++rung;
        }
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(rung, not_begun);
    EXPECT_EQ(woken_to_leave.load(), not_begun);
}

}  // namespace
