#include "search/modern/see.h"

#include <cstdint>
#include <initializer_list>

#include "movegen/lines.h"

namespace modern {

namespace {

// Squares whose pieces have already taken part in the exchange.
struct Removed {
    uint64_t bits[2] = {0, 0};
    bool has(SquareOffset s) const {
        const int i = s >> 2;
        return (bits[i >> 6] >> (i & 63)) & 1;
    }
    void add(SquareOffset s) {
        const int i = s >> 2;
        bits[i >> 6] |= 1ull << (i & 63);
    }
};

struct Attacker {
    SquareOffset square = 0;
    PieceType type = NO_PIECE;  // without colour; NO_PIECE when there is none
};

// The colour's piece on s, without colour, or NO_PIECE (empty, enemy,
// border, or already used in the exchange).
inline PieceType own_piece(const Position& p, SquareOffset s, int colour, const Removed& removed) {
    const int32_t c = cell(p, s);
    if (c == 0 || c == BORDER_CELL || removed.has(s)) return NO_PIECE;
    const PieceType t = c >> 25;
    return (t > 0) == (colour > 0) ? (t < 0 ? -t : t) : NO_PIECE;
}

// Every cell strictly between from and to is empty or already used.
inline bool open_between(const Position& p, SquareOffset from, SquareOffset to, int step, const Removed& removed) {
    for (SquareOffset q = from + step; q != to; q += step)
        if (cell(p, q) != 0 && !removed.has(q)) return false;
    return true;
}

// A piece of the list that reaches s along `table`'s lines.
inline bool slider_attacker(const Position& p, const PieceList& list, SquareOffset s, const int16_t* table,
                            const Removed& removed, SquareOffset& at) {
    for (int i = 0; i < list.count; ++i) {
        const SquareOffset from = list.squares[i];
        if (removed.has(from)) continue;
        const int step = table[line_index(from, s)];
        if (step != 0 && open_between(p, from, s, step, removed)) {
            at = from;
            return true;
        }
    }
    return false;
}

// In exchange order: pawn, knight, bishop, rook, queen, king. Pieces are
// found through their lists, as the attack tests find them.
Attacker least_valuable_attacker(const Position& p, SquareOffset s, int colour, const Removed& removed) {
    // Pawns of `colour` take on s from the two squares diagonally behind it.
    for (int step : {colour * SOUTH_WEST, colour * SOUTH_EAST})
        if (own_piece(p, s + step, colour, removed) == PAWN) return {s + step, PAWN};
    const PieceList& knights = piece_list(p, colour * KNIGHT);
    for (int i = 0; i < knights.count; ++i) {
        const SquareOffset from = knights.squares[i];
        if (lines.knight[line_index(from, s)] && !removed.has(from)) return {from, KNIGHT};
    }
    SquareOffset at = 0;
    if (slider_attacker(p, piece_list(p, colour * BISHOP), s, lines.diagonal, removed, at)) return {at, BISHOP};
    if (slider_attacker(p, piece_list(p, colour * ROOK), s, lines.straight, removed, at)) return {at, ROOK};
    const PieceList& queens = piece_list(p, colour * QUEEN);
    if (slider_attacker(p, queens, s, lines.diagonal, removed, at) ||
        slider_attacker(p, queens, s, lines.straight, removed, at))
        return {at, QUEEN};
    const PieceList& king = piece_list(p, colour * KING);
    if (king.count > 0 && lines.king[line_index(king.squares[0], s)] && !removed.has(king.squares[0]))
        return {king.squares[0], KING};
    return {};
}

constexpr int promoted_type(uint8_t type) {
    switch (type) {
        case PromoteQueen: return QUEEN;
        case PromoteKnight: return KNIGHT;
        case PromoteBishop: return BISHOP;
        case PromoteRook: return ROOK;
        default: return NO_PIECE;
    }
}

}  // namespace

int static_exchange(const Position& p, const Move& m) {
    if (m.type == CastleKingSide || m.type == CastleQueenSide) return 0;
    const int side = m.piece > 0 ? 1 : -1;
    const SquareOffset to = m.to;
    Removed removed;

    // The first capture: its victim, and the piece then standing on `to`.
    int gain[40];
    int victim_value;
    if (m.type == EnPassant) {
        gain[0] = SEE_VALUE[PAWN];
        removed.add(p.ep_square);
    } else {
        gain[0] = see_value(piece_on(p, to));
    }
    victim_value = see_value(m.piece);
    if (const int promoted = promoted_type(m.type); promoted != NO_PIECE) {
        gain[0] += SEE_VALUE[promoted] - SEE_VALUE[PAWN];
        victim_value = SEE_VALUE[promoted];
    }
    removed.add(m.from);

    // Then both sides take in turn while it pays.
    int depth = 0;
    int colour = -side;
    while (depth < 38) {
        const Attacker a = least_valuable_attacker(p, to, colour, removed);
        if (a.type == NO_PIECE) break;
        // A king may only take when the other side has nothing left there.
        if (a.type == KING && least_valuable_attacker(p, to, -colour, removed).type != NO_PIECE) break;
        ++depth;
        gain[depth] = victim_value - gain[depth - 1];
        victim_value = SEE_VALUE[a.type];
        removed.add(a.square);
        colour = -colour;
    }
    // Either side may stop taking: fold the list back to the first capture.
    while (depth > 0) {
        const int stand = -gain[depth - 1];
        if (gain[depth] > stand) gain[depth - 1] = -gain[depth];
        --depth;
    }
    return gain[0];
}

bool see_at_least(const Position& p, const Move& m, int threshold) {
    // Taking a piece worth at least the threshold plus the mover can never
    // fall below it; a capture worth less than the threshold never reaches it.
    if (m.type == CastleKingSide || m.type == CastleQueenSide) return 0 >= threshold;
    if (!is_promotion(m.type) && m.type != EnPassant) {
        const int victim = see_value(piece_on(p, m.to));
        if (victim < threshold) return false;
        if (victim - see_value(m.piece) >= threshold) return true;
    }
    return static_exchange(p, m) >= threshold;
}

}  // namespace modern
