// The engine's own control, shared by the two protocol front ends: the game
// (game.h, game_moves.h), the search thread (search_thread.h), the time
// budget (time_budget.h), and here the start-up, the way out and the input
// line rule. This floor knows neither front end.
#pragma once

// Longest input line: characters after the 254th start a new line. The
// input loop cuts lines there; the UCI front end joins the pieces again.
constexpr int LINE_LIMIT = 254;

// Start-up up to the command-line arguments: streams, signal, banner,
// tables, start position and the search thread; for in-process tests too.
void engine_startup();

// How "quit" and the end of input end the program (flush and leave with the
// status); tests replace it to observe the exit without leaving.
extern void (*engine_exit)(int status);

// Stops a running search, closes the game log and calls engine_exit.
void quit_engine(int status);
