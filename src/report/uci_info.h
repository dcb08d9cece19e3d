// The UCI "info" line of a thinking report, and the coordinate-notation
// helpers the UCI front end shares with it.
#pragma once

#include <cstddef>

#include "position/position.h"
#include "report/wdl_model.h"

// The info line; print_thinking calls it instead of the xboard line while
// the UCI front end is active.
void uci_print_info();
// "info currmove M currmovenumber K", rate-limited (see report_current_move).
void uci_print_current_move(const Move& move, int number);

// Coordinate text of a move: "e2e4", "e1g1" for castling, "e7e8q" for a
// promotion. Returns out, which needs room for 6 bytes.
char* coordinate_move_text(const Move& move, char* out);

// A score in the UCI form: "cp X" in centipawns, or "mate N" in moves of the
// side the score is seen from (negative when that side is mated). The
// engine's mate scores count down from 512: a root move that mates at once
// scores 512, and each further move of the winner costs one point.
// With UCI_ShowWDL on, " wdl W D L" follows, for the current position's
// material. Writes at most `size` bytes into out and returns out.
char* format_uci_score(Score score, char* out, std::size_t size);
// The win/draw/loss odds of a root score with `material` on the board
// (report/wdl_model.h); mate scores are certain.
wdl::Odds score_odds(Score score, int material);
// The mate distance in moves of a root score (0 when it is no mate score,
// negative when the side to move is mated).
int uci_mate_moves(Score score);

// When the first currmove line may appear, and the least time between two.
constexpr uint64_t CURRMOVE_START_US = 1000000;
constexpr uint64_t CURRMOVE_INTERVAL_US = 250000;

// Longest variation the UCI line shows.
constexpr int UCI_PV_MAX = 64;

// The principal variation from `first` on: `first` itself if it is legal in
// p, then the moves stored in the main table, each checked to be legal. Stops
// on a repeated position, at max_moves or when the undo stack runs short.
// Leaves p as it found it; returns the number of moves written to pv.
int collect_pv(Position& p, const Move& first, Move* pv, int max_moves);
