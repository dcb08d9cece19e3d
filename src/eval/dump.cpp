// The text dump of the tables. It runs at every table build, so it formats
// in memory and rewrites the file in place: truncating a file to nothing
// and writing it again makes some file systems flush it on close, which
// costs milliseconds where the in-place write costs microseconds.
#include "eval/dump.h"

#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>

namespace {

// Appends v as "%f" prints it. Table entries are multiples of 1/64, whose
// decimal expansion has at most six places, so v * 10^6 is a whole number
// and the digits are exact; anything else goes through snprintf.
char* put_fixed(char* out, float v) {
    const double scaled = static_cast<double>(v) * 1e6;
    if (!(std::fabs(scaled) < 1e15) || scaled != std::floor(scaled)) return out + std::snprintf(out, 48, "%f", v);
    if (std::signbit(v)) *out++ = '-';
    unsigned long long n = static_cast<unsigned long long>(std::fabs(scaled));
    char digits[24];
    int count = 0;
    for (; n > 0 || count < 7; n /= 10) digits[count++] = static_cast<char>('0' + n % 10);
    while (count > 6) *out++ = digits[--count];
    *out++ = '.';
    while (count > 0) *out++ = digits[--count];
    return out;
}

}  // namespace

size_t format_eval_tables(const Position& p, char* buffer) {
    char* out = buffer;
    for (PieceType t = -KING; t <= KING; ++t) {
        if (t == NO_PIECE) continue;
        for (int r = 7; r >= 0; --r) {
            const float* row = p.eval_tables[t + 6] + 16 * r;
            for (int f = 0; f < 8; ++f) {
                out = put_fixed(out, row[f]);
                *out++ = f < 7 ? ' ' : '\n';
            }
        }
    }
    return static_cast<size_t>(out - buffer);
}

void dump_eval_tables(const Position& p, const char* path) {
    static char text[EVAL_DUMP_CAPACITY];
    const size_t length = format_eval_tables(p, text);
    const int fd = ::open(path, O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) return;
    size_t done = 0;
    while (done < length) {
        const ssize_t n = ::write(fd, text + done, length - done);
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    // Cut off what is left of a longer earlier dump; a failure here is
    // ignored like every other failure of the dump.
    if (done == length && ::ftruncate(fd, static_cast<off_t>(length)) != 0) {
    }
    ::close(fd);
}
