#include "position/fen.h"

#include <initializer_list>

#include "position/make_move.h"
#include "report/output.h"

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

const char* skip_blanks(const char* c) {
    while (is_blank(*c)) ++c;
    return c;
}

PieceType type_of_letter(char c) {
    for (PieceType t = -KING; t <= KING; ++t)
        if (t != NO_PIECE && piece_letter(t) == c) return t;
    return NO_PIECE;
}

constexpr int MAX_PIECES_OF_A_SIDE = 16;  // so a promotion never overflows a list
constexpr int32_t MAX_MOVE_NUMBER = 100000;  // a larger full-move number is read as 1

// The board field is read into a grid first and placed only when it is a
// board the engine can hold: at most eight files and ranks, one king per
// side, no pawn on the first or last rank, no more pieces than the lists
// have room for. Returns the position after the field, or null if refused.
const char* read_board(const char* c, PieceType grid[8][8]) {
    int rank = 7, file = 0;
    for (; *c != 0 && !is_blank(*c); ++c) {
        const char ch = *c;
        if (ch == '/') {
            if (rank == 0) return nullptr;  // a ninth rank
            --rank;
            file = 0;
        } else if (ch >= '1' && ch <= '8') {
            file += ch - '0';
            if (file > 8) return nullptr;
        } else if (PieceType t = type_of_letter(ch); t != NO_PIECE) {
            if (file >= 8) return nullptr;
            grid[rank][file++] = t;
        } else {
            return nullptr;
        }
    }
    int of_type[13] = {};
    int of_side[2] = {};
    for (int r = 0; r < 8; ++r)
        for (int f = 0; f < 8; ++f) {
            const PieceType t = grid[r][f];
            if (t == NO_PIECE) continue;
            ++of_type[t + 6];
            ++of_side[t > 0];
            if ((t == PAWN || t == -PAWN) && (r == 0 || r == 7)) return nullptr;
        }
    for (int count : of_type)
        if (count > PIECE_LIST_CAPACITY) return nullptr;
    if (of_side[0] > MAX_PIECES_OF_A_SIDE || of_side[1] > MAX_PIECES_OF_A_SIDE) return nullptr;
    if (of_type[KING + 6] != 1 || of_type[-KING + 6] != 1) return nullptr;
    return c;
}

// A castling right is kept only with the king on its home square and the
// rook on its corner; otherwise castling would move pieces that are not there.
int32_t matching_rights(const Position& p, int32_t rights) {
    struct Need {
        int32_t right;
        SquareOffset king, rook;
        PieceType colour;
    };
    constexpr Need needs[4] = {{WHITE_QUEEN_SIDE, E1, A1, 1},
                               {WHITE_KING_SIDE, E1, H1, 1},
                               {BLACK_QUEEN_SIDE, E8, A8, -1},
                               {BLACK_KING_SIDE, E8, H8, -1}};
    for (const Need& n : needs)
        if (piece_on(p, n.king) != KING * n.colour || piece_on(p, n.rook) != ROOK * n.colour) rights &= ~n.right;
    return rights;
}

// A right of the X-FEN or Shredder-FEN field: its bit and rook, or false
// when the field asks for a rook that is not there.
struct ReadRight {
    int32_t bit;
    SquareOffset rook;
};

constexpr int32_t right_bit(bool white, bool king_side) {
    return white ? (king_side ? WHITE_KING_SIDE : WHITE_QUEEN_SIDE) : (king_side ? BLACK_KING_SIDE : BLACK_QUEEN_SIDE);
}

bool read_shuffled_right(const Position& p, char c, ReadRight& out) {
    const bool white = c >= 'A' && c <= 'Z';
    const PieceType rook = white ? ROOK : -ROOK;
    const SquareOffset king = king_square(p, white ? 1 : -1);
    const int rank = white ? 0 : 7;
    if (rank_of(king) != rank) return false;
    const int king_file = file_of(king);
    const char lower = static_cast<char>(c | 0x20);
    if (lower == 'k' || lower == 'q') {
        const bool king_side = lower == 'k';
        // The outermost rook on that side.
        for (int f = king_side ? 7 : 0; f != king_file; f += king_side ? -1 : 1)
            if (piece_on(p, square_at(f, rank)) == rook) {
                out = {right_bit(white, king_side), square_at(f, rank)};
                return true;
            }
        return false;
    }
    const int file = lower - 'a';
    if (file == king_file || piece_on(p, square_at(file, rank)) != rook) return false;
    out = {right_bit(white, file > king_file), square_at(file, rank)};
    return true;
}

bool is_castling_letter(char c) {
    const char lower = static_cast<char>(c | 0x20);
    return (lower >= 'a' && lower <= 'h') || lower == 'k' || lower == 'q';
}

// Reads a Chess960 castling field onto p: rights, rooks and the geometry
// flag. False refuses the position.
bool read_shuffled_rights(Position& p, const char* c) {
    int32_t rights = 0;
    SquareOffset rooks[4] = {};
    for (; *c != 0 && !is_blank(*c); ++c) {
        if (!is_castling_letter(*c)) continue;  // '-' and the unknown are passed over as ever
        ReadRight r;
        if (!read_shuffled_right(p, *c, r)) return false;
        const int i = castling_index(r.bit);
        if ((rights & r.bit) && rooks[i] != r.rook) return false;  // two rooks for one right
        rights |= r.bit;
        rooks[i] = r.rook;
    }
    for (const int32_t bit : {WHITE_QUEEN_SIDE, WHITE_KING_SIDE, BLACK_QUEEN_SIDE, BLACK_KING_SIDE})
        if (rights & bit) set_castling_rook(p, bit, rooks[castling_index(bit)]);
    p.castling_rights = rights;
    if (((rights & WHITE_RIGHTS) && king_square(p, 1) != E1) || ((rights & BLACK_RIGHTS) && king_square(p, -1) != E8))
        p.shuffled_castling = true;
    return true;
}

// The en-passant field names the square passed over. It is taken only when
// it lies on the right rank, the enemy pawn stands in front of it, and both
// the passed-over square and the pawn's start square are empty: only then
// can the last move have been that double step.
SquareOffset checked_ep_square(const Position& p, const char* c) {
    if (c[0] < 'a' || c[0] > 'h' || !(c[1] > '0') || !(c[2] <= '2')) return 0;
    if (c[1] > '8') return 0;
    const int side = p.side_to_move;
    const int rank = c[1] - '1';
    if (rank != (side > 0 ? 5 : 2)) return 0;
    const SquareOffset passed = square_at(c[0] - 'a', rank);
    const SquareOffset pawn = passed - 64 * side;
    const SquareOffset start = passed + 64 * side;
    if (piece_on(p, pawn) != -PAWN * side || cell(p, passed) != 0 || cell(p, start) != 0) return 0;
    return pawn;
}

// X-FEN: the plain letter when no other rook of that colour stands
// farther out on that side of the back rank, else the rook's file.
char castling_letter(const Position& p, int32_t bit, char plain) {
    const SquareOffset rook = p.castling_rook[castling_index(bit)];
    const bool white = bit <= WHITE_KING_SIDE, king_side = bit == WHITE_KING_SIDE || bit == BLACK_KING_SIDE;
    const int rank = rank_of(rook);
    for (int f = file_of(rook) + (king_side ? 1 : -1); f >= 0 && f <= 7; f += king_side ? 1 : -1)
        if (piece_on(p, square_at(f, rank)) == (white ? ROOK : -ROOK))
            return static_cast<char>((white ? 'A' : 'a') + file_of(rook));
    return plain;
}

// The game's plies before a position from the FEN's sixth field, which
// `c` (at the en-passant field) is two fields before; move 1 when it is
// missing or no number.
int32_t first_ply_of(const char* c, int side_to_move) {
    for (int field = 0; field < 2; ++field) {
        while (*c != 0 && !is_blank(*c)) ++c;
        c = skip_blanks(c);
    }
    int32_t number = 0;
    for (; *c >= '0' && *c <= '9' && number <= MAX_MOVE_NUMBER; ++c) number = number * 10 + (*c - '0');
    if (number < 1 || number > MAX_MOVE_NUMBER) number = 1;
    return 2 * (number - 1) + (side_to_move < 0 ? 1 : 0);
}

}  // namespace

int parse_fen(Position& p, const char* text, bool chess960) {
    // 1. Start from an empty position.
    clear_position(p);
    // 2. and 3. The board field.
    const char* c = skip_blanks(text);
    PieceType grid[8][8] = {};
    c = read_board(c, grid);
    if (c == nullptr) return 1;
    for (int r = 7; r >= 0; --r)  // FEN order: this order decides the list order
        for (int f = 0; f < 8; ++f)
            if (grid[r][f] != NO_PIECE) put_piece(p, square_at(f, r), grid[r][f]);
    // 4. Side to move: one character; castling starts right after it.
    c = skip_blanks(c);
    if (*c != 0) {
        if (*c == 'b' || *c == 'B') p.side_to_move = -1;
        ++c;
    }
    // 5. Castling rights.
    c = skip_blanks(c);
    if (chess960) {
        if (!read_shuffled_rights(p, c)) return 1;
        while (*c != 0 && !is_blank(*c)) ++c;
    } else {
        int32_t rights = 0;
        for (; *c != 0 && !is_blank(*c); ++c) {
            if (*c == 'K' || *c == 'H') rights |= WHITE_KING_SIDE;
            if (*c == 'Q' || *c == 'A') rights |= WHITE_QUEEN_SIDE;
            if (*c == 'k' || *c == 'h') rights |= BLACK_KING_SIDE;
            if (*c == 'q' || *c == 'a') rights |= BLACK_QUEEN_SIDE;
        }
        p.castling_rights = matching_rights(p, rights);
    }
    // 6. En passant.
    c = skip_blanks(c);
    p.ep_square = checked_ep_square(p, c);
    // 7. The halfmove clock is the callers' to read; the full-move number
    // numbers the moves of printed variations.
    p.first_ply = first_ply_of(c, p.side_to_move);
    return 0;
}

char* write_fen(const Position& p, char* buffer) {
    char* out = buffer;
    for (int r = 7; r >= 0; --r) {
        int empty = 0;
        for (int f = 0; f < 8; ++f) {
            const PieceType t = piece_on(p, square_at(f, r));
            if (t == NO_PIECE) {
                ++empty;
                continue;
            }
            if (empty > 0) *out++ = static_cast<char>('0' + empty);
            empty = 0;
            *out++ = piece_letter(t);
        }
        if (empty > 0) *out++ = static_cast<char>('0' + empty);
        if (r > 0) *out++ = '/';
    }
    *out++ = ' ';
    *out++ = p.side_to_move > 0 ? 'w' : 'b';
    *out++ = ' ';
    const char* letters = "KQkq";
    const int32_t bits[4] = {WHITE_KING_SIDE, WHITE_QUEEN_SIDE, BLACK_KING_SIDE, BLACK_QUEEN_SIDE};
    if ((p.castling_rights & (WHITE_RIGHTS | BLACK_RIGHTS)) == 0) *out++ = '-';
    for (int i = 0; i < 4; ++i)
        if (p.castling_rights & bits[i]) *out++ = castling_letter(p, bits[i], letters[i]);
    *out++ = ' ';
    if (p.ep_square == 0) {
        *out++ = '-';
    } else {
        const SquareOffset passed = p.ep_square + 64 * p.side_to_move;
        *out++ = static_cast<char>('a' + file_of(passed));
        *out++ = static_cast<char>('1' + rank_of(passed));
    }
    *out = 0;
    return out;
}

void print_board(const Position& p, std::FILE* stream) {
    static constexpr const char* RULE = "       +---+---+---+---+---+---+---+---+\n";
    char text[1024];
    int n = std::snprintf(text, sizeof text, "\n%s", RULE);
    for (int r = 7; r >= 0; --r) {
        n += std::snprintf(text + n, sizeof text - n, "   %2d  ", r + 1);
        for (int f = 0; f < 8; ++f)
            n += std::snprintf(text + n, sizeof text - n, "| %c ", piece_letter(piece_on(p, square_at(f, r))));
        n += std::snprintf(text + n, sizeof text - n, "|\n%s", RULE);
    }
    n += std::snprintf(text + n, sizeof text - n, "         a   b   c   d   e   f   g   h\n\n");
    char* end = write_fen(p, text + n);
    std::snprintf(end, sizeof text - (end - text), "\n\n");
    // The engine's own output goes through the shared sink, whole.
    if (stream == engine_out)
        engine_print("%s", text);
    else
        std::fputs(text, stream);
}
