// The table of options against what each protocol renders of it, option by
// option (at the defaults and after changes), and against the README's lists.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "../uci/uci_fixture.h"
#include "../xboard/xboard_fixture.h"
#include "engine/options.h"
#include "xboard/options.h"

namespace {

// An option line taken apart: the name, the type word and what follows it.
struct RenderedOption {
    std::string name;
    std::string type;
    // Split at whitespace, so a value of several words takes several entries; empty when nothing
    // follows the type word.
    std::vector<std::string> words;
};

// Runs of whitespace count as one separator, and empty or blank text gives an empty vector.
std::vector<std::string> split_words(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> words;
    for (std::string w; in >> w;) words.push_back(w);
    return words;
}

// "option name NAME type TYPE ..." lines of the UCI handshake.
std::vector<RenderedOption> uci_rendering() {
    CapturedOutput out;
    uci_fixture::run("uci");
    std::vector<RenderedOption> options;
    for (const std::string& line : out.lines()) {
        // rfind with position 0 can match only at the start of the line, so this is a prefix test
        // that passes over the handshake's other lines.
        if (line.rfind("option name ", 0) != 0) continue;
        const size_t type = line.find(" type ");
        // 12 is the length of "option name ". The name runs up to " type " rather than to the next
        // space, which keeps a name such as "Move Overhead" whole.
        RenderedOption o{line.substr(12, type - 12), "", {}};
        std::vector<std::string> rest = split_words(line.substr(type + 6));
        o.type = rest.front();
        o.words.assign(rest.begin() + 1, rest.end());
        options.push_back(o);
    }
    return options;
}

// feature option="NAME -TYPE ..." lines of xboard's handshake.
std::vector<RenderedOption> xboard_rendering() {
    CapturedOutput out;
    print_option_features();
    std::vector<RenderedOption> options;
    for (const std::string& line : out.lines()) {
        const std::string prefix = "feature option=\"";
        if (line.rfind(prefix, 0) != 0) continue;
        // The extra 1 drops the closing quote: feature option="X -check 1" has 27 characters, the
        // prefix takes 16, and the 10 of X -check 1 remain.
        const std::string inner = line.substr(prefix.size(), line.size() - prefix.size() - 1);
        // The first " -" ends the name. A hyphen inside a name does no harm, but one after a space
        // would cut the name short.
        const size_t dash = inner.find(" -");
        RenderedOption o{inner.substr(0, dash), "", {}};
        std::vector<std::string> rest = split_words(inner.substr(dash + 2));
        o.type = rest.front();
        o.words.assign(rest.begin() + 1, rest.end());
        options.push_back(o);
    }
    return options;
}

// Gives the rows in the order in which the protocol's lines are expected, since the tests pair
// rows and rendered lines by index. The pointers refer to the table itself, not to copies.
std::vector<const EngineOption*> table_for(OptionProtocols protocol) {
    std::vector<const EngineOption*> rows;
    for (const EngineOption* o = engine_options_begin(); o != engine_options_end(); ++o)
        if ((o->protocols & protocol) && (protocol == IN_UCI || o->xboard_place > 0)) rows.push_back(o);
    // UCI keeps the order of the table, while xboard's lines follow xboard_place. Rows with equal
    // places stay in table order because the sort is stable.
    if (protocol == IN_XBOARD)
        std::stable_sort(rows.begin(), rows.end(),
                         [](const EngineOption* a, const EngineOption* b) { return a->xboard_place < b->xboard_place; });
    return rows;
}

// The table's default as the value in use reads it.
std::string default_text(const EngineOption& o) {
    // default_number is read in three ways: as a flag for Check, as the value for Spin and as an
    // index into choices for Combo. String, File and Path share the last branch and use
    // default_text.
    switch (o.type) {
    case OptionType::Check: return o.default_number ? "true" : "false";
    case OptionType::Spin: return std::to_string(o.default_number);
    case OptionType::Combo: return o.choices[o.default_number];
    case OptionType::Button: return "";
    default: return o.default_text;
    }
}

std::vector<std::string> choices_of(const EngineOption& o) {
    // Null slots in the choices are skipped, so only real choices are expected in the rendered
    // line.
    std::vector<std::string> choices;
    for (const char* c : o.choices)
        if (c != nullptr) choices.push_back(c);
    return choices;
}

// The UCI line the row must give, as words after the type word, with `value` in use.
void expect_uci_line(const EngineOption& o, const RenderedOption& r, const std::string& value) {
    SCOPED_TRACE(o.name);
    EXPECT_EQ(r.name, o.name);
    // Stays empty for a button, whose line must therefore end after the type word.
    std::vector<std::string> expected;
    switch (o.type) {
    case OptionType::Check:
        EXPECT_EQ(r.type, "check");
        expected = {"default", value};
        break;
    case OptionType::Spin:
        EXPECT_EQ(r.type, "spin");
        expected = {"default", value, "min", std::to_string(o.min), "max", std::to_string(o.max())};
        break;
    case OptionType::Combo:
        EXPECT_EQ(r.type, "combo");
        expected = {"default", value};
        // Each choice is expected as two words, "var" and the choice. A choice has to be a single
        // word to match, because the rendered line was split at whitespace.
        for (const std::string& c : choices_of(o)) expected.insert(expected.end(), {"var", c});
        break;
    case OptionType::Button: EXPECT_EQ(r.type, "button"); break;
    // UCI has no file or path type, so File and Path rows must appear as strings too.
    default:
        EXPECT_EQ(r.type, "string");
        // An empty value is expected as the word <empty>. Splitting the expected text the same way
        // as the line lets values of several words compare equal.
        expected = split_words("default " + (value.empty() ? std::string("<empty>") : value));
        break;
    }
    EXPECT_EQ(r.words, expected);
}

// Unlike the UCI line, this one carries no key words such as "default" or "min", so the position
// of each word alone tells its meaning.
void expect_xboard_line(const EngineOption& o, const RenderedOption& r, const std::string& value) {
    SCOPED_TRACE(o.name);
    EXPECT_EQ(r.name, o.name);
    std::vector<std::string> expected;
    switch (o.type) {
    case OptionType::Check:
        EXPECT_EQ(r.type, "check");
        expected = {value == "true" ? "1" : "0"};
        break;
    case OptionType::Spin:
        EXPECT_EQ(r.type, "spin");
        expected = {value, std::to_string(o.min), std::to_string(o.max())};
        break;
    case OptionType::Combo: {
        EXPECT_EQ(r.type, "combo");
        std::vector<std::string> choices = choices_of(o);
        for (size_t i = 0; i < choices.size(); ++i) {
            if (i > 0) expected.push_back("///");
            // The star marks the choice in use: with choices A and B and B in use, the words are
            // A, /// and *B.
            expected.push_back((choices[i] == value ? "*" : "") + choices[i]);
        }
        break;
    }
    case OptionType::Button: EXPECT_EQ(r.type, "button"); break;
    case OptionType::String: EXPECT_EQ(r.type, "string"); expected = split_words(value); break;
    case OptionType::File: EXPECT_EQ(r.type, "file"); expected = split_words(value); break;
    case OptionType::Path: EXPECT_EQ(r.type, "path"); expected = split_words(value); break;
    }
    EXPECT_EQ(r.words, expected);
}

class OptionTableTest : public ::testing::Test {
protected:
    // Runs once before the first test of the suite. The settings are not reset between tests, so a
    // change made by one test is still there for the next.
    static void SetUpTestSuite() { init_engine_core(); }
};

// First in the program: every setting is still at its default.
TEST_F(OptionTableTest, BothRenderingsShowEveryOptionOfTheirProtocolWithItsDefault) {
    const std::vector<const EngineOption*> uci_rows = table_for(IN_UCI);
    const std::vector<RenderedOption> uci = uci_rendering();
    // Stops the test on a different count, as the loop below indexes both vectors with the same i.
    ASSERT_EQ(uci.size(), uci_rows.size());
    for (size_t i = 0; i < uci.size(); ++i) {
        EXPECT_EQ(uci_rows[i]->current(), default_text(*uci_rows[i])) << uci_rows[i]->name;
        expect_uci_line(*uci_rows[i], uci[i], default_text(*uci_rows[i]));
    }
    const std::vector<const EngineOption*> xboard_rows = table_for(IN_XBOARD);
    const std::vector<RenderedOption> xboard = xboard_rendering();
    ASSERT_EQ(xboard.size(), xboard_rows.size());
    for (size_t i = 0; i < xboard.size(); ++i) expect_xboard_line(*xboard_rows[i], xboard[i], default_text(*xboard_rows[i]));
    // Every option of the table is offered by a protocol, and its name finds it there.
    for (const EngineOption* o = engine_options_begin(); o != engine_options_end(); ++o) {
        EXPECT_NE(o->protocols & IN_BOTH, 0) << o->name;
        if (o->protocols & IN_UCI) {
            // Compares pointers, so the lookup must return this very row; two rows of one protocol
            // with the same name would fail here.
            EXPECT_EQ(find_engine_option(o->name, IN_UCI), o) << o->name;
        }
        // xboard_place is not asked for here: a row that is left out of the feature lines must
        // still be found by its name.
        if (o->protocols & IN_XBOARD) {
            EXPECT_EQ(find_engine_option(o->name, IN_XBOARD), o) << o->name;
        }
    }
}

// Both protocols show the value in use; a change in one shows in the other's rendering too.
TEST_F(OptionTableTest, BothRenderingsShowTheValueInUseAfterAChange) {
    struct Change {
        const char* uci;
        const char* name;
        const char* value;  // as the value in use reads it
    };
    // Besides plain changes, these cover a choice given in other case (classic becomes Classic)
    // and numbers above the range, which end at the maximum: 9999 becomes 2375 and 500 becomes
    // 100.
    const Change changes[] = {
        {"setoption name Hash value 3", "Hash", "3"},
        {"setoption name Style value classic", "Style", "Classic"},
        {"setoption name OwnBook value false", "OwnBook", "false"},
        {"setoption name UCI_Elo value 9999", "UCI_Elo", "2375"},
        {"setoption name SyzygyProbeDepth value 500", "SyzygyProbeDepth", "100"},
        {"setoption name Move Overhead value 120", "Move Overhead", "120"},
    };
    {
        // The inner block ends this capture before uci_rendering and xboard_rendering open their
        // own.
        CapturedOutput replies;
        for (const Change& c : changes) uci_fixture::run(c.uci);
        EXPECT_NE(replies.text().find("info string UCI_Elo is 1350 to 2375; 2375 is used\n"), std::string::npos);
    }
    const std::vector<const EngineOption*> uci_rows = table_for(IN_UCI);
    const std::vector<RenderedOption> uci = uci_rendering();
    const std::vector<const EngineOption*> xboard_rows = table_for(IN_XBOARD);
    const std::vector<RenderedOption> xboard = xboard_rendering();
    ASSERT_EQ(uci.size(), uci_rows.size());
    ASSERT_EQ(xboard.size(), xboard_rows.size());
    for (const Change& c : changes) {
        // Gives the row's index, which is also the index of its rendered line. For a name that is
        // not found it equals rows.size().
        const auto at = [&](const std::vector<const EngineOption*>& rows) {
            return std::find_if(rows.begin(), rows.end(), [&](const EngineOption* o) { return std::string(o->name) == c.name; }) -
                   rows.begin();
        };
        const size_t u = at(uci_rows);
        ASSERT_LT(u, uci_rows.size()) << c.name;
        expect_uci_line(*uci_rows[u], uci[u], c.value);
        const size_t x = at(xboard_rows);
        // A changed option may have no line in xboard's handshake; it is then checked for UCI
        // only.
        if (x < xboard_rows.size()) expect_xboard_line(*xboard_rows[x], xboard[x], c.value);
    }
}

// The README lists every option of each protocol: the UCI section's list,
// and the xboard table's row of the settings dialog.
TEST_F(OptionTableTest, TheReadmeListsEveryOption) {
    std::ifstream in(std::string(KERTO_SOURCE_DIR) + "/README.md");
    std::stringstream whole;
    whole << in.rdbuf();
    const std::string readme = whole.str();
    const size_t uci_start = readme.find("\n## UCI\n");
    // Also fails when the README could not be opened, since the text is then empty.
    ASSERT_NE(uci_start, std::string::npos);
    // The search starts one character on so as not to find this heading again, and "### " headings
    // stay inside the section. If no further heading follows, the count is huge and substr stops
    // at the end of the text.
    const std::string uci_section = readme.substr(uci_start, readme.find("\n## ", uci_start + 1) - uci_start);
    const size_t row = readme.find("| `option NAME=VALUE` |");
    ASSERT_NE(row, std::string::npos);
    const std::string xboard_row = readme.substr(row, readme.find('\n', row) - row);
    for (const EngineOption* o = engine_options_begin(); o != engine_options_end(); ++o) {
        // The backticks keep a short name from being found inside a longer one.
        const std::string quoted = std::string("`") + o->name + "`";
        if (o->protocols & IN_UCI) {
            EXPECT_NE(uci_section.find(quoted), std::string::npos) << o->name << " in the UCI list";
        }
        // The same condition as in table_for, so the row must name just those options that have a
        // line in the handshake.
        if ((o->protocols & IN_XBOARD) && o->xboard_place > 0) {
            EXPECT_NE(xboard_row.find(quoted), std::string::npos) << o->name << " in the xboard dialog's row";
        }
    }
}

}  // namespace
