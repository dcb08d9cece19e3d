// Engine output sent to a temporary file while the object lives, read back
// whole, as lines, or piece by piece as it comes.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "report/output.h"

// The engine writes through an append-only stream and the test reads through
// a stream of its own, so reading never moves the writer's position, even
// while a search thread is still printing.
class CapturedOutput {
public:
    CapturedOutput() : saved_(engine_out) {
        char name[] = "/tmp/kerto_output_XXXXXX";
        const int fd = mkstemp(name);
        file_ = fdopen(fd, "a");
        reader_ = std::fopen(name, "r");
        unlink(name);
        engine_out = file_;
    }
    ~CapturedOutput() {
        engine_out = saved_;
        std::fclose(file_);
        std::fclose(reader_);
    }
    CapturedOutput(const CapturedOutput&) = delete;
    CapturedOutput& operator=(const CapturedOutput&) = delete;

    // Everything printed since the object was made.
    std::string text() const { return read_from(0); }
    // text(), split at the newlines; a last line without one counts too.
    std::vector<std::string> lines() const {
        std::vector<std::string> out;
        const std::string all = text();
        size_t start = 0;
        for (size_t nl; (nl = all.find('\n', start)) != std::string::npos; start = nl + 1)
            out.push_back(all.substr(start, nl - start));
        if (start < all.size()) out.push_back(all.substr(start));
        return out;
    }
    // Everything printed since the last take(), without consuming it.
    std::string peek() const { return read_from(consumed_); }
    // Everything printed since the last take().
    std::string take() {
        std::string text = peek();
        consumed_ += static_cast<long>(text.size());
        return text;
    }

private:
    std::string read_from(long offset) const {
        std::fflush(file_);  // stdio locks the stream, so this is safe beside a printing thread
        std::string text;
        std::clearerr(reader_);
        std::fseek(reader_, offset, SEEK_SET);
        char buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, reader_)) > 0) text.append(buffer, n);
        return text;
    }

    std::FILE* file_;    // the engine's output
    std::FILE* reader_;  // the test's view of it
    std::FILE* saved_;
    long consumed_ = 0;
};
