// The UCI front end: a second protocol over the same core. The input loop
// hands it every line once the first command line began with "uci".
#pragma once

#include <cstdint>

#include "position/position.h"

// True when the line's first word is "uci" (checked on the first line only).
bool is_uci_handshake(const char* line);
void uci_command(char* line);
// One whole command of any length, outside the input loop's line rule (a
// command given as a program argument).
void uci_execute(char* line);
// Called by the input loop instead of handle_finished_search in UCI mode.
void uci_handle_finished_search();

// --- Time management -------------------------------------------------------
// The limits of one "go" command as given, times in milliseconds. A time
// that was not given is UCI_NOT_GIVEN (a GUI may send a clock below zero);
// a count that was not given is 0.
constexpr int64_t UCI_NOT_GIVEN = INT64_MIN;
constexpr int MAX_MATE_MOVES = 100;  // "go mate N" beyond this asks for no more
struct UciGoParams {
    int64_t wtime_ms = UCI_NOT_GIVEN;
    int64_t btime_ms = UCI_NOT_GIVEN;
    int64_t winc_ms = 0;
    int64_t binc_ms = 0;
    int movestogo = 0;
    int64_t movetime_ms = UCI_NOT_GIVEN;
    int depth = 0;
    uint64_t nodes = 0;
    int mate_moves = 0;  // "mate N": search until a mate in N moves is found
    bool infinite = false;
    bool ponder = false;
};

// What the search gets: the time budget (0 = no limit), the depth handed to
// the root search and the node limit (0 = none).
struct UciSearchLimits {
    uint64_t target_us = 0;
    uint64_t max_us = 0;
    PlyDepth depth_limit = 16384;
    uint64_t node_limit = 0;
    int mate_goal_plies = 0;
};

// Time kept back on every move for the engine's own reply path: the stop of
// the search, its last report and the main thread noticing the result.
constexpr int64_t UCI_REPLY_RESERVE_MS = 15;
// The shortest hard limit ever given, so that a budget is never "no limit".
constexpr uint64_t UCI_MIN_SEARCH_US = 1000;

// The limits of a search for the side `side` (+1 White, -1 Black). Pure: the
// same arguments always give the same limits. A ponder search gets the limits
// it will run under after "ponderhit"; infinite gives no time limit.
UciSearchLimits uci_search_limits(const UciGoParams& go, int side, int64_t move_overhead_ms);

// --- Positions and moves ---------------------------------------------------
// Finds the legal move of p written in coordinate notation ("e2e4", "e1g1",
// "e7e8q"; the king taking its own rook is read as castling). Leaves p as it
// was; false when the text is no legal move.
bool uci_find_move(Position& p, const char* text, Move& out);

// Executes the arguments of "position" (the text after the command word:
// "startpos" or "fen <FEN>", then optionally "moves m1 m2 ..."). The moves
// are played on the game's undo stack and repetition table; an illegal move
// ends the list with an info string. The result is prepared for a search.
void uci_set_position(char* arguments);

// Splits off the next word of a command line (words are separated by blanks,
// tabs and carriage returns), zero-terminating it in place; null at the end.
char* next_uci_word(char*& cursor);
