// The spreading of the search threads over memory nodes, against described
// machines: which thread goes to which node. And this machine's nodes as the
// engine reads them, with memory placed on the first.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "search/numa_nodes.h"

namespace {

NumaTopology topology(std::vector<int> cpus) {
    NumaTopology t;
    t.count = static_cast<int>(cpus.size());
    for (int k = 0; k < t.count; ++k) {
        t.id[k] = k;
        t.cpus[k] = cpus[k];
    }
    return t;
}

std::vector<int> spread(const NumaTopology& t, int threads) {
    std::vector<int> nodes(static_cast<size_t>(threads), -1);
    spread_over_nodes(t, threads, nodes.data());
    return nodes;
}

struct SpreadCase {
    const char* machine;
    std::vector<int> cpus;     // processors of each node
    std::vector<int> nodes;    // the node of thread 0 (the main thread), 1, 2, ...
};

TEST(NumaNodes, ThreadsGoToTheNodesInTurnAsTheirProcessors) {
    const SpreadCase cases[] = {
        {"one node", {15}, {0, 0, 0, 0, 0}},
        {"two nodes alike", {8, 8}, {0, 1, 0, 1, 0, 1}},
        {"three to one", {12, 4}, {0, 0, 0, 1, 0, 0, 0, 1}},
        {"a node of memory only", {4, 0, 4}, {0, 2, 0, 2, 0}},
        {"more threads than processors", {2, 2, 2, 2}, {0, 1, 2, 3, 0, 1, 2, 3, 0, 1}},
        {"no node with processors", {0, 0}, {0, 0, 0}},
    };
    for (const SpreadCase& c : cases)
        EXPECT_EQ(spread(topology(c.cpus), static_cast<int>(c.nodes.size())), c.nodes) << c.machine;
}

// However many threads, the shares stay those of the processors.
TEST(NumaNodes, SharesFollowTheProcessorsAtAnyCount) {
    const NumaTopology t = topology({96, 32});
    for (int threads : {4, 128, 1024}) {
        const std::vector<int> nodes = spread(t, threads);
        const auto on_first = std::count(nodes.begin(), nodes.end(), 0);
        EXPECT_EQ(on_first, threads * 3 / 4) << threads;
        EXPECT_EQ(std::count(nodes.begin(), nodes.end(), 1), threads - on_first) << threads;
    }
}

// This machine: at least one node with processors, a thread bound to the
// first node (which on a machine of one node binds nothing), and zeroed
// memory placed there.
TEST(NumaNodes, ThisMachinesNodesAndMemoryOnTheFirst) {
    const NumaTopology& t = machine_numa_nodes();
    ASSERT_GE(t.count, 1);
    ASSERT_LE(t.count, MAX_NUMA_NODES);
    int processors = 0;
    for (int k = 0; k < t.count; ++k) {
        EXPECT_GT(t.cpus[k], 0) << "node " << t.id[k];
        processors += t.cpus[k];
    }
    EXPECT_EQ(usable_processors(), processors);
    if (t.count == 1) {
        EXPECT_TRUE(bind_thread_to_node(0));
    }
    constexpr size_t BYTES = 3 << 20;
    auto* memory = static_cast<unsigned char*>(allocate_on_node(BYTES, 0));
    ASSERT_NE(memory, nullptr);
    EXPECT_TRUE(std::all_of(memory, memory + BYTES, [](unsigned char b) { return b == 0; }));
    release_node_memory(memory, BYTES);
}

}  // namespace
