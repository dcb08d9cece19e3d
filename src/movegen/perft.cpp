#include "movegen/perft.h"

#include "movegen/attacks.h"
#include "movegen/movegen.h"
#include "position/make_move.h"

uint64_t perft(Position& p, int depth) {
    if (depth <= 0) return 1;
    Move list[MAX_MOVES];
    Move* const end = generate_moves(p, list);
    const int side = p.side_to_move;
    uint64_t nodes = 0;
    for (const Move* m = list; m != end; ++m) {
        make_move(p, *m);
        if (!king_attacked(p, side)) {
            if (depth == 1) {
                ++nodes;
            } else {
                p.side_to_move = -side;
                nodes += perft(p, depth - 1);
                p.side_to_move = side;
            }
        }
        unmake_move(p);
    }
    return nodes;
}
