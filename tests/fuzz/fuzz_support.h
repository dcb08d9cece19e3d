// What the fuzz targets share: the failure report, a legality check, the engine's set-up once
// per process, the input as text, an in-memory file for the readers that
// take a path, and the engine's output caught per input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "position/position.h"

namespace fuzz {

// A property that does not hold: prints why and aborts, so that libFuzzer
// keeps the input (and a regression run stops on it).
[[noreturn]] void fail(const char* format, ...) __attribute__((format(printf, 1, 2)));
inline void check(bool holds, const char* what) {
    if (!holds) fail("%s", what);
}

// Evaluation constants, keys, small tables and the start position, once;
// the engine's output goes nowhere until a target catches it.
void init_core();
// init_core, the search thread and the exit hook ("quit" counts instead of
// leaving), once.
void init_engine();

// The settings every input of the protocol targets starts from: the
// engine's defaults (style, lines, one thread, network, book, tables off,
// no level, normal chess) and the small tables of init_core. Only while no
// search runs.
void reset_engine_settings();
// Whether the tables have grown past what a fuzz run keeps (an input asked
// for a large Hash or many threads): the protocol targets then size them
// back with their own commands.
bool tables_too_large();
bool threads_too_many();
// Whether a search started since the last call: only then does the next
// input need the new game that empties the tables and histories a search
// leaves behind (emptying them costs more than most inputs).
bool searched_since_last_look();

// Whether m is one of p's moves and leaves the mover's king safe, by making
// it: a check of the readers' moves that shares nothing with the engine's
// own legality test.
bool legal_here(Position& p, const Move& m);

// The input as a zero-terminated text (bytes after a zero stay in it).
std::string text_of(const uint8_t* data, size_t size);

// A file in memory (memfd) that readers open by its /proc path; each set()
// replaces its content.
class MemoryFile {
public:
    MemoryFile();
    ~MemoryFile();
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;
    void set(const uint8_t* data, size_t size);
    const std::string& path() const { return path_; }

private:
    int fd_ = -1;
    std::string path_;
};

// The engine's output while the object lives, for the protocol targets.
class CaughtOutput {
public:
    CaughtOutput();
    ~CaughtOutput();
    CaughtOutput(const CaughtOutput&) = delete;
    CaughtOutput& operator=(const CaughtOutput&) = delete;
    // Everything printed so far.
    std::string text();

private:
    std::FILE* saved_;
    std::FILE* stream_;
    char* buffer_ = nullptr;
    size_t size_ = 0;
};

}  // namespace fuzz
