#include "search/modern/turns.h"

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

thread_local Seat* own_seat = nullptr;

// The line, first in line at `head`; guarded by `mutex`.
std::mutex mutex;
Seat* line[MAX_SEARCH_THREADS];
int head = 0, length = 0;
int free_slots = 0;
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

// The first in line gets a turn: one that had begun goes on with its
// search, one that had not starts it.
void give_turn_to_first() {
    Seat* s = pop();
    s->holding = s->begun = true;
    ring(*s);
}

}  // namespace

void ring(Seat& seat) {
    seat.bell.fetch_add(1, std::memory_order_release);
    seat.bell.notify_one();
}

void wait_for_bell(Seat& seat) {
    for (uint32_t b; (b = seat.bell.load(std::memory_order_acquire)) == seat.heard;)
        seat.bell.wait(b, std::memory_order_acquire);
    seat.heard = seat.bell.load(std::memory_order_acquire);
}

void sit(Seat* seat) { own_seat = seat; }

void open_turns(Seat* const* seats, int count, int slots) {
    std::lock_guard<std::mutex> lock(mutex);
    head = length = 0;
    released = false;
    const bool limited = count > slots;
    free_slots = limited ? 0 : slots;
    for (int i = 0; i < count; ++i) {
        Seat& s = *seats[i];
        s.begun = !limited || i < slots;
        s.holding = limited && i < slots;
        if (s.begun)
            ring(s);
        else
            push(&s);
    }
}

int release_turns() {
    std::lock_guard<std::mutex> lock(mutex);
    released = true;
    int not_begun = 0;
    while (length > 0) {
        Seat* s = pop();
        if (!s->begun) {
            ++not_begun;
            continue;
        }
        s->holding = false;
        ring(*s);
    }
    return not_begun;
}

void end_turn() {
    Seat& s = *own_seat;
    if (!s.holding) return;
    s.holding = false;
    std::lock_guard<std::mutex> lock(mutex);
    if (!released && length > 0)
        give_turn_to_first();
    else
        ++free_slots;
}

void pass_turn_if_due() {
    Seat& s = *own_seat;
    if (!s.holding || std::chrono::steady_clock::now() - s.since < TURN_LENGTH) return;
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (released || length == 0) return;
        give_turn_to_first();
        s.holding = false;
        push(&s);
    }
    wait_for_bell(s);  // a turn again, or the stop (holding stays false)
    s.since = std::chrono::steady_clock::now();
}

}  // namespace modern
