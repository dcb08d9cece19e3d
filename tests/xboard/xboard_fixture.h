// Shared helpers of the engine-control tests: the core set up once per
// process, the engine's output captured into a string, command lines run
// in-process, and (for threaded tests) the main loop's duties while waiting.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "../report/captured_output.h"
#include "position/position.h"

// Constants, keys, small tables and the start position (no search thread).
void init_engine_core();
// init_engine_core, then the search thread, started once per process.
void init_engine_with_thread();

// Runs each text as one command line through split_and_interpret.
void run_lines(const std::vector<std::string>& lines);
// Feeds bytes to the input loop's line collector.
void feed_bytes(const std::string& bytes);

// engine_exit replaced: counts calls instead of leaving.
struct ExitRecord {
    int calls = 0;
    int status = -1;
};
extern ExitRecord exit_record;
void install_exit_hook();

// Does what the input loop does between lines (handling finished searches)
// until `done` holds for the captured output or the limit of seconds passes.
// Returns whether `done` became true. The limit only guards against a hang.
bool wait_until(CapturedOutput& out, const std::function<bool(const std::string&)>& done,
                double limit_seconds = 60.0);

// The feature lines of "protover 2" with every setting at its default.
std::string default_features();

// Coordinate text of a move ("e2e4", "e7e8q") for comparisons.
std::string coordinates(int from, int to, int type);
// The legal moves of the current position in coordinates.
std::vector<std::string> legal_moves_now();

std::string fen_of(const Position& p);

// The game as the test sees it (as a GUI keeps it), replayed on a position
// of its own.
class Replay {
public:
    explicit Replay(const char* fen, bool chess960 = false);
    // Plays a move given in any notation the engine accepts; false if it is
    // not exactly one legal move here.
    bool play(const std::string& text);
    // A legal move other than `avoid`, in coordinates.
    std::string other_move(const std::string& avoid);
    std::string fen() const { return fen_of(p_); }

private:
    Position p_;
};

// The text of the n-th "move" line (n counted from 1) once it has appeared.
std::string nth_move(const std::string& text, int n);
int move_lines(const std::string& text);
