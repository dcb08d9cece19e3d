// The real engine binary as a child process with pipes, for end-to-end
// protocol tests: lines in, the output text back, the exit status.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

#include "scratch_directory.h"

class EngineProcess {
public:
    // Starts the engine with the arguments, in `directory` or, when it is
    // empty, in a fresh scratch directory.
    explicit EngineProcess(const std::vector<std::string>& args = {}, const std::string& directory = "");
    ~EngineProcess();
    EngineProcess(const EngineProcess&) = delete;
    EngineProcess& operator=(const EngineProcess&) = delete;

    bool started() const { return pid_ > 0 && to_engine_ >= 0; }
    void send(const std::string& bytes);  // written as given
    void close_input();
    void signal(int number);

    // Reads output until `done` holds for all of it or the limit passes;
    // the limit only guards against a hang.
    bool read_until(const std::function<bool(const std::string&)>& done, double limit_seconds = 60.0);
    bool read_until_text(const std::string& text, double limit_seconds = 60.0);
    // All output so far.
    const std::string& output() const { return output_; }
    // Waits for the exit; the exit status, or -1 when it did not exit or
    // ended by a signal.
    int wait_exit(double limit_seconds = 60.0);
    const std::string& directory() const { return directory_; }

private:
    bool read_some(int timeout_ms);
    pid_t pid_ = -1;
    int to_engine_ = -1;
    int from_engine_ = -1;
    bool exited_ = false;
    int status_ = -1;
    std::string output_;
    std::string directory_;
};

// Path of the engine binary of this build.
std::string engine_binary();
