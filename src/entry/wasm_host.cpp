// The engine in a browser's Web Worker (or under node): the same start-up and
// front ends as the native program, with this message interface in place of
// its input loop. The worker script (web/engine/kerto-worker.js) hands over
// one input line at a time and receives the output as it is printed.
//
// Two builds share this file:
// - threaded (emscripten's pthreads, for pages served cross-origin
//   isolated): the native design. The worker's own thread takes the lines,
//   the search runs on a thread of its own and prints through a buffer that
//   the worker's thread empties; the end of a search is posted to it.
// - cooperative (KERTO_COOPERATIVE, without shared memory): one thread. A
//   line that starts a search runs it before kerto_line returns, and the
//   search yields to the worker every few milliseconds (Asyncify unwinds
//   and rewinds its stack) so that messages can come in. Then an "isready"
//   or "ponderhit" is taken at once, as the native input thread would; any
//   other line ends the search first and is taken after it, as the GUI's
//   "stop" is then.
#include <emscripten/emscripten.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "engine/bench.h"
#include "engine/engine.h"
#include "engine/search_thread.h"
#include "entry/entry.h"
#include "report/output.h"
#include "search/memory_plan.h"
#include "search/modern/threads.h"
#include "search/settings.h"
#include "search/thread_flags.h"

#ifdef __EMSCRIPTEN_PTHREADS__
#include <emscripten/threading.h>

#include <mutex>
#endif

// The worker's side, in wasm_host_library.js.
extern "C" {
void kerto_host_emit(const char* text, int length);  // output for the page
void kerto_host_quit(int status);                    // the engine was told to quit
int kerto_host_thread_pool();                        // workers made for the search
#ifdef KERTO_COOPERATIVE
void kerto_host_pause(int ms);                 // lets the worker take its messages (async)
int kerto_host_peek(char* buffer, int size);   // the next waiting line, or -1
void kerto_host_take();                        // drops that line
#endif
}

namespace {

bool quit_requested = false;

void feed_line(const char* text) {
    for (const char* c = text; *c != '\0'; ++c) input_byte(*c);
    input_byte('\n');
}

// --- Output ---------------------------------------------------------------------

#ifdef __EMSCRIPTEN_PTHREADS__
// What threads other than the worker's printed, in order, until the
// worker's thread hands it on. Never destroyed: a search may print at exit.
std::mutex& pending_mutex = *new std::mutex;
std::string& pending_output = *new std::string;
bool drain_posted = false;  // guarded by pending_mutex

void drain_pending_output() {
    std::string text;
    {
        std::lock_guard<std::mutex> lock(pending_mutex);
        text.swap(pending_output);
        drain_posted = false;
    }
    if (!text.empty()) kerto_host_emit(text.data(), static_cast<int>(text.size()));
}
#endif

ssize_t write_output(void*, const char* data, size_t size) {
#ifdef __EMSCRIPTEN_PTHREADS__
    if (!emscripten_is_main_runtime_thread()) {
        std::lock_guard<std::mutex> lock(pending_mutex);
        pending_output.append(data, size);
        if (!drain_posted) {
            drain_posted = true;
            emscripten_async_run_in_main_runtime_thread(EM_FUNC_SIG_V, drain_pending_output);
        }
        return static_cast<ssize_t>(size);
    }
    drain_pending_output();  // what the search printed before goes first
#endif
    kerto_host_emit(data, static_cast<int>(size));
    return static_cast<ssize_t>(size);
}

void leave(int status) {
    quit_requested = true;
    kerto_host_quit(status);
}

// --- Searches -------------------------------------------------------------------

// A command is being handled: a search end posted meanwhile (its call can
// run inside the command's waits) is left to the end of the command, as the
// native input loop handles it between two lines.
bool in_command = false;

void finish_ended_search() {
    if (!search_done.load()) return;
    in_command = true;
    finish_search();
    in_command = false;
}

#ifdef __EMSCRIPTEN_PTHREADS__
void finish_on_worker_thread() {
    if (!in_command) finish_ended_search();
}

// On the search thread: the worker's thread handles the result.
void post_search_end() { emscripten_async_run_in_main_runtime_thread(EM_FUNC_SIG_V, finish_on_worker_thread); }
#endif

bool is_command(const char* line, const char* name) {
    while (*line == ' ' || *line == '\t') ++line;
    const size_t n = std::strlen(name);
    return std::strncmp(line, name, n) == 0 && (line[n] == '\0' || line[n] == ' ' || line[n] == '\t' || line[n] == '\r');
}

// After each "uci": what this build cannot do that the native one can.
void print_browser_notes() {
#ifdef KERTO_COOPERATIVE
    engine_print("info string Kerto runs on one thread here: the page is not cross-origin isolated, so the browser "
                 "gives it no shared memory for more\n");
#else
    engine_print("info string Kerto runs on up to %d threads here (option Threads)\n", modern::max_thread_setting());
#endif
    engine_print("info string no Syzygy endgame tables in the browser build\n");
}

#ifdef KERTO_COOPERATIVE
// Nodes between two looks at the clock, and the time between two yields:
// a yield costs some tens of microseconds, so these keep it well below 1%
// of the search, and a "stop" waits about a yield's interval.
constexpr uint32_t POLL_NODES = 1024;
constexpr int64_t YIELD_INTERVAL_US = 20000;
int64_t last_yield_us = 0;

// At a yield of a search that a command started (not a bench): the lines
// the native input thread would take while the search goes on are taken;
// any other line stops the search and waits for its end.
void take_lines_while_searching() {
    last_yield_us = clock_us();
    if (search_idle()) return;
    char line[LINE_LIMIT + 2];
    while (kerto_host_peek(line, sizeof line) >= 0) {
        if (!uci_mode.load() || !(is_command(line, "isready") || is_command(line, "ponderhit"))) {
            abort_search.store(true);
            return;
        }
        kerto_host_take();
        feed_line(line);
    }
}

// Runs every search the last line asked for (a finished search may start
// the next, as xboard's pondering does), each result handled as the native
// input loop handles it.
void serve_searches() {
    do {
        finish_ended_search();
    } while (!quit_requested && serve_search_request());
    finish_ended_search();
}
#endif

// What a bench changes of the settings a session has chosen.
struct SessionSettings {
    SearchStyle style;
    int threads, multi_pv;
    bool limit_strength, book_off, thinking;
    int64_t memory_bytes;
};

SessionSettings save_session() {
    return {settings.style.load(),          settings.threads.load(), settings.multi_pv.load(),
            settings.limit_strength.load(), book_disabled.load(),    post_thinking.load(),
            settings.memory_bytes.load()};
}

void restore_session(const SessionSettings& s) {
    settings.style = s.style;
    settings.threads = s.threads;
    settings.multi_pv = s.multi_pv;
    settings.limit_strength = s.limit_strength;
    book_disabled = s.book_off;
    post_thinking = s.thinking;
    // The tables at the session's size again (the bench sized its own).
    if (s.memory_bytes > 0) share_memory(s.memory_bytes, s.threads);
}

}  // namespace

#ifdef KERTO_COOPERATIVE
uint32_t host_poll_countdown = POLL_NODES;

void host_poll_now() {
    host_poll_countdown = POLL_NODES;
    if (clock_us() - last_yield_us < YIELD_INTERVAL_US) return;
    kerto_host_pause(0);
    take_lines_while_searching();
}

void host_sleep_us(int64_t us) {
    kerto_host_pause(static_cast<int>(us < 1000 ? 1 : us / 1000));
    take_lines_while_searching();
}
#endif

extern "C" {

// Start-up: the output to the worker, the thread limit, then the native
// start-up (banner, tables, start position, the search thread).
EMSCRIPTEN_KEEPALIVE void kerto_start() {
    static cookie_io_functions_t output_functions{nullptr, write_output, nullptr, nullptr};
    engine_out = fopencookie(nullptr, "w", output_functions);
    std::setvbuf(engine_out, nullptr, _IONBF, 0);
    engine_exit = leave;
#ifdef KERTO_COOPERATIVE
    modern::limit_thread_setting(1);
#else
    modern::limit_thread_setting(kerto_host_thread_pool());
    on_search_end = post_search_end;
#endif
    engine_startup();
    logging.store(false);
}

// One line of input, without its newline. The cooperative build returns
// when the searches it started have ended.
EMSCRIPTEN_KEEPALIVE void kerto_line(const char* text) {
    if (quit_requested) return;
    in_command = true;
    feed_line(text);
    if (uci_mode.load() && is_command(text, "uci")) print_browser_notes();
    in_command = false;
#ifdef KERTO_COOPERATIVE
    serve_searches();
#else
    finish_ended_search();
#endif
}

// The benchmark of "kerto bench" (Modern, or Classic when asked), from the
// same fresh state: each position's count, then the total and the speed.
// The session's settings are the same after it; its tables are empty.
EMSCRIPTEN_KEEPALIVE int kerto_bench(int depth, int classic) {
    if (depth < 1 || depth > 64) return 2;
    const SessionSettings session = save_session();
    reset_for_bench();
    if (classic) settings.style = SearchStyle::Classic;
    BenchTotal total;
    const int refused = run_bench(
        depth,
        [](int index, uint64_t nodes) {
            engine_print("position %2d: %12llu nodes\n", index, static_cast<unsigned long long>(nodes));
        },
        total);
    restore_session(session);
    if (refused >= 0) {
        engine_print("bench: position %d refused\n", refused);
        return 1;
    }
    const double rate = total.seconds > 0 ? static_cast<double>(total.nodes) / total.seconds : 0.0;
    engine_print("Total time: %.3f s\n", total.seconds);
    engine_print("Nodes searched: %llu nodes\n", static_cast<unsigned long long>(total.nodes));
    engine_print("Nodes/second: %llu nps\n", static_cast<unsigned long long>(rate));
    return 0;
}

// The most threads the Threads option offers here.
EMSCRIPTEN_KEEPALIVE int kerto_thread_limit() { return modern::max_thread_setting(); }

}  // extern "C"
