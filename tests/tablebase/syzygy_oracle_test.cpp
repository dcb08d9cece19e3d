// The Syzygy probes against the oracle program (fathom): WDL and DTZ of a
// table of positions, and the class of the move each search style plays
// there. Skipped, with a message, where the tables or the oracle are missing.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "book/san.h"
#include "engine/game.h"
#include "eval/evaluate.h"
#include "eval/tables.h"
#include "position/fen.h"
#include "position/keys.h"
#include "position/make_move.h"
#include "search/search.h"
#include "search/settings.h"
#include "search/thread_flags.h"
#include "search/classic/tt.h"
#include "tablebase/syzygy.h"
#include "syzygy/fathom_answer.h"

namespace {

// Sends each position both to the engine's own probes and to an external program, and compares the
// two answers as text and numbers. A case is read from its FEN, moved on by one move where it
// names one, and written out again, so both sides judge the same position. Each style then
// searches that position, and its move must be in the oracle's best non-empty class. The tests
// work on global state (the current position, the settings, the best move and the loaded tables),
// so the fixture sets it before each test and the position is rebuilt before each search.
constexpr const char* ORACLE = "/usr/games/fathom";

std::string tables_folder() {
    if (const char* env = std::getenv("KERTO_SYZYGY_DIR")) return env;
    return std::string(KERTO_SOURCE_DIR) + "/../shared/testdata/syzygy";
}

// True for a folder as well as a file, since stat succeeds on both; it serves for the tables
// folder and the program alike.
bool exists(const std::string& path) {
    struct stat s;
    return stat(path.c_str(), &s) == 0;
}

// No status is passed on: the caller recognises a failed call by an empty wdl in the answer.
FathomAnswer ask(const std::string& fen) {
    FathomAnswer answer;
    ask_fathom(ORACLE, tables_folder(), fen, answer);
    return answer;
}

// The spelling must be exactly the oracle's, because the results are compared as strings. A value
// outside the enumeration gives "?", which fails that comparison.
const char* wdl_name(syzygy::Wdl w) {
    switch (w) {
        case syzygy::WDL_WIN: return "Win";
        case syzygy::WDL_CURSED_WIN: return "CursedWin";
        case syzygy::WDL_DRAW: return "Draw";
        case syzygy::WDL_BLESSED_LOSS: return "BlessedLoss";
        case syzygy::WDL_LOSS: return "Loss";
    }
    return "?";
}

struct Case {
    const char* fen;
    const char* before;  // a move played first (a capture or promotion into the tables), or null
    const char* what;
};

// Both sides to move, every piece type, en passant, the fifty-move rule's
// cursed wins and blessed losses, and positions reached by a capture or a
// promotion.
constexpr Case CASES[] = {
    {"8/1P6/8/8/8/4k3/8/4K3 w - - 0 1", nullptr, "KPvK: promotion wins, the minor ones draw"},
    {"8/8/8/8/8/4k3/1P6/4K3 w - - 0 1", nullptr, "KPvK drawn"},
    {"8/8/8/8/8/1k6/5KP1/8 b - - 3 1", nullptr, "KPvK lost, Black to move, clock running"},
    {"1r6/8/8/7Q/4k3/7K/8/8 w - - 0 1", nullptr, "KQvKR won"},
    {"1r6/8/8/7Q/4k3/7K/8/8 b - - 0 1", nullptr, "KQvKR, the rook side to move"},
    {"8/8/8/8/8/2k5/8/KBN5 w - - 0 1", nullptr, "KBNvK won"},
    {"8/8/8/8/8/2k5/8/KBN5 w - - 60 1", nullptr, "KBNvK a cursed win at clock 60"},
    {"8/8/8/8/8/2k5/8/KBN5 b - - 60 1", nullptr, "KBNvK a blessed loss at clock 60"},
    {"8/8/3k4/8/8/2N5/8/2K1n3 w - - 0 1", nullptr, "KNvKN drawn"},
    {"8/8/8/8/8/2p5/1k6/4K2R w - - 0 1", nullptr, "KRvKP, the pawn on its sixth rank"},
    {"8/8/8/2k5/3pP3/8/8/4K3 b - e3 0 1", nullptr, "KPvKP with an en passant capture"},
    {"4k3/8/8/8/1p6/8/P7/4K3 w - - 0 1", "a4", "KPvKP after a double step, en passant open"},
    {"8/8/8/3k4/8/3r4/3Q4/3KN3 w - - 0 1", "Qxd3+", "KQNvK one capture after a five-piece position"},
    {"8/1P6/8/8/8/4k3/8/4K3 w - - 0 1", "b8=Q", "KQvK one promotion later"},
};

class SyzygyOracle : public ::testing::Test {
protected:
    // Runs once for the whole suite: the constants, keys and hash tables are shared by its tests
    // and are not rebuilt between them.
    static void SetUpTestSuite() {
        init_eval_constants();
        init_keys();
        size_hash_table(main_hash, 16 << 20);
        size_hash_table(pawn_hash, 1 << 20);
        size_hash_table(white_piece_hash, 1 << 20);
        size_hash_table(black_piece_hash, 1 << 20);
    }
    void SetUp() override {
        // GTEST_SKIP returns from SetUp at once, so nothing below it runs and the test body is
        // left out. TearDown still runs, which is why it must work with no tables loaded.
        if (!syzygy::library_available()) GTEST_SKIP() << "built without the Syzygy probing library";
        if (!exists(tables_folder())) GTEST_SKIP() << "no Syzygy tables at " << tables_folder();
        if (!exists(ORACLE)) GTEST_SKIP() << "no oracle at " << ORACLE << " (Debian package fathom)";
        syzygy::load(tables_folder());
        // The move under test has to come from the search, not from an opening book.
        book_disabled = true;
        post_thinking = false;
        uci_mode = false;
        xboard_mode = false;
        time_budget.max_us = 0;
        time_budget.target_us = 0;
    }
    void TearDown() override {
        syzygy::load("");
        settings.style = SearchStyle::Modern;
    }

    // Sets up the case; its FEN after the move, for the oracle.
    std::string set_up(const Case& c) {
        EXPECT_EQ(read_fen(c.fen), 0) << c.fen;
        Position& p = current_position;
        // The halfmove clock is the field before the move number.
        const std::string fields(c.fen);
        const size_t last = fields.rfind(' ');
        // Searching again from just before the last space finds the start of the clock field. For
        // "8/8/8/8/8/2k5/8/KBN5 w - - 60 1" last is 29 and before is 26, so two characters from 27
        // give "60".
        const size_t before = fields.rfind(' ', last - 1);
        p.reversible_moves = std::atoi(fields.substr(before + 1, last - before - 1).c_str());
        if (c.before != nullptr) {
            Move m;
            EXPECT_TRUE(find_san_move(p, c.before, m)) << c.before;
            make_move(p, m);
            // make_move leaves the side to move as it was, so the caller turns it over; without
            // this the FEN would name the wrong side.
            p.side_to_move = -p.side_to_move;
        }
        char fen[128];
        write_fen(p, fen);
        // The clock is read after the move, so the oracle gets the value the engine's position now
        // holds. The move number is a constant 1.
        return std::string(fen) + " " + std::to_string(p.reversible_moves) + " 1";
    }
};

TEST_F(SyzygyOracle, WdlAndDtzAreTheOraclesAndEachStylePlaysAMoveOfTheBestClass) {
    for (const Case& c : CASES) {
        const std::string fen = set_up(c);
        SCOPED_TRACE(std::string(c.what) + ": " + fen);
        const FathomAnswer o = ask(fen);
        ASSERT_FALSE(o.wdl.empty()) << "the oracle did not answer";
        Position& p = current_position;
        syzygy::Wdl wdl;
        int dtz = -1;
        ASSERT_TRUE(syzygy::probe_root_dtz(p, wdl, dtz));
        EXPECT_EQ(wdl_name(wdl), o.wdl);
        EXPECT_EQ(dtz, o.dtz);
        // The clock decides which answer is right: at 0 the WDL probe must agree with the oracle,
        // while at 3 or 60 it must refuse, though the root probe above still answers.
        if (p.reversible_moves == 0) {
            ASSERT_TRUE(syzygy::probe_wdl(p, wdl));
            EXPECT_EQ(wdl_name(wdl), o.wdl);
        } else {
            EXPECT_FALSE(syzygy::probe_wdl(p, wdl)) << "the search probes only right after a capture or pawn move";
        }
        // The lists run from the best class to the worst, so the first non-empty one holds the
        // moves that keep the result. The walk ends at index 2 without looking whether that list
        // is empty.
        int best_class = 0;
        while (best_class < 2 && o.moves[best_class].empty()) ++best_class;
        for (const SearchStyle style : {SearchStyle::Modern, SearchStyle::Classic}) {
            settings.style = style;
            // Rebuilds the position for each style, so the second search starts from the same
            // board and clock as the first.
            set_up(c);
            search_root(5 * ONE_PLY);
            bool in_class = false;
            for (const std::string& san : o.moves[best_class]) {
                Move m;
                // The oracle's SAN is turned into a move and compared as one, so differences in
                // notation do not matter.
                if (find_san_move(current_position, san.c_str(), m) && same_move(m, best_move)) in_class = true;
            }
            EXPECT_TRUE(in_class) << (style == SearchStyle::Classic ? "Classic" : "Modern") << " played "
                                  << best_move.from << "-" << best_move.to;
        }
    }
}

TEST_F(SyzygyOracle, NoTablesNoProbes) {
    syzygy::load("");
    EXPECT_EQ(syzygy::largest(), 0);
    // The first position of CASES, which the probes must answer with tables loaded, so a refusal
    // here comes from the unloading.
    ASSERT_EQ(read_fen("8/1P6/8/8/8/4k3/8/4K3 w - - 0 1"), 0);
    syzygy::Wdl wdl;
    int dtz;
    EXPECT_FALSE(syzygy::probe_wdl(current_position, wdl));
    EXPECT_FALSE(syzygy::probe_root_dtz(current_position, wdl, dtz));
}

}  // namespace
