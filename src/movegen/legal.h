// Legality of pseudo-legal moves without making them: the checks and pins
// around the king of the side to move, found once per position, then one
// test per move. Perft counts its last ply with them; the root may filter
// its moves with them.
#pragma once

#include "position/position.h"

constexpr int MAX_PINS = 8;  // one per line through the king

struct KingSafety {
    SquareOffset king;
    int checkers;                  // 0, 1 or 2 (two means two or more)
    SquareOffset checker;          // the one checker's square
    int check_step;                // unit step from the king to a sliding checker, 0 otherwise
    int pin_count;
    SquareOffset pinned[MAX_PINS]; // own pieces that shield the king from an enemy slider
    int pin_step[MAX_PINS];        // unit step from the king through the pinned piece
};

// The checks and pins of the side to move.
KingSafety king_safety(const Position& p);

// A move from generate_moves for this position: does it leave the mover's
// own king unattacked? Gives the same answer as make_move, king_attacked,
// unmake_move (castling is tested by the generator already).
bool move_is_legal(const Position& p, const KingSafety& k, const Move& m);

// The legal moves of the side to move, in generation order, with the same
// records generate_moves writes. Returns the end of the list.
Move* generate_legal_moves(Position& p, Move* out);

// The number of legal moves of the side to move, counted without writing
// the moves where the king is not in check.
int count_legal_moves(Position& p);
