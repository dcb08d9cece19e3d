// The command interpreter: the dispatch table in its order, the handlers of
// the set-up, settings and table-size commands, and the line splitter.
#include "xboard/xboard.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "book/build_book.h"
#include "engine/engine.h"
#include "engine/game.h"
#include "engine/search_thread.h"
#include "engine/time_budget.h"
#include "eval/evaluate.h"
#include "report/game_log.h"
#include "report/output.h"
#include "search/main_table.h"
#include "search/memory_plan.h"
#include "search/modern/modern.h"
#include "search/search.h"
#include "search/settings.h"
#include "search/thread_flags.h"
#include "xboard/game_commands.h"
#include "xboard/move_input.h"
#include "xboard/options.h"
#include "xboard/test_commands.h"
#include "xboard/time_control.h"

namespace {

// What the dispatcher does after a handler.
enum Then : int { END = -1, NEXT = 1, NEXT_BUT_ONE = 2 };

constexpr int LONGEST_MOVE_WORD = 6;
constexpr int MAX_WORDS = LINE_LIMIT / 2 + 2;
constexpr int SETBOARD_FIELDS = 6;
constexpr const char* EMPTY_BOARD = "8/8/8/8/8/8/8/8";

// Whether the command before this one was the "exit" that left analysis
// (set by the dispatcher, which runs on the input thread alone).
bool analysis_just_left = false;
bool after_analysis_exit = false;
constexpr int FEN_TEXT_SIZE = 1024;
constexpr double BYTES_PER_MEGABYTE = 1048576.0;
constexpr double LARGEST_TABLE_REQUEST = 68719476736.0;  // 64 GB

constexpr const char* HELP_TEXT =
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

// The word after the command, or null at the end of the line.
const char* first_argument(char** words) { return words[1]; }

// --- Handlers. Each gets the vector at its command word. --------------------

Then do_go(char** words) {
    command_go(words);
    // The rest of the line is still run, so a command may follow "go" on the same line.
    return NEXT;
}

Then do_help(char**) {
    engine_print("%s", HELP_TEXT);
    return END;
}

// Closes the log of the game being replaced.
void close_log_for_new_game() {
    // Both tests are needed: logging may be on while no file is open yet.
    if (logging.load() && log_file) close_game_log();
}

Then do_new(char**) {
    // The search is stopped before the log is closed: it may be writing to it.
    end_search_state();
    close_log_for_new_game();
    chess960.store(false);  // a variant comes after "new"
    setup_start_position();
    reset_clocks();
    modern_new_game();
    touch_tables();  // the GUI waits for "new" anyway; the first search then does not
    // "new" lifts the depth limit of "sd".
    thread_depth_limit.store(REGULAR_DEPTH_LIMIT);
    return END;
}

Then do_setboard(char** words) {
    if (!first_argument(words)) {
        engine_print("\nusage: setboard <fen-board-position>\n\n");
        return END;
    }
    char fen[FEN_TEXT_SIZE];
    size_t used = 0;
    fen[0] = '\0';
    for (int i = 1; i <= SETBOARD_FIELDS && words[i]; ++i) {
        if (i > 1 && used + 1 < sizeof fen) fen[used++] = ' ';
        for (const char* c = words[i]; *c && used + 1 < sizeof fen; ++c) fen[used++] = *c;
        fen[used] = '\0';
    }
    // A refused position changes nothing: the game, its search and its
    // moves go on as before.
    if (!fen_readable(fen)) {
        // GUIs stop an analysis with "exit" and the empty board after it
        // (pychess does, for engines that ignore "exit"); the reply names
        // that board, by which they know it for their own and show the
        // user no error.
        if (after_analysis_exit && std::strcmp(words[1], EMPTY_BOARD) == 0)
            engine_print("tellusererror Illegal position %s\n", EMPTY_BOARD);
        else
            engine_print("tellusererror Illegal position\n");
        return END;
    }
    end_search_state();
    close_log_for_new_game();
    read_fen(fen);
    reset_clocks();
    return END;
}

Then do_log(char**) {
    logging.store(true);
    engine_print("\nlogging printf on\n\n");
    return END;
}

Then do_nolog(char**) {
    // A search may be writing to the log: it is closed once the thread idles.
    if (logging.load()) request_log_close();
    logging.store(false);
    engine_print("\nlogging printf off\n\n");
    return END;
}

Then do_debug(char** words) {
    const char* word = first_argument(words);
    // The empty word has to be caught too: "debug " with a final blank arrives with "" as its
    // argument.
    if (!word || !*word) {
        engine_print("\ndebug takes one parameter\n\n");
        return END;
    }
    int64_t v;
    if (!read_int64(word, v)) {
        engine_print("\ndebug: wrong parameter\n\n");
        return END;
    }
    // The comparison is made in 64 bits, before the narrowing cast: 5000000000 becomes 2147483647
    // instead of wrapping. The range is symmetric, so -2147483648 becomes -2147483647.
    debug_level = static_cast<int>(v < -2147483647 ? -2147483647 : (v > 2147483647 ? 2147483647 : v));
    return END;
}

// Commands that load other positions or run searches of their own first
// take back a pondered move and stop the search thread.
Then do_minmaxbook(char**) {
    end_search_state();
    build_book();
    return END;
}

Then do_test(char** words) {
    end_search_state();
    command_test(words);
    return END;
}

Then do_book(char**) {
    book_disabled.store(false);
    engine_print("\nusing opening book\n\n");
    return END;
}

Then do_nobook(char**) {
    book_disabled.store(true);
    engine_print("\nnot using opening book\n\n");
    return END;
}

Then do_ping(char** words) {
    const char* word = first_argument(words);
    if (!word) {
        engine_print("\nusage: ping <number>\n\n");
        return END;
    }
    // The argument is echoed as text and never parsed, so the GUI gets back exactly the word it
    // sent.
    engine_print("\npong %s\n", word);
    return END;
}

Then do_protover(char**) {
    engine_print(
        "feature ping=1\nfeature setboard=1\nfeature playother=0\nfeature time=1\nfeature draw=0\n"
        "feature sigint=0\nfeature sigterm=0\nfeature reuse=0\nfeature analyze=1\nfeature colors=1\n"
        "feature ics=0\n");
    engine_print("feature myname=\"Kerto %s by Quillore %s\"\n", ENGINE_VERSION, BUILD_TAG);
    engine_print("feature variants=\"normal,fischerandom\"\nfeature name=1\n");
    print_option_features();
    engine_print("feature done=1\n\n");
    return END;
}

Then do_variant(char** words) {
    const char* word = first_argument(words);
    if (!word) {
        engine_print("\nusage: variant <name>\n\n");
        return END;
    }
    // Sent after "new" and before the position and the moves. A refused
    // name leaves the game as it was.
    if (std::strcmp(word, "normal") == 0) {
        chess960.store(false);
    } else if (std::strcmp(word, "fischerandom") == 0) {
        chess960.store(true);
    } else {
        engine_print("Error: (unsupported variant)\n\n");
    }
    return END;
}

Then do_result(char**) {
    // The search is not stopped here. If one is still running, handle_finished_search finds
    // neither normal nor autoplay mode when it ends and plays no move.
    settings.mode.store(MODE_FORCE);
    return END;
}

Then do_quit(char**) {
    if (settings.mode.load() == MODE_NORMAL) {
        quit_engine(0);
        return END;
    }
    settings.mode.store(MODE_NORMAL);
    engine_print("\nanalysis mode off \n\n");
    stop_search();
    analysis_just_left = true;
    return END;
}

// The size argument of "hash", "hashp", "hasha" in bytes, or -1 when it is
// missing or not a size.
int64_t table_request(const char* word) {
    if (!word) return -1;
    char* end = nullptr;
    const double megabytes = std::strtod(word, &end);
    // end == word means that no number was read. The negated comparison also turns away NaN, which
    // a plain megabytes < 0 would let through. Zero is accepted, and text after the number is
    // ignored.
    if (end == word || !(megabytes >= 0)) return -1;
    const double bytes = std::nearbyint(megabytes * BYTES_PER_MEGABYTE);
    // The cap comes before the cast because converting a double that is out of range is undefined.
    // A request of 4096 MB is 4294967296 bytes and becomes 2147483647; 0.5 MB stays 524288.
    return static_cast<int64_t>(bytes > LARGEST_TABLE_REQUEST ? LARGEST_TABLE_REQUEST : bytes);
}

// A table's size in MB, rounded to the nearest.
int megabytes(uint64_t bytes) { return static_cast<int>((bytes + (1 << 19)) >> 20); }

// A table size the machine cannot give: the table in use stays.
void refused(const char* table, int64_t request) {
    engine_print("tellusererror %s of %lld MBytes refused: the machine cannot give that much memory\n", table,
                 static_cast<long long>(request >> 20));
}

Then do_hash(char** words) {
    const int64_t request = table_request(first_argument(words));
    if (request < 0) {
        engine_print("\nusage: hash <hashsize in MByte>\n\n");
        return END;
    }
    stop_search();
    if (!size_hash_table(main_hash, request)) refused("main hashtable", request);
    engine_print("\nmain hashtable set to %d MBytes, %d k Entrys\n\n", megabytes(main_hash.byte_size),
                 static_cast<int>(main_hash.entry_count >> 10));
    return END;
}

Then do_hashp(char** words) {
    const int64_t request = table_request(first_argument(words));
    if (request < 0) {
        engine_print("\nusage: hashp <hashsize in MByte>\n\n");
        return END;
    }
    stop_search();
    if (!size_hash_table(pawn_hash, request)) refused("pawn hashtable", request);
    engine_print("\npawn hashtable set to %d MBytes, %d k Entrys\n\n", megabytes(pawn_hash.byte_size),
                 static_cast<int>(pawn_hash.entry_count >> 10));
    return END;
}

Then do_hasha(char** words) {
    const int64_t request = table_request(first_argument(words));
    if (request < 0) {
        engine_print("\nusage: hasha <hashsize in MByte>\n\n");
        return END;
    }
    stop_search();
    if (!size_hash_table(white_piece_hash, request) || !size_hash_table(black_piece_hash, request)) {
        refused("piece hashtables", request);
        size_hash_table(white_piece_hash, static_cast<int64_t>(black_piece_hash.byte_size));  // the two alike
    }
    engine_print("\npiece hashtables set to %d MBytes, %d k Entrys each\n\n",
                 megabytes(white_piece_hash.byte_size),
                 static_cast<int>(white_piece_hash.entry_count >> 10));
    return END;
}

Then do_sd(char** words) {
    command_sd(words);
    return END;
}

Then do_st(char** words) {
    command_st(words);
    return END;
}

Then do_time(char** words) {
    command_time(words);
    return END;
}

Then do_otim(char** words) {
    command_otim(words);
    return END;
}

Then do_level(char** words) {
    command_level(words);
    return END;
}

Then do_name(char** words) {
    const char* word = first_argument(words);
    if (!word) {
        engine_print("\nusage: name <opponent>\n\n");
        return END;
    }
    engine_print("\nopponent's name is %s\n\n", word);
    return END;
}

Then do_white(char**) {
    command_white_black(1);
    return END;
}

Then do_black(char**) {
    command_white_black(-1);
    return END;
}

Then do_easy(char**) {
    // This affects the next ponder search: start_pondering reads the flag after an engine move.
    // One that is already running goes on.
    settings.ponder.store(0);
    engine_print("\nponder off\n\n");
    return END;
}

Then do_hard(char**) {
    settings.ponder.store(1);
    engine_print("\nponder on\n\n");
    return END;
}

Then do_post(char**) {
    post_thinking.store(true);
    engine_print("\npost on\n\n");
    return END;
}

Then do_nopost(char**) {
    post_thinking.store(false);
    engine_print("\npost off\n\n");
    return END;
}

Then do_xboard(char**) {
    xboard_mode.store(true);
    // "done=0" asks xboard to keep waiting for features beyond its usual timeout; the "done=1" of
    // do_protover ends the wait.
    engine_print("\nfeature done=0\n\n");
    return NEXT;
}

Then do_analyze(char**) {
    command_analyze();
    return NEXT;
}

// These words need table entries although nothing is done for them. Without one, "random" with its
// six letters would go to user_move as a move, and "computer" would be reported as unknown.
Then do_ignore(char**) { return NEXT; }

Then do_benchsearch(char**) {
    end_search_state();
    command_benchsearch();
    return END;
}

Then do_bench(char**) {
    end_search_state();
    command_bench();
    return END;
}

Then do_auto(char**) {
    command_auto();
    return END;
}

Then do_force(char**) {
    command_force();
    return END;
}

Then do_undo(char**) {
    command_take_back("undo", 1);
    return END;
}

Then do_remove(char**) {
    // Two plies, the player's move and the engine's reply, so the same side is to move again. The
    // name is passed for the error text.
    command_take_back("remove", 2);
    return END;
}

Then do_hint(char**) {
    command_hint();
    return END;
}

Then do_bk(char**) {
    command_bk();
    return END;
}

Then do_option(char** words) {
    command_option(words);
    return END;
}

Then do_cores(char** words) {
    command_cores(words);
    return END;
}

Then do_eval(char**) {
    command_eval();
    return END;
}

Then do_egtpath(char** words) {
    command_egtpath(words);
    return END;
}

Then do_memory(char** words) {
    command_memory(words);
    return END;
}

// The feature name after "accepted"/"rejected" is skipped with it.
Then do_feature_reply(char** words) { return words[1] ? NEXT_BUT_ONE : NEXT; }

// Names are compared whole and case-sensitively. The handler gets the vector from its own word on,
// so words[1] is its first argument or the closing null.
struct Command {
    const char* name;
    Then (*handler)(char** words);
};

// The dispatch order: the first entry whose name equals the word is run.
constexpr Command COMMANDS[] = {
    {"?", do_go},
    {"go", do_go},
    {"help", do_help},
    {"h", do_help},
    {"new", do_new},
    {"setboard", do_setboard},
    {"log", do_log},
    {"nolog", do_nolog},
    {"debug", do_debug},
    {"minmaxbook", do_minmaxbook},
    {"test", do_test},
    {"book", do_book},
    {"nobook", do_nobook},
    {"ping", do_ping},
    {"protover", do_protover},
    {"variant", do_variant},
    {"result", do_result},
    {"quit", do_quit},
    {"exit", do_quit},
    {"hash", do_hash},
    {"hashp", do_hashp},
    {"hasha", do_hasha},
    {"sd", do_sd},
    {"st", do_st},
    {"time", do_time},
    {"otim", do_otim},
    {"level", do_level},
    {"name", do_name},
    {"white", do_white},
    {"black", do_black},
    {"easy", do_easy},
    {"hard", do_hard},
    {"post", do_post},
    {"nopost", do_nopost},
    {"xboard", do_xboard},
    {"analyze", do_analyze},
    {".", do_ignore},
    {"benchsearch", do_benchsearch},
    {"bench", do_bench},
    {"auto", do_auto},
    {"force", do_force},
    {"random", do_ignore},
    {"computer", do_ignore},
    {"accepted", do_feature_reply},
    {"rejected", do_feature_reply},
    {"undo", do_undo},
    {"remove", do_remove},
    {"hint", do_hint},
    {"bk", do_bk},
    {"option", do_option},
    {"memory", do_memory},
    {"egtpath", do_egtpath},
    {"cores", do_cores},
    {"eval", do_eval},
};

// Runs the word at words[0]; returns what to do next.
Then dispatch(char** words) {
    after_analysis_exit = analysis_just_left;
    analysis_just_left = false;
    char* word = words[0];
    while (*word == '-') ++word;
    words[0] = word;
    for (const Command& c : COMMANDS)
        if (std::strcmp(word, c.name) == 0) return c.handler(words);
    const size_t length = std::strlen(word);
    if (length > LONGEST_MOVE_WORD) {
        engine_print("\n%s: unknown command\n\n", word);
        return NEXT;
    }
    if (length == 0) return NEXT;
    ++move_counter;
    user_move(word);
    return NEXT;
}

}  // namespace

// The vector must end with a null pointer. A handler that returns END has used or given up the
// rest of the line; otherwise the walk goes on, so in "accepted ping new" the step is two words
// and "new" runs next.
void interpret_command(char** words) {
    xboard_mode.store(true);
    engine_print("\n");
    for (char** w = words; *w;) {
        const Then then = dispatch(w);
        if (then == END) return;
        // The step of two cannot jump over the closing null, since do_feature_reply returns it
        // only when a next word exists.
        w += then;
    }
}

// Cuts the line in place: blanks become terminators and the words point into the caller's buffer,
// which must stay alive and writable until the commands have run.
void split_and_interpret(char* line) {
    // One slot more than MAX_WORDS, for the closing null.
    char* words[MAX_WORDS + 1];
    int n = 0;
    // Taken before the first blank is overwritten; afterwards strlen would stop at the first word.
    const size_t length = std::strlen(line);
    char* start = line;
    for (char* c = line;; ++c) {
        // Saved before the character is overwritten with a zero, or the first blank would look
        // like the end of the line.
        const bool end = *c == '\0';
        if (end || *c == ' ') {
            *c = '\0';
            // Empty words are dropped, except the one after a final blank.
            const bool trailing = end && length > 0 && c == line + length && line[length - 1] == '\0';
            // With two blanks in a row the second finds c == start and adds nothing. "ping " still
            // gives "ping" and "", through trailing. Words beyond MAX_WORDS are dropped.
            if ((c != start || trailing) && n < MAX_WORDS) words[n++] = start;
            if (end) break;
            start = c + 1;
        }
    }
    words[n] = nullptr;
    interpret_command(words);
}
