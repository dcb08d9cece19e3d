// The engine binary as a child process, read a whole line at a time: the UCI
// tests compare lines. The time-outs only guard against a hang.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "../protocol/engine_process.h"

namespace uci_fixture {

class EngineLines {
public:
    static constexpr int HANG_GUARD_MS = 60000;

    explicit EngineLines(const std::string& directory) : process_({}, directory) {}

    bool started() const { return process_.started(); }
    void send(const std::string& line) { process_.send(line + "\n"); }

    // Reads lines until one satisfies `until` (returned last) or the guard
    // runs out (then the lines read so far, and timed_out() is true).
    std::vector<std::string> read_until(const std::function<bool(const std::string&)>& until,
                                        int guard_ms = HANG_GUARD_MS) {
        std::vector<std::string> lines;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(guard_ms);
        timed_out_ = false;
        for (;;) {
            std::string line;
            if (!next_line(line, deadline)) {
                timed_out_ = true;
                return lines;
            }
            lines.push_back(line);
            all_.push_back(line);
            if (until(line)) return lines;
        }
    }

    std::vector<std::string> read_until_prefix(const std::string& prefix, int guard_ms = HANG_GUARD_MS) {
        return read_until([&](const std::string& l) { return l.rfind(prefix, 0) == 0; }, guard_ms);
    }

    // Lines that arrive within `ms` (for checking that nothing comes).
    std::vector<std::string> read_for(int ms) {
        return read_until([](const std::string&) { return false; }, ms);
    }

    bool timed_out() const { return timed_out_; }
    const std::vector<std::string>& all_lines() const { return all_; }

    // The exit status, or -1 when it did not exit within the guard.
    int wait_exit(int guard_ms = HANG_GUARD_MS) { return process_.wait_exit(guard_ms / 1000.0); }

private:
    bool next_line(std::string& line, std::chrono::steady_clock::time_point deadline) {
        const std::string& output = process_.output();
        const auto has_line = [&](const std::string& o) { return o.find('\n', consumed_) != std::string::npos; };
        if (!has_line(output)) {
            const double left = std::chrono::duration<double>(deadline - std::chrono::steady_clock::now()).count();
            if (left <= 0 || !process_.read_until(has_line, left)) return false;
        }
        const size_t newline = output.find('\n', consumed_);
        line = output.substr(consumed_, newline - consumed_);
        consumed_ = newline + 1;
        return true;
    }

    EngineProcess process_;
    size_t consumed_ = 0;
    bool timed_out_ = false;
    std::vector<std::string> all_;
};

}  // namespace uci_fixture
