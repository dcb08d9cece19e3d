/*
 * Resets a Position to an empty board, records which rook each castling right belongs to, and
 * checks incremental state against a full recount. clear_position ends by calling
 * set_castling_rook for the four corners, so a position with other rooks must name them after
 * clearing. position_consistent changes nothing and stops at the first mismatch.
 */
#include "position/position.h"

#include "position/keys.h"

Position current_position;

// Evaluation tables, check maps, king stamps, undo_limit and the contents of the undo entries keep
// their old values.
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
    p.first_ply = 0;
    p.piece_material = 0;
    // The normal corners until a position says otherwise.
    for (uint8_t& keep : p.rights_keep) keep = WHITE_RIGHTS | BLACK_RIGHTS;
    // -1 marks a right with no rook yet, so set_castling_rook has no old square to release.
    for (SquareOffset& rook : p.castling_rook) rook = -1;
    set_castling_rook(p, WHITE_QUEEN_SIDE, A1);
    set_castling_rook(p, WHITE_KING_SIDE, H1);
    set_castling_rook(p, BLACK_QUEEN_SIDE, A8);
    set_castling_rook(p, BLACK_KING_SIDE, H8);
}

void set_castling_rook(Position& p, int32_t right, SquareOffset rook) {
    const int i = castling_index(right);
    constexpr SquareOffset CORNERS[4] = {A1, H1, A8, H8};
    const SquareOffset old = p.castling_rook[i];
    // Releasing the old square comes first: if old equals rook, the reverse order would leave the
    // right standing there.
    if (old >= 0) p.rights_keep[old >> 2] |= static_cast<uint8_t>(right);
    p.castling_rook[i] = rook;
    // For H8, index 476 >> 2 = 119 goes from 15 to 7, dropping only bit 8.
    p.rights_keep[rook >> 2] &= static_cast<uint8_t>(~right);
    bool shuffled = false;
    for (int j = 0; j < 4; ++j) shuffled |= p.castling_rook[j] != CORNERS[j];
    // Overwrites the flag, so a caller marking an off-file king does it after the last call.
    p.shuffled_castling = shuffled;
}

bool position_consistent(const Position& p) {
    // Border cells untouched.
    for (int i = 0; i < BOARD_CELLS; ++i) {
        const int row = i / 16, column = i % 16;
        const bool on_board = row >= 2 && row <= 9 && column >= 2 && column <= 9;
        if (!on_board && p.board[i] != BORDER_CELL) return false;
    }
    // Every list entry names a square holding that type, and the counts
    // match the board.
    int on_board_count[13] = {};
    uint64_t keys[4] = {};
    int32_t material = 0;
    for (int rank = 0; rank < 8; ++rank)
        for (int file = 0; file < 8; ++file) {
            const SquareOffset s = square_at(file, rank);
            const int32_t c = cell(p, s);
            if (c == 0) continue;
            const PieceType t = c >> 25;
            // A white rook's cell is 0x02000200, and >> 25 gives 1; comparing the whole cell also
            // catches a wrong low half.
            if (t < -KING || t > KING || t == NO_PIECE || c != piece_cell(t)) return false;
            ++on_board_count[t + 6];
            const PieceSquareKeys& k = keys_of(t, s);
            for (int j = 0; j < 4; ++j) keys[j] ^= k.key[j];
            material += material_weight(t);
        }
    bool listed[128] = {};
    for (PieceType t = -KING; t <= KING; ++t) {
        const PieceList& list = piece_list(p, t);
        // Empty squares are never counted, so the list of type 0 must be empty too.
        if (list.count < 0 || list.count > PIECE_LIST_CAPACITY || list.count != on_board_count[t + 6]) return false;
        for (int i = 0; i < list.count; ++i) {
            const SquareOffset s = list.squares[i];
            // The range tests come before piece_on reads the board; offset 32, for example, is
            // file 8 and fails.
            if (s < 0 || s > H8 || file_of(s) > 7 || (s & 3) != 0 || piece_on(p, s) != t || listed[s >> 2]) return false;
            listed[s >> 2] = true;
        }
    }
    return keys[0] == p.position_key && keys[1] == p.pawn_key && keys[2] == p.white_piece_key &&
           keys[3] == p.black_piece_key && material == p.piece_material;
}
