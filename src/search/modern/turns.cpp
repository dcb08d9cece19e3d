#include "search/modern/turns.h"

#include <chrono>
#include <mutex>

#include "search/modern/threads.h"

namespace modern {

std::atomic<int> turn_waiters{0};

namespace {

// How long a helper searches before it hands its turn on when others wait.
// Each turn starts with the helper's tables cold in the processor's caches:
// at 256 threads on 15 processors, turns of 4 ms gave half the node rate of
// 15 threads, 16 ms two thirds, 32 to 128 ms some nine tenths.
constexpr auto TURN_LENGTH = std::chrono::milliseconds(64);

// What a waiting helper is told.
enum Grant : uint32_t { WAITING = 0, YOUR_TURN = 1, GO_ON_WITHOUT = 2 };

// A helper thread's place in the line.
struct Seat {
    std::atomic<uint32_t> grant{WAITING};
    bool holding = false;  // the thread has a turn
    std::chrono::steady_clock::time_point since;
};
thread_local Seat seat;

// The line, first in line at `head`; guarded by `mutex`.
std::mutex mutex;
Seat* line[MAX_SEARCH_THREADS];
int head = 0, length = 0;
int free_slots = 0;
bool limited = false;  // more helpers than slots in this search
bool released = true;  // stopped: nobody waits

void push(Seat* s) {
    line[(head + length) % MAX_SEARCH_THREADS] = s;
    ++length;
    turn_waiters.store(length, std::memory_order_relaxed);
}

Seat* pop() {
    Seat* s = line[head];
    head = (head + 1) % MAX_SEARCH_THREADS;
    --length;
    turn_waiters.store(length, std::memory_order_relaxed);
    return s;
}

void tell(Seat* s, Grant g) {
    s->grant.store(g, std::memory_order_release);
    s->grant.notify_one();
}

// Sleeps until told; the lock is not held.
void wait_for_word() {
    seat.grant.wait(WAITING, std::memory_order_acquire);
    seat.holding = seat.grant.load(std::memory_order_acquire) == YOUR_TURN;
    seat.grant.store(WAITING, std::memory_order_relaxed);
    seat.since = std::chrono::steady_clock::now();
}

}  // namespace

void open_turns(int helpers, int slots) {
    std::lock_guard<std::mutex> lock(mutex);
    limited = helpers > slots;
    free_slots = slots;
    head = length = 0;
    turn_waiters.store(0, std::memory_order_relaxed);
    released = false;
}

void release_turns() {
    std::lock_guard<std::mutex> lock(mutex);
    released = true;
    while (length > 0) tell(pop(), GO_ON_WITHOUT);
}

void begin_turn() {
    seat.holding = false;
    std::unique_lock<std::mutex> lock(mutex);
    if (!limited || released) return;
    if (free_slots > 0) {
        --free_slots;
        seat.holding = true;
        seat.since = std::chrono::steady_clock::now();
        return;
    }
    push(&seat);
    lock.unlock();
    wait_for_word();
}

void end_turn() {
    if (!seat.holding) return;
    seat.holding = false;
    std::lock_guard<std::mutex> lock(mutex);
    if (!released && length > 0)
        tell(pop(), YOUR_TURN);
    else
        ++free_slots;
}

void pass_turn_if_due() {
    if (!seat.holding || std::chrono::steady_clock::now() - seat.since < TURN_LENGTH) return;
    std::unique_lock<std::mutex> lock(mutex);
    if (released || length == 0) return;
    Seat* next = pop();
    push(&seat);
    lock.unlock();
    tell(next, YOUR_TURN);
    wait_for_word();
}

}  // namespace modern
