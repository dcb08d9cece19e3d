// The table of the search's tuned numbers and the SPSA input lines printed
// from it: every number within its range, the lines in OpenBench's form.
#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine/options.h"
#include "search/modern/tunables.h"

namespace {

using modern::TUNABLES;

// Splits one line at its commas and drops the spaces before each field, so "a, int, 5" gives "a",
// "int" and "5". Spaces after a field stay, and a comma at the very end adds no empty field.
std::vector<std::string> fields_of(const std::string& line) {
    std::vector<std::string> fields;
    std::stringstream in(line);
    for (std::string f; std::getline(in, f, ',');) {
        const size_t start = f.find_first_not_of(' ');
        // A field that is blank or empty is kept as "", so the fields after it hold their
        // positions.
        fields.push_back(start == std::string::npos ? "" : f.substr(start));
    }
    return fields;
}

TEST(Tunables, EachNumberHasADistinctNameAndADefaultWithinItsRange) {
    std::set<std::string> names;
    for (const modern::Tunable& t : TUNABLES) {
        SCOPED_TRACE(t.name);
        EXPECT_TRUE(names.insert(t.name).second) << "named twice";
        EXPECT_LT(t.min, t.max);
        EXPECT_GE(t.value, t.min);
        EXPECT_LE(t.value, t.max);
        EXPECT_GT(t.step, 0);
        // One step may at most span the whole range: from 10 to 50, a step of 40 passes and 41
        // fails.
        EXPECT_LE(t.step, t.max - t.min);
        // A tuned number is no option of its own name already.
        EXPECT_EQ(find_engine_option(t.name, IN_XBOARD), nullptr);
    }
#ifndef KERTO_TUNE
    // Only a build without KERTO_TUNE must hide these names from UCI; the xboard check above holds
    // in both builds.
    for (const modern::Tunable& t : TUNABLES) EXPECT_EQ(find_engine_option(t.name, IN_UCI), nullptr) << t.name;
#endif
}

TEST(Tunables, TheSpsaLinesAreOpenBenchsInputForm) {
    std::stringstream lines(spsa_inputs());
    size_t i = 0;
    for (std::string line; std::getline(lines, line); ++i) {
        // Lines pair with table entries by position, so a surplus line must stop the test before
        // it indexes past the table.
        ASSERT_LT(i, std::size(TUNABLES));
        const modern::Tunable& t = TUNABLES[i];
        const std::vector<std::string> f = fields_of(line);
        // Fatal, since the checks below index up to f[6].
        ASSERT_EQ(f.size(), 7u) << line;
        EXPECT_EQ(f[0], t.name);
        EXPECT_EQ(f[1], "int");
        const int value = std::stoi(f[2]), min = std::stoi(f[3]), max = std::stoi(f[4]);
        EXPECT_EQ(value, t.value);
        EXPECT_EQ(min, t.min);
        EXPECT_EQ(max, t.max);
        EXPECT_TRUE(min <= value && value <= max) << line;
        EXPECT_EQ(std::stod(f[5]), t.step);
        EXPECT_GT(std::stod(f[6]), 0.0);
    }
    // Catches too few lines, which the loop alone would let pass.
    EXPECT_EQ(i, std::size(TUNABLES));
}

}  // namespace
