// Move text: the opponent's move text matched against a list of moves, and
// the text of the engine's own moves.
#include "xboard/move_text.h"

#include <cstdlib>

namespace {

constexpr int MAX_FILTERED = 5;  // longest move text after filtering: Nb1d2, e7e8q

bool kept_by_filter(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'R') || (c >= 'a' && c <= 'r'); }

// Move type a promotion letter asks for, or -1 when the character is none.
int promotion_type(char c) {
    switch (c) {
    case 'Q': case 'q': return PromoteQueen;
    case 'N': case 'n': return PromoteKnight;
    case 'B': case 'b': return PromoteBishop;
    case 'R': case 'r': return PromoteRook;
    default: return -1;
    }
}

PieceType piece_of_letter(char c) {
    switch (c) {
    case 'B': case 'b': return BISHOP;
    case 'K': case 'k': return KING;
    case 'N': case 'n': return KNIGHT;
    case 'Q': case 'q': return QUEEN;
    case 'R': case 'r': return ROOK;
    default: return NO_PIECE;
    }
}

// The conditions a move text puts on a listed move; -1 = any.
struct MovePattern {
    int to_file = -1, to_rank = -1;
    int from_file = -1, from_rank = -1;
    int piece = -1;  // piece type without colour
    int type = -1;   // move type
};

bool matches(const Move& m, const MovePattern& q) {
    if (file_of(m.to) != q.to_file || rank_of(m.to) != q.to_rank) return false;
    if (q.from_file >= 0 && file_of(m.from) != q.from_file) return false;
    if (q.from_rank >= 0 && rank_of(m.from) != q.from_rank) return false;
    if (q.piece >= 0 && std::abs(m.piece) != q.piece) return false;
    if (q.type >= 0 && m.type != q.type) return false;
    return true;
}

}  // namespace

int parse_move(const char* text, Move& out, const Move* begin, const Move* end, const Position& geometry) {
    // 1. Keep digits and the letters up to r/R; 2 to 5 of them.
    char w[MAX_FILTERED];
    int n = 0;
    for (const char* c = text; *c != '\0'; ++c) {
        if (!kept_by_filter(*c)) continue;
        if (n == MAX_FILTERED) return 0;
        w[n++] = *c;
    }
    if (n < 2) return 0;

    int count = 0;
    // 2. Castling: cc king side, ccc queen side, c one of 0, o, O.
    const char c0 = w[0];
    if (c0 == '0' || c0 == 'o' || c0 == 'O') {
        int type = -1;
        if (n == 2 && w[1] == c0) type = CastleKingSide;
        if (n == 3 && w[1] == c0 && w[2] == c0) type = CastleQueenSide;
        if (type < 0) return 0;
        for (const Move* m = begin; m != end; ++m)
            if (m->type == type) {
                out = *m;
                ++count;
            }
        return count == 1;
    }

    // 2.1 The king taking its own castling rook, as Chess960 GUIs write
    // castling in coordinates: "e1h1", "b1a1".
    if (n == 4 && w[0] >= 'a' && w[0] <= 'h' && w[2] >= 'a' && w[2] <= 'h' && w[1] == w[3] && (w[1] == '1' || w[1] == '8')) {
        const SquareOffset from = square_at(w[0] - 'a', w[1] - '1'), rook = square_at(w[2] - 'a', w[3] - '1');
        for (const Move* m = begin; m != end; ++m)
            if (is_castling(m->type) && m->from == from && castling_rook_of(geometry, *m) == rook) {
                out = *m;
                return 1;
            }
    }

    MovePattern q;
    // 3. A promotion letter at the end.
    if (const int t = promotion_type(w[n - 1]); t >= 0) {
        q.type = t;
        --n;
    }
    // 4. The destination square.
    if (n < 2) return 0;
    q.to_file = w[n - 2] - 'a';
    q.to_rank = w[n - 1] - '1';
    n -= 2;
    // 6. The small-b rule: a lone 'b' is first read as a b-pawn capture.
    if (n == 1 && w[0] == 'b') {
        for (const Move* m = begin; m != end; ++m) {
            if (std::abs(m->piece) != PAWN || file_of(m->from) != 1 || file_of(m->from) == q.to_file) continue;
            MovePattern pawn = q;
            pawn.from_file = 1;
            if (matches(*m, pawn)) {
                out = *m;
                ++count;
            }
        }
        if (count == 1) return 1;
        q.piece = BISHOP;
        n = 0;
    } else {
        // 5. Backwards: a from-rank, a from-file, a piece letter.
        if (n > 0 && w[n - 1] >= '1' && w[n - 1] <= '8') q.from_rank = w[--n] - '1';
        if (n > 0 && w[n - 1] >= 'a' && w[n - 1] <= 'h') q.from_file = w[--n] - 'a';
        if (n > 0) {
            const PieceType piece = piece_of_letter(w[n - 1]);
            if (piece == NO_PIECE) return 0;
            q.piece = piece;
            --n;
        }
        if (n > 0) return 0;
        // Nothing before the destination: a pawn moves.
        if (q.from_rank < 0 && q.from_file < 0 && q.piece < 0) q.piece = PAWN;
    }
    // 7. Exactly one listed move must fit. Where a king or castling rook
    // stands off the normal squares the king's target does not name
    // castling ("b1c1" is the king's step): O-O or the king taking its rook do.
    for (const Move* m = begin; m != end; ++m)
        if (matches(*m, q) && !(is_castling(m->type) && geometry.shuffled_castling)) {
            out = *m;
            ++count;
        }
    return count == 1;
}

const char* move_text(const Move& move) {
    static thread_local char text[16];
    // Castling is written with the letter O, the form GUIs read (gnome-chess
    // takes no other); the opponent's castling is read in every form.
    if (move.type == CastleQueenSide) return "O-O-O";
    if (move.type == CastleKingSide) return "O-O";
    constexpr char PIECE[7] = {0, 'R', 'B', 'Q', 'N', 0, 'K'};
    const int piece = std::abs(move.piece);
    char* c = text;
    if (piece >= 1 && piece <= 6 && PIECE[piece] != 0) *c++ = PIECE[piece];
    *c++ = static_cast<char>('a' + (file_of(move.from) & 7));
    *c++ = static_cast<char>('1' + (rank_of(move.from) & 7));
    // A pawn that changes its file takes (en passant too) and says so:
    // pychess reads "e4-d5" as a push to d5. Other captures keep '-'.
    *c++ = piece == PAWN && file_of(move.from) != file_of(move.to) ? 'x' : '-';
    *c++ = static_cast<char>('a' + (file_of(move.to) & 7));
    *c++ = static_cast<char>('1' + (rank_of(move.to) & 7));
    switch (move.type) {
    case PromoteQueen: *c++ = 'Q'; break;
    case PromoteKnight: *c++ = 'N'; break;
    case PromoteBishop: *c++ = 'B'; break;
    case PromoteRook: *c++ = 'R'; break;
    default: break;
    }
    if (move.gives_check) *c++ = '+';
    *c = '\0';
    return text;
}
