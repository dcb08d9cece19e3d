// A scratch directory for the tools' searches: the engine writes its table
// dump "eval.csv" into the working directory at every evaluation-table build,
// so a tool works in a directory of its own and leaves nothing next to the
// user's files.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

struct ScratchDirectory {
    std::string path;
    // Creates /tmp/PREFIX-XXXXXX and enters it; false if either fails.
    bool enter(const char* prefix) {
        std::string name = std::string("/tmp/") + prefix + "-XXXXXX";
        if (mkdtemp(name.data()) == nullptr || chdir(name.c_str()) != 0) return false;
        path = name;
        return true;
    }
    ~ScratchDirectory() {
        if (path.empty()) return;
        std::remove((path + "/eval.csv").c_str());
        rmdir(path.c_str());
    }
};
