// kerto-train through the real program: a warm start writes back the
// network it started from; the network does not depend on the number of
// threads or the instruction set; a resumed run is the run it continues;
// progress lines during an epoch; data and options it refuses.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

// KERTO_BINARY_DIR comes from the build as a string literal; kerto-datagen, kerto-train and kerto
// are all started from this directory.
const std::string BUILD = KERTO_BINARY_DIR;

// Binary mode keeps the bytes as they are, so two networks can be compared with ==. A file that
// cannot be opened reads as an empty string, which is why the tests assert a run's exit status
// before they compare what it wrote.
std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The data file is generated once for the suite and then only read. The tests write their
// networks, checkpoints and logs beside it under fixed names, so a later run replaces the output
// of an earlier one.
class TrainerProgramTest : public ::testing::Test {
protected:
    // The process id keeps test processes that run at the same time out of each other's files. It
    // is static because SetUpTestSuite needs it before any test object exists.
    static std::filesystem::path dir() {
        return std::filesystem::temp_directory_path() / ("kerto-train-test-" + std::to_string(getpid()));
    }
    static void SetUpTestSuite() {
        // Clears what an ended process with the same id may have left behind.
        std::filesystem::remove_all(dir());
        std::filesystem::create_directories(dir());
        const std::string data = (dir() / "data.bin").string();
        ASSERT_EQ(std::system((BUILD + "/kerto-datagen -o " + data + " --games 12 --workers 2 --nodes 700 --seed 21 2>/dev/null").c_str()), 0);
    }
    static void TearDownTestSuite() { std::filesystem::remove_all(dir()); }
    std::string file(const std::string& name) { return (dir() / name).string(); }
    // Runs kerto-train on the data with `args`; its output in `out`.
    int train(const std::string& args, std::string* out = nullptr) {
        // Every run overwrites the same log, so `out` holds the text of the latest run alone, with
        // stdout and stderr together.
        const std::string log = file("train.log");
        // The data file always comes first, so a file name at the start of `args` is a second data
        // file. The result is the raw status of std::system, not the exit code, so callers compare
        // it with 0 and nothing else.
        const int status = std::system((BUILD + "/kerto-train " + file("data.bin") + " " + args + " >" + log + " 2>&1").c_str());
        // Read whatever the status was: the refusal tests need the message of a failed run.
        if (out) *out = slurp(log);
        return status;
    }
};

const char* const SHAPES[] = {"", "--hidden 128 --king-buckets 4 --output-buckets 3"};
// The fixed seed lets separate runs be compared byte for byte. Tests append their own --threads
// after this one, so the later option has to win for the thread count to vary.
const std::string QUICK = " --epochs 2 --batch-size 200 --threads 2 --progress 0 --seed 5 ";

TEST_F(TrainerProgramTest, AWarmStartWritesTheNetworkItStartedFromBeforeAnyStep) {
    for (const char* shape : SHAPES) {
        ASSERT_EQ(train(QUICK + shape + " --out " + file("a.nnue") + " --checkpoint " + file("a.ckpt")), 0) << shape;
        for (const std::string& from : {file("a.nnue"), file("a.ckpt")}) {
            std::string out;
            // With 0 epochs no step changes the weights. No shape option is passed, so for the 128
            // hidden shape the sizes have to come from the file named by --init.
            ASSERT_EQ(train("--epochs 0 --init " + from + " --out " + file("b.nnue"), &out), 0) << out;
            EXPECT_NE(out.find("starting from " + from), std::string::npos) << out;
            EXPECT_EQ(slurp(file("b.nnue")), slurp(file("a.nnue"))) << shape << " from " << from;
            EXPECT_EQ(slurp(file("b.nnue.check")), slurp(file("a.nnue.check"))) << shape;
        }
        // The engine evaluates the network exactly as its check file says.
        const std::string check = KERTO_SOURCE_DIR "/tests/nnue/check_network.sh " + BUILD + "/kerto " +
                                  file("a.nnue") + " " + file("a.nnue.check") + " >/dev/null";
        // Joined with &&, so a failing cd fails the check as well.
        EXPECT_EQ(std::system(("cd " + dir().string() + " && " + check).c_str()), 0) << shape;
    }
}

TEST_F(TrainerProgramTest, TheNetworkIsTheSameWithAnyThreadsAndInstructionSet) {
    for (const char* shape : SHAPES) {
        ASSERT_EQ(train(QUICK + shape + " --threads 1 --out " + file("one.nnue")), 0);
        const std::string one = slurp(file("one.nnue"));
        // Each run must also exit with 0, so naming an instruction set has to be accepted on
        // whatever machine runs the test.
        for (const char* other : {"--threads 3", "--threads 2 --isa scalar", "--threads 2 --isa avx2",
                                  "--threads 2 --isa avx512"}) {
            ASSERT_EQ(train(QUICK + shape + " " + other + " --out " + file("other.nnue")), 0);
            EXPECT_EQ(slurp(file("other.nnue")), one) << shape << " " << other;
        }
    }
}

TEST_F(TrainerProgramTest, AResumedRunIsTheRunItContinues) {
    // A schedule that does not depend on the number of epochs.
    const std::string run = " --batch-size 200 --threads 2 --progress 0 --lr-schedule step --lr-step-epochs 1 ";
    // No --seed is given, so the three runs can only agree if the default seed is the same each
    // time.
    ASSERT_EQ(train(run + "--epochs 3 --out " + file("whole.nnue")), 0);
    ASSERT_EQ(train(run + "--epochs 1 --checkpoint " + file("part.ckpt")), 0);
    std::string out;
    // --epochs is the total, not an addition: 1 epoch from the checkpoint and 2 more make the 3 of
    // the whole run.
    ASSERT_EQ(train(run + "--epochs 3 --resume " + file("part.ckpt") + " --out " + file("resumed.nnue"), &out), 0);
    EXPECT_NE(out.find("resumed from"), std::string::npos) << out;
    EXPECT_EQ(out.find("epoch 1/3"), std::string::npos) << "epoch 1 is not trained again: " << out;
    EXPECT_EQ(out.find("warning"), std::string::npos) << out;
    EXPECT_EQ(slurp(file("resumed.nnue")), slurp(file("whole.nnue")));
    // With data that grew since, the order of the positions is another: said.
    ASSERT_EQ(train(file("data.bin") + run + "--epochs 3 --resume " + file("part.ckpt"), &out), 0);
    // train() already names data.bin, so naming it again doubles the data. The run still has to
    // succeed, with a warning only.
    EXPECT_NE(out.find("warning: the data has"), std::string::npos) << out;
}

TEST_F(TrainerProgramTest, ProgressLinesGiveTheLossTheRateAndTheTimeLeft) {
    std::string out;
    // The tiny interval brings out progress lines even though the epochs on this data are short.
    ASSERT_EQ(train("--epochs 2 --batch-size 100 --threads 2 --progress 0.000001", &out), 0);
    EXPECT_NE(out.find("epoch 1/2 "), std::string::npos) << out;
    // Only fixed fragments are searched for, as the figures vary; "0." does require a loss below
    // 1.
    EXPECT_NE(out.find("%  train 0."), std::string::npos) << out;
    EXPECT_NE(out.find("M pos/s"), std::string::npos) << out;
    EXPECT_NE(out.find("left in the epoch"), std::string::npos) << out;
    EXPECT_NE(out.find("in the run"), std::string::npos) << out;
    EXPECT_NE(out.find("val 0."), std::string::npos) << "the epoch's line: " << out;
}

TEST_F(TrainerProgramTest, DataAndOptionsItRefuses) {
    // A cut-off last record: the records before it train, the cut one is named.
    const std::string data = slurp(file("data.bin"));
    // Records are 32 bytes, so dropping 20 leaves 12 of the last one, the figures in the message
    // below. The temporary stream closes at the end of the statement, so the file is complete
    // before the program reads it.
    std::ofstream(file("cut.bin"), std::ios::binary) << data.substr(0, data.size() - 20);
    std::string out;
    // Not through train(), which would put the whole data.bin in front.
    const std::string cmd = BUILD + "/kerto-train " + file("cut.bin") + " --epochs 1 --threads 1 --progress 0 >" +
                            file("cut.log") + " 2>&1";
    EXPECT_EQ(std::system(cmd.c_str()), 0);
    out = slurp(file("cut.log"));
    EXPECT_NE(out.find("is cut off (12 of 32 bytes) and refused"), std::string::npos) << out;

    std::ofstream(file("text.bin")) << "not training data at all, but long enough for a header";
    struct Case {
        std::string args, words;
    };
    // The first two rows add a bad file after the good data.bin: one bad file is enough to refuse
    // the run.
    const Case cases[] = {
        {file("text.bin"), "not a training data file"},
        {file("missing.bin"), "No such file"},
        {"--hidden 100", "hidden"},
        {"--king-buckets 3,3", "king buckets"},
        {"--king-buckets 16", "king buckets"},
        {"--output-buckets 17", "bad or incomplete option"},
        {"--frobnicate", "bad or incomplete option"},
        {"--init " + file("text.bin"), "neither a network file nor a checkpoint"},
    };
    for (const Case& c : cases) {
        EXPECT_NE(train(c.args + " --epochs 1", &out), 0) << c.args;
        EXPECT_NE(out.find(c.words), std::string::npos) << c.args << ": " << out;
    }
    // A network too large for the engine is refused before training.
    EXPECT_NE(train("--epochs 0 --hidden 1024 --king-buckets 8 --out " + file("big.nnue"), &out), 0);
    EXPECT_NE(out.find("more than the engine reads"), std::string::npos) << out;
}

}  // namespace
