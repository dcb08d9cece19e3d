// The engine binary as a child process talking UCI through pipes: lines in,
// lines out, with generous time-outs that only guard against a hang.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "../protocol/scratch_directory.h"

namespace uci_fixture {

class EngineProcess {
public:
    // Guard against a hang; never a measure of speed.
    static constexpr int HANG_GUARD_MS = 60000;

    // Starts `binary` in `directory`, or in the test's own when it is empty.
    explicit EngineProcess(const std::string& binary, const std::string& directory = "") {
        int to_child[2], from_child[2];
        if (pipe(to_child) != 0 || pipe(from_child) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            dup2(to_child[0], STDIN_FILENO);
            dup2(from_child[1], STDOUT_FILENO);
            close(to_child[0]);
            close(to_child[1]);
            close(from_child[0]);
            close(from_child[1]);
            if (!directory.empty() && chdir(directory.c_str()) != 0) _exit(126);
            execl(binary.c_str(), binary.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        close(to_child[0]);
        close(from_child[1]);
        in_ = to_child[1];
        out_ = from_child[0];
        signal(SIGPIPE, SIG_IGN);
    }

    ~EngineProcess() {
        if (in_ >= 0) close(in_);
        // After wait_exit has reaped the child, its number may belong to another process, so it
        // must not be signalled.
        if (pid_ > 0 && !exited_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (out_ >= 0) close(out_);
    }

    // Tells that the fork worked, not that the binary could be executed.
    bool started() const { return pid_ > 0 && in_ >= 0; }

    void send(const std::string& line) {
        const std::string text = line + "\n";
        size_t done = 0;
        while (done < text.size()) {
            // A pipe may accept only part of the text, so the loop goes on from `done`; on an
            // error the rest is dropped silently.
            const ssize_t n = write(in_, text.data() + done, text.size() - done);
            if (n <= 0) return;
            done += static_cast<size_t>(n);
        }
    }

    // Reads lines until one satisfies `until` (returned last) or the guard
    // runs out (then the lines read so far, and timed_out() is true).
    std::vector<std::string> read_until(const std::function<bool(const std::string&)>& until,
                                        int guard_ms = HANG_GUARD_MS) {
        std::vector<std::string> lines;
        // One deadline covers the whole call, so a steady stream of unwanted lines cannot extend
        // it.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(guard_ms);
        timed_out_ = false;
        for (;;) {
            std::string line;
            if (!next_line(line, deadline)) {
                // Also reached when the engine closes its output, since next_line returns false
                // for that too.
                timed_out_ = true;
                return lines;
            }
            lines.push_back(line);
            all_.push_back(line);
            if (until(line)) return lines;
        }
    }

    std::vector<std::string> read_until_prefix(const std::string& prefix, int guard_ms = HANG_GUARD_MS) {
        // Searching backwards from position 0 can match only at the start of the line.
        return read_until([&](const std::string& l) { return l.rfind(prefix, 0) == 0; }, guard_ms);
    }

    // Lines that arrive within `ms` (for checking that nothing comes).
    std::vector<std::string> read_for(int ms) {
        // No line satisfies this, so the call normally lasts the full time and timed_out() is true
        // afterwards.
        return read_until([](const std::string&) { return false; }, ms);
    }

    bool timed_out() const { return timed_out_; }
    const std::vector<std::string>& all_lines() const { return all_; }

    // Waits for the process to end; its exit status, or -1 on a hang.
    int wait_exit(int guard_ms = HANG_GUARD_MS) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(guard_ms);
        while (std::chrono::steady_clock::now() < deadline) {
            int status = 0;
            // WNOHANG makes this return 0 while the child still runs.
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                exited_ = true;
                // A child ended by a signal gives 128 plus its number, so SIGKILL (9) reads as
                // 137.
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return -1;
    }

private:
    bool next_line(std::string& line, std::chrono::steady_clock::time_point deadline) {
        for (;;) {
            const size_t newline = buffer_.find('\n');
            if (newline != std::string::npos) {
                line = buffer_.substr(0, newline);
                // From "a\nb" the line is "a" and "b" stays, to be completed by later input, even
                // if this call's deadline passes first.
                buffer_.erase(0, newline + 1);
                return true;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) return false;
            pollfd fd{out_, POLLIN, 0};
            if (poll(&fd, 1, static_cast<int>(left.count())) <= 0) return false;
            char chunk[4096];
            const ssize_t n = read(out_, chunk, sizeof chunk);
            if (n <= 0) return false;
            buffer_.append(chunk, static_cast<size_t>(n));
        }
    }

    pid_t pid_ = -1;
    int in_ = -1;
    int out_ = -1;
    bool exited_ = false;
    bool timed_out_ = false;
    std::string buffer_;
    std::vector<std::string> all_;
};

}  // namespace uci_fixture
