// Golden transcripts of the command interpreter, run in-process without the
// search thread: the handshake, help, the switches, the table sizes, unknown
// words, move errors, usage lines, modes, and the rules of the input line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "xboard_fixture.h"
#include "engine/game.h"
#include "eval/evaluate.h"
#include "position/fen.h"
#include "search/classic/tt.h"
#include "search/settings.h"
#include "search/thread_flags.h"
#include "xboard/xboard.h"

namespace {

// The text is compared byte for byte, so its odd spellings and column spacing are part of the
// expected output. Its leading newline is the help text's own; the transcripts put one more before
// it for the input line.
const std::string HELP =
    "\n"
    "new                 reset board to start position, set computer to black\n"
    "setboard <position> set board to a specific position, set computer to black\n"
    "                    position must be given in fen notation\n"
    "stat                printf some more or less useful statistics in html format\n"
    "log                 log the game in a file kerto000.log\n"
    "nolog               disable logging\n"
    "test <match>        load the position from a file testsuite.epd, where\n"
    "                    the id or c0 tag contains <match>\n"
    "book                use opening book\n"
    "nobook              don't use opening book\n"
    "quit                end program\n"
    "hash <float>        set main transposition table to <float> MBytes\n"
    "hashp <float>       set pawn position cache to <float> MByte\n"
    "hasha <float>       set piece position cache to <float> MByte\n"
    "level <moves> <time> <increment> set time control to <moves> moves in <time>,\n"
    "                    with additional <increment> seconds per move. time in\n"
    "                    seconds or in minutes:seconds\n"
    "easy                don't use the opponent thinking time\n"
    "hard                use it\n"
    "post                printf main variations during search\n"
    "nopost              dont't do so\n"
    "analyze             analyze position, don't move\n"
    "move/go             set computer on turn and begin thinking\n"
    "bench               do a short benchmark\n"
    "eval                print the static evaluation in centipawns, side to move's view\n"
    "\n";

// The text has four fields: board, side to move, castling rights and en passant square. Move
// counters are left out, so a position set with "0 1" at its end compares equal to one set without
// them. Reading current_position directly is fine here because no search thread is running.
std::string current_fen() {
    char text[128];
    write_fen(current_position, text);
    return text;
}

// Engine state is global and outlives each test, so SetUp brings back normal mode and the start
// position. "new" does not reset switches such as post, easy and nobook, so a test that changes
// them has to set them back itself.
class Interpreter : public ::testing::Test {
protected:
    void SetUp() override {
        init_engine_core();
        // The mode is stored directly because "new" keeps the current one: force mode left by an
        // earlier test would otherwise carry over and change what the next commands do.
        settings.mode.store(MODE_NORMAL);
        run_lines({"new"});
        // Drops what "new" printed, so that a transcript starts with the output of its own first
        // line.
        out.take();
    }
    // Taking the output also empties the capture, so a second call returns only what its own lines
    // printed.
    std::string transcript(const std::vector<std::string>& lines) {
        run_lines(lines);
        return out.take();
    }
    CapturedOutput out;
};

// One case: the input lines are run in order, and reply is everything they print together. The
// name becomes part of the test's name, so it must be unique and made of letters, digits or
// underscores.
struct Golden {
    const char* name;
    std::vector<std::string> lines;
    std::string reply;
};

// Interpreter already derives from ::testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class Transcripts : public Interpreter, public ::testing::WithParamInterface<Golden> {};

TEST_P(Transcripts, ReplyExactly) {
    const Golden& g = GetParam();
    EXPECT_EQ(transcript(g.lines), g.reply);
}

// An input line prints one newline before any reply: "ping 17" gives "\n" and then "\npong 17\n",
// and the silent pair "white", "black" gives just "\n\n". Sizes are rounded down: 64 MiB hold
// 2796202 buckets of 24 bytes, two entries each, so 5592404 entries, shown as 5461 k. The array
// reads HELP while it is initialised, so it must stay below it in this file.
const Golden GOLDEN[] = {
    // Handshake.
    {"Xboard", {"xboard"}, "\n\nfeature done=0\n\n"},
    {"XboardWithDashes", {"--xboard"}, "\n\nfeature done=0\n\n"},
    {"Protover", {"protover 2"}, "\n" + default_features()},
    {"XboardProtoverOneLine", {"xboard protover 2"}, "\n\nfeature done=0\n\n" + default_features()},
    {"AcceptedSkipsItsFeature", {"accepted setboard ping 4"}, "\n\npong 4\n"},
    {"RejectedSkipsItsFeature", {"rejected ping ping 5"}, "\n\npong 5\n"},
    {"AcceptedAtLineEnd", {"accepted"}, "\n"},
    {"IgnoredWords", {"random computer . ping 3"}, "\n\npong 3\n"},
    // Help and ping.
    {"Help", {"help"}, "\n" + HELP},
    {"H", {"h"}, "\n" + HELP},
    {"HelpEndsTheLine", {"-help ping 1"}, "\n" + HELP},
    {"Ping", {"ping 17"}, "\n\npong 17\n"},
    {"PingKeepsTheWord", {"ping abc"}, "\n\npong abc\n"},
    {"PingWithoutNumber", {"ping"}, "\n\nusage: ping <number>\n\n"},
    // Empty lines and words.
    {"EmptyLine", {""}, "\n"},
    {"BlanksOnly", {"   "}, "\n"},
    {"LoneDash", {"-"}, "\n"},
    // Switches.
    {"Post", {"post"}, "\n\npost on\n\n"},
    {"Nopost", {"nopost"}, "\n\npost off\n\n"},
    {"Easy", {"easy"}, "\n\nponder off\n\n"},
    {"Hard", {"hard"}, "\n\nponder on\n\n"},
    {"Book", {"book"}, "\n\nusing opening book\n\n"},
    {"Nobook", {"nobook"}, "\n\nnot using opening book\n\n"},
    {"Log", {"log"}, "\n\nlogging printf on\n\n"},
    {"Nolog", {"nolog"}, "\n\nlogging printf off\n\n"},
    {"Debug", {"debug 3"}, "\n"},
    {"DebugMissing", {"debug"}, "\n\ndebug takes one parameter\n\n"},
    {"DebugEmpty", {"debug "}, "\n\ndebug takes one parameter\n\n"},
    {"DebugWrong", {"debug x"}, "\n\ndebug: wrong parameter\n\n"},
    {"Name", {"name Fairy-Max 5.0b"}, "\n\nopponent's name is Fairy-Max\n\n"},
    {"NameMissing", {"name"}, "\n\nusage: name <opponent>\n\n"},
    {"VariantNormal", {"variant normal"}, "\n"},
    {"VariantOther", {"variant suicide"}, "\nError: (unsupported variant)\n\n"},
    {"VariantMissing", {"variant"}, "\n\nusage: variant <name>\n\n"},
    {"Result", {"result 1-0 {White mates}"}, "\n"},
    // Table sizes.
    {"Hash", {"hash 64"}, "\n\nmain hashtable set to 64 MBytes, 5461 k Entrys\n\n"},
    {"HashFraction", {"hash 0.5"}, "\n\nmain hashtable set to 0 MBytes, 42 k Entrys\n\n"},
    {"Hashp", {"hashp 4"}, "\n\npawn hashtable set to 3 MBytes, 256 k Entrys\n\n"},
    {"Hasha", {"hasha 4"}, "\n\npiece hashtables set to 4 MBytes, 512 k Entrys each\n\n"},
    {"HashMissing", {"hash"}, "\n\nusage: hash <hashsize in MByte>\n\n"},
    {"HashpMissing", {"hashp"}, "\n\nusage: hashp <hashsize in MByte>\n\n"},
    {"HashaMissing", {"hasha"}, "\n\nusage: hasha <hashsize in MByte>\n\n"},
    {"HashNotANumber", {"hash lots"}, "\n\nusage: hash <hashsize in MByte>\n\n"},
    {"HashNegative", {"hash -8"}, "\n\nusage: hash <hashsize in MByte>\n\n"},
    {"HashNan", {"hash nan"}, "\n\nusage: hash <hashsize in MByte>\n\n"},
    // Unknown words, moves and usage lines.
    {"SevenCharactersUnknown", {"e7e8=Q+"}, "\n\ne7e8=Q+: unknown command\n\n"},
    {"UnknownGoesOn", {"foobarbaz ping 2"}, "\n\nfoobarbaz: unknown command\n\n\npong 2\n"},
    {"CaseSensitive", {"PING 1"}, "\n\nIllegal move: PING\n\nIllegal move: 1\n"},
    {"IllegalMove", {"e5"}, "\n\nIllegal move: e5\n"},
    {"StatIsNoCommand", {"stat"}, "\n\nIllegal move: stat\n"},
    {"MoveIsNoCommand", {"move e2e4"}, "\n\nIllegal move: move\n"},
    {"AmbiguousMove", {"setboard 1n2k3/8/5n2/8/8/8/8/4K3 b - -", "Nd7"}, "\n\n\nIllegal move: Nd7\n"},
    {"PawnLetterRefused", {"Pe4"}, "\n\nIllegal move: Pe4\n"},
    {"SetboardUsage", {"setboard"}, "\n\nusage: setboard <fen-board-position>\n\n"},
    {"LevelUsage", {"level 40"}, "\n\nusage: level <moves> <time> <increment>\n\n"},
    // Modes.
    {"Force", {"force"}, "\n\nforce mode on\n\n"},
    {"AnalysisOnAndOff", {"analyze", "exit"}, "\n\nanalysis mode on \n\n\n\nanalysis mode off \n\n"},
    {"QuitLeavesAnalysis", {"analyze", "quit"}, "\n\nanalysis mode on \n\n\n\nanalysis mode off \n\n"},
    {"QuitLeavesForce", {"force", "quit"}, "\n\nforce mode on\n\n\n\nanalysis mode off \n\n"},
    {"Auto", {"auto", "force"}, "\n\nautoplay mode on\n\n\n\nforce mode on\n\n"},
    {"WhiteBlackSilent", {"white", "black"}, "\n\n"},
};

// Names each test after its case instead of its index, so a failure shows which transcript broke.
INSTANTIATE_TEST_SUITE_P(Golden, Transcripts, ::testing::ValuesIn(GOLDEN),
                         [](const auto& info) { return std::string(info.param.name); });

// Each switch is sent in both directions, so a command that does nothing fails at least one of its
// two checks.
TEST_F(Interpreter, SwitchesSetTheirFlags) {
    // The flag points at the engine's own atomic, which is read after the command has run. For the
    // book the sense is inverted: "nobook" sets book_disabled and "book" clears it.
    struct Case {
        const char* line;
        std::atomic<bool>* flag;
        bool value;
    };
    const Case cases[] = {
        {"post", &post_thinking, true},    {"nopost", &post_thinking, false}, {"nobook", &book_disabled, true},
        {"book", &book_disabled, false},   {"log", &logging, true},           {"nolog", &logging, false},
    };
    for (const Case& c : cases) {
        run_lines({c.line});
        EXPECT_EQ(c.flag->load(), c.value) << c.line;
    }
    run_lines({"easy"});
    EXPECT_EQ(settings.ponder.load(), 0);
    run_lines({"hard"});
    EXPECT_EQ(settings.ponder.load(), 1);
    // The wrong and the missing parameter come after the valid one, so the level still being 7
    // shows that neither of them touched it.
    run_lines({"debug 7", "debug x", "debug"});
    EXPECT_EQ(debug_level, 7);
    run_lines({"debug -2"});
    EXPECT_EQ(debug_level, -2);
    run_lines({"xboard"});
    EXPECT_TRUE(xboard_mode.load());
}

TEST_F(Interpreter, HashResizesTheTables) {
    run_lines({"hash 2", "hashp 1", "hasha 0.25"});
    // 2 MiB are 2097152 bytes, or 87381 whole buckets of 24 bytes; at two entries a bucket that
    // makes 174762.
    EXPECT_EQ(main_hash.entry_count, 174762u);   // every whole 24-byte bucket of 2 MiB
    EXPECT_EQ(pawn_hash.entry_count, 65536u);    // caches: a power of two of entries
    // The size given to "hasha" yields this many entries for each colour's table, not for the two
    // together.
    EXPECT_EQ(white_piece_hash.entry_count, 32768u);
    EXPECT_EQ(black_piece_hash.entry_count, 32768u);
    run_lines({"hash x", "hash"});
    EXPECT_EQ(main_hash.entry_count, 174762u) << "a refused size keeps the table";
    // A huge request is bounded (64 GB), not overflowed; a machine without
    // the memory refuses it and keeps the table.
    out.take();
    run_lines({"hash 1e300"});
    // Both outcomes are accepted, as they depend on the machine's memory. If the table was made,
    // its count is more than 32 bits can hold, hence the 64-bit arithmetic below.
    if (out.take().find("tellusererror main hashtable of 65536 MBytes refused") != std::string::npos)
        EXPECT_EQ(main_hash.entry_count, 174762u);
    else
        EXPECT_EQ(main_hash.entry_count, 2 * ((uint64_t{1} << 36) / 24));
    // Goes back to small tables, so that a table of up to 64 GB does not stay allocated for the
    // rest of the run.
    run_lines({"hash 1", "hashp 1", "hasha 0.25"});
    out.take();
}

// The steps form one chain: each starts from the mode and flag the previous one left, so they
// cannot be reordered or removed singly. For example, "result" leaves autoplay for force mode but
// keeps engine_to_move set, and only the "new" after it clears the flag. Leaving analysis keeps
// the flag as it was, which is why "exit" and "quit" appear with both values.
TEST_F(Interpreter, ModeTransitions) {
    struct Step {
        const char* line;
        int mode;
        bool engine_to_move;
    };
    const Step steps[] = {
        {"force", MODE_FORCE, false},   {"go", MODE_NORMAL, true},      {"force", MODE_FORCE, false},
        {"analyze", MODE_ANALYZE, false}, {"exit", MODE_NORMAL, false}, {"auto", MODE_AUTOPLAY, true},
        {"result 1/2-1/2", MODE_FORCE, true}, {"new", MODE_FORCE, false}, {"?", MODE_NORMAL, true},
        {"analyze", MODE_ANALYZE, true}, {"quit", MODE_NORMAL, true},   {"force", MODE_FORCE, false},
        {"quit", MODE_NORMAL, false},
    };
    for (const Step& s : steps) {
        run_lines({s.line});
        EXPECT_EQ(settings.mode.load(), s.mode) << s.line;
        EXPECT_EQ(engine_to_move.load(), s.engine_to_move) << s.line;
    }
    // The two "quit" steps are sent in analysis and in force mode, so neither may reach the exit.
    EXPECT_EQ(exit_record.calls, 0) << "quit outside normal mode only leaves the mode";
    run_lines({"analyze"});
    // Analysis runs without a time budget: both times are zero, and the depth limit is set in
    // their place.
    EXPECT_EQ(settings.depth_limit, 32);
    EXPECT_EQ(time_budget.max_us.load(), 0u);
    EXPECT_EQ(time_budget.target_us.load(), 0u);
    run_lines({"exit", "force"});
}

// The announcement is made once per process, not once per game or test, so the first "go" here may
// or may not print it. The second "go" must be silent whichever happened.
TEST_F(Interpreter, GoAnnouncesNormalModeOnce) {
    // Earlier tests of this program may have said it already.
    run_lines({"force"});
    out.take();
    run_lines({"go"});
    const std::string first = out.take();
    EXPECT_TRUE(first == "\n\nnormal mode on\n\n" || first == "\n") << first;
    run_lines({"force", "go"});
    EXPECT_EQ(out.take(), "\n\nforce mode on\n\n\n");
    run_lines({"force"});
}

// The exit call is recorded instead of ending the process, so the test can go on and count it. In
// normal mode "exit" ends the program just as "quit" does.
TEST_F(Interpreter, QuitInNormalModeExits) {
    const int before = exit_record.calls;
    run_lines({"quit ping 1"});
    EXPECT_EQ(exit_record.calls, before + 1);
    EXPECT_EQ(exit_record.status, 0);
    EXPECT_EQ(out.take(), "\n") << "nothing after quit on its line";
    run_lines({"exit"});
    EXPECT_EQ(exit_record.calls, before + 2);
}

// One line mixes plain coordinates, coordinates with a dash, piece letters, captures and castling.
// The final position proves that each was read as the intended move: after O-O only Black's
// castling rights are left.
TEST_F(Interpreter, ForceModeRecordsMovesInEveryNotation) {
    run_lines({"force", "e2e4 e7-e5 Nf3 Nc6 Bb5 a6 Bxc6 dxc6 O-O"});
    EXPECT_EQ(current_fen(), "r1bqkbnr/1pp2ppp/p1p5/4p3/4P3/5N2/PPPP1PPP/RNBQ1RK1 b kq -");
    EXPECT_EQ(out.take(), "\n\nforce mode on\n\n\n");
    // No search result is waiting: in force mode the moves are recorded without the engine
    // answering.
    EXPECT_FALSE(search_done.load());
}

// Black is to move after e2e4 and none of the four words is a legal move for it. A refusal does
// not end the line, so each word gets its own message.
TEST_F(Interpreter, IllegalMoveChangesNothing) {
    run_lines({"force", "e2e4"});
    const std::string before = current_fen();
    run_lines({"e2e4 Ke2 O-O exd5"});
    EXPECT_EQ(current_fen(), before);
    EXPECT_EQ(out.take(),
              "\n\nforce mode on\n\n\n\n\nIllegal move: e2e4\n\nIllegal move: Ke2\n\nIllegal move: O-O\n\nIllegal "
              "move: exd5\n");
}

// "white" and "black" hand the move to that side: its moves are read next.
TEST_F(Interpreter, WhiteAndBlackChangeWhoseMovesAreRead) {
    // With Black put on move from the start position, White's e2e4 is refused and e7e5 is taken.
    // The en passant square e6 is written although no white pawn could capture there.
    run_lines({"force", "black", "e2e4", "e7e5"});
    EXPECT_EQ(out.take(), "\n\nforce mode on\n\n\n\n\nIllegal move: e2e4\n\n");
    EXPECT_EQ(current_fen(), "rnbqkbnr/pppp1ppp/8/4p3/8/8/PPPPPPPP/RNBQKBNR w KQkq e6");
    // White would be next after e7e5, so "black" gives Black a second move in a row. After d7d5
    // White is on move anyway, and "white" changes nothing.
    run_lines({"black", "d7d5", "white", "d2d4"});
    EXPECT_EQ(out.take().find("illegal"), std::string::npos);
    EXPECT_EQ(current_fen(), "rnbqkbnr/ppp2ppp/8/3pp3/3P4/8/PPP1PPPP/RNBQKBNR b KQkq d3");
    run_lines({"new"});
}

TEST_F(Interpreter, NewRestoresTheStartPositionWithWhiteToMove) {
    // Black is to move when "new" arrives, so the "w" in the expected position has to come from
    // "new" itself.
    run_lines({"force", "e2e4", "black", "new"});
    EXPECT_EQ(current_fen(), "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -");
    EXPECT_EQ(settings.mode.load(), MODE_FORCE) << "new keeps the mode";
}

TEST_F(Interpreter, SetboardJoinsSixFieldsAndIgnoresTheRest) {
    // The words after the sixth field are dropped; they are not read as moves or commands, which
    // would print errors.
    run_lines({"setboard rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1 extra words"});
    EXPECT_EQ(current_fen(), "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3");
    // Fields that are missing get defaults: White to move, no castling rights and no en passant
    // square.
    run_lines({"setboard 4k3/8/8/8/8/8/8/4K3"});
    EXPECT_EQ(current_fen(), "4k3/8/8/8/8/8/8/4K3 w - -");
    out.take();
}

// An impossible position is refused visibly and the game stays as it was:
// the next move is read against it.
TEST_F(Interpreter, RefusedSetboardKeepsTheGame) {
    // Four such words with their blanks make a position of 1203 characters, which must get the
    // same short refusal as the others.
    const std::string long_word(300, '8');
    const std::string refused[] = {
        "4k3/8/8/X7/8/8/8/4K3 w - -",                              // a bad character
        "8/8/8/8/8/8/8/4K3 w - -",                                 // no black king
        "4k3/8/8/8/8/8/8/4KK2 w - -",                              // two white kings
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR/N w KQkq -",  // a ninth rank
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNRR w - -",      // nine squares on a rank
        "rnbqkbnr/pppppppp/8/8/8/5N2/PPPPPPPP/RNBQKBNR w KQkq -",  // seventeen white men
        "4k2P/8/8/8/8/8/8/4K3 w - -",                              // a pawn on rank 8
        "4k3/8/8/8/8/8/8/p3K3 b - -",                              // a pawn on rank 1
        long_word + " " + long_word + " " + long_word + " " + long_word,
    };
    // With a move already played, the position differs from the start, so a refusal that reset the
    // board would be noticed.
    run_lines({"force", "e2e4"});
    const std::string before = current_fen();
    out.take();
    for (const std::string& fen : refused) {
        run_lines({"setboard " + fen});
        EXPECT_EQ(out.take(), "\ntellusererror Illegal position\n") << fen;
        EXPECT_EQ(current_fen(), before) << fen;
    }
    // The empty board GUIs send after "exit" to stop an analysis: refused,
    // naming it, which is how pychess knows its own and shows no error
    // dialog. Anywhere else it gets the plain refusal.
    run_lines({"nopost"});
    out.take();
    run_lines({"analyze", "exit", "setboard 8/8/8/8/8/8/8/8 w - - 0 1"});
    EXPECT_EQ(out.take(),
              "\n\nanalysis mode on \n\n\n\nanalysis mode off \n\n\ntellusererror Illegal position 8/8/8/8/8/8/8/8\n");
    EXPECT_EQ(current_fen(), before);
    // The "exit" above went back to normal mode. Force mode is needed again so that the e7e5 below
    // is only recorded and the engine owes no reply.
    run_lines({"force", "setboard 8/8/8/8/8/8/8/8 w - - 0 1"});
    EXPECT_EQ(out.take(), "\n\nforce mode on\n\n\ntellusererror Illegal position\n");
    EXPECT_EQ(current_fen(), before);
    // This is legal only if White's e2e4 still stands and Black is on move.
    run_lines({"e7e5"});
    EXPECT_EQ(out.take(), "\n");
    EXPECT_EQ(current_fen(), "rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq e6");
    // Two take-backs, one for each ply, reach the start position, so the refusals left the moves
    // before them undoable as well.
    run_lines({"undo", "undo"});
    EXPECT_EQ(current_fen(), "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -") << "the game keeps its moves";
    run_lines({"new"});
    out.take();
}

// A game longer than the undo stack: the game restarts from its own position
// on the way, and every move is still recorded.
TEST_F(Interpreter, GameLongerThanTheUndoStack) {
    run_lines({"force", "setboard 4k3/8/8/8/8/8/8/R3K3 w - - 0 1"});
    // The four plies bring rook and king back to where they began, so after 1600 plies the board
    // must equal the one set up. The many repetitions do not end the game in force mode.
    for (int i = 0; i < 400; ++i) run_lines({"Ra2 Ke7 Ra1 Ke8"});
    EXPECT_EQ(out.take().find("illegal"), std::string::npos);
    EXPECT_EQ(current_fen(), "4k3/8/8/8/8/8/8/R3K3 w - -");
    // Far fewer entries are in use than plies were played, and SEARCH_UNDO_ROOM entries are still
    // free above them.
    EXPECT_LT(current_position.undo_top, UNDO_STACK_SIZE - SEARCH_UNDO_ROOM);
    // One move outside the cycle shows that moves still reach the board after the restarts.
    run_lines({"Ra8"});
    EXPECT_EQ(current_fen(), "R3k3/8/8/8/8/8/8/4K3 b - -");
    run_lines({"new"});
}

TEST_F(Interpreter, SwitchesAndSettingsSurviveNew) {
    run_lines({"post", "easy", "nobook", "new"});
    EXPECT_TRUE(post_thinking.load());
    EXPECT_EQ(settings.ponder.load(), 0);
    EXPECT_TRUE(book_disabled.load());
    // These settings would outlive this test too, so they are put back by hand.
    run_lines({"nopost", "hard", "book"});
    out.take();
}

// --- The input line. -------------------------------------------------------

class InputLine : public Interpreter {};

TEST_F(InputLine, LongLineIsCutAfter254Characters) {
    // "ping " and 300 x: the first 254 characters are one line.
    feed_bytes("ping " + std::string(300, 'x') + "\n");
    // "ping " takes 5 of the 254 characters, which leaves 249 x for the first line. The other 51
    // are read as a line of their own, and a word that long is reported as an unknown command
    // instead of an illegal move.
    const std::string expected =
        "\n\npong " + std::string(249, 'x') + "\n" + "\n\n" + std::string(51, 'x') + ": unknown command\n\n";
    EXPECT_EQ(out.take(), expected);
}

// "ping " and 248 y make 253 characters, so the newline is the 254th and fills the line. It then
// stays in the argument, and the reply ends in two newlines: the argument's and the reply's own.
TEST_F(InputLine, NewlineAfter253CharactersStaysInTheLine) {
    feed_bytes("ping " + std::string(248, 'y') + "\n");
    EXPECT_EQ(out.take(), "\n\npong " + std::string(248, 'y') + "\n\n");
    feed_bytes("ping 1\n");
    EXPECT_EQ(out.take(), "\n\npong 1\n") << "the next line starts afresh";
}

// The blank after the word counts as the start of an empty argument, which is answered; "ping"
// without the blank gets the usage line instead.
TEST_F(InputLine, TrailingBlankGivesAnEmptyLastWord) {
    feed_bytes("ping \n");
    EXPECT_EQ(out.take(), "\n\npong \n");
}

TEST_F(InputLine, CarriageReturnStaysInTheWord) {
    const int before = exit_record.calls;
    feed_bytes("quit\r\n");
    // With the carriage return the word is no longer "quit", so it is tried as a move. Words this
    // short get "Illegal move"; those of seven or more characters are called unknown commands.
    EXPECT_EQ(out.take(), "\n\nIllegal move: quit\r\n");
    EXPECT_EQ(exit_record.calls, before);
    feed_bytes("ping 5\r\n");
    EXPECT_EQ(out.take(), "\n\npong 5\r\n");
}

// A tab is an ordinary character inside a word. Runs of blanks count as one separator, and blanks
// at either end of the line are harmless here because "ping" takes only the one word after it.
TEST_F(InputLine, OnlyBlanksSeparateWords) {
    feed_bytes("ping\t5\n");
    EXPECT_EQ(out.take(), "\n\nIllegal move: ping\t5\n");
    feed_bytes("  ping   9  \n");
    EXPECT_EQ(out.take(), "\n\npong 9\n");
}

TEST_F(InputLine, ZeroByteEndsTheTextOfTheLine) {
    // The length is given because a string built from the literal alone would stop at the zero
    // byte: 6 characters, the zero, 4 more and the newline make 12.
    feed_bytes(std::string("ping 3\0junk\n", 12));
    EXPECT_EQ(out.take(), "\n\npong 3\n");
}

TEST_F(InputLine, SeveralLinesInOneRead) {
    // The empty third line still prints its one newline, which is why four newlines stand between
    // "pong 2" and "pong 3" and only three between the first two replies.
    feed_bytes("ping 1\nping 2\n\nping 3\n");
    EXPECT_EQ(out.take(), "\n\npong 1\n\n\npong 2\n\n\n\npong 3\n");
}

}  // namespace
