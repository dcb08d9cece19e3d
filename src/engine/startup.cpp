// Program start-up in its fixed order, and the way out.
#include <unistd.h>

#include <csignal>
#include <cstdio>

#include "engine/engine.h"
#include "engine/game.h"
#include "engine/search_thread.h"
#include "eval/evaluate.h"
#include "eval/tables.h"
#include "position/keys.h"
#include "report/game_log.h"
#include "report/output.h"
#include "search/main_table.h"
#include "search/memory_plan.h"
#include "search/settings.h"

namespace {


// An interrupt from the GUI neither ends the program nor stops a search.
void on_sigint(int signal_number) { std::signal(signal_number, on_sigint); }

[[noreturn]] void leave_process(int status) {
    std::fflush(nullptr);
    _exit(status);
}

}  // namespace

void (*engine_exit)(int status) = leave_process;

void quit_engine(int status) {
    stop_search();
    if (log_file) close_game_log();
    engine_exit(status);
}

void engine_startup() {
    // 1. Unbuffered streams: every character reaches the GUI at once.
    std::setbuf(stdout, nullptr);
    std::setbuf(stdin, nullptr);
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    std::setvbuf(stdin, nullptr, _IONBF, 0);
    // 2. SIGINT is ignored.
    std::signal(SIGINT, on_sigint);
    // 3. The banner.
    engine_print("\nKerto %s by Quillore [08-11-06]\n", ENGINE_VERSION);
    engine_print("Windows/Linux build  - Pelmar %s\n\n", BUILD_TAG);
    engine_print("This program only works in a Xboard compatible\n"
                 "chess gui. Enter 'help' to show command line options\n"
                 "or 'quit' | 'exit' to terminate.\n\n");
    // 4. Constant tables, table entry sizes, keys.
    init_eval_constants();
    main_hash.entry_size = MAIN_HASH_ENTRY_SIZE;
    pawn_hash.entry_size = PAWN_HASH_ENTRY_SIZE;
    white_piece_hash.entry_size = PIECE_HASH_ENTRY_SIZE;
    black_piece_hash.entry_size = PIECE_HASH_ENTRY_SIZE;
    init_keys();
    // 5. The tables.
    size_hash_table(main_hash, STARTUP_MAIN_TABLE_BYTES);
    size_hash_table(pawn_hash, STARTUP_CACHE_BYTES);
    size_hash_table(white_piece_hash, STARTUP_CACHE_BYTES);
    size_hash_table(black_piece_hash, STARTUP_CACHE_BYTES);
    // 6. A new game.
    setup_start_position();
    // 7./8. The search thread, waiting. The game is the start position with
    // White to move, as after "new": GUIs that never send "new" play from it.
    start_search_thread();
}
