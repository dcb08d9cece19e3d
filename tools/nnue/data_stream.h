// Training data files read as one stream of records: each file is mapped
// read-only and its records are used where they lie, with no copy. A file
// ending in a record cut off by an interrupted writer gives the whole
// records before it; the cut record is refused and named.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "nnue/training_record.h"

namespace nnue_tools {

// One file of the stream, as found when it was opened.
struct DataFile {
    std::string path;
    const unsigned char* map = nullptr;  // the whole file
    size_t bytes = 0;
    uint64_t records = 0;    // whole records
    size_t cut_bytes = 0;    // bytes of a record cut off at the end, 0 for none
    uint64_t first = 0;      // index of its first record in the stream
};

class DataStream {
public:
    DataStream() = default;
    DataStream(const DataStream&) = delete;
    DataStream& operator=(const DataStream&) = delete;
    ~DataStream();

    // Maps the file and appends its whole records to the stream. Returns ""
    // or why the file is refused (it then adds nothing). A cut-off last
    // record is reported in `notice` ("" for none).
    std::string add(const std::string& path, std::string* notice = nullptr);

    uint64_t size() const { return total_; }
    const std::vector<DataFile>& files() const { return files_; }
    // Record i of the stream, 0 <= i < size().
    const nnue::TrainingRecord& operator[](uint64_t i) const;

private:
    std::vector<DataFile> files_;
    uint64_t total_ = 0;
};

// The message for a file whose last record is cut off.
std::string cut_record_notice(const DataFile& f);

// FNV-1a 64 of the header and the first `records` whole records of a file.
uint64_t records_checksum(const DataFile& f, uint64_t records);

}  // namespace nnue_tools
