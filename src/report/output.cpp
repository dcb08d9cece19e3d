/*
 * Formats each text before taking the lock, so the mutex is held just for the write and flush.
 */
#include "report/output.h"

#include <cstdarg>
#include <mutex>
#include <vector>

std::FILE* engine_out = stdout;

namespace {
std::mutex output_mutex;
}

void engine_print(const char* format, ...) {
    char small[1024];
    va_list args;
    va_start(args, format);
    va_list copy;
    // The first vsnprintf uses up args, so a second pass needs its own copy.
    va_copy(copy, args);
    int length = std::vsnprintf(small, sizeof small, format, args);
    va_end(args);
    if (length < 0) {
        va_end(copy);
        return;
    }
    const char* text = small;
    std::vector<char> large;
    // length leaves out the terminating null: 1023 characters still fit in small, 1024 do not.
    if (static_cast<size_t>(length) >= sizeof small) {
        // Rare: long principal variations. Not on a hot path.
        large.resize(static_cast<size_t>(length) + 1);
        std::vsnprintf(large.data(), large.size(), format, copy);
        text = large.data();
    }
    va_end(copy);
    std::lock_guard<std::mutex> lock(output_mutex);
    std::fwrite(text, 1, static_cast<size_t>(length), engine_out);
    std::fflush(engine_out);
}
