#include "position/position.h"

Position current_position;

void clear_position(Position& p) {
    // Border everywhere first, then open up the 64 playing squares.
    for (int32_t& c : p.board) c = BORDER_CELL;
    for (uint64_t& slot : p.repetition_table) slot = 0;
    p.repetition_count = 0;
    for (int rank = 0; rank < 8; ++rank)
        for (int file = 0; file < 8; ++file) cell(p, square_at(file, rank)) = 0;
    for (PieceList& list : p.piece_lists) list.count = 0;
    p.position_key = p.pawn_key = p.white_piece_key = p.black_piece_key = 0;
    p.ep_square = 0;
    p.castling_rights = 0;
    p.side_to_move = 1;
    p.reversible_moves = 0;
    p.undo_top = 0;
    p.piece_material = 0;
}
