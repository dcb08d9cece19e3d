// The one global Position: bordered board, piece lists, game state, the four
// incremental keys, the undo stack and the repetition table, plus the
// per-search evaluation tables and check maps that other subsystems fill.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

#include "position/types.h"

constexpr int BOARD_CELLS = 192;           // 12 rows x 16 columns
constexpr int A1_CELL = 2 * 16 + 2;        // row 2, column 2
constexpr int32_t BORDER_CELL = static_cast<int32_t>(0xFFFF0001u);  // low half +1, high half -1
constexpr int UNDO_STACK_SIZE = 1024;
constexpr int REPETITION_SLOTS = 1024;
constexpr int PIECE_LIST_CAPACITY = 15;
constexpr int SEARCH_UNDO_ROOM = 64;       // undo_limit is this far above the root

// A cell holding a piece: both 16-bit halves carry the piece code.
constexpr int32_t piece_cell(PieceType type) {
    return static_cast<int32_t>((static_cast<uint32_t>(piece_code(type)) << 16) |
                                (static_cast<uint32_t>(piece_code(type)) & 0xFFFFu));
}

struct PieceList {
    int32_t count;
    SquareOffset squares[PIECE_LIST_CAPACITY];  // squares[0 .. count-1]
};

struct Position {
    int32_t board[BOARD_CELLS];
    float eval_tables[13][128];          // [type + 6][square / 4]
    int32_t check_maps[13][BOARD_CELLS]; // [attacker type + 6][cell], like board
    PieceList piece_lists[13];           // [type + 6]
    uint64_t repetition_table[REPETITION_SLOTS];
    UndoEntry undo_stack[UNDO_STACK_SIZE];
    int undo_top;                        // index of the top entry (0 = base entry)
    int undo_limit;                      // index limit of the running search
    SquareOffset ep_square;              // square of the pawn that just double-stepped, or 0
    int32_t castling_rights;
    int32_t side_to_move;                // +1 White, -1 Black
    int32_t reversible_moves;
    uint64_t position_key;
    uint64_t pawn_key;
    uint64_t white_piece_key;
    uint64_t black_piece_key;
    int32_t black_king_stamp;
    int32_t white_king_stamp;
    int32_t piece_material;
    int32_t repetition_count;            // occupied slots of repetition_table
    // The game's plies before the base undo entry, from the FEN's full-move
    // number and side to move (2 x (number - 1), + 1 with Black to move):
    // the move numbers of printed variations count from it.
    int32_t first_ply;
    // Castling geometry, fixed for a game: the rook of each right (indexed
    // by castling_index; the corners when no position says otherwise), the
    // rights that a move to or from each square leaves standing, and whether
    // a castling king or rook stands off the normal squares (the generators
    // then take their general path).
    SquareOffset castling_rook[4];
    uint8_t rights_keep[128];            // [square / 4]
    bool shuffled_castling;
};

extern Position current_position;

// Right bit 1, 2, 4, 8 to 0..3.
constexpr int castling_index(int32_t right) { return right == 1 ? 0 : right == 2 ? 1 : right == 4 ? 2 : 3; }
constexpr bool is_castling(uint8_t type) { return type == CastleQueenSide || type == CastleKingSide; }

// The castling rook's square for a castling move of p's game.
inline SquareOffset castling_rook_of(const Position& p, const Move& m) {
    const bool white = m.piece > 0;
    const int32_t right = m.type == CastleKingSide ? (white ? WHITE_KING_SIDE : BLACK_KING_SIDE)
                                                   : (white ? WHITE_QUEEN_SIDE : BLACK_QUEEN_SIDE);
    return p.castling_rook[castling_index(right)];
}
// Where king and rook land: files g and f, or c and d, of the king's rank.
inline SquareOffset castling_king_target(SquareOffset king, bool king_side) {
    return square_at(king_side ? 6 : 2, rank_of(king));
}
inline SquareOffset castling_rook_target(SquareOffset king, bool king_side) {
    return square_at(king_side ? 5 : 3, rank_of(king));
}

// Makes `rook` the castling rook of `right`, updating the rights mask and
// the flag (which the caller sets as well when a king stands off its file).
void set_castling_rook(Position& p, int32_t right, SquareOffset rook);

// Empties the position: border everywhere, empty squares, no pieces, no keys,
// White to move at move 1, base undo entry on top, empty repetition table.
void clear_position(Position& p);

// Recomputes board, lists, keys and material from scratch and compares them
// with the incremental values. Used by assertions in Debug builds and tests.
bool position_consistent(const Position& p);

// --- Cell access. A SquareOffset is a byte offset from a1's cell. ---------
inline int32_t* a1_cell(Position& p) { return p.board + A1_CELL; }
inline const int32_t* a1_cell(const Position& p) { return p.board + A1_CELL; }

inline int32_t& cell(Position& p, SquareOffset s) {
    return *reinterpret_cast<int32_t*>(reinterpret_cast<char*>(a1_cell(p)) + s);
}
inline int32_t cell(const Position& p, SquareOffset s) {
    return *reinterpret_cast<const int32_t*>(reinterpret_cast<const char*>(a1_cell(p)) + s);
}
// One half of a cell read alone (a 16-bit load instead of a load and a
// shift in the generators' inner loops): `high` 0 is the half at the lower
// address on a little-endian machine, which is the low-order half.
inline int16_t cell_half(const Position& p, SquareOffset s, int high) {
    if constexpr (std::endian::native == std::endian::little) {
        int16_t half;
        std::memcpy(&half, reinterpret_cast<const char*>(a1_cell(p)) + s + 2 * high, sizeof half);
        return half;
    } else {
        return static_cast<int16_t>(static_cast<uint32_t>(cell(p, s)) >> (16 * high));
    }
}
// White's view: 0 empty, negative enemy, positive own piece or border.
inline int16_t cell_low(const Position& p, SquareOffset s) { return cell_half(p, s, 0); }
// Black's view: 0 empty, positive enemy, negative own piece or border.
inline int16_t cell_high(const Position& p, SquareOffset s) { return cell_half(p, s, 1); }
// PieceType on an on-board square (0 if empty).
inline PieceType piece_on(const Position& p, SquareOffset s) { return cell(p, s) >> 25; }

inline PieceList& piece_list(Position& p, PieceType t) { return p.piece_lists[t + 6]; }
inline const PieceList& piece_list(const Position& p, PieceType t) { return p.piece_lists[t + 6]; }
inline SquareOffset king_square(const Position& p, int side) {
    return p.piece_lists[6 * (side > 0 ? 1 : -1) + 6].squares[0];
}

inline float& eval_table(Position& p, PieceType t, SquareOffset s) { return p.eval_tables[t + 6][s >> 2]; }
inline float eval_table(const Position& p, PieceType t, SquareOffset s) { return p.eval_tables[t + 6][s >> 2]; }

inline int32_t& check_map(Position& p, PieceType attacker, SquareOffset s) {
    return p.check_maps[attacker + 6][A1_CELL + (s >> 2)];
}
inline int32_t check_map(const Position& p, PieceType attacker, SquareOffset s) {
    return p.check_maps[attacker + 6][A1_CELL + (s >> 2)];
}

// The piece a move takes from its destination: castling takes nothing,
// though its king may land where its own rook or king stood.
inline PieceType victim_of(const Position& p, const Move& m) {
    return is_castling(m.type) ? NO_PIECE : piece_on(p, m.to);
}

// The full-move number of the position: 1 at the start, 2 after 1. e4 e5.
inline int move_number(const Position& p) { return (p.first_ply + p.undo_top) / 2 + 1; }

inline UndoEntry& top_entry(Position& p) { return p.undo_stack[p.undo_top]; }
inline const UndoEntry& top_entry(const Position& p) { return p.undo_stack[p.undo_top]; }
// The running evaluation-table sum of the current position, White's view.
inline float running_sum(const Position& p) { return p.undo_stack[p.undo_top].move.score; }
