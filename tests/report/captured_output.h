// Engine output sent to a temporary file while the object lives, read back
// whole or as lines.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "report/output.h"

class CapturedOutput {
public:
    CapturedOutput() : file_(std::tmpfile()), saved_(engine_out) { engine_out = file_; }
    ~CapturedOutput() {
        engine_out = saved_;
        std::fclose(file_);
    }
    std::string text() const {
        std::fflush(file_);
        std::string out;
        std::rewind(file_);
        char buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, file_)) > 0) out.append(buffer, n);
        std::fseek(file_, 0, SEEK_END);  // later output goes on at the end
        return out;
    }
    std::vector<std::string> lines() const {
        std::vector<std::string> out;
        std::string all = text();
        size_t start = 0;
        for (size_t nl; (nl = all.find('\n', start)) != std::string::npos; start = nl + 1)
            out.push_back(all.substr(start, nl - start));
        if (start < all.size()) out.push_back(all.substr(start));
        return out;
    }

private:
    std::FILE* file_;
    std::FILE* saved_;
};
