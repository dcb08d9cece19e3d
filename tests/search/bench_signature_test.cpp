// The bench signature: the node count of the built-in benchmark positions,
// each searched to a fixed depth in this fresh process, without time limits.
// Any change to the search, the move generator or the evaluation changes it.
// When it changes on purpose, update the constant below together with the
// change and say in the commit message why the count moved.
#include <cstdio>

#include "search/bench_positions.h"
#include "search/modern/modern.h"
#include "search_fixture.h"

namespace {

using namespace search_test;

constexpr PlyDepth SIGNATURE_DEPTH = 5 * ONE_PLY;

// stat_pos + stat_qpos summed over the 33 positions (what "bench" reports)
// and stat_moves + stat_qmoves (the nodes of the thinking output).
// Last updated: first version of the search.
constexpr uint64_t SIGNATURE_GENERATED = 18671578;
constexpr uint64_t SIGNATURE_NODES = 5892822;

TEST(BenchSignature, NodeCountsOfTheBenchmarkPositionsAreUnchanged) {
    init_engine_once();
    reset_switches();
    uint64_t generated = 0, nodes = 0;
    for (int i = 0; i < BENCH_POSITION_COUNT; ++i) {
        ASSERT_EQ(read_fen(BENCH_POSITIONS[i]), 0) << BENCH_POSITIONS[i];
        search_root(SIGNATURE_DEPTH);
        ASSERT_FALSE(is_no_move(best_move)) << BENCH_POSITIONS[i];
        const uint64_t g = stat_pos + stat_qpos, n = stat_moves + stat_qmoves;
        std::printf("position %2d: %10llu generated, %10llu nodes, best %s, score %.4f\n", i,
                    static_cast<unsigned long long>(g), static_cast<unsigned long long>(n),
                    move_name(best_move).c_str(), static_cast<double>(root_score));
        generated += g;
        nodes += n;
    }
    std::printf("total: %llu generated, %llu nodes\n", static_cast<unsigned long long>(generated),
                static_cast<unsigned long long>(nodes));
    EXPECT_EQ(generated, SIGNATURE_GENERATED);
    EXPECT_EQ(nodes, SIGNATURE_NODES);
}

// The Modern search's count at kerto-bench's default depth: moves made in
// the main and the quiescence search over the same positions, one after
// the other in one process (the main table is kept between them, as in a
// game). kerto-bench prints it from a fresh process as "Bench: N" (commits
// quote the count of "kerto bench", the same loop at its own depth, which
// the README holds): the tables start empty here too, whatever ran before
// in this one (evaluation-cache entries carry king-dependent terms, so what
// the caches hold can change a tree).
// The network's count changes with every new built-in network.
constexpr uint64_t MODERN_NETWORK_NODES = 871167;
constexpr PlyDepth MODERN_SIGNATURE_DEPTH = 10 * ONE_PLY;

// The count with the built-in network, and with the hand-written
// evaluation, which moves only with the search.
struct ModernSignature {
    const char* evaluation;
    bool use_network;
    uint64_t nodes;
};
constexpr ModernSignature MODERN_SIGNATURES[] = {
    {"network", true, MODERN_NETWORK_NODES},
    {"hand-written", false, 1080090},
};

TEST(BenchSignature, ModernNodeCountOfTheBenchmarkPositionsIsUnchanged) {
    init_engine_once();
    reset_switches();
    settings.style = SearchStyle::Modern;
    for (const ModernSignature& signature : MODERN_SIGNATURES) {
        for (HashTableDescriptor* table : {&main_hash, &pawn_hash, &white_piece_hash, &black_piece_hash})
            size_hash_table(*table, table == &main_hash ? MAIN_HASH_BYTES : CACHE_BYTES);
        modern_new_game();  // histories as in a fresh process
        settings.use_network = signature.use_network;
        uint64_t nodes = 0;
        for (int i = 0; i < BENCH_POSITION_COUNT; ++i) {
            ASSERT_EQ(read_fen(BENCH_POSITIONS[i]), 0) << BENCH_POSITIONS[i];
            search_root(MODERN_SIGNATURE_DEPTH);
            ASSERT_FALSE(is_no_move(best_move)) << BENCH_POSITIONS[i];
            nodes += stat_moves + stat_qmoves;
        }
        std::printf("Bench: %llu (%s)\n", static_cast<unsigned long long>(nodes), signature.evaluation);
        EXPECT_EQ(nodes, signature.nodes) << signature.evaluation;
    }
    settings.use_network = true;
}

}  // namespace
