// Training data read as one stream: records of several files in order,
// mapped where they lie; a file whose last record is cut off gives the
// records before it and names the cut one; files of another kind are
// refused. kerto-data-check lists the files and tells a file that changed
// from one that grew.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "data_stream.h"
#include "nnue/network.h"

namespace {

using nnue::TrainingRecord;

// Builds small training files in a temporary folder and reads them back through
// nnue_tools::DataStream and through the kerto-data-check program. record(n) puts n in the score
// and the move number, so a record tells its own place, and write lays a run of such records after
// a header, with stray bytes or a spoiled header on request. The stream tests check indexes, error
// texts and checksums in-process. The last test saves the tool's listing, then alters the files
// and has the tool verify them against it.
TrainingRecord record(int n) {
    // Fields not set below stay zero, so the same n gives the same record each time; the
    // grown-file check relies on that.
    TrainingRecord r{};
    r.occupancy = 0x1000000000000010ull;  // two kings
    r.pieces[0] = 0x65;                   // white king, black king
    r.score = static_cast<int16_t>(n);
    r.fullmove = static_cast<uint16_t>(n);
    r.result = static_cast<uint8_t>(n % 3);
    return r;
}

class DataStreamTest : public ::testing::Test {
protected:
    // Process id and test name together keep tests that run side by side out of each other's
    // folders.
    std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                ("kerto-data-stream-test-" + std::to_string(getpid()) + "-" +
                                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
    void SetUp() override {
        // Files left by an earlier run under the same name would otherwise turn up in the folder
        // listing.
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    // A data file of records first..first+count-1 and `tail` stray bytes.
    std::string write(const char* name, int first, int count, int tail = 0, bool header = true) {
        const std::string path = (dir / name).string();
        // Opening truncates, so writing a name again replaces the file; the last test grows and
        // rewrites g1.bin this way.
        std::ofstream out(path, std::ios::binary);
        uint8_t h[nnue::TRAINING_HEADER_SIZE];
        nnue::write_training_header(h);
        // One wrong byte at the start makes the header unrecognisable while the file keeps its
        // normal size.
        if (!header) h[0] = 'X';
        out.write(reinterpret_cast<const char*>(h), sizeof h);
        for (int i = first; i < first + count; ++i) {
            const TrainingRecord r = record(i);
            out.write(reinterpret_cast<const char*>(&r), sizeof r);
        }
        // A tail shorter than the 32 bytes of a record stands for a last record that was cut off.
        for (int i = 0; i < tail; ++i) out.put('\x7f');
        return path;
    }
    std::string run_check(const std::string& args, int& status) {
        const std::string out = (dir / "check.out").string();
        // status is the raw value from std::system, so callers compare it with zero only. The
        // output file lies in the folder being listed, but its name does not end in .bin.
        status = std::system((std::string(KERTO_BINARY_DIR) + "/kerto-data-check " + args + " >" + out + " 2>&1").c_str());
        std::ifstream in(out);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
};

TEST_F(DataStreamTest, FilesAreOneStreamAndACutRecordIsRefusedAtItsPlace) {
    // The numbers run on across the files: 0 to 4 in a, 5 to 7 in b, none in c, 8 to 11 in d,
    // which makes 12 records.
    const std::string a = write("a.bin", 0, 5), b = write("b.bin", 5, 3, 11), c = write("c.bin", 8, 0),
                      d = write("d.bin", 8, 4);
    nnue_tools::DataStream s;
    std::string notice;
    EXPECT_EQ(s.add(a, &notice), "");
    EXPECT_EQ(notice, "");
    EXPECT_EQ(s.add(b, &notice), "");
    // A cut record is a notice, not an error: add still returns an empty string. The record number
    // counts from 0 within the file, so 3 follows b's three whole records.
    EXPECT_NE(notice.find(b + ": record 3 is cut off (11 of 32 bytes)"), std::string::npos) << notice;
    EXPECT_EQ(s.add(c), "") << "a file of no records yet";
    EXPECT_EQ(s.add(d), "");
    ASSERT_EQ(s.size(), 12u);
    // Each record's n equals its stream index, so a skipped, repeated or misplaced record shows at
    // once.
    for (uint64_t i = 0; i < s.size(); ++i) {
        const TrainingRecord& r = s[i];
        EXPECT_EQ(r.score, static_cast<int16_t>(i)) << i;
        EXPECT_EQ(r.fullmove, i) << i;
    }
    EXPECT_EQ(s.files()[1].records, 3u);
    EXPECT_EQ(s.files()[1].cut_bytes, 11u);
    // d starts at stream index 5 + 3 + 0 = 8; the empty file takes up no index.
    EXPECT_EQ(s.files()[3].first, 8u);
    // The records are read where the file's map holds them.
    EXPECT_EQ(reinterpret_cast<const unsigned char*>(&s[5]), s.files()[1].map + nnue::TRAINING_HEADER_SIZE);
}

TEST_F(DataStreamTest, FilesOfAnotherKindAreRefusedWithTheirNames) {
    const std::string bad = write("bad.bin", 0, 2, 0, false);
    const std::string shorter = (dir / "short.bin").string();
    std::ofstream(shorter) << "KRTD";
    nnue_tools::DataStream s;
    // In turn a wrong header, a file shorter than a header, a path that does not exist and a
    // folder.
    for (const std::string& path : {bad, shorter, (dir / "missing.bin").string(), dir.string()}) {
        const std::string error = s.add(path);
        EXPECT_EQ(error.rfind(path + ": ", 0), 0u) << error;
    }
    // A refused file must leave the stream as it was, with no entry and no records.
    EXPECT_EQ(s.size(), 0u);
    EXPECT_TRUE(s.files().empty());
}

TEST_F(DataStreamTest, TheChecksumCoversTheHeaderAndTheWholeRecords) {
    const std::string a = write("a.bin", 0, 4, 5);
    nnue_tools::DataStream s;
    ASSERT_EQ(s.add(a), "");
    std::ifstream in(a, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    // 32 header bytes and 4 records of 32 make 160 bytes; the 5 stray bytes at the end stay out of
    // the sum.
    EXPECT_EQ(nnue_tools::records_checksum(s.files()[0], 4), nnue::fnv1a64(p, 32 + 4 * 32));
    // The caller picks the record count, so the sum can cover just the start of a file, the part
    // that stays the same when records are appended.
    EXPECT_EQ(nnue_tools::records_checksum(s.files()[0], 2), nnue::fnv1a64(p, 32 + 2 * 32));
}

TEST_F(DataStreamTest, TheCheckToolListsTheFilesAndTellsGrownFromChanged) {
    write("g1.bin", 0, 6);
    write("g2.bin", 6, 2, 9);
    write("notes.txt", 0, 1);  // not a .bin: not listed from the folder
    int status = 0;
    const std::string list = run_check(dir.string(), status);
    // A cut last record is listed but does not make the tool fail.
    EXPECT_EQ(status, 0) << list;
    EXPECT_NE(list.find("g1.bin"), std::string::npos) << list;
    EXPECT_NE(list.find("last record cut off (9 bytes)"), std::string::npos) << list;
    EXPECT_NE(list.find("record 2 is cut off"), std::string::npos) << list;
    EXPECT_EQ(list.find("notes.txt"), std::string::npos) << list;
    EXPECT_NE(list.find("total"), std::string::npos);
    const std::string saved = (dir / "list.txt").string();
    // The temporary stream closes at the end of this statement, so the list is complete before the
    // tool reads it.
    std::ofstream(saved) << list;

    write("g1.bin", 0, 9);  // grown: the same first six records and three more
    std::string again = run_check("--verify " + saved + " " + dir.string(), status);
    EXPECT_EQ(status, 0) << again;
    EXPECT_NE(again.find("grown by 3 records"), std::string::npos) << again;

    // Starting at 1 shifts each record while the file still holds more than the six listed, so
    // only the contents can give the change away.
    write("g1.bin", 1, 9);  // rewritten
    std::filesystem::remove(dir / "g2.bin");
    again = run_check("--verify " + saved + " " + dir.string(), status);
    EXPECT_NE(status, 0) << again;
    EXPECT_NE(again.find("CHANGED"), std::string::npos) << again;
    EXPECT_NE(again.find("g2.bin"), std::string::npos) << "a listed file that is gone: " << again;

    // This run has no --verify, so the bad header alone has to cause the failure.
    write("bad.bin", 0, 2, 0, false);
    run_check(dir.string(), status);
    EXPECT_NE(status, 0) << "a file that is not training data";
}

}  // namespace
