// kerto-data-check: what training data is on this machine. For each file
// (a folder stands for its *.bin files): the whole records, the size, a
// checksum of the header and those records, and whether the last record is
// cut off or the file is not training data at all.
//   kerto-data-check [--verify LIST] [PATH ...]      (default PATH: data/gen)
// Its output is also a list to verify against later: with --verify, each
// file of LIST must still begin with the records it had (a file still being
// written may have grown).
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "data_stream.h"

namespace {

struct Listed {
    uint64_t records;
    uint64_t checksum;
};

std::vector<std::string> files_of(const std::string& path) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return {path};
    std::vector<std::string> out;
    if (DIR* d = opendir(path.c_str())) {
        while (const dirent* e = readdir(d)) {
            const std::string name = e->d_name;
            if (name.size() > 4 && name.compare(name.size() - 4, 4, ".bin") == 0) out.push_back(path + "/" + name);
        }
        closedir(d);
    }
    std::sort(out.begin(), out.end());
    return out;
}

// Lines "PATH RECORDS CHECKSUM ..." of an earlier listing.
bool read_list(const char* path, std::map<std::string, Listed>& out) {
    std::FILE* f = std::fopen(path, "r");
    if (!f) return false;
    char line[4096], name[4000];
    uint64_t records, checksum;
    while (std::fgets(line, sizeof line, f))
        if (std::sscanf(line, "%3999s %" SCNu64 " %*s %" SCNx64, name, &records, &checksum) == 3 &&
            std::strcmp(name, "file") != 0)
            out[name] = {records, checksum};
    std::fclose(f);
    return true;
}

int usage() {
    std::fprintf(stderr,
                 "usage: kerto-data-check [--verify LIST] [PATH ...]\n"
                 "  Lists the training data files (a folder: its *.bin files; default data/gen)\n"
                 "  with their whole records, bytes, FNV-1a 64 checksum of header and records,\n"
                 "  and whether the last record is cut off. --verify LIST: each file of an\n"
                 "  earlier listing must still begin with the records listed.\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> paths;
    const char* verify = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--verify") == 0 && i + 1 < argc)
            verify = argv[++i];
        else if (argv[i][0] == '-')
            return usage();
        else
            paths.push_back(argv[i]);
    }
    std::map<std::string, Listed> listed;
    if (verify && !read_list(verify, listed)) {
        std::fprintf(stderr, "kerto-data-check: cannot read %s\n", verify);
        return 2;
    }
    if (paths.empty()) paths.push_back("data/gen");
    std::vector<std::string> files;
    for (const std::string& p : paths)
        for (const std::string& f : files_of(p)) files.push_back(f);
    if (verify)
        for (const auto& [name, entry] : listed)
            if (std::find(files.begin(), files.end(), name) == files.end()) files.push_back(name);

    int faults = 0;
    uint64_t total_records = 0, total_bytes = 0;
    std::printf("%-40s %12s %14s %16s  %s\n", "file", "records", "bytes", "fnv1a64", "status");
    for (const std::string& path : files) {
        nnue_tools::DataStream stream;
        const std::string error = stream.add(path);
        if (!error.empty()) {
            std::printf("%-40s %12s %14s %16s  refused: %s\n", path.c_str(), "-", "-", "-", error.c_str());
            ++faults;
            continue;
        }
        const nnue_tools::DataFile& f = stream.files()[0];
        std::string status = f.cut_bytes ? "last record cut off (" + std::to_string(f.cut_bytes) + " bytes)" : "ok";
        if (verify) {
            const auto it = listed.find(path);
            if (it == listed.end()) {
                status += ", not in the list";
            } else if (f.records < it->second.records ||
                       nnue_tools::records_checksum(f, it->second.records) != it->second.checksum) {
                status += ", CHANGED: its first " + std::to_string(it->second.records) + " records differ";
                ++faults;
            } else if (f.records > it->second.records) {
                status += ", as listed, grown by " + std::to_string(f.records - it->second.records) + " records";
            } else {
                status += ", as listed";
            }
        }
        std::printf("%-40s %12" PRIu64 " %14zu %016" PRIx64 "  %s\n", path.c_str(), f.records, f.bytes,
                    nnue_tools::records_checksum(f, f.records), status.c_str());
        if (f.cut_bytes) std::fprintf(stderr, "%s\n", nnue_tools::cut_record_notice(f).c_str());
        total_records += f.records;
        total_bytes += f.bytes;
    }
    std::printf("%-40s %12" PRIu64 " %14" PRIu64 "\n", "total", total_records, total_bytes);
    return faults == 0 ? 0 : 1;
}
