#include "scratch_directory.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <vector>

namespace {

// Scratch directories live in the temporary folder and go when the test
// program ends, so that a run leaves nothing where it was started.
struct ScratchDirectories {
    std::vector<std::string> made;
    ~ScratchDirectories() {
        for (const std::string& directory : made) {
            std::error_code ignored;
            std::filesystem::remove_all(directory, ignored);
        }
    }
};

ScratchDirectories& scratch_directories() {
    static ScratchDirectories directories;
    return directories;
}

}  // namespace

std::string scratch_directory() {
    std::error_code error;  // without a temporary folder the path is empty: here, then
    std::string name = (std::filesystem::temp_directory_path(error) / "kerto-engine-XXXXXX").string();
    if (!mkdtemp(name.data())) return ".";
    scratch_directories().made.push_back(name);
    return name;
}

std::string scratch_directory_without_book() {
    const std::string directory = scratch_directory();
    const int fd = open((directory + "/openings.bin").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd >= 0) close(fd);
    return directory;
}
