/*
 * Counts leaves by recursion: each legal move is made, its subtree counted one ply shallower, and
 * then unmade.
 */
#include "movegen/perft.h"

#include "movegen/legal.h"
#include "movegen/movegen.h"
#include "position/make_move.h"

uint64_t perft(Position& p, int depth) {
    if (depth <= 0) return 1;
    // The last ply is counted, not made.
    if (depth == 1) return static_cast<uint64_t>(count_legal_moves(p));
    Move list[MAX_MOVES];
    Move* const end = generate_moves(p, list);
    // Computed once before the loop and valid for each move, since unmake_move restores the
    // position.
    const KingSafety safety = king_safety(p);
    const int side = p.side_to_move;
    uint64_t nodes = 0;
    for (const Move* m = list; m != end; ++m) {
        if (!move_is_legal(p, safety, *m)) continue;
        make_move(p, *m);
        p.side_to_move = -side;
        nodes += perft(p, depth - 1);
        // Restored first, so unmake_move sees the mover's side.
        p.side_to_move = side;
        unmake_move(p);
    }
    return nodes;
}
