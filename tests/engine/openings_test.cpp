// The Chess960 start positions of the opening generator against the table
// of all 960 in Scharnagl order (tests/data/chess960/starts.epd, written by
// tools/chess960/chess960_starts.py).
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "engine/openings.h"

namespace {

TEST(Openings, Chess960StartsFollowScharnaglsNumbers) {
    std::ifstream table(KERTO_TESTDATA_DIR "/chess960/starts.epd");
    ASSERT_TRUE(table);
    int number = 0;
    for (std::string line; std::getline(table, line); ++number) {
        const std::string board = line.substr(0, line.find(' '));
        const std::string made = chess960_start_fen(number);
        EXPECT_EQ(made.substr(0, made.find(' ')), board) << "number " << number;
        EXPECT_EQ(made.substr(made.find(' ')), " w KQkq -") << "number " << number;
    }
    EXPECT_EQ(number, 960);
}

}  // namespace
