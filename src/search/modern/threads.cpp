#include "search/modern/threads.h"

#include <algorithm>
#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "search/memory_plan.h"

namespace modern {

std::atomic<bool> helpers_stop{false};

namespace {

// Depth-skipping pattern of the helpers: helper i leaves out the depths d
// for which (d + phase) / size is odd, so that neighbouring helpers work
// on different iterations.
constexpr int SKIP_PATTERNS = 20;
constexpr int SKIP_SIZE[SKIP_PATTERNS] = {1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 3, 3, 4, 4, 4, 4, 4, 4, 4, 4};
constexpr int SKIP_PHASE[SKIP_PATTERNS] = {0, 1, 0, 1, 2, 3, 0, 1, 2, 3, 4, 5, 0, 1, 2, 3, 4, 5, 6, 7};

struct Helper {
    explicit Helper(int i) : index(i) {
        context.main_thread = false;
        context.caches = &caches;
    }

    ~Helper() {
        release_hash_table(pawns);
        release_hash_table(white_pieces);
        release_hash_table(black_pieces);
    }

    // Sized like the main thread's caches (capped) while no search runs.
    void size_caches() {
        // As large as the main thread's caches, but no more than the memory
        // plan gives a helper, so that many threads do not multiply the memory.
        const int64_t bytes = std::min<int64_t>(pawn_hash.byte_size, helper_cache_bytes);
        if (bytes == cache_bytes) return;
        cache_bytes = bytes;
        pawns.entry_size = PAWN_HASH_ENTRY_SIZE;
        white_pieces.entry_size = black_pieces.entry_size = PIECE_HASH_ENTRY_SIZE;
        size_hash_table(pawns, bytes);
        size_hash_table(white_pieces, bytes);
        size_hash_table(black_pieces, bytes);
    }

    int64_t cache_bytes = -1;

    const int index;
    HashTableDescriptor pawns, white_pieces, black_pieces;
    EvalCaches caches{&pawns, &white_pieces, &black_pieces};
    Context context;
    Position position;
    int last_depth = 1;

    std::mutex mutex;
    std::condition_variable signal;
    uint64_t requested = 0;  // guarded by mutex
    uint64_t served = 0;     // guarded by mutex
    bool busy = false;       // guarded by mutex
    bool quit = false;       // guarded by mutex
    std::thread thread;

    void run() {
        std::unique_lock<std::mutex> lock(mutex);
        for (;;) {
            signal.wait(lock, [this] { return quit || requested != served; });
            if (quit) return;
            served = requested;
            busy = true;
            lock.unlock();
            context.new_search();
            iterate(context, position, last_depth, 1, 1, index);
            context.shared_moves.store(context.moves, std::memory_order_relaxed);
            context.shared_qmoves.store(context.qmoves, std::memory_order_relaxed);
            lock.lock();
            busy = false;
            signal.notify_all();
        }
    }
};

Context& main_context_storage = *new Context;
std::vector<std::unique_ptr<Helper>>& helpers = *new std::vector<std::unique_ptr<Helper>>;  // never destroyed: helpers may still wait at exit; touched by the main search thread and between searches only
int thread_count = 1;
int thread_setting_cap = 0;  // 0: none

}  // namespace

Context& main_context() { return main_context_storage; }

int max_thread_setting() {
    constexpr int AT_LEAST = 64;
    const int hardware = static_cast<int>(std::thread::hardware_concurrency());
    const int most = std::min(std::max(hardware, AT_LEAST), MAX_SEARCH_THREADS);
    return thread_setting_cap > 0 ? std::min(most, thread_setting_cap) : most;
}

void limit_thread_setting(int most) { thread_setting_cap = std::max(most, 0); }

void set_search_threads(int count) {
    count = count < 1 ? 1 : (count > MAX_SEARCH_THREADS ? MAX_SEARCH_THREADS : count);
    const int helpers_before = static_cast<int>(helpers.size());
    thread_count = count;
    while (static_cast<int>(helpers.size()) > count - 1) {
        Helper& h = *helpers.back();
        {
            std::lock_guard<std::mutex> lock(h.mutex);
            h.quit = true;
        }
        h.signal.notify_all();
        h.thread.join();
        helpers.pop_back();
    }
#ifdef __GLIBC__
    // A helper's tables (megabytes) go back to the system: the allocator
    // keeps freed blocks of that size in the arena of the thread that made
    // them, so each rise and fall of the thread count grew the resident
    // memory for good.
    if (static_cast<int>(helpers.size()) < helpers_before) malloc_trim(0);
#endif
    while (static_cast<int>(helpers.size()) < count - 1) {
        helpers.push_back(std::make_unique<Helper>(static_cast<int>(helpers.size()) + 1));
        Helper& h = *helpers.back();
        h.context.clear_tables();
        h.thread = std::thread([&h] { h.run(); });
    }
}

int search_threads() { return thread_count; }

void start_helpers(const Position& root, const Context& main, int last_depth) {
    if (helpers.empty()) return;
    helpers_stop.store(false);
    for (auto& hp : helpers) {
        Helper& h = *hp;
        std::lock_guard<std::mutex> lock(h.mutex);
        h.size_caches();
        h.position = root;
        h.context.root_count = main.root_count;
        h.context.tb_cardinality = main.tb_cardinality;
        h.context.tb_probe_depth = main.tb_probe_depth;
        h.context.tb_rule50 = main.tb_rule50;
        for (int i = 0; i < main.root_count; ++i) {
            h.context.root_moves[i] = RootMove{};
            h.context.root_moves[i].move = main.root_moves[i].move;
        }
        h.context.shared_moves.store(0);
        h.context.shared_qmoves.store(0);
        h.last_depth = last_depth;
        ++h.requested;
        h.signal.notify_all();
    }
}

void stop_helpers() {
    if (helpers.empty()) return;
    helpers_stop.store(true);
    for (auto& hp : helpers) {
        Helper& h = *hp;
        std::unique_lock<std::mutex> lock(h.mutex);
        h.signal.wait(lock, [&h] { return !h.busy && h.requested == h.served; });
    }
}

uint64_t helper_moves() {
    uint64_t n = 0;
    for (const auto& h : helpers) n += h->context.shared_moves.load(std::memory_order_relaxed);
    return n;
}

uint64_t helper_qmoves() {
    uint64_t n = 0;
    for (const auto& h : helpers) n += h->context.shared_qmoves.load(std::memory_order_relaxed);
    return n;
}

const Context* deepest_helper(int depth) {
    const Context* best = nullptr;
    for (const auto& h : helpers) {
        const Context& c = h->context;
        if (c.completed_depth > depth && c.root_count > 0) {
            best = &c;
            depth = c.completed_depth;
        }
    }
    return best;
}

bool skips_depth(int index, int depth) {
    const int i = (index - 1) % SKIP_PATTERNS;
    return ((depth + SKIP_PHASE[i]) / SKIP_SIZE[i]) % 2 != 0;
}

void clear_helper_tables() {
    for (auto& h : helpers) h->context.clear_tables();
}

}  // namespace modern
