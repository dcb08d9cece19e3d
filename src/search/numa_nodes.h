// The machine's memory nodes (NUMA) as the search threads see them: which
// node each thread runs on, and memory placed on a node. On a machine of
// more than one node the helper threads are spread over the nodes, each
// with its own tables on its node, and the shared main table is interleaved
// over them. A build without libnuma, or a machine of one node, sees one
// node and binds nothing.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int MAX_NUMA_NODES = 64;

// The nodes with processors that the process may run on.
struct NumaTopology {
    int count = 1;
    int id[MAX_NUMA_NODES] = {0};    // the system's number of each node
    int cpus[MAX_NUMA_NODES] = {1};  // its processors the process may use
};

// The node (an index into `nodes`) of each of `threads` search threads,
// thread 0 being the main search thread: each thread in turn goes to the
// node whose threads per processor it raises least, the first such node on
// a tie. The nodes get shares as their processors, also beyond their count;
// a node without processors gets no thread (all go to node 0 when none has
// any). Writes node_of_thread[0 .. threads-1].
void spread_over_nodes(const NumaTopology& nodes, int threads, int* node_of_thread);

// This machine's nodes, read once.
const NumaTopology& machine_numa_nodes();
// The processors the process may run on, over all nodes.
int usable_processors();
// Whether the build places threads and memory through libnuma.
bool numa_library_available();

// Binds the calling thread to the processors of node `index` of the
// machine's nodes and its new memory to that node. Nothing is done on a
// machine of one node; false when the system refused.
bool bind_thread_to_node(int index);

// `bytes` of zeroed memory, mapped lazily, whose pages go to node `index`
// (on a machine of one node, wherever the system puts them); null when the
// system refuses. Freed with release_node_memory.
void* allocate_on_node(size_t bytes, int index);
void release_node_memory(void* memory, size_t bytes);

// Spreads the pages of a block not yet touched over every node: for the
// tables that all threads share.
void interleave_over_nodes(void* memory, size_t bytes);
