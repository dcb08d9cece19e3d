/*
 * Reads which memory nodes and processors the process may use, then places threads and memory by
 * that picture. The topology is read once and cached, and the binding, allocating and interleaving
 * functions take their nodes from it, translating its compact indices into system node numbers
 * through `id`. With a single node, or without libnuma, the placement steps drop out and plain
 * allocation remains. spread_over_nodes works only on the topology it is given.
 */
#include "search/numa_nodes.h"

#include <sched.h>
#include <sys/mman.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <thread>

// KERTO_NUMA=1 when the build links libnuma (src/search/sources.cmake).
#ifndef KERTO_NUMA
#define KERTO_NUMA 0
#endif
#if KERTO_NUMA
#include <numa.h>
#endif

namespace {

// The processors of the process's affinity mask, else all of them (the
// browser has no mask).
int affinity_processors() {
#ifndef __EMSCRIPTEN__
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) return CPU_COUNT(&set);
#endif
    // hardware_concurrency may return 0 when the number is unknown, so at least one processor is
    // reported.
    return std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
}

NumaTopology read_topology() {
    NumaTopology t;
    // This one-node answer stands if libnuma is unavailable or no node qualifies below.
    t.cpus[0] = affinity_processors();
#if KERTO_NUMA
    if (numa_available() < 0) return t;
    bitmask* node_cpus = numa_allocate_cpumask();
    int count = 0;
    for (int node = 0; node <= numa_max_node() && count < MAX_NUMA_NODES; ++node) {
        if (!numa_bitmask_isbitset(numa_all_nodes_ptr, node) || numa_node_to_cpus(node, node_cpus) != 0) continue;
        int cpus = 0;
        for (unsigned cpu = 0; cpu < node_cpus->size; ++cpu)
            if (numa_bitmask_isbitset(node_cpus, cpu) && numa_bitmask_isbitset(numa_all_cpus_ptr, cpu)) ++cpus;
        if (cpus == 0) continue;  // memory without processors, or none of them ours
        // Indices are packed: if only system nodes 0 and 2 qualify, they become indices 0 and 1.
        t.id[count] = node;
        t.cpus[count] = cpus;
        ++count;
    }
    numa_free_cpumask(node_cpus);
    if (count > 0) t.count = count;
#endif
    return t;
}

bool several_nodes() { return machine_numa_nodes().count > 1; }

}  // namespace

void spread_over_nodes(const NumaTopology& nodes, int threads, int* node_of_thread) {
    const int n = std::clamp(nodes.count, 1, MAX_NUMA_NODES);
    int load[MAX_NUMA_NODES] = {};
    for (int t = 0; t < threads; ++t) {
        // With 8 and 4 processors, six threads go to nodes 0, 0, 1, 0, 0, 1. The second thread is
        // a tie (1/4 against 2/8), and the strict comparison leaves it on the earlier node.
        int best = -1;
        for (int k = 0; k < n; ++k) {
            if (nodes.cpus[k] <= 0) continue;
            // (load + 1) / cpus compared without division.
            if (best < 0 || static_cast<int64_t>(load[k] + 1) * nodes.cpus[best] <
                                static_cast<int64_t>(load[best] + 1) * nodes.cpus[k])
                best = k;
        }
        if (best < 0) best = 0;
        ++load[best];
        node_of_thread[t] = best;
    }
}

const NumaTopology& machine_numa_nodes() {
    static const NumaTopology topology = read_topology();
    return topology;
}

int usable_processors() {
    static const int processors = [] {
        const NumaTopology& t = machine_numa_nodes();
        int n = 0;
        for (int k = 0; k < t.count; ++k) n += t.cpus[k];
        return std::max(n, 1);
    }();
    return processors;
}

bool numa_library_available() { return KERTO_NUMA != 0; }

bool bind_thread_to_node(int index) {
    // This check also makes sure the topology is read before numa_run_on_node narrows the calling
    // thread's affinity, which would otherwise distort the processor counts.
    if (!several_nodes()) return true;
#if KERTO_NUMA
    const NumaTopology& t = machine_numa_nodes();
    if (index < 0 || index >= t.count || numa_run_on_node(t.id[index]) != 0) return false;
    numa_set_preferred(t.id[index]);
    return true;
#else
    (void)index;
    return false;
#endif
}

#ifdef __EMSCRIPTEN__

// WebAssembly memory has no lazy pages and emscripten's munmap gives back
// no part of a mapping: a zeroed block of the heap.
void* allocate_on_node(size_t bytes, int) {
    constexpr size_t ALIGNMENT = 64;
    // aligned_alloc wants a size that is a multiple of the alignment, so 100 bytes become 128.
    const size_t rounded = (bytes + ALIGNMENT - 1) / ALIGNMENT * ALIGNMENT;
    void* memory = std::aligned_alloc(ALIGNMENT, rounded);
    if (memory != nullptr) std::memset(memory, 0, rounded);
    return memory;
}

void release_node_memory(void* memory, size_t) { std::free(memory); }

#else

void* allocate_on_node(size_t bytes, int index) {
    void* memory = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    // mmap reports failure as MAP_FAILED, which is not null, so it is translated for callers that
    // test for null.
    if (memory == MAP_FAILED) return nullptr;
#if KERTO_NUMA
    const NumaTopology& t = machine_numa_nodes();
    // The node policy must be set before the first write, since pages are placed when touched. An
    // index out of range leaves placement to the system.
    if (several_nodes() && index >= 0 && index < t.count) numa_tonode_memory(memory, bytes, t.id[index]);
#else
    (void)index;
#endif
    return memory;
}

void release_node_memory(void* memory, size_t bytes) {
    // `bytes` must be the size that was allocated, or part of the mapping would stay behind.
    if (memory != nullptr) munmap(memory, bytes);
}

#endif

void interleave_over_nodes(void* memory, size_t bytes) {
#if KERTO_NUMA
    if (!several_nodes() || memory == nullptr) return;
    const NumaTopology& t = machine_numa_nodes();
    bitmask* nodes = numa_allocate_nodemask();
    // The mask takes system node numbers, not topology indices.
    for (int k = 0; k < t.count; ++k) numa_bitmask_setbit(nodes, static_cast<unsigned>(t.id[k]));
    numa_interleave_memory(memory, bytes, nodes);
    numa_free_nodemask(nodes);
#else
    (void)memory;
    (void)bytes;
#endif
}
