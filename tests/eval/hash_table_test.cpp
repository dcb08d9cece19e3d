// Hash table sizing, and the main table's clear, store and probe rules.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "eval/evaluate.h"
#include "search/classic/tt.h"

namespace {

// --- Sizing ----------------------------------------------------------------

struct SizingCase {
    // The generator at the foot of the instantiation turns this into the test's name suffix, so it
    // may hold only letters, digits and underscores and must be unique among the rows.
    const char* name;
    uint32_t entry_size;
    bool bucketed;
    // Signed, because zero, negative and INT64_MIN requests are rows too; those must come out as
    // the smallest table, one bucket or one entry.
    int64_t request;
    uint64_t entry_count;
};

class SizingTest : public testing::TestWithParam<SizingCase> {};

// The bucket of every key stays inside the main table: slot 1 of the last
// bucket is the last entry.
void expect_buckets_inside(const HashTableDescriptor& t) {
    // The values at both ends of the 32-bit range and around its middle are where a scaled index
    // would first leave the table. The function returns the index of slot 0, hence the + 1 for
    // slot 1.
    const uint32_t probes[] = {0u, 1u, 2u, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFEu, 0xFFFFFFFFu, 0x12345678u, 0xDEADBEEFu};
    for (uint32_t low : probes) ASSERT_LT(main_bucket_entry(t, low) + 1, t.entry_count) << std::hex << low;
    // The seed must not be zero, since the xorshift step below maps zero to zero. Being fixed, it
    // gives the same 10000 keys on every run.
    uint64_t x = 0x9E3779B97F4A7C15ull;
    for (int i = 0; i < 10000; ++i) {
        x ^= x << 13, x ^= x >> 7, x ^= x << 17;
        const uint64_t entry = main_bucket_entry(t, static_cast<uint32_t>(x));
        // A bucket is two neighbouring entries, so slot 0 has an even index; an odd one would pair
        // halves of two buckets.
        ASSERT_EQ(entry % 2, 0u);
        ASSERT_LT(entry + 1, t.entry_count);
    }
}

TEST_P(SizingTest, EntriesZeroFilledWithEveryIndexInside) {
    const SizingCase& c = GetParam();
    HashTableDescriptor t{.entry_size = c.entry_size, .bucketed = c.bucketed};
    EXPECT_TRUE(size_hash_table(t, c.request));
    ASSERT_NE(t.entries, nullptr);
    // A bucket or cache entry must not straddle two cache lines.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(t.entries) % 64, 0u);
    EXPECT_EQ(t.entry_count, c.entry_count);
    EXPECT_EQ(t.byte_size, c.entry_count * c.entry_size);
    EXPECT_TRUE(t.untouched);
    if (c.bucketed) {
        EXPECT_EQ(t.bucket_count * 2, t.entry_count);
        expect_buckets_inside(t);
    } else {
        // Masking only works for a power of two of entries, so these tables round down further
        // than the main table: 8388608 / 12 is 699050, which becomes 524288 entries and a mask of
        // 0x7FFFF.
        EXPECT_EQ(t.index_mask, c.entry_count - 1);
    }
    const unsigned char* bytes = static_cast<const unsigned char*>(t.entries);
    for (uint64_t i = 0; i < t.byte_size; ++i) ASSERT_EQ(bytes[i], 0) << "byte " << i;
    release_hash_table(t);
}

// Bucketed rows expect the whole 24-byte buckets of the request, times two: 33554432 / 24 gives
// 1398101 buckets, so 2796202 entries. The other rows expect the largest power of two of entries
// that fits. A request too small for either still gives one bucket or one entry.
INSTANTIATE_TEST_SUITE_P(
    Requests, SizingTest,
    testing::Values(SizingCase{"main_start_up_24mb", 12, true, 25165824, 2097152},
                    SizingCase{"main_32mb_whole", 12, true, 33554432, 2796202},
                    SizingCase{"main_1mb_whole", 12, true, 1048576, 87380},
                    SizingCase{"pawn_8mb", 12, false, 8388608, 524288},
                    SizingCase{"piece_8mb", 8, false, 8388608, 1048576},
                    SizingCase{"main_three_entries_is_one_bucket", 12, true, 36, 2},
                    SizingCase{"main_exactly_one_bucket", 12, true, 24, 2},
                    SizingCase{"main_below_one_bucket", 12, true, 23, 2},
                    SizingCase{"main_zero", 12, true, 0, 2},
                    SizingCase{"main_negative", 12, true, -1048576, 2},
                    SizingCase{"main_most_negative", 12, true, INT64_MIN, 2},
                    SizingCase{"cache_zero", 8, false, 0, 1},
                    SizingCase{"cache_below_one_entry", 12, false, 11, 1},
                    SizingCase{"cache_negative", 12, false, -7, 1}),
    [](const testing::TestParamInfo<SizingCase>& info) { return std::string(info.param.name); });

// Sizes up to a few GB, powers of two and not: the main table takes every
// whole bucket of the request, and a probe of any key stays inside. The
// pages are never touched, so the large ones cost address space only.
TEST(Sizing, MainTableTakesTheWholeRequest) {
    // The 64-bit type matters: 4096 * MB is 2^32, which would overflow an int product.
    constexpr int64_t MB = 1 << 20;
    const int64_t requests[] = {1 * MB, 3 * MB, 24 * MB, 100 * MB, 1000 * MB, 1536 * MB, 2048 * MB, 3000 * MB, 4096 * MB};
    for (int64_t request : requests) {
        HashTableDescriptor t{.entry_size = 12, .bucketed = true};
        ASSERT_TRUE(size_hash_table(t, request)) << request / MB << " MB";
        EXPECT_LE(t.byte_size, static_cast<uint64_t>(request));
        // 24 bytes is one bucket of two 12-byte entries. For 1 MB, 43690 buckets take 1048560
        // bytes and leave 16 over, less than another bucket needs.
        EXPECT_GT(t.byte_size + 24, static_cast<uint64_t>(request)) << "within one bucket of the request";
        EXPECT_EQ(hash_table_bytes(12, true, request), t.byte_size);
        expect_buckets_inside(t);
        release_hash_table(t);
    }
}

// At a power of two of buckets the index is the old mask of key bits 1 and
// up (complemented for Black): the start-up size keeps its trees.
TEST(Sizing, PowerOfTwoBucketCountsIndexByTheKeysLowBits) {
    // The descriptor's fields are filled in by hand and no entries are allocated, so even 2^31
    // buckets, which would take 48 GiB, can be tested for their index alone.
    for (uint64_t buckets : {1ull, 2ull, 1024ull, 1ull << 20, 1ull << 31}) {
        HashTableDescriptor t{.entry_size = 12, .bucketed = true};
        t.bucket_count = buckets;
        t.entry_count = 2 * buckets;
        // For a power of two, bit_width(buckets - 1) is its logarithm: 1024 buckets give
        // bit_width(1023) = 10 and a rotation of 11. One bucket gives bit_width(0) = 0 and a
        // rotation of 1.
        t.index_rotation = 1 + static_cast<uint32_t>(std::bit_width(buckets - 1));
        // Subtracting 2 rather than 1 leaves bit 0 clear, so the masked key is the even index of a
        // slot 0: 1024 buckets are 2048 entries and a mask of 0x7FE. With one bucket the mask is 0
        // and every key maps to entry 0. The largest case gives 0xFFFFFFFE, which still fits 32
        // bits.
        const uint32_t mask = static_cast<uint32_t>(t.entry_count - 2);
        for (uint32_t low : {0u, 0x0Cu, 0x12345678u, 0xFFFFFFFFu, 0x80000001u, 0xDEADBEEFu})
            EXPECT_EQ(main_bucket_entry(t, low), low & mask) << buckets << " buckets, key " << std::hex << low;
    }
}

// Every bucket of a count that is not a power of two gets its share.
TEST(Sizing, BucketsOfAnyCountAreEvenlyUsed) {
    HashTableDescriptor t{.entry_size = 12, .bucketed = true};
    t.bucket_count = 3000;
    t.entry_count = 6000;
    // bit_width rounds up for a count between powers of two: 2999 needs 12 bits, so the rotation
    // is 13.
    t.index_rotation = 1 + static_cast<uint32_t>(std::bit_width(t.bucket_count - 1));
    std::vector<int> hits(t.bucket_count);
    uint64_t x = 0x2545F4914F6CDD1Dull;
    for (int i = 0; i < 300000; ++i) {
        x ^= x << 13, x ^= x >> 7, x ^= x << 17;
        // Halving the entry index gives the bucket number.
        ++hits[main_bucket_entry(t, static_cast<uint32_t>(x)) / 2];
    }
    const auto [least, most] = std::minmax_element(hits.begin(), hits.end());
    // 300000 keys over 3000 buckets average 100 each with a standard deviation near 10, so the
    // limits of 50 and 150 lie about five deviations out. The fixed seed keeps the outcome the
    // same from run to run.
    EXPECT_GT(*least, 50) << "100 expected in each";
    EXPECT_LT(*most, 150);
}

// A request beyond the machine's memory is refused: a table in use stays
// as it was, entries included; a descriptor without one still gets a
// working table.
TEST(Sizing, RequestBeyondTheMachineIsRefused) {
    const uint64_t physical = static_cast<uint64_t>(sysconf(_SC_PAGESIZE)) * sysconf(_SC_PHYS_PAGES);
    // A quarter more than the physical memory: a machine with 16 GiB is asked for 20 GiB. This
    // tests a plausible oversized request, next to the extreme INT64_MAX.
    const int64_t beyond = static_cast<int64_t>(physical + (physical >> 2));
    HashTableDescriptor t{.entry_size = 12, .bucketed = true};
    ASSERT_TRUE(size_hash_table(t, 1 << 20));
    // This copies the descriptor with its pointer, not the entries behind it. The value 77 written
    // into one entry below is what shows that the contents survive as well.
    const HashTableDescriptor before = t;
    static_cast<HashEntry*>(t.entries)[5].check = 77;
    for (int64_t request : {beyond, INT64_MAX}) {
        EXPECT_FALSE(size_hash_table(t, request));
        EXPECT_EQ(t.entries, before.entries);
        EXPECT_EQ(t.byte_size, before.byte_size);
        EXPECT_EQ(t.bucket_count, before.bucket_count);
        EXPECT_EQ(static_cast<HashEntry*>(t.entries)[5].check, 77u) << "the entries stay";
    }
    release_hash_table(t);
    // With the table released there is nothing to keep. False here means the request was not met
    // as asked, not that no table exists: the checks below expect at least one bucket, within
    // physical memory.
    EXPECT_FALSE(size_hash_table(t, INT64_MAX));
    ASSERT_NE(t.entries, nullptr);
    EXPECT_GE(t.entry_count, 2u);
    EXPECT_LE(t.byte_size, physical);
    expect_buckets_inside(t);
    release_hash_table(t);
}

// Touching writes the pages once; a cleared table is no longer untouched.
TEST(Sizing, TouchingOnSeveralThreadsZeroesEveryByte) {
    HashTableDescriptor t{.entry_size = 12, .bucketed = true};
    ASSERT_TRUE(size_hash_table(t, 100 << 20));
    // Writing through the pointer leaves the untouched flag set, so the call below still does its
    // work. With every byte non-zero beforehand, a zero found later must come from that call.
    std::memset(t.entries, 0x5A, t.byte_size);  // as if a search had written it
    touch_hash_table(t, 4);
    EXPECT_FALSE(t.untouched);
    const unsigned char* bytes = static_cast<const unsigned char*>(t.entries);
    // A step of 4093 is just under 4096, so samples land in successive 4 KiB pages at an offset
    // that shifts by three bytes each time. The step can miss the end of the table, so the last
    // byte is checked separately.
    for (uint64_t i = 0; i < t.byte_size; i += 4093) ASSERT_EQ(bytes[i], 0) << i;
    ASSERT_EQ(bytes[t.byte_size - 1], 0);
    std::memset(t.entries, 0x5A, 64);
    // The flag is now false, so this call must return without writing. Otherwise it would wipe
    // live entries.
    touch_hash_table(t, 4);
    EXPECT_EQ(bytes[0], 0x5A) << "a touched table is left alone";
    release_hash_table(t);
}

TEST(Sizing, ResizeReplacesTheTableWithAZeroedOne) {
    HashTableDescriptor t{.entry_size = 8};
    size_hash_table(t, 4096);
    std::memset(t.entries, 0xAB, t.byte_size);
    // Shrinking from 512 entries to 256 after filling the old table with 0xAB makes reused memory
    // visible: if the allocator hands the same block back, it must still read as zero.
    size_hash_table(t, 2048);
    ASSERT_EQ(t.entry_count, 256u);
    const unsigned char* bytes = static_cast<const unsigned char*>(t.entries);
    for (uint64_t i = 0; i < t.byte_size; ++i) ASSERT_EQ(bytes[i], 0);
    release_hash_table(t);
}

TEST(Sizing, StartUpDescriptorsCarryTheirEntrySizes) {
    EXPECT_EQ(main_hash.entry_size, 12u);
    EXPECT_TRUE(main_hash.bucketed);
    EXPECT_EQ(pawn_hash.entry_size, 12u);
    EXPECT_EQ(white_piece_hash.entry_size, 8u);
    EXPECT_EQ(black_piece_hash.entry_size, 8u);
    EXPECT_FALSE(pawn_hash.bucketed || white_piece_hash.bucketed || black_piece_hash.bucketed);
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define KERTO_UNDER_SANITIZER 1
#endif

// With the address space limited, a first large request halves until it
// fits; a later one leaves the table in use.
TEST(SizingDeathTest, AllocationFailureHalvesTheRequest) {
#ifdef KERTO_UNDER_SANITIZER
    GTEST_SKIP() << "sanitizers reserve the address space themselves";
#else
    // In this style GoogleTest runs the test binary afresh for the child, rather than continuing
    // in a plain fork. The address space limit is set in that child only and does not affect the
    // tests that follow.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child's exit code tells what failed: 2 for reading the mapping size, 3 for setting the
    // limit, 1 for the table itself. 2 GiB of 8-byte entries would be 2^28, so a halved table must
    // have fewer than that, yet at least 2^20, which is 8 MiB.
    EXPECT_EXIT(
        {
            rlimit limit{};
            getrlimit(RLIMIT_AS, &limit);
            // Current mappings plus 256 MiB: 2 GiB of entries cannot fit.
            std::FILE* statm = std::fopen("/proc/self/statm", "r");
            unsigned long pages = 0;
            if (!statm || std::fscanf(statm, "%lu", &pages) != 1) std::_Exit(2);
            std::fclose(statm);
            limit.rlim_cur = pages * sysconf(_SC_PAGESIZE) + (256ul << 20);
            if (setrlimit(RLIMIT_AS, &limit) != 0) std::_Exit(3);
            HashTableDescriptor t{.entry_size = 8};
            size_hash_table(t, int64_t{2} << 30);
            bool halved = t.entries && t.entry_count >= (1u << 20) && t.entry_count < (1u << 28);
            // A table in use stays when a larger one does not fit.
            const uint64_t kept = t.entry_count;
            halved = halved && !size_hash_table(t, int64_t{2} << 30) && t.entries && t.entry_count == kept;
            std::_Exit(halved ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
#endif
}

// --- Main table --------------------------------------------------------------

Position& keyed(uint64_t key, int side) {
    // One object serves every call, so a second call changes the position an earlier reference
    // points to. Use the result before calling again, and do not hold two of them at once.
    static Position p;
    p.position_key = key;
    p.side_to_move = side;
    return p;
}

Move make(SquareOffset from, SquareOffset to, uint8_t type) {
    Move m{};
    m.from = from;
    m.to = to;
    m.type = type;
    return m;
}

const Move no_move{};

// Keys that share a bucket (same low half) but are different positions.
constexpr uint64_t KEY_A = 0x111111110000000Cull;
constexpr uint64_t KEY_B = 0x222222220000000Cull;
constexpr uint64_t KEY_C = 0x333333330000000Cull;

class MainHashTest : public testing::Test {
protected:
    // The order matters: sizing leaves zero-filled entries that count as live, and only the clear
    // marks them stale. 64 * 12 bytes are 768, or 32 buckets of 24.
    void SetUp() override {
        size_hash_table(main_hash, 64 * 12);  // 64 entries, 32 buckets
        clear_main_hash();
    }
    // The window of -1000 to 1000 lies well outside the scores these tests use, so none of them
    // reaches a limit. The tests of the bound and of the move call hash_store directly.
    static void store(uint64_t key, PlyDepth depth, Score score, int side = 1) {
        hash_store(keyed(key, side), depth, score, -1000.0f, 1000.0f, no_move, 0);
    }
    // Points at slot 0 of the bucket, so callers read slot 1 as element 1.
    static HashEntry* bucket(uint64_t key, int side = 1) { return main_hash_bucket(keyed(key, side), side); }
};

TEST_F(MainHashTest, ClearMarksEveryEntryStaleAndEmpty) {
    store(KEY_A, 256, 1.0f);
    clear_main_hash();
    const HashEntry* e = static_cast<const HashEntry*>(main_hash.entries);
    for (uint64_t i = 0; i < main_hash.entry_count; ++i) {
        ASSERT_EQ(e[i].stale, 1u);
        ASSERT_EQ(e[i].check, 0u);
        ASSERT_EQ(e[i].depth16, 0);
        ASSERT_EQ(e[i].score64, 0);
        ASSERT_EQ(e[i].bound, 0u);
        ASSERT_EQ(e[i].from_idx | e[i].to_idx | e[i].move_type | e[i].terminal, 0u);
    }
    // Both sides are probed because each side maps the same key to its own bucket.
    for (uint64_t key : {KEY_A, KEY_B, KEY_C, uint64_t{0x0000000100000000ull}})
        for (int side : {1, -1}) EXPECT_EQ(hash_probe(keyed(key, side)), nullptr);
}

// The clear writes blocks of eight entries; smaller tables and the last
// entries of any table must be reached as well.
TEST_F(MainHashTest, ClearReachesEveryEntryOfEveryTableSize) {
    for (uint32_t entries : {2u, 4u, 8u, 16u, 64u}) {
        size_hash_table(main_hash, static_cast<int64_t>(entries) * 12);
        ASSERT_EQ(main_hash.entry_count, entries);
        // A non-zero pattern in every byte makes any entry the clear skips show up. Sizes 2 and 4
        // are smaller than one block of eight, and 8 is exactly one.
        std::memset(main_hash.entries, 0xA5, main_hash.byte_size);
        clear_main_hash();
        const HashEntry* e = static_cast<const HashEntry*>(main_hash.entries);
        for (uint32_t i = 0; i < entries; ++i) {
            const HashEntry& x = e[i];
            ASSERT_EQ(x.stale, 1u) << entries << " entries, entry " << i;
            ASSERT_EQ(x.check | static_cast<uint32_t>(x.score64) | static_cast<uint32_t>(x.depth16), 0u) << i;
            // With the unused and padding fields included, this covers the rest of the entry, so
            // no bits of the pattern may survive anywhere.
            ASSERT_EQ(x.from_idx | x.to_idx | x.move_type | x.terminal | x.bound | x.unused | x.padding, 0u) << i;
        }
    }
}

TEST_F(MainHashTest, ShallowerResultForTheSamePositionChangesNothing) {
    store(KEY_A, 512, 1.0f);
    store(KEY_A, 256, 2.0f);
    HashEntry* b = bucket(KEY_A);
    // The entry keeps the upper half of the key; the lower half is already spent on choosing the
    // bucket.
    EXPECT_EQ(b[0].check, KEY_A >> 32);
    EXPECT_EQ(b[0].depth16, 512);
    EXPECT_EQ(b[0].score64, 64);
    EXPECT_EQ(b[1].stale, 1u) << "slot 1 untouched";
}

// An equal depth is enough to replace the entry: the second store wins at 256, then the third at
// 768, whose score of 3.0 is kept as 3 * 64 = 192.
TEST_F(MainHashTest, DeeperOrEqualResultForTheSamePositionOverwritesSlot0) {
    store(KEY_A, 256, 1.0f);
    store(KEY_A, 256, 2.0f);
    store(KEY_A, 768, 3.0f);
    HashEntry* b = bucket(KEY_A);
    EXPECT_EQ(b[0].depth16, 768);
    EXPECT_EQ(b[0].score64, 192);
    EXPECT_EQ(b[1].stale, 1u) << "the same position is never copied to slot 1";
}

TEST_F(MainHashTest, LiveEntryOfLowerOrEqualDepthMovesToSlot1) {
    // 256 tests the tie and 512 the deeper newcomer. In both cases A must arrive in slot 1 with
    // its depth and score intact.
    for (PlyDepth depth_b : {256, 512}) {
        clear_main_hash();
        store(KEY_A, 256, 1.0f);
        store(KEY_B, depth_b, 2.0f);
        HashEntry* b = bucket(KEY_A);
        EXPECT_EQ(b[0].check, KEY_B >> 32) << depth_b;
        EXPECT_EQ(b[0].depth16, depth_b);
        EXPECT_EQ(b[1].check, KEY_A >> 32);
        EXPECT_EQ(b[1].depth16, 256);
        EXPECT_EQ(b[1].score64, 64);
        EXPECT_EQ(b[1].stale, 0u);
    }
}

TEST_F(MainHashTest, DeeperLiveEntrySendsTheNewResultToSlot1EvenOverADeeperOne) {
    store(KEY_C, 4096, 3.0f);
    store(KEY_A, 4096, 1.0f);  // A in slot 0, C (as deep) moved to slot 1
    // B is shallower than A, so slot 0 stays. Slot 1 has no depth test of its own: C goes although
    // its depth is 4096 against B's 256.
    store(KEY_B, 256, 2.0f);
    HashEntry* b = bucket(KEY_A);
    EXPECT_EQ(b[0].check, KEY_A >> 32);
    EXPECT_EQ(b[0].depth16, 4096);
    EXPECT_EQ(b[1].check, KEY_B >> 32);
    EXPECT_EQ(b[1].depth16, 256);
    EXPECT_EQ(hash_probe(keyed(KEY_C, 1)), nullptr) << "C was overwritten";
}

TEST_F(MainHashTest, StaleSlot0IsWrittenEvenWhenItLooksDeeper) {
    store(KEY_A, -256, 1.0f);  // cleared entries have depth 0 > -256
    HashEntry* b = bucket(KEY_A);
    EXPECT_EQ(b[0].check, KEY_A >> 32);
    EXPECT_EQ(b[0].depth16, -256);
    EXPECT_EQ(b[0].stale, 0u);
    // Slot 1 still being stale shows that the cleared entry was overwritten in place, not moved
    // along as a live one would be.
    EXPECT_EQ(b[1].stale, 1u);
}

TEST_F(MainHashTest, FreshlySizedZeroEntryIsLiveAndMovesToSlot1) {
    size_hash_table(main_hash, 64 * 12);  // zero-filled, not cleared: stale 0
    store(KEY_A, 256, 1.0f);
    HashEntry* b = bucket(KEY_A);
    EXPECT_EQ(b[0].check, KEY_A >> 32);
    // The zero entry has depth 0, not above 256, and a check that differs from A's, so it is
    // treated as another position's result and moved. A table must therefore be cleared after
    // sizing if its slots are to count as empty.
    EXPECT_EQ(b[1].check, 0u);
    EXPECT_EQ(b[1].stale, 0u);
}

TEST_F(MainHashTest, ColoursOfTheSameKeyUseDifferentBuckets) {
    EXPECT_NE(bucket(KEY_A, 1), bucket(KEY_A, -1));
    // White uses the key's low bits, Black their complement (a power of
    // two of buckets: a mask of bits 1 and up).
    HashEntry* base = static_cast<HashEntry*>(main_hash.entries);
    ASSERT_EQ(main_hash.bucket_count, 32u);
    EXPECT_EQ(bucket(KEY_A, 1) - base, 0x0C);
    // The complement of 0x0C under the mask 62 is 50, where White's index for the same key is 12.
    EXPECT_EQ(bucket(KEY_A, -1) - base, static_cast<long>(~0x0Cu & 62u));
    store(KEY_A, 256, 1.0f, 1);
    EXPECT_NE(hash_probe(keyed(KEY_A, 1)), nullptr);
    EXPECT_EQ(hash_probe(keyed(KEY_A, -1)), nullptr);
    store(KEY_A, 256, -1.0f, -1);
    ASSERT_NE(hash_probe(keyed(KEY_A, -1)), nullptr);
    // The score keeps the sign it was stored with; it is not turned round for Black.
    EXPECT_EQ(hash_probe(keyed(KEY_A, -1))->score64, -64);
    EXPECT_EQ(hash_probe(keyed(KEY_A, 1))->score64, 64);
}

TEST_F(MainHashTest, ProbeFindsSlot1AndNothingForOtherPositions) {
    store(KEY_A, 256, 1.0f);
    store(KEY_B, 256, 2.0f);
    const HashEntry* a = hash_probe(keyed(KEY_A, 1));
    ASSERT_NE(a, nullptr);
    // B has the same depth as A, so storing it moved A to slot 1. The probe must compare both
    // slots.
    EXPECT_EQ(a, bucket(KEY_A) + 1);
    EXPECT_EQ(hash_probe(keyed(KEY_B, 1)), bucket(KEY_A));
    EXPECT_EQ(hash_probe(keyed(KEY_C, 1)), nullptr);
    // The upper half still equals A's, so only the index tells them apart: the low half 0x1C leads
    // to entry 28 instead of 12.
    EXPECT_EQ(hash_probe(keyed(KEY_A ^ 0x10, 1)), nullptr) << "another bucket";
}

struct ScoreCase {
    Score score;
    int16_t score64;
};

// The halves show the rounding: 0.0078125 * 64 is 0.5 and gives 0, 0.0234375 gives 1.5 and 2,
// 0.0390625 gives 2.5 and 2. The ends of the 16-bit range are -512, stored as -32768, and
// 511.984375, stored as 32767.
TEST_F(MainHashTest, ScoreIsStoredIn64thsRoundedToEven) {
    const ScoreCase cases[] = {
        {1.0f, 64},          {-0.0078125f, 0},   {0.0078125f, 0},      {0.0234375f, 2},
        {0.0390625f, 2},     {-0.0234375f, -2},  {0.01f, 1},           {-0.125f, -8},
        {511.0f, 32704},     {-512.0f, -32768},  {511.984375f, 32767}, {0.0f, 0},
    };
    for (const ScoreCase& c : cases) {
        clear_main_hash();
        store(KEY_A, 256, c.score);
        EXPECT_EQ(bucket(KEY_A)[0].score64, c.score64) << c.score;
    }
}

struct BoundCase {
    Score score, alpha, beta;
    int terminal;
    uint8_t bound;
};

// Both edges of the window count as outside it: a score equal to alpha is an upper bound and one
// equal to beta a lower bound. A terminal result is exact wherever it falls, as with -512 below
// alpha and 0 equal to alpha.
TEST_F(MainHashTest, BoundFollowsTheWindowUnlessTerminal) {
    const BoundCase cases[] = {
        {0.5f, 0.0f, 1.0f, 0, BOUND_EXACT},   {0.0f, 0.0f, 1.0f, 0, BOUND_UPPER},
        {-3.0f, 0.0f, 1.0f, 0, BOUND_UPPER},  {1.0f, 0.0f, 1.0f, 0, BOUND_LOWER},
        {7.0f, 0.0f, 1.0f, 0, BOUND_LOWER},   {-512.0f, 0.0f, 1.0f, 1, BOUND_EXACT},
        {0.0f, 0.0f, 0.015625f, 1, BOUND_EXACT},
    };
    for (const BoundCase& c : cases) {
        clear_main_hash();
        hash_store(keyed(KEY_A, 1), 256, c.score, c.alpha, c.beta, no_move, c.terminal);
        const HashEntry& e = bucket(KEY_A)[0];
        EXPECT_EQ(e.bound, c.bound) << c.score << " in " << c.alpha << ".." << c.beta;
        EXPECT_EQ(e.terminal, static_cast<unsigned>(c.terminal));
    }
}

TEST_F(MainHashTest, MoveFieldsRoundTripThroughTheEntry) {
    // One rank is 64 in these offsets, so E1 + 64 is E2, E1 + 192 is E4 and H8 - 64 is H7. A8 to
    // H1 covers squares at opposite corners, and the empty move must come back as zeros.
    const Move moves[] = {make(E1 + 64, E1 + 192, DoublePawnPush), make(E1, G1, CastleKingSide),
                          make(H8 - 64, H8, PromoteRook), make(A8, H1, Normal), no_move};
    for (const Move& m : moves) {
        clear_main_hash();
        hash_store(keyed(KEY_B, -1), 1024, 0.25f, 0.0f, 1.0f, m, 0);
        const HashEntry* e = hash_probe(keyed(KEY_B, -1));
        ASSERT_NE(e, nullptr);
        // The entry holds the square offset divided by 4, which loses nothing as long as the
        // offsets are multiples of 4. Code that reads a move back must multiply again.
        EXPECT_EQ(e->from_idx * 4, m.from);
        EXPECT_EQ(e->to_idx * 4, m.to);
        EXPECT_EQ(e->move_type, m.type);
        EXPECT_EQ(e->stale, 0u);
        EXPECT_EQ(e->depth16, 1024);
        EXPECT_EQ(e->score64, 16);
        EXPECT_EQ(e->check, KEY_B >> 32);
    }
}

}  // namespace
