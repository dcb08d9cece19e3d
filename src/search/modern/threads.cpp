#include "search/modern/threads.h"

#include <algorithm>
#include <chrono>
#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <memory>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include "search/memory_plan.h"
#include "search/modern/turns.h"
#include "search/numa_nodes.h"

namespace modern {

std::atomic<bool> helpers_stop{false};

namespace {

// Depth-skipping pattern of the helpers: helper i leaves out the depths d
// for which (d + phase) / size is odd, so that neighbouring helpers work
// on different iterations.
constexpr int SKIP_PATTERNS = 20;
constexpr int SKIP_SIZE[SKIP_PATTERNS] = {1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 3, 3, 4, 4, 4, 4, 4, 4, 4, 4};
constexpr int SKIP_PHASE[SKIP_PATTERNS] = {0, 1, 0, 1, 2, 3, 0, 1, 2, 3, 4, 5, 0, 1, 2, 3, 4, 5, 6, 7};

// What a helper owns: allocated by its own thread on its node, so that its
// pages are local to it.
struct HelperState {
    HelperState() {
        context.main_thread = false;
        context.caches = &caches;
        pawns.entry_size = PAWN_HASH_ENTRY_SIZE;
        white_pieces.entry_size = black_pieces.entry_size = PIECE_HASH_ENTRY_SIZE;
    }
    ~HelperState() {
        release_hash_table(pawns);
        release_hash_table(white_pieces);
        release_hash_table(black_pieces);
    }
    HelperState(const HelperState&) = delete;
    HelperState& operator=(const HelperState&) = delete;

    // Sized while no search runs, as the main thread's caches are but no
    // larger than the memory plan gives a helper. False when the machine
    // left one of them without memory at all.
    bool size_caches(int64_t bytes) {
        if (bytes != cache_bytes) {
            cache_bytes = bytes;
            // Written at once, on this thread, for the reason of the state's.
            for (HashTableDescriptor* table : {&pawns, &white_pieces, &black_pieces}) {
                size_hash_table(*table, bytes);
                touch_hash_table(*table, 1);
            }
        }
        return pawns.entries != nullptr && white_pieces.entries != nullptr && black_pieces.entries != nullptr;
    }

    int64_t cache_bytes = -1;
    bool tables_written = false;  // the move-order tables are pages of their own, not the zero page
    bool tables_used = false;     // searched since the move-order tables were last emptied
    HashTableDescriptor pawns, white_pieces, black_pieces;
    EvalCaches caches{&pawns, &white_pieces, &black_pieces};
    Context context;
    Position position;
};

constexpr size_t PAGE_BYTES = 4096;
constexpr size_t STATE_BYTES = (sizeof(HelperState) + PAGE_BYTES - 1) / PAGE_BYTES * PAGE_BYTES;
// The stack a helper's search may touch: frames of the deepest search and
// quiescence, with their move lists.
constexpr int64_t STACK_ALLOWANCE_BYTES = 1 << 20;

// The root of the running search as the main thread prepared it; each
// helper copies it on its own thread when its search starts. Written by
// the main thread only while every helper is idle.
struct RootSnapshot {
    Position position;
    Move moves[MAX_MOVES];
    int count = 0;
    int tb_cardinality = 0;
    int tb_probe_depth = 0;
    bool tb_rule50 = true;
    int last_depth = 1;
};
RootSnapshot& root_snapshot = *new RootSnapshot;

// The pool's signals, so that starting and stopping cost the main thread
// little for a thousand helpers: each helper sleeps on the bell of its
// seat (search/modern/turns.h), rung for a job, and counts itself off one
// counter when done; the main thread waits for that counter to reach zero.
enum class Job : uint8_t { Search, ClearTables, Quit };
std::atomic<int> helpers_busy{0};
// The job in force: written by the main thread while every helper is idle,
// before the rings; read by the helpers after theirs.
Job job_kind = Job::Search;
int64_t job_cache_bytes = 0;
int helpers_kept = 0;  // a Quit job ends the helpers numbered above this

// Counts `n` helpers off the job.
void finish_job(int n = 1) {
    if (helpers_busy.fetch_sub(n, std::memory_order_acq_rel) == n) helpers_busy.notify_all();
}

void wait_until_idle() {
    for (int busy; (busy = helpers_busy.load(std::memory_order_acquire)) != 0;)
        helpers_busy.wait(busy, std::memory_order_acquire);
}

struct Helper {
    Helper(int i, int n) : index(i), node(n) {}

    const int index;
    const int node;  // of the machine's memory nodes
    // The thread's own, null if it could have none; set before the thread
    // first counts itself off.
    HelperState* state = nullptr;
    Seat seat;
    std::thread thread;

    void run() {
        sit(&seat);
        // 1. The thread's node, and its state there. Fresh pages are zero,
        // which is what clear_tables writes; they become the process's
        // when the helper first searches.
        bind_thread_to_node(node);
        void* memory = allocate_on_node(STATE_BYTES, node);
        HelperState* s = memory != nullptr ? new (memory) HelperState : nullptr;
        state = s;
        finish_job();
        if (s == nullptr) return;
        // 2. Jobs until told to quit.
        for (;;) {
            wait_for_bell(seat);
            if (job_kind == Job::Quit && index > helpers_kept) break;
            if (job_kind == Job::ClearTables) {
                if (s->tables_used) s->context.clear_tables();
                s->tables_used = false;
            } else if (job_kind == Job::Search) {
                search(*s, job_cache_bytes);
                end_turn();
            }
            finish_job();
        }
        finish_job();
        s->~HelperState();
        release_node_memory(s, STATE_BYTES);
    }

    void search(HelperState& s, int64_t cache_bytes) {
        seat.since = std::chrono::steady_clock::now();
        // A turn that comes only with the stop: nothing to search; nor
        // without caches, which a machine out of memory may leave.
        if (helpers_stop.load(std::memory_order_relaxed)) return;
        if (!s.size_caches(cache_bytes)) {
            s.cache_bytes = -1;  // asked again next time
            return;
        }
        const RootSnapshot& root = root_snapshot;
        Context& c = s.context;
        // The tables are written before the first search reads them: a
        // table read first would sit on the shared zero page, and its first
        // write would then stop every processor of the process to flush the
        // old mapping (2% of the node rate of 15 threads).
        if (!s.tables_written) c.clear_tables();
        s.tables_written = s.tables_used = true;
        s.position = root.position;
        c.root_count = root.count;
        c.tb_cardinality = root.tb_cardinality;
        c.tb_probe_depth = root.tb_probe_depth;
        c.tb_rule50 = root.tb_rule50;
        for (int i = 0; i < root.count; ++i) {
            c.root_moves[i] = RootMove{};
            c.root_moves[i].move = root.moves[i];
        }
        c.new_search();
        iterate(c, s.position, root.last_depth, 1, 1, index);
        c.shared_moves.store(c.moves, std::memory_order_relaxed);
        c.shared_qmoves.store(c.qmoves, std::memory_order_relaxed);
    }
};

Context& main_context_storage = *new Context;
// Never destroyed: helpers may still wait at exit. Touched only while no
// search runs, or by the main search thread.
std::vector<std::unique_ptr<Helper>>& helpers = *new std::vector<std::unique_ptr<Helper>>;
int thread_count = 1;
int thread_setting_cap = 0;  // 0: none

// Hands every helper a job other than a search, and waits until all have
// done it.
void post_job_to_all(Job kind) {
    job_kind = kind;
    helpers_busy.store(static_cast<int>(helpers.size()), std::memory_order_relaxed);
    for (auto& h : helpers) ring(h->seat);
    wait_until_idle();
}

// Ends the helpers from `keep` on, all told at once, and waits for them.
void end_helpers(size_t keep) {
    if (keep >= helpers.size()) return;
    helpers_kept = static_cast<int>(keep);
    post_job_to_all(Job::Quit);
    for (size_t i = keep; i < helpers.size(); ++i) helpers[i]->thread.join();
    helpers.resize(keep);
}

// Adds helpers up to `count` - 1 of them, all started before any is waited
// for, so that they set up their states side by side.
void add_helpers(int count) {
    const size_t first = helpers.size(), wanted = static_cast<size_t>(count - 1);
    helpers_busy.store(static_cast<int>(wanted - first), std::memory_order_relaxed);
    try {
        std::vector<int> nodes(static_cast<size_t>(count));
        spread_over_nodes(machine_numa_nodes(), count, nodes.data());
        helpers.reserve(wanted);  // a push_back below then never throws
        while (helpers.size() < wanted) {
            auto h = std::make_unique<Helper>(static_cast<int>(helpers.size()) + 1, nodes[helpers.size() + 1]);
            Helper* raw = h.get();
            h->thread = std::thread([raw] { raw->run(); });
            helpers.push_back(std::move(h));
        }
    } catch (const std::system_error&) {
        // No more threads to be had: the ones started serve.
    } catch (const std::bad_alloc&) {
    }
    // The helpers never started count themselves off here.
    for (size_t i = helpers.size(); i < wanted; ++i) finish_job();
    wait_until_idle();
    // A helper that could not have its state has ended; so do those after
    // it, so that the helpers stay numbered 1, 2, ...
    size_t keep = first;
    while (keep < helpers.size() && helpers[keep]->state != nullptr) ++keep;
    if (keep == helpers.size()) return;
    for (auto& h : helpers)
        if (h->state == nullptr) h->thread.join();
    std::erase_if(helpers, [](const std::unique_ptr<Helper>& h) { return h->state == nullptr; });
    end_helpers(keep);
}

}  // namespace

Context& main_context() { return main_context_storage; }

int max_thread_setting() {
    constexpr int AT_LEAST = 1024;
    const int hardware = static_cast<int>(std::thread::hardware_concurrency());
    const int most = std::clamp(hardware, AT_LEAST, MAX_SEARCH_THREADS);
    return thread_setting_cap > 0 ? std::min(most, thread_setting_cap) : most;
}

void limit_thread_setting(int most) { thread_setting_cap = std::max(most, 0); }

int64_t helper_memory_bytes() { return static_cast<int64_t>(STATE_BYTES) + STACK_ALLOWANCE_BYTES; }

int set_search_threads(int count) {
    count = std::clamp(count, 1, MAX_SEARCH_THREADS);
    if (static_cast<int>(helpers.size()) > count - 1) {
        end_helpers(static_cast<size_t>(count - 1));
#ifdef __GLIBC__
        // The helpers' memory goes back to the system: the allocator keeps
        // freed blocks of that size in the arena of the thread that made
        // them, so each rise and fall of the thread count grew the resident
        // memory for good.
        malloc_trim(0);
#endif
    }
    // What the added helpers take is checked before any of it is touched:
    // as many are added as the machine has the memory for now.
    if (const int wanted = count - 1 - static_cast<int>(helpers.size()); wanted > 0) {
        const uint64_t room = std::min(available_memory_bytes(), physical_memory_bytes());
        const uint64_t fit = room / static_cast<uint64_t>(helper_memory_bytes());
        const int added = static_cast<int>(std::min<uint64_t>(static_cast<uint64_t>(wanted), fit));
        if (added > 0) add_helpers(static_cast<int>(helpers.size()) + 1 + added);
    }
    thread_count = 1 + static_cast<int>(helpers.size());
    return thread_count;
}

int search_threads() { return thread_count; }

void start_helpers(const Position& root, const Context& main, int last_depth) {
    if (helpers.empty()) return;
    helpers_stop.store(false);
    RootSnapshot& snapshot = root_snapshot;
    snapshot.position = root;
    snapshot.count = main.root_count;
    for (int i = 0; i < main.root_count; ++i) snapshot.moves[i] = main.root_moves[i].move;
    snapshot.tb_cardinality = main.tb_cardinality;
    snapshot.tb_probe_depth = main.tb_probe_depth;
    snapshot.tb_rule50 = main.tb_rule50;
    snapshot.last_depth = last_depth;
    // As large as the main thread's caches, but no more than the memory
    // plan gives a helper, so that many threads do not multiply the memory.
    job_cache_bytes = std::min<int64_t>(static_cast<int64_t>(pawn_hash.byte_size), helper_cache_bytes);
    job_kind = Job::Search;
    // A helper that gets no turn keeps no result of an earlier search.
    static Seat* seats[MAX_SEARCH_THREADS];
    for (size_t i = 0; i < helpers.size(); ++i) {
        Context& c = helpers[i]->state->context;
        c.completed_depth = 0;
        c.root_count = 0;
        c.shared_moves.store(0, std::memory_order_relaxed);
        c.shared_qmoves.store(0, std::memory_order_relaxed);
        seats[i] = &helpers[i]->seat;
    }
    helpers_busy.store(static_cast<int>(helpers.size()), std::memory_order_relaxed);
    // Beyond the processors the helpers take turns, so that the main
    // thread keeps a processor.
    open_turns(seats, static_cast<int>(helpers.size()), std::max(usable_processors() - 1, 1));
}

void stop_helpers() {
    if (helpers.empty()) return;
    helpers_stop.store(true);
    if (const int not_begun = release_turns(); not_begun > 0) finish_job(not_begun);
    wait_until_idle();
}

uint64_t helper_moves() {
    uint64_t n = 0;
    for (const auto& h : helpers) n += h->state->context.shared_moves.load(std::memory_order_relaxed);
    return n;
}

uint64_t helper_qmoves() {
    uint64_t n = 0;
    for (const auto& h : helpers) n += h->state->context.shared_qmoves.load(std::memory_order_relaxed);
    return n;
}

const Context* deepest_helper(int depth) {
    const Context* best = nullptr;
    for (const auto& h : helpers) {
        const Context& c = h->state->context;
        if (c.completed_depth > depth && c.root_count > 0) {
            best = &c;
            depth = c.completed_depth;
        }
    }
    return best;
}

// Helper 3 (size 2, phase 0) leaves out depths 2, 3, 6, 7; helper 4 (phase 1) leaves out 1, 2, 5,
// 6. Helper 21 repeats the pattern of helper 1. Index 0 would read before the arrays.
bool skips_depth(int index, int depth) {
    const int i = (index - 1) % SKIP_PATTERNS;
    return ((depth + SKIP_PHASE[i]) / SKIP_SIZE[i]) % 2 != 0;
}

void clear_helper_tables() {
    if (!helpers.empty()) post_job_to_all(Job::ClearTables);
}

}  // namespace modern
