/*
 * Gives the fuzz targets their process-wide set-up, reset between inputs, in-memory input file and
 * captured output. init_engine runs init_core first, and each does its work once per process, so
 * per-input state must go through reset_engine_settings. A broken property or a failed system call
 * ends in fail, which aborts. MemoryFile and CaughtOutput own their descriptor and stream, and
 * CaughtOutput swaps the global engine_out for as long as it lives.
 */
#include "fuzz_support.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdlib>
#include <mutex>

#include "book/book.h"
#include "book/book_file.h"
#include "engine/engine.h"
#include "engine/network_options.h"
#include "engine/game.h"
#include "engine/search_thread.h"
#include "eval/evaluate.h"
#include "eval/tables.h"
#include "movegen/attacks.h"
#include "movegen/movegen.h"
#include "position/make_move.h"
#include "position/keys.h"
#include "report/output.h"
#include "search/search.h"
#include "search/settings.h"
#include "search/main_table.h"
#include "tablebase/syzygy.h"

namespace fuzz {

// Generated moves may leave the king attacked, so the match is tried on the board. make_move does
// not flip side_to_move, which therefore still names the mover in the king test. The move is
// unmade before returning, so p comes back as it was; a move not in the list is illegal.
bool legal_here(Position& p, const Move& m) {
    Move list[MAX_MOVES];
    Move* end = generate_moves(p, list);
    for (Move* g = list; g != end; ++g) {
        if (!same_move(*g, m)) continue;
        make_move(p, *g);
        const bool legal = !king_attacked(p, p.side_to_move);
        unmake_move(p);
        return legal;
    }
    return false;
}

void fail(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::fputs("fuzz target: ", stderr);
    std::vfprintf(stderr, format, args);
    std::fputc('\n', stderr);
    va_end(args);
    std::abort();
}

namespace {

constexpr int64_t MAIN_TABLE_BYTES = 1 << 20;
constexpr int64_t CACHE_BYTES = 1 << 16;
constexpr uint64_t LARGEST_TABLE_BYTES = 16 << 20;
constexpr int MOST_THREADS = 4;

std::FILE* null_output() {
    static std::FILE* sink = std::fopen("/dev/null", "w");
    return sink;
}

// A table already of its size is kept: a new one costs its first touch.
void size_small(HashTableDescriptor& table, int64_t bytes) {
    // Compares with what hash_table_bytes gives for the request, not with the request itself, so a
    // table whose real size differs from bytes is not rebuilt for every input.
    if (table.entries == nullptr || table.byte_size != hash_table_bytes(table.entry_size, table.bucketed, bytes))
        size_hash_table(table, bytes);
}

void size_small_tables() {
    size_small(main_hash, MAIN_TABLE_BYTES);
    for (HashTableDescriptor* cache : {&pawn_hash, &white_piece_hash, &black_piece_hash}) size_small(*cache, CACHE_BYTES);
}

}  // namespace

void init_core() {
    static std::once_flag once;
    std::call_once(once, [] {
        // Set first, so that anything the later steps print is already discarded.
        engine_out = null_output();
        init_eval_constants();
        init_keys();
        size_small_tables();  // small: every new game clears them
        setup_start_position();
    });
}

void init_engine() {
    init_core();
    static std::once_flag once;
    std::call_once(once, [] {
        // The exit hook is replaced before the search thread starts; the empty one returns to its
        // caller, so the process lives on to the next input.
        engine_exit = [](int) {};
        start_search_thread();
    });
}

void reset_engine_settings() {
    const EngineSettings defaults;
    for (int i = 0; i < 3; ++i) {
        settings.time_per_control_us[i] = defaults.time_per_control_us[i];
        settings.moves_per_control[i] = defaults.moves_per_control[i];
    }
    settings.level_seconds = defaults.level_seconds;
    settings.mode = MODE_NORMAL;
    settings.style = SearchStyle::Modern;
    settings.multi_pv = 1;
    settings.threads = 1;
    settings.ponder = 1;
    settings.memory_bytes = 0;
    settings.limit_strength = false;
    settings.strength_elo = 1500;
    settings.show_wdl = false;
    // This and the file settings below are touched only when they differ from the default, which
    // spares most inputs a reload.
    if (!use_network()) set_use_network(true);
    size_small_tables();
    book_disabled = false;
    book_best_move = false;
    if (!book_file().empty()) set_book_file("");
    if (eval_file() != "<empty>") set_eval_file("");
    if (syzygy::path() != "<empty>") syzygy::load("");
    syzygy::options.probe_depth = syzygy::DEFAULT_PROBE_DEPTH;
    syzygy::options.rule50 = true;
    syzygy::options.probe_limit = syzygy::MAX_PROBE_LIMIT;
    chess960 = false;
    post_thinking = false;
    debug_level = 0;
}

bool tables_too_large() {
    // A size of exactly 16 MiB still passes; one byte more counts as too large.
    return settings.memory_bytes.load() > static_cast<int64_t>(LARGEST_TABLE_BYTES) ||
           main_hash.byte_size > LARGEST_TABLE_BYTES || pawn_hash.byte_size > LARGEST_TABLE_BYTES ||
           white_piece_hash.byte_size > LARGEST_TABLE_BYTES || black_piece_hash.byte_size > LARGEST_TABLE_BYTES;
}

bool searched_since_last_look() {
    // No search has this start value, so the first call reports true. Each call consumes the
    // answer: asked twice with no search between, the second gives false.
    static uint64_t seen = ~0ull;
    const bool searched = search_start_us != seen;
    seen = search_start_us;
    return searched;
}

bool threads_too_many() { return settings.threads.load() > MOST_THREADS; }

std::string text_of(const uint8_t* data, size_t size) { return std::string(reinterpret_cast<const char*>(data), size); }

MemoryFile::MemoryFile() {
    fd_ = memfd_create("kerto-fuzz", MFD_CLOEXEC);
    if (fd_ < 0) fail("memfd_create failed");
    path_ = "/proc/self/fd/" + std::to_string(fd_);
}

MemoryFile::~MemoryFile() {
    if (fd_ >= 0) close(fd_);
}

void MemoryFile::set(const uint8_t* data, size_t size) {
    // Without the truncation, a shorter input would keep the tail of the longer one before it.
    if (ftruncate(fd_, 0) != 0) fail("ftruncate failed");
    size_t done = 0;
    while (done < size) {
        // pwrite may write less than asked: if 6 of 10 bytes go out, the next round writes 4 at
        // offset 6. An empty input skips the loop and leaves an empty file.
        const ssize_t n = pwrite(fd_, data + done, size - done, static_cast<off_t>(done));
        if (n <= 0) fail("pwrite failed");
        done += static_cast<size_t>(n);
    }
}

CaughtOutput::CaughtOutput() : saved_(engine_out) {
    stream_ = open_memstream(&buffer_, &size_);
    if (stream_ == nullptr) fail("open_memstream failed");
    engine_out = stream_;
}

CaughtOutput::~CaughtOutput() {
    // The engine gets its former stream back before this one closes. The buffer is freed only
    // after fclose, which may still update it, and freeing it is the caller's duty with
    // open_memstream.
    engine_out = saved_;
    std::fclose(stream_);
    std::free(buffer_);
}

std::string CaughtOutput::text() {
    // buffer_ and size_ are only current after a flush, and later writes may move the buffer,
    // hence the returned copy.
    std::fflush(stream_);
    return std::string(buffer_, size_);
}

}  // namespace fuzz
