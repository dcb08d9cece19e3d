/*
 * Runs the engine as a forked child with one pipe to its input and one back for its output.
 * Whatever is read collects in output_, which the read_until calls search and never empty. Reading
 * happens only inside read_until, read_until_text and wait_exit, so between those calls output
 * stays in the pipe.
 */
#include "engine_process.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

std::string engine_binary() { return std::string(KERTO_BINARY_DIR) + "/kerto"; }

EngineProcess::EngineProcess(const std::vector<std::string>& args, const std::string& directory) {
    directory_ = directory.empty() ? scratch_directory() : directory;
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
        dup2(in[0], STDIN_FILENO);
        dup2(out[1], STDOUT_FILENO);
        dup2(out[1], STDERR_FILENO);
        // After dup2 the originals must go: a leftover copy of in[1] would keep the engine from
        // seeing end of input after close_input.
        close(in[0]);
        close(in[1]);
        close(out[0]);
        close(out[1]);
        if (chdir(directory_.c_str()) != 0) _exit(126);
        std::vector<char*> argv;
        const std::string binary = engine_binary();
        argv.push_back(const_cast<char*>(binary.c_str()));
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(binary.c_str(), argv.data());
        // Reached only if execv fails; _exit skips the exit handlers and stdio buffers copied from
        // the test process.
        _exit(127);
    }
    close(in[0]);
    close(out[1]);
    to_engine_ = in[1];
    from_engine_ = out[0];
    ::signal(SIGPIPE, SIG_IGN);
}

EngineProcess::~EngineProcess() {
    // Once waitpid has reaped the child its pid may be reused, so exited_ guards every kill.
    if (!exited_ && pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    if (to_engine_ >= 0) close(to_engine_);
    if (from_engine_ >= 0) close(from_engine_);
}

void EngineProcess::send(const std::string& bytes) {
    size_t done = 0;
    while (to_engine_ >= 0 && done < bytes.size()) {
        const ssize_t n = write(to_engine_, bytes.data() + done, bytes.size() - done);
        // With SIGPIPE ignored, writing to an engine that is gone fails here and the rest is
        // dropped.
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
}

void EngineProcess::close_input() {
    if (to_engine_ >= 0) close(to_engine_);
    to_engine_ = -1;
}

void EngineProcess::signal(int number) {
    if (pid_ > 0 && !exited_) kill(pid_, number);
}

bool EngineProcess::read_some(int timeout_ms) {
    pollfd p{from_engine_, POLLIN, 0};
    if (poll(&p, 1, timeout_ms) <= 0) return false;
    char buffer[4096];
    const ssize_t n = read(from_engine_, buffer, sizeof buffer);
    // End of output gives 0 and returns false, just like a timeout.
    if (n <= 0) return false;
    output_.append(buffer, static_cast<size_t>(n));
    return true;
}

bool EngineProcess::read_until(const std::function<bool(const std::string&)>& done, double limit_seconds) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::duration<double>(limit_seconds);
    // Tested before reading, so text from earlier calls can satisfy it at once.
    while (!done(output_)) {
        if (std::chrono::steady_clock::now() > limit) return false;
        read_some(20);
    }
    return true;
}

bool EngineProcess::read_until_text(const std::string& text, double limit_seconds) {
    return read_until([&](const std::string& o) { return o.find(text) != std::string::npos; }, limit_seconds);
}

int EngineProcess::wait_exit(double limit_seconds) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::duration<double>(limit_seconds);
    while (!exited_) {
        int status = 0;
        const pid_t r = waitpid(pid_, &status, WNOHANG);
        if (r == pid_) {
            exited_ = true;
            // An exit code of 3 yields 3; death by SIGKILL yields -1.
            status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            break;
        }
        if (std::chrono::steady_clock::now() > limit) return -1;
        // Draining while waiting keeps the engine from blocking on a full pipe and never exiting.
        read_some(20);
    }
    // Collects what the engine wrote just before it exited.
    while (read_some(0)) {
    }
    return status_;
}
