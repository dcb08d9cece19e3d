/*
 * Checks each training data file, maps it whole and gives its records a contiguous range of stream
 * indices, so a lookup is a binary search over the files followed by pointer arithmetic. Files
 * must be added before their records are indexed. References returned by a lookup point into the
 * mappings and die with the stream, which unmaps them.
 */
#include "data_stream.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "nnue/network.h"

namespace nnue_tools {

DataStream::~DataStream() {
    for (DataFile& f : files_)
        if (f.map) munmap(const_cast<unsigned char*>(f.map), f.bytes);
}

std::string DataStream::add(const std::string& path, std::string* notice) {
    if (notice) notice->clear();
    const int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0) return path + ": " + std::strerror(errno);
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return path + ": not a regular file";
    }
    DataFile f;
    f.path = path;
    f.bytes = static_cast<size_t>(st.st_size);
    // Checked before mapping, since the header test below reads these bytes and an empty file
    // cannot be mapped.
    if (f.bytes < nnue::TRAINING_HEADER_SIZE) {
        close(fd);
        return path + ": not a training data file (shorter than its " +
               std::to_string(nnue::TRAINING_HEADER_SIZE) + "-byte header)";
    }
    void* map = mmap(nullptr, f.bytes, PROT_READ, MAP_SHARED, fd, 0);
    // The mapping outlives the descriptor.
    close(fd);
    if (map == MAP_FAILED) return path + ": cannot map: " + std::strerror(errno);
    f.map = static_cast<const unsigned char*>(map);
    if (!nnue::training_header_valid(f.map)) {
        munmap(map, f.bytes);
        return path + ": not a training data file of this version (header)";
    }
    // Read in file order, mostly at random: tell the kernel both.
    madvise(map, f.bytes, MADV_WILLNEED);
    const size_t body = f.bytes - nnue::TRAINING_HEADER_SIZE;
    f.records = body / nnue::TRAINING_RECORD_SIZE;
    f.cut_bytes = body % nnue::TRAINING_RECORD_SIZE;
    // Files of 3, 0 and 2 whole records get first = 0, 3 and 3.
    f.first = total_;
    total_ += f.records;
    if (notice && f.cut_bytes) *notice = cut_record_notice(f);
    files_.push_back(f);
    return "";
}

const nnue::TrainingRecord& DataStream::operator[](uint64_t i) const {
    // The last file whose first record is at or before i.
    auto it = std::upper_bound(files_.begin(), files_.end(), i,
                               [](uint64_t index, const DataFile& f) { return index < f.first; });
    // With firsts 0, 3, 3, index 3 lands on the last file, passing over the empty one. An empty
    // stream has no element to step back to.
    const DataFile& f = *(it - 1);
    return *reinterpret_cast<const nnue::TrainingRecord*>(f.map + nnue::TRAINING_HEADER_SIZE +
                                                          (i - f.first) * nnue::TRAINING_RECORD_SIZE);
}

// Records count from 0, so the number of whole records is also the cut one's index.
std::string cut_record_notice(const DataFile& f) {
    return f.path + ": record " + std::to_string(f.records) + " is cut off (" + std::to_string(f.cut_bytes) +
           " of " + std::to_string(nnue::TRAINING_RECORD_SIZE) + " bytes) and refused; the " +
           std::to_string(f.records) + " whole records before it are read";
}

// The clamp keeps the hash inside the mapping, so callers must compare record counts themselves to
// notice a shorter file.
uint64_t records_checksum(const DataFile& f, uint64_t records) {
    const uint64_t n = std::min(records, f.records);
    return nnue::fnv1a64(f.map, nnue::TRAINING_HEADER_SIZE + n * nnue::TRAINING_RECORD_SIZE);
}

}  // namespace nnue_tools
