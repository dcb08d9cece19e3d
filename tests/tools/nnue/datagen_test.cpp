// kerto-datagen through the real program: worker processes write whole,
// valid records to one file, a second run appends to it, and a run is the
// same for the same seed whatever the number of workers, with a fixed node
// budget or soft and hard limits.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "nnue/training_record.h"

namespace {

using namespace nnue;

const std::string DATAGEN = std::string(KERTO_BINARY_DIR) + "/kerto-datagen";

int run(const std::string& args) {
    const std::string command = DATAGEN + " " + args + " 2>/dev/null";
    return std::system(command.c_str());
}

std::vector<std::string> records_of(const std::string& path, size_t& cut) {
    std::vector<std::string> out;
    const long n = read_training_file(
        path.c_str(), [&out](const TrainingRecord& r) { out.emplace_back(reinterpret_cast<const char*>(&r), sizeof r); },
        &cut);
    EXPECT_EQ(n, static_cast<long>(out.size())) << path;
    return out;
}

// A record that a reader can use: one king a side, at most 32 pieces, a
// result and a score in range.
::testing::AssertionResult valid(const std::string& bytes) {
    TrainingRecord r;
    std::memcpy(&r, bytes.data(), sizeof r);
    RecordPiece pieces[32];
    const int n = decode_pieces(r, pieces);
    int kings[2] = {0, 0};
    for (int i = 0; i < n; ++i)
        if (pieces[i].kind == 5) ++kings[pieces[i].colour];
    if (n != __builtin_popcountll(r.occupancy) || kings[0] != 1 || kings[1] != 1)
        return ::testing::AssertionFailure() << n << " pieces, kings " << kings[0] << "/" << kings[1];
    if (r.result > RESULT_WIN || r.spare != 0 || r.score < -30000 || r.score > 30000)
        return ::testing::AssertionFailure() << "result " << int(r.result) << " score " << r.score;
    return ::testing::AssertionSuccess();
}

class DatagenTest : public ::testing::Test {
protected:
    // One folder per test and process: CTest runs the tests side by side,
    // and other checkouts may run them at the same time.
    std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                ("kerto-datagen-test-" + std::to_string(getpid()) + "-" +
                                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
    void SetUp() override {
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    std::string file(const char* name) { return (dir / name).string(); }
};

TEST_F(DatagenTest, WorkersWriteWholeValidRecordsAndARunAppends) {
    const std::string path = file("data.bin");
    ASSERT_EQ(run("-o " + path + " --games 6 --workers 3 --nodes 600 --seed 4"), 0);
    size_t cut = 1;
    const auto first = records_of(path, cut);
    EXPECT_EQ(cut, 0u);
    ASSERT_GT(first.size(), 50u);
    for (const std::string& r : first) ASSERT_TRUE(valid(r));

    ASSERT_EQ(run("-o " + path + " --games 6 --workers 2 --nodes 600 --seed 4"), 0);
    const auto both = records_of(path, cut);
    EXPECT_EQ(both.size(), 2 * first.size()) << "the same games appended";
}

TEST_F(DatagenTest, TheSameSeedGivesTheSameGamesWithAnyNumberOfWorkers) {
    ASSERT_EQ(run("-o " + file("one.bin") + " --games 4 --workers 1 --nodes 600 --seed 9"), 0);
    ASSERT_EQ(run("-o " + file("four.bin") + " --games 4 --workers 4 --nodes 600 --seed 9"), 0);
    ASSERT_EQ(run("-o " + file("other.bin") + " --games 4 --workers 1 --nodes 600 --seed 10"), 0);
    size_t cut;
    auto one = records_of(file("one.bin"), cut), four = records_of(file("four.bin"), cut),
         other = records_of(file("other.bin"), cut);
    // The workers' games arrive in any order: compare the sets of records.
    for (auto* v : {&one, &four, &other}) std::sort(v->begin(), v->end());
    EXPECT_EQ(one, four);
    EXPECT_NE(one, other);
}

// The "nodes a move" line of a run's report: mean and most.
bool node_stats(const std::string& log_path, double& mean, long& most) {
    std::FILE* f = std::fopen(log_path.c_str(), "r");
    if (!f) return false;
    char line[512];
    bool found = false;
    while (std::fgets(line, sizeof line, f))
        if (std::sscanf(line, "nodes a move: mean %lf, most %ld", &mean, &most) == 2) found = true;
    std::fclose(f);
    return found;
}

TEST_F(DatagenTest, SoftNodeLimitsAreKeptAndTheirGamesAreReproducible) {
    const std::string soft = " --games 4 --soft-nodes 700 --hard-nodes 3000 --seed 9";
    const std::string log = file("run.log");
    ASSERT_EQ(std::system((DATAGEN + " -o " + file("one.bin") + soft + " --workers 1 2>" + log).c_str()), 0);
    double mean = 0;
    long most = 0;
    ASSERT_TRUE(node_stats(log, mean, most));
    EXPECT_GE(mean, 700.0) << "each search finishes the iteration that passes the soft limit";
    EXPECT_LE(most, 3000 + 64) << "no search goes beyond the hard cap";
    EXPECT_GT(most, 700) << "some searches finish an iteration beyond the soft limit";

    ASSERT_EQ(run("-o " + file("three.bin") + soft + " --workers 3"), 0);
    ASSERT_EQ(run("-o " + file("fixed.bin") + " --games 4 --nodes 700 --seed 9"), 0);
    size_t cut;
    auto one = records_of(file("one.bin"), cut), three = records_of(file("three.bin"), cut),
         fixed = records_of(file("fixed.bin"), cut);
    ASSERT_GT(one.size(), 20u);
    for (auto* v : {&one, &three, &fixed}) std::sort(v->begin(), v->end());
    EXPECT_EQ(one, three) << "game g of a run depends on the seed and the limits only";
    EXPECT_NE(one, fixed);

    EXPECT_NE(run("-o " + file("x.bin") + " --games 1 --nodes 700 --soft-nodes 700"), 0) << "both kinds of limit";
    EXPECT_NE(run("-o " + file("x.bin") + " --games 1 --hard-nodes 700"), 0) << "a cap of no soft limit";
    EXPECT_NE(run("-o " + file("x.bin") + " --games 1 --soft-nodes 800 --hard-nodes 700"), 0) << "a cap below it";
}

TEST_F(DatagenTest, AFileOfAnotherKindIsNotAppendedTo) {
    const std::string path = file("other.txt");
    std::FILE* f = std::fopen(path.c_str(), "w");
    std::fputs("not training data, but longer than a header would be................\n", f);
    std::fclose(f);
    const auto size = std::filesystem::file_size(path);
    EXPECT_NE(run("-o " + path + " --games 1 --nodes 600"), 0);
    EXPECT_EQ(std::filesystem::file_size(path), size);
    EXPECT_NE(run("--games 1"), 0) << "no output named";
}

}  // namespace
