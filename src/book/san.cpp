// Reading a SAN move: the text is parsed into conditions (piece, target,
// origin file and rank, promotion, castling side), then the legal moves of
// the position that meet all of them are counted.
#include "book/san.h"

#include <cstring>

#include "movegen/attacks.h"
#include "movegen/movegen.h"
#include "position/make_move.h"

namespace {

constexpr int MAX_SAN_LENGTH = 15;

struct SanMove {
    PieceType piece = PAWN;  // colourless
    int castle = 0;          // CastleKingSide or CastleQueenSide, 0 for none
    int to_file = -1, to_rank = -1;
    int from_file = -1, from_rank = -1;
    int promotion = 0;       // the MoveType of the promotion, 0 for none
};

PieceType piece_of_letter(char c) {
    switch (c) {
        case 'K': return KING;
        case 'Q': return QUEEN;
        case 'R': return ROOK;
        case 'B': return BISHOP;
        case 'N': return KNIGHT;
        default: return NO_PIECE;
    }
}

int promotion_of_letter(char c) {
    switch (c) {
        case 'Q': case 'q': return PromoteQueen;
        case 'R': case 'r': return PromoteRook;
        case 'B': case 'b': return PromoteBishop;
        case 'N': case 'n': return PromoteKnight;
        default: return 0;
    }
}

bool is_file(char c) { return c >= 'a' && c <= 'h'; }
bool is_rank(char c) { return c >= '1' && c <= '8'; }

// Parses the text into conditions; false if it is not SAN.
bool parse_san(const char* san, SanMove& s) {
    char text[MAX_SAN_LENGTH + 1];
    size_t length = std::strlen(san);
    if (length == 0 || length > MAX_SAN_LENGTH) return false;
    std::memcpy(text, san, length + 1);
    while (length > 0 && std::strchr("+#!?", text[length - 1]) != nullptr) text[--length] = '\0';
    if (length == 0) return false;

    if (std::strcmp(text, "O-O") == 0 || std::strcmp(text, "0-0") == 0) {
        s.castle = CastleKingSide;
        return true;
    }
    if (std::strcmp(text, "O-O-O") == 0 || std::strcmp(text, "0-0-0") == 0) {
        s.castle = CastleQueenSide;
        return true;
    }

    const char* c = text;
    const char* end = text + length;
    if (PieceType piece = piece_of_letter(*c); piece != NO_PIECE) {
        s.piece = piece;
        ++c;
    }
    // Promotion at the end: "=Q", or the bare letter after the target.
    if (end - c >= 3 && promotion_of_letter(end[-1]) != 0 && (end[-2] == '=' || is_rank(end[-2]))) {
        s.promotion = promotion_of_letter(end[-1]);
        end -= end[-2] == '=' ? 2 : 1;
    }
    // The target square is the last two characters left.
    if (end - c < 2 || !is_file(end[-2]) || !is_rank(end[-1])) return false;
    s.to_file = end[-2] - 'a';
    s.to_rank = end[-1] - '1';
    end -= 2;
    // Between piece and target: origin file, origin rank, a capture or dash sign.
    if (end > c && (end[-1] == 'x' || end[-1] == '-' || end[-1] == ':')) --end;
    if (c < end && is_file(*c)) s.from_file = *c++ - 'a';
    if (c < end && is_rank(*c)) s.from_rank = *c++ - '1';
    if (c != end) return false;
    if (s.promotion != 0 && s.piece != PAWN) return false;
    return true;
}

bool matches(const SanMove& s, const Move& m) {
    if (s.castle != 0) return m.type == s.castle;
    if (m.type == CastleKingSide || m.type == CastleQueenSide) return false;
    const PieceType piece = m.piece < 0 ? -m.piece : m.piece;
    if (piece != s.piece) return false;
    if (file_of(m.to) != s.to_file || rank_of(m.to) != s.to_rank) return false;
    if (s.from_file >= 0 && file_of(m.from) != s.from_file) return false;
    if (s.from_rank >= 0 && rank_of(m.from) != s.from_rank) return false;
    if (is_promotion(m.type)) return m.type == s.promotion;
    return s.promotion == 0;
}

bool legal(Position& p, const Move& m) {
    make_move(p, m);
    const bool ok = !king_attacked(p, p.side_to_move);
    unmake_move(p);
    return ok;
}

}  // namespace

int find_san_move(Position& p, const char* san, Move& out) {
    SanMove s;
    if (!parse_san(san, s)) return 0;
    Move list[MAX_MOVES];
    Move* const end = generate_moves(p, list);
    int found = 0;
    for (Move* m = list; m != end; ++m) {
        if (!matches(s, *m) || !legal(p, *m)) continue;
        out = *m;
        ++found;
    }
    return found == 1 ? 1 : 0;
}
