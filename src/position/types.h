// The shared vocabulary of the engine: pieces, squares, moves, undo records,
// scores and depths. Every subsystem speaks in these encodings.
#pragma once

#include <cstdint>

// ---------------------------------------------------------------------------
// Pieces. A PieceType is signed: White positive, Black negative, 0 = none.
// The code stored on the board is type * 512, so per-piece tables are found
// by adding a multiple of the code to a fixed base.
using PieceType = int;
constexpr PieceType NO_PIECE = 0;
constexpr PieceType ROOK = 1;
constexpr PieceType BISHOP = 2;
constexpr PieceType QUEEN = 3;
constexpr PieceType KNIGHT = 4;
constexpr PieceType PAWN = 5;
constexpr PieceType KING = 6;

using PieceCode = int32_t;
constexpr PieceCode piece_code(PieceType type) { return type * 512; }

// Letter of piece type t is character t + 6 of this string (blank for none).
constexpr const char PIECE_LETTERS[] = "kpnqbr RBQNPK";
constexpr char piece_letter(PieceType type) { return PIECE_LETTERS[type + 6]; }

// Material weight used for piece_material: rook 5, bishop 3, queen 9,
// knight 3, pawn and king 0, regardless of colour.
constexpr int32_t MATERIAL_WEIGHT[13] = {0, 0, 3, 9, 3, 5, 0, 5, 3, 9, 3, 0, 0};
constexpr int32_t material_weight(PieceType type) { return MATERIAL_WEIGHT[type + 6]; }

// ---------------------------------------------------------------------------
// Squares. A SquareOffset is the byte distance of a square's cell from a1
// inside the 16-column board of 32-bit cells: 4 * file + 64 * rank.
using SquareOffset = int32_t;
constexpr SquareOffset square_at(int file, int rank) { return 4 * file + 64 * rank; }
constexpr int file_of(SquareOffset s) { return (s >> 2) & 15; }
constexpr int rank_of(SquareOffset s) { return s >> 6; }

constexpr SquareOffset A1 = 0, B1 = 4, C1 = 8, D1 = 12, E1 = 16, F1 = 20, G1 = 24, H1 = 28;
constexpr SquareOffset A8 = 448, B8 = 452, C8 = 456, D8 = 460, E8 = 464, F8 = 468, G8 = 472, H8 = 476;

constexpr int EAST = 4, WEST = -4, NORTH = 64, SOUTH = -64;
constexpr int NORTH_EAST = 68, NORTH_WEST = 60, SOUTH_WEST = -68, SOUTH_EAST = -60;

// Castling rights bit set.
constexpr int32_t WHITE_QUEEN_SIDE = 1, WHITE_KING_SIDE = 2;
constexpr int32_t BLACK_QUEEN_SIDE = 4, BLACK_KING_SIDE = 8;
constexpr int32_t WHITE_RIGHTS = 3, BLACK_RIGHTS = 12;

// ---------------------------------------------------------------------------
// Moves.
enum MoveType : uint8_t {
    Normal = 0,
    PromoteQueen = 1,
    PromoteKnight = 2,
    PromoteBishop = 3,
    EnPassant = 5,
    CastleQueenSide = 6,
    CastleKingSide = 7,
    RookMoveWithRights = 8,
    DoublePawnPush = 9,
    KingMoveWithRights = 10,
    PromoteRook = 11,
};

constexpr bool is_promotion(uint8_t type) {
    return type == PromoteQueen || type == PromoteKnight || type == PromoteBishop || type == PromoteRook;
}

// A move record, 16 bytes. `score` is the evaluation-table sum of the position
// after the move from White's point of view. A move whose from and to are both
// 0 is no move (no move goes from a1 to a1).
struct Move {
    float score;
    int8_t piece;          // PieceType of the mover (a promoting pawn is +-5)
    uint8_t gives_check;   // 1 if the moved piece attacks the enemy king
    uint8_t spare;
    uint8_t type;          // MoveType
    SquareOffset from;
    SquareOffset to;
};
static_assert(sizeof(Move) == 16, "Move is a 16-byte record");

constexpr bool is_no_move(const Move& m) { return m.from == 0 && m.to == 0; }
constexpr bool same_move(const Move& a, const Move& b) {
    return a.from == b.from && a.to == b.to && a.type == b.type;
}

// One entry of the undo stack: the move as made and the state before it.
struct UndoEntry {
    Move move;
    SquareOffset ep_square;
    int32_t castling_rights;
    int32_t captured;        // PieceType captured, 0 if none
    int32_t reversible_moves;
};
static_assert(sizeof(UndoEntry) == 32, "UndoEntry is a 32-byte record");

// ---------------------------------------------------------------------------
// Scores are floats in pawns; depths are ints with 256 units per ply.
using Score = float;
using PlyDepth = int;
constexpr PlyDepth ONE_PLY = 256;

constexpr int MAX_MOVES = 256;   // room of every move list
