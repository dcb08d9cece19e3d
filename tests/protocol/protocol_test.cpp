// End-to-end protocol tests through the real binary: golden transcripts of
// the handshake and the console replies, the command-line arguments, the
// input rules, signals, the end of input, and answers during a search.
#include <gtest/gtest.h>

#include <signal.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <string>

#include "../xboard/xboard_fixture.h"
#include "book/book.h"
#include "book/book_file.h"
#include "engine/game.h"
#include "engine_process.h"
#include "report/uci_info.h"

namespace {

// Compared byte for byte, so spacing such as the two blanks before the dash counts.
const std::string BANNER =
    "\nKerto 0.5.0 PM by Quillore [08-11-06]\nWindows/Linux build  - Pelmar [01-04-10]\n\n"
    "This program only works in a Xboard compatible\nchess gui. Enter 'help' to show command line options\n"
    "or 'quit' | 'exit' to terminate.\n\n";

// The banner, then the (empty) command line of the arguments.
const std::string START = BANNER + "\n";

// The engine's n-th "move" line of the session so far (waiting for it);
// empty when it never comes.
std::string nth_move_line(EngineProcess& e, int n) {
    static const std::regex move_line("\nmove ([^\n]+)\n");
    std::string found;
    EXPECT_TRUE(e.read_until([&](const std::string& o) {
        int seen = 0;
        for (auto it = std::sregex_iterator(o.begin(), o.end(), move_line); it != std::sregex_iterator(); ++it)
            if (++seen == n) found = (*it)[1];
        return !found.empty();
    })) << e.output();
    return found;
}

TEST(Binary, HandshakeTranscript) {
    EngineProcess e;
    e.send("xboard\nprotover 2\n");
    ASSERT_TRUE(e.read_until_text("feature done=1\n\n")) << e.output();
    e.send("quit\n");
    EXPECT_EQ(e.wait_exit(), 0);
    EXPECT_EQ(e.output(), START + "\n\nfeature done=0\n\n" + "\n" + default_features() + "\n");
}

// The console replies of a whole session, exactly.
TEST(Binary, ConsoleSessionTranscript) {
    EngineProcess e;
    e.send(
        "new\nping 1\npost\nnopost\neasy\nhard\nbook\nnobook\nlog\nnolog\nhash 8\nhashp 1\nhasha 1\nhash\n"
        "frobnicate\ne5\nsetboard\nlevel 40\nname Tester\nvariant crazyhouse\nsd 7\nforce\n"
        "analyze\nping 2\nexit\nquit\n");
    EXPECT_EQ(e.wait_exit(), 0);
    const std::string expected = START + "\n" +
                                 "\n\npong 1\n"
                                 "\n\npost on\n\n"
                                 "\n\npost off\n\n"
                                 "\n\nponder off\n\n"
                                 "\n\nponder on\n\n"
                                 "\n\nusing opening book\n\n"
                                 "\n\nnot using opening book\n\n"
                                 "\n\nlogging printf on\n\n"
                                 "\n\nlogging printf off\n\n"
                                 "\n\nmain hashtable set to 8 MBytes, 682 k Entrys\n\n"
                                 "\n\npawn hashtable set to 1 MBytes, 64 k Entrys\n\n"
                                 "\n\npiece hashtables set to 1 MBytes, 128 k Entrys each\n\n"
                                 "\n\nusage: hash <hashsize in MByte>\n\n"
                                 "\n\nfrobnicate: unknown command\n\n"
                                 "\n\nIllegal move: e5\n"
                                 "\n\nusage: setboard <fen-board-position>\n\n"
                                 "\n\nusage: level <moves> <time> <increment>\n\n"
                                 "\n\nopponent's name is Tester\n\n"
                                 "\nError: (unsupported variant)\n\n"
                                 "\n\ndepth set to 7\n\n"
                                 "\n\nforce mode on\n\n"
                                 "\n\nanalysis mode on \n\n"
                                 "\n\npong 2\n"
                                 "\n\nanalysis mode off \n\n"
                                 "\n";
    EXPECT_EQ(e.output(), expected);
}

TEST(Binary, HelpTranscript) {
    EngineProcess e;
    e.send("--help\nquit\n");
    EXPECT_EQ(e.wait_exit(), 0);
    EXPECT_NE(e.output().find("\n\nnew                 reset board to start position, set computer to black\n"),
              std::string::npos);
    EXPECT_NE(e.output().find("eval                print the static evaluation in centipawns, side to move's view\n\n\n"), std::string::npos);
}

// The arguments are one command line; "log" among them prints its reply but
// is off once the input loop runs: a search then writes no log file.
TEST(Binary, ArgumentsAreOneCommandLineAndLogDoesNotLast) {
    EngineProcess e({"log", "ping", "9"});
    e.send("st 1\nnobook\ngo\n");
    // Waits for the complete move line, newlines included, so that "quit" is not sent while the
    // search is still running.
    ASSERT_TRUE(e.read_until_text("\nmove ")) << e.output();
    ASSERT_TRUE(e.read_until_text("\n\n", 60) && e.read_until([](const std::string& o) {
        return std::regex_search(o, std::regex("\nmove [^\n]+\n\n"));
    }));
    e.send("quit\n");
    EXPECT_EQ(e.wait_exit(), 0);
    // Built on BANNER and not START, because the reply to the arguments takes the place of the
    // empty line that a start without arguments prints.
    const std::string head = BANNER + "\n\nlogging printf on\n\n";
    EXPECT_EQ(e.output().substr(0, head.size()), head);
    // The scratch directory is the child's working directory, so a log file opened by a relative
    // name would show up here. The path is relative to the test's own directory, which stays
    // unchanged because only the child calls chdir.
    for (const auto& f : std::filesystem::directory_iterator(e.directory()))
        EXPECT_EQ(f.path().filename().string().find("kerto"), std::string::npos) << f.path();
}

// Before any "new" the board is the start position with White to move, as
// GUIs that never send "new" (gnome-chess) expect: the first move e2e4 is
// White's, and the engine answers with a legal move of Black's, whether
// it is told to in force mode or answers on its own.
TEST(Binary, WhiteMovesFirstWithoutNew) {
    const char* scripts[] = {
        "xboard\nrandom\nsd 3\nforce\ne2e4\ngo\n",  // what gnome-chess sends
        "xboard\nprotover 2\nnobook\nst 1\ne2e4\n",
    };
    for (const char* script : scripts) {
        EngineProcess e;
        e.send(script);
        Replay game(START_FEN);
        ASSERT_TRUE(game.play("e2e4"));
        const std::string reply = nth_move_line(e, 1);
        EXPECT_TRUE(game.play(reply)) << script << reply;
        e.send("quit\n");
        EXPECT_EQ(e.wait_exit(), 0);
        EXPECT_EQ(e.output().find("Illegal move"), std::string::npos) << e.output();
    }
}

TEST(Binary, LineRules) {
    EngineProcess e;
    e.send("ping " + std::string(300, 'x') + "\n");
    e.send("ping 4\r\n");
    e.send("quit\r\n");
    e.send("quit\n");
    EXPECT_EQ(e.wait_exit(), 0);
    EXPECT_EQ(e.output(), START + "\n\npong " + std::string(249, 'x') + "\n" + "\n\n" + std::string(51, 'x') +
                              ": unknown command\n\n" + "\n\npong 4\r\n" + "\n\nIllegal move: quit\r\n" + "\n");
}

TEST(Binary, InterruptIsIgnored) {
    EngineProcess e;
    // Without this wait the signal could reach the child before the engine has installed its
    // handler, and the default action would end it.
    ASSERT_TRUE(e.read_until_text(START));
    e.signal(SIGINT);
    e.signal(SIGINT);  // the handler re-installs itself
    e.send("ping 6\n");
    ASSERT_TRUE(e.read_until_text("pong 6\n")) << e.output();
    e.send("quit\n");
    EXPECT_EQ(e.wait_exit(), 0);
}

TEST(Binary, EndOfInputDuringAnalysisExitsCleanly) {
    EngineProcess e;
    e.send("new\nanalyze\n");
    // Makes sure the input is closed while analysis mode is on, not before the command has been
    // handled.
    ASSERT_TRUE(e.read_until_text("analysis mode on"));
    e.close_input();
    EXPECT_EQ(e.wait_exit(), 0);
}

TEST(Binary, EndOfInputWhenIdleExitsCleanly) {
    EngineProcess e;
    e.close_input();
    EXPECT_EQ(e.wait_exit(), 0);
    // Exactly the startup text: the end of input adds nothing, unlike "quit".
    EXPECT_EQ(e.output(), START);
}

// "ping" is answered while the engine thinks, and "quit" ends a search.
TEST(Binary, PingAndQuitDuringASearch) {
    EngineProcess e;
    // 40 moves in 60 minutes leave about 90 seconds a move, enough for the pong to come first. The
    // book is off because a book move could be played without a search.
    e.send("new\nnobook\nlevel 40 60 0\ngo\nping 8\n");
    ASSERT_TRUE(e.read_until_text("\npong 8\n"));
    EXPECT_EQ(e.output().find("\nmove "), std::string::npos) << "answered before the engine moved";
    e.send("quit\n");
    EXPECT_EQ(e.wait_exit(), 0);
}

TEST(Binary, QuitDuringAnalysisLeavesItThenQuits) {
    EngineProcess e;
    // The pong after the first "quit" proves that the process is still running; a second one is
    // needed to end it.
    e.send("new\nanalyze\nquit\nping 3\n");
    ASSERT_TRUE(e.read_until_text("pong 3"));
    EXPECT_NE(e.output().find("analysis mode off \n"), std::string::npos);
    e.send("quit\n");
    EXPECT_EQ(e.wait_exit(), 0);
}

// The commands a GUI sends about the game and the settings, with their
// errors, exactly (an empty book in the scratch directory).
TEST(Binary, GameCommandsTranscript) {
    EngineProcess e({}, scratch_directory_without_book());
    e.send(
        "new\nforce\nundo\nremove\ne2e4\nbk\nundo\nsetboard 8/8/8/8/8/8/8/8 w - -\nsetboard 4k3/8/8/8/8/8/8/4KK2 w - -\n"
        "e2e4\nundo\noption Nope=1\noption Hash=x\noption\noption Book File=missing.bin\nbk\noption Book File=\n"
        "option Style=Classic\noption Clear Hash\nmemory\nmemory 64\nsd 3\ntest\nping 1\nquit\nquit\n");
    EXPECT_EQ(e.wait_exit(), 0);
    const std::string expected = START + "\n" +
                                 "\n\nforce mode on\n\n"
                                 "\nError (cannot undo): undo\n"
                                 "\nError (cannot undo): remove\n"
                                 "\n"
                                 "\n no book moves in this position\n\n"
                                 "\n"
                                 "\ntellusererror Illegal position\n"
                                 "\ntellusererror Illegal position\n"
                                 "\n"
                                 "\n"
                                 "\nError (unknown option): option Nope\n"
                                 "\nError (bad value): option Hash=x\n"
                                 "\n\nusage: option <name>[=<value>]\n\n"
                                 "\ntellusererror book missing.bin: cannot open it: No such file or directory\n"
                                 "\n no book: the book file was refused\n\n"
                                 "\n"
                                 "\n"
                                 "\n"
                                 "\n\nusage: memory <MBytes for all tables>\n\n"
                                 "\n\nmemory 64 MBytes: main hashtable 42 MBytes, pawn hashtable 6 MBytes, piece "
                                 "hashtables 8 MBytes each\n\n"
                                 "\n\ndepth set to 3\n\n"
                                 "\n\ntest takes one parameter\n\n"
                                 "\n\npong 1\n"
                                 "\n\nanalysis mode off \n\n"
                                 "\n";
    EXPECT_EQ(e.output(), expected);
}

// A game against the engine with a take-back: the user retracts his move
// and the engine's reply while it ponders, plays another move, and the game
// goes on with legal moves; hint and bk answer between the moves (an empty
// book in the scratch directory).
TEST(Binary, RemoveInAGameThenTheGameGoesOn) {
    EngineProcess e({}, scratch_directory_without_book());
    e.send("new\nhard\nnobook\nlevel 40 1 0\nsd 4\ne2e4\n");
    Replay game(START_FEN);
    ASSERT_TRUE(game.play("e2e4"));
    ASSERT_TRUE(game.play(nth_move_line(e, 1)));
    e.send("remove\nping 1\n");
    ASSERT_TRUE(e.read_until_text("pong 1\n"));
    Replay gui(START_FEN);
    for (const char* move : {"d2d4", "c2c4"}) {
        e.send(std::string(move) + "\n");
        ASSERT_TRUE(gui.play(move));
        ASSERT_TRUE(gui.play(nth_move_line(e, move == std::string("d2d4") ? 2 : 3)));
    }
    e.send("hint\nbk\nping 2\n");
    ASSERT_TRUE(e.read_until_text("pong 2\n"));
    std::smatch hint;
    const std::string output = e.output();
    ASSERT_TRUE(std::regex_search(output, hint, std::regex("\nHint: ([^\n]+)\n"))) << output;
    EXPECT_TRUE(gui.play(hint[1])) << hint[1];
    EXPECT_NE(output.find("\n no book moves in this position\n\n"), std::string::npos);
    EXPECT_EQ(output.find("Error"), std::string::npos) << output;
    EXPECT_EQ(output.find("llegal"), std::string::npos) << output;
    e.send("quit\n");
    EXPECT_EQ(e.wait_exit(), 0);
}

// The engine writes castling with the letter O, in its move, its thinking
// lines and the game log. In these positions castling is the one mate.
TEST(Binary, CastlingIsWrittenWithTheLetterO) {
    const struct {
        const char* fen;
        const char* move;
    } cases[] = {
        {"8/8/8/8/2N5/1B6/3PPP2/k3K2R w K - 0 1", "O-O"},
        {"8/8/8/8/5N2/6B1/3PPP2/R3K2k w Q - 0 1", "O-O-O"},
    };
    for (const auto& c : cases) {
        EngineProcess e;
        e.send(std::string("xboard\nprotover 2\nlog\npost\nsetboard ") + c.fen + "\nsd 3\ngo\n");
        ASSERT_TRUE(e.read_until_text("computer mates")) << e.output();
        e.send("quit\nquit\n");  // the mate left force mode on, which the first quit ends
        EXPECT_EQ(e.wait_exit(), 0);
        const std::string output = e.output();
        EXPECT_NE(output.find(std::string("\nmove ") + c.move + "\n"), std::string::npos) << output;
        EXPECT_NE(output.find(std::string(" 1. ") + c.move + "+\n"), std::string::npos) << output;
        EXPECT_EQ(output.find("0-0"), std::string::npos) << output;
        std::ifstream log(e.directory() + "/kerto0000.log");
        const std::string logged((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
        EXPECT_NE(logged.find(std::string(" 1. ") + c.move + "+\n"), std::string::npos) << logged;
        EXPECT_EQ(logged.find("0-0"), std::string::npos) << logged;
    }
}

// The thinking lines of the output so far: depth, score, time, nodes, variation.
std::vector<std::smatch> thinking_lines(const std::string& output) {
    static const std::regex line("\n ?(\\d+) +-?\\d+ +\\d+ +\\d+ ([^\n]*)");
    std::vector<std::smatch> found;
    for (auto it = std::sregex_iterator(output.begin(), output.end(), line); it != std::sregex_iterator(); ++it)
        found.push_back(*it);
    return found;
}

// An analysis is asked for lines: in a book position (the start) xboard's
// "analyze" searches and shows them. A game still plays the book move, at
// once and without a line.
TEST(Binary, AnalysisInABookPositionShowsLines) {
    EngineProcess e;  // the book the binary carries
    e.send("xboard\nprotover 2\nnew\npost\nsd 3\nanalyze\n");
    ASSERT_TRUE(e.read_until([](const std::string& o) {
        for (const std::smatch& m : thinking_lines(o))
            if (m[1] == "3") return true;
        return false;
    })) << e.output();
    e.send("exit\nnew\nsd 3\nping 1\n");
    ASSERT_TRUE(e.read_until_text("pong 1\n"));
    const size_t game_start = e.output().size();
    e.send("go\n");
    ASSERT_TRUE(e.read_until([&](const std::string& o) { return o.find("\nmove ", game_start) != std::string::npos; }));
    EXPECT_TRUE(thinking_lines(e.output().substr(game_start)).empty()) << e.output().substr(game_start);
    e.send("quit\n");
    EXPECT_EQ(e.wait_exit(), 0);
}

// After setboard the variations number their moves from the FEN's move
// number and side to move: Black at move 2 shows "...Nc6 3. Bb5".
TEST(Binary, VariationNumbersFollowTheFen) {
    const struct {
        const char* fen;
        bool black;      // the variation starts with Black's move
        int first;       // the first move number printed
    } cases[] = {
        {"rnbqkbnr/pppp1ppp/8/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R b KQkq - 1 2", true, 3},
        {"r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3", false, 3},
        {"4k3/8/8/8/8/8/4P3/4K3 w - - 0 41", false, 41},
        {"4k3/4p3/8/8/8/8/4P3/4K3 b - -", true, 2},  // no move number: move 1
    };
    for (const auto& c : cases) {
        EngineProcess e;
        e.send(std::string("xboard\nprotover 2\npost\nsetboard ") + c.fen + "\nsd 4\nanalyze\n");
        ASSERT_TRUE(e.read_until([](const std::string& o) {
            for (const std::smatch& m : thinking_lines(o))
                if (m[1] == "4") return true;
            return false;
        })) << e.output();
        e.send("exit\nquit\n");
        EXPECT_EQ(e.wait_exit(), 0);
        const std::string output = e.output();
        const auto lines = thinking_lines(output);
        ASSERT_FALSE(lines.empty()) << c.fen;
        for (const std::smatch& line : lines) {
            const std::string variation = line[2];
            EXPECT_EQ(variation.rfind("...", 0) == 0, c.black) << c.fen << ": " << variation;
            static const std::regex number("(\\d+)\\. ");
            int expected = c.first;
            for (auto it = std::sregex_iterator(variation.begin(), variation.end(), number); it != std::sregex_iterator();
                 ++it, ++expected)
                EXPECT_EQ(std::stoi((*it)[1]), expected) << c.fen << ": " << variation;
        }
    }
}

// Fischer random through the binary: the variant before the position,
// castling in as O-O and as the king taking its rook, and the engine's
// replies legal under the same rules; "new" goes back to normal chess.
TEST(Binary, FischerRandomGame) {
    EngineProcess e({}, scratch_directory_without_book());
    const char* fen = "1r2k1r1/pppppppp/8/8/8/8/PPPPPPPP/1R2K1R1 w GBgb - 0 1";
    e.send(std::string("new\nvariant fischerandom\nsetboard ") + fen + "\nforce\nO-O\ne8b8\nsd 4\ngo\n");
    Replay game(fen, true);
    ASSERT_TRUE(game.play("O-O"));
    ASSERT_TRUE(game.play("e8b8"));
    EXPECT_EQ(game.fen(), "2kr2r1/pppppppp/8/8/8/8/PPPPPPPP/1R3RK1 w - -");
    for (int n = 1; n <= 3; ++n) {
        const std::string found = nth_move_line(e, n);
        ASSERT_FALSE(found.empty()) << e.output();
        ASSERT_TRUE(game.play(found)) << found;
        const std::string reply = game.other_move("");
        ASSERT_FALSE(reply.empty());
        ASSERT_TRUE(game.play(reply));
        e.send(reply + "\n");
    }
    // A shuffled start where the king castles without moving.
    e.send("new\nvariant fischerandom\nsetboard 4k3/8/8/8/8/8/5PPP/6KR w K - 0 1\nforce\nO-O\nping 1\n");
    ASSERT_TRUE(e.read_until_text("pong 1\n"));
    // "new" is normal chess again, where castling is as ever.
    e.send("new\nforce\ne2e4\ne7e5\ng1f3\nb8c6\nf1c4\ng8f6\nO-O\nping 2\n");
    ASSERT_TRUE(e.read_until_text("pong 2\n"));
    const std::string output = e.output();
    EXPECT_EQ(output.find("Illegal"), std::string::npos) << output;
    EXPECT_EQ(output.find("illegal"), std::string::npos) << output;
    EXPECT_EQ(output.find("Error"), std::string::npos) << output;
    // A right without its rook is refused, and the game stays as it was.
    e.send("new\nvariant fischerandom\nsetboard 4k3/8/8/8/8/8/8/RK6 w H - 0 1\nforce\ne2e4\nping 3\n");
    ASSERT_TRUE(e.read_until_text("pong 3\n"));
    EXPECT_NE(e.output().find("tellusererror Illegal position"), std::string::npos);
    EXPECT_EQ(e.output().find("Illegal move"), std::string::npos) << "e2e4 of the start position";
    e.send("variant crazyhouse\nping 4\nquit\nquit\n");  // the first quit leaves force mode
    EXPECT_EQ(e.wait_exit(), 0);
    EXPECT_NE(e.output().find("Error: (unsupported variant)"), std::string::npos);
}

// The binary carries its book: started from an empty folder, it plays a move
// of the best score the shipped book file gives the start position, and the
// same move as when started from build/, where the build put the file.
TEST(Binary, FromAnEmptyFolderItPlaysTheShippedBooksFirstMove) {
    init_engine_core();
    if (load_book_from(KERTO_SOURCE_DIR "/data/openings.bin") != BookLoad::Loaded)
        GTEST_SKIP() << "no data/openings.bin in this tree";
    read_fen(START_FEN);
    ListedBookMove listed[MAX_MOVES];
    bool polyglot = false;
    const int n = list_book_moves(current_position, listed, polyglot);
    ASSERT_GT(n, 0) << "the shipped book has no move for the start position";
    std::set<std::string> best;
    for (int i = 0; i < n && listed[i].value == listed[0].value; ++i) {
        char text[8];
        best.insert(coordinate_move_text(listed[i].move, text));
    }
    auto first_move = [](const std::string& directory) {
        EngineProcess e({}, directory);
        e.send("uci\nsetoption name Book Best Move value true\nposition startpos\ngo wtime 60000 btime 60000\n");
        std::smatch m;
        EXPECT_TRUE(e.read_until([&](const std::string& o) {
            return std::regex_search(o, m, std::regex("\nbestmove (\\S+)"));
        })) << e.output();
        const std::string move = m.empty() ? "" : m[1].str();
        EXPECT_EQ(e.output().find("info depth"), std::string::npos) << "a book move comes without a search";
        e.send("quit\n");
        EXPECT_EQ(e.wait_exit(), 0);
        return move;
    };
    const std::string directory = scratch_directory();
    ASSERT_TRUE(std::filesystem::is_empty(directory));
    const std::string from_empty = first_move(directory);
    EXPECT_EQ(best.count(from_empty), 1u) << from_empty;
    EXPECT_EQ(first_move(KERTO_BINARY_DIR), from_empty);
}

}  // namespace
