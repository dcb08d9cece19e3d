// The program entry: the start-up, then the command-line arguments and the
// input loop.
#include "engine/engine.h"
#include "entry/bench_arguments.h"
#include "entry/entry.h"
#include "entry/genfens_arguments.h"
#include "search/settings.h"
#include "xboard/xboard.h"

void engine_main(int argc, char** argv) {
    // 1.-9. The start-up.
    engine_startup();
    // 10. The arguments: a test client's bench or openings, which end the
    // program, or else one xboard command line.
    (void)argc;
    if (is_bench_command_line(argv + 1))
        quit_engine(run_bench_command_line(argv + 1));
    else if (is_genfens_command_line(argv + 1))
        quit_engine(run_genfens_command_line(argv + 1));
    else
        interpret_command(argv + 1);
    // 11. A "log" among them has no lasting effect.
    logging.store(false);
    // 12. Commands for ever.
    run_input_loop();
}
