// The commands a player sends about the game itself: take-backs ("undo",
// "remove"), "hint" and the book display "bk".
#pragma once

// Takes back `plies` moves of the game in any mode: a running search is
// stopped first and analysis goes on from the new position; in a game the
// engine then waits for a move. Refused with "Error (cannot undo): COMMAND"
// when the game since the last "new" or "setboard" is shorter.
void command_take_back(const char* command, int plies);
// "Hint: MOVE": the book move, else the move the engine ponders on or
// expects, else the move of a short search; nothing without a legal move or
// while the engine thinks on its own move.
void command_hint();
// The book moves of the position, one per line each beginning with a blank,
// then an empty line.
void command_bk();
