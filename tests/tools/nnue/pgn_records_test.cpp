// kerto-datagen --from-pgn: the fixture's games through the real program,
// each kept record checked field by field and the report line by line; then
// the reader on the cases the fixture does not hold, in-process.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "nnue/pgn_records.h"
#include "nnue/training_record.h"
#include "position/keys.h"

namespace {

using namespace nnue;
using pgn_records::Drop;

const std::string DATAGEN = std::string(KERTO_BINARY_DIR) + "/kerto-datagen";
const std::string FIXTURE = std::string(KERTO_TESTDATA_DIR) + "/openbench/datagen_games.pgn";

// A record as text: the board in FEN, the side to move, the en-passant
// target, the clocks, the score and the result.
std::string record_text(const TrainingRecord& r) {
    char board[64] = {};
    RecordPiece pieces[32];
    const int n = decode_pieces(r, pieces);
    for (int i = 0; i < n; ++i) board[pieces[i].square] = "PNBRQKpnbrqk"[pieces[i].colour * 6 + pieces[i].kind];
    std::string text;
    for (int rank = 7; rank >= 0; --rank) {
        int empty = 0;
        for (int file = 0; file < 8; ++file) {
            const char c = board[rank * 8 + file];
            if (c == 0) {
                ++empty;
                continue;
            }
            if (empty) text += static_cast<char>('0' + empty);
            empty = 0;
            text += c;
        }
        if (empty) text += static_cast<char>('0' + empty);
        if (rank) text += '/';
    }
    const int ep = r.side_and_ep & 0x7f;
    text += black_to_move(r) ? " b " : " w ";
    if (ep == NO_EP_SQUARE)
        text += '-';
    else
        text.append(1, static_cast<char>('a' + ep % 8)).append(1, static_cast<char>('1' + ep / 8));
    for (const int number : {static_cast<int>(r.halfmove), static_cast<int>(r.fullmove), static_cast<int>(r.score)})
        text.append(" ").append(std::to_string(number));
    text.append(r.result == RESULT_WIN ? " win" : r.result == RESULT_DRAW ? " draw" : " loss");
    if (r.spare != 0) text += " spare " + std::to_string(r.spare);
    return text;
}

class FromPgnTest : public ::testing::Test {
protected:
    std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                ("kerto-from-pgn-test-" + std::to_string(getpid()) + "-" +
                                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
    void SetUp() override { std::filesystem::create_directories(dir); }
    void TearDown() override { std::filesystem::remove_all(dir); }

    // Runs the program; its status, and its report in `report`.
    int run(const std::string& args, std::string& report) {
        const std::string log = (dir / "report.txt").string();
        const int status = std::system((DATAGEN + " --from-pgn " + args + " 2>" + log).c_str());
        std::ifstream in(log);
        std::stringstream text;
        text << in.rdbuf();
        report = text.str();
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    std::vector<std::string> records(const std::string& path) {
        std::vector<std::string> out;
        size_t cut = 0;
        const long n = read_training_file(
            path.c_str(), [&](const TrainingRecord& r) { out.push_back(record_text(r)); }, &cut);
        EXPECT_EQ(n, static_cast<long>(out.size()));
        EXPECT_EQ(cut, 0u);
        return out;
    }
};

// The fixture: a game from the start position with book moves (by the
// opening book and by the engine's own, depth 0), a move without a score and
// mate scores; a FEN start with Black to move, its clocks, a promotion and a
// check; a game without a result; one cut off in the middle of a comment; a
// Chess960 game from a Shredder-FEN with castling on both sides; a game
// whose first move is illegal.
TEST_F(FromPgnTest, TheFixtureGivesEachKeptPositionFieldByField) {
    const std::string out = (dir / "out.bin").string();
    std::string report;
    ASSERT_EQ(run(FIXTURE + " -o " + out, report), 0) << report;
    const std::vector<std::string> expected = {
        // Game 1, White won.
        "rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w e6 0 2 45 win",
        "r1bqkbnr/pppp1ppp/2n5/4p3/2B1P3/8/PPPP1PPP/RNBQK1NR w - 2 3 30 win",
        // Game 2, White won; the FEN's clocks, then the promotion resets one.
        "8/1P4k1/8/8/8/8/5K2/8 b - 7 51 -900 loss",
        "1Q6/5k2/8/8/8/8/5K2/8 b - 0 52 -960 loss",
        "1Q6/8/5k2/8/8/8/5K2/8 w - 1 53 970 win",
        "8/8/1Q6/5k2/8/8/5K2/8 w - 3 54 1000 win",
        // Game 5, Chess960, a draw.
        "rnbbqnkr/pppppppp/8/8/8/8/PPPPPPPP/RNBBQNKR w - 0 1 25 draw",
        "rnbbqnkr/pppppppp/8/8/8/4N3/PPPPPPPP/RNBBQ1KR b - 1 1 -20 draw",
        "rnbbq1kr/pppppppp/4n3/8/8/4N3/PPPPPPPP/RNBBQ1KR w - 2 2 30 draw",
        "rnbbq1kr/pppppppp/4n3/8/8/4N3/PPPPPPPP/RNBBQRK1 b - 3 2 -25 draw",
        "rnbbqrk1/pppppppp/4n3/8/8/4N3/PPPPPPPP/RNBBQRK1 w - 4 3 30 draw",
        "rnbbqrk1/pppppppp/4n3/8/5P2/4N3/PPPPP1PP/RNBBQRK1 b f3 0 3 -10 draw",
    };
    EXPECT_EQ(records(out), expected);
    for (const char* line : {
             "game 3 skipped: no result (Result \"*\")",
             "game 4 skipped: cut off: the moves end without a result",
             "game 6 skipped: move 1 (e5) is no legal move",
             "games: 6 read, 3 converted, 3 skipped\n",
             "positions: 12 kept, 7 dropped (book move 2, no score 1, mate score 2, score beyond 300 pawns 0, "
             "in check 1, capture or promotion 1)\n",
         })
        EXPECT_NE(report.find(line), std::string::npos) << line << "\n" << report;

    // A second run appends to the file; a file of another kind is refused.
    ASSERT_EQ(run(FIXTURE + " -o " + out, report), 0) << report;
    EXPECT_EQ(records(out).size(), 2 * expected.size());
    const std::string other = (dir / "other.bin").string();
    std::ofstream(other) << "this is not training data, but long enough for a header";
    EXPECT_EQ(run(FIXTURE + " -o " + other, report), 1);
    EXPECT_NE(report.find("is not a training data file"), std::string::npos) << report;
    // A file that cannot be read is said; the others are converted.
    const std::string third = (dir / "third.bin").string();
    EXPECT_EQ(run("/no/such.pgn " + FIXTURE + " -o " + third, report), 1);
    EXPECT_NE(report.find("cannot read /no/such.pgn"), std::string::npos) << report;
    EXPECT_EQ(records(third), expected);
    EXPECT_EQ(run(FIXTURE, report), 2) << "no output named";
}

TEST(FromPgnComments, TheScoreAndWhyThereIsNone) {
    struct Case {
        const char* comment;
        Drop drop;  // DROP_COUNT: a score
        int cp;
    };
    const Case cases[] = {
        {"+0.35/12 0.004s, n=5000, sd=14", pgn_records::DROP_COUNT, 35},
        {"-1.53/9 0.003s, n=5000, sd=12", pgn_records::DROP_COUNT, -153},
        {"0.00/7 0.001s", pgn_records::DROP_COUNT, 0},
        {" +12.09/10 0.001s", pgn_records::DROP_COUNT, 1209},
        {"-0.5/3", pgn_records::DROP_COUNT, -50},
        {"+0.125/3", pgn_records::DROP_COUNT, 13},
        {"+M5/7 0.001s, n=5000, sd=8", pgn_records::DROP_MATE_SCORE, 0},
        {"-M4/48 0.001s, n=5000, sd=48", pgn_records::DROP_MATE_SCORE, 0},
        {"book", pgn_records::DROP_BOOK, 0},
        {"+0.00/0 0.000s, n=0, sd=0", pgn_records::DROP_BOOK, 0},
        {"/0 0.000s", pgn_records::DROP_BOOK, 0},
        {"/12 0.003s", pgn_records::DROP_NO_SCORE, 0},
        {"", pgn_records::DROP_NO_SCORE, 0},
        {"White mates", pgn_records::DROP_NO_SCORE, 0},
        {"+1.00 0.003s", pgn_records::DROP_NO_SCORE, 0},
        {"+300.00/9", pgn_records::DROP_SCORE_RANGE, 0},
        {"-99999999.00/9", pgn_records::DROP_SCORE_RANGE, 0},
    };
    for (const Case& c : cases) {
        int cp = 0;
        EXPECT_EQ(pgn_records::comment_score(c.comment, cp), c.drop) << c.comment;
        if (c.drop == pgn_records::DROP_COUNT) {
            EXPECT_EQ(cp, c.cp) << c.comment;
        }
    }
}

// In-process: the game texts the fixture does not show, with the number of
// records each gives or the reason it is skipped.
TEST(FromPgnGames, EachGameIsUsedOrSkippedWithItsReason) {
    init_keys();
    const std::string score = " {+0.10/5 0.001s, n=100, sd=5} ";
    struct Case {
        std::string text;
        long records;
        const char* reason;  // "" when used
    };
    const std::vector<Case> cases = {
        // Move numbers glued to the moves, NAGs, variations, line comments.
        {"[Result \"0-1\"]\n\n1.e4" + score + "$1 (1. d4 {x} d5) e5" + score + "; a note\n2.Nf3" + score + "0-1\n", 3,
         ""},
        // Cut off at the end of the text, inside the moves or a comment.
        {"[Result \"1-0\"]\n\n1. e4" + score + "e5", 0, "cut off"},
        {"[Result \"1-0\"]\n\n1. e4 {+0.10/5 0.0", 0, "cut off"},
        {"[Result \"1-0\"]\n\n1. e4" + score + "1/2-1/2\n", 0, "the Result tag says 1-0, the moves end in 1/2-1/2"},
        {"\n1. e4" + score + "1-0\n", 0, "no Result tag"},
        {"[Result \"0-1\"]\n[Termination \"illegal move\"]\n\n1. e4" + score + "0-1\n", 0, "ended by illegal move"},
        {"[Result \"1-0\"]\n[Termination \"time forfeit\"]\n\n1. e4" + score + "1-0\n", 0, "ended by time forfeit"},
        {"[Result \"1-0\"]\n[Variant \"atomic\"]\n\n1. e4" + score + "1-0\n", 0, "variant atomic"},
        {"[Result \"1-0\"]\n[FEN \"8/8/8/8/8/8/8/8 w - - 0 1\"]\n\n1. e4" + score + "1-0\n", 0,
         "the FEN tag is no position"},
        {"[Result \"1-0\"]\n\n1. e4" + score + "e5" + score + "2. Nf9" + score + "1-0\n", 0,
         "move 3 (Nf9) is no legal move"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        pgn_records::Tally tally;
        long got = 0;
        std::string why;
        pgn_records::convert_pgn(
            c.text, 1, tally, [&](const std::vector<TrainingRecord>& game) { got += static_cast<long>(game.size()); },
            [&](long number, const std::string& reason) {
                EXPECT_EQ(number, 1);
                why = reason;
            });
        EXPECT_EQ(tally.games_read, 1);
        EXPECT_EQ(got, c.records);
        if (*c.reason == '\0')
            EXPECT_EQ(why, "");
        else
            EXPECT_NE(why.find(c.reason), std::string::npos) << why;
    }
}

// A game longer than the undo stack: the knights go out and back 300 times,
// 1200 plies, every position kept, the clock counted on (the record holds
// at most 255) and the last position the start position.
TEST(FromPgnGames, AGameLongerThanTheUndoStackIsReadToItsEnd) {
    init_keys();
    std::string text = "[Result \"1/2-1/2\"]\n\n";
    const char* round[] = {"Nf3", "Nf6", "Ng1", "Ng8"};
    for (int i = 0; i < 1200; ++i)
        text += std::string(round[i % 4]) + " {" + (i % 2 ? "-" : "+") + "0.01/5 0.001s} ";
    text += "1/2-1/2\n";
    pgn_records::Tally tally;
    std::vector<TrainingRecord> records;
    pgn_records::convert_pgn(
        text, 1, tally, [&](const std::vector<TrainingRecord>& game) { records = game; },
        [&](long, const std::string& reason) { ADD_FAILURE() << reason; });
    ASSERT_EQ(records.size(), 1200u);
    EXPECT_EQ(record_text(records[0]), "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w - 0 1 1 draw");
    EXPECT_EQ(record_text(records[1199]), "rnbqkb1r/pppppppp/5n2/8/8/8/PPPPPPPP/RNBQKBNR b - 255 600 -1 draw");
}

}  // namespace
