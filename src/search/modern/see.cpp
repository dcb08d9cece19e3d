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

// Every cell strictly between from and to is empty or already used.
inline bool open_between(const Position& p, SquareOffset from, SquareOffset to, int step, const Removed& removed) {
    for (SquareOffset q = from + step; q != to; q += step)
        if (cell(p, q) != 0 && !removed.has(q)) return false;
    return true;
}

// The first piece of the list that reaches s along `table`'s lines. Most
// pieces share no line with s, so the line test comes first.
inline bool slider_attacker(const Position& p, const PieceList& list, SquareOffset s, const int16_t* table,
                            const Removed& removed, SquareOffset& at) {
    for (int i = 0; i < list.count; ++i) {
        const SquareOffset from = list.squares[i];
        const int step = table[line_index(from, s)];
        if (step != 0 && !removed.has(from) && open_between(p, from, s, step, removed)) {
            at = from;
            return true;
        }
    }
    return false;
}

// A queen on a diagonal goes before one on a rank or file: both lines are
// tried in one pass over the queens.
inline bool queen_attacker(const Position& p, const PieceList& queens, SquareOffset s, const Removed& removed,
                           SquareOffset& at) {
    bool straight_found = false;
    for (int i = 0; i < queens.count; ++i) {
        const SquareOffset from = queens.squares[i];
        const int index = line_index(from, s);
        if (const int step = lines.diagonal[index]; step != 0) {
            if (!removed.has(from) && open_between(p, from, s, step, removed)) {
                at = from;
                return true;
            }
        } else if (const int straight = lines.straight[index]; straight != 0 && !straight_found) {
            if (!removed.has(from) && open_between(p, from, s, straight, removed)) {
                at = from;
                straight_found = true;
            }
        }
    }
    return straight_found;
}

// In exchange order: pawn, knight, bishop, rook, queen, king. Pieces are
// found through their lists, as the attack tests find them.
Attacker least_valuable_attacker(const Position& p, SquareOffset s, int colour, const Removed& removed) {
    // Pawns of `colour` take on s from the two squares diagonally behind it;
    // a cell holds exactly its piece's code, so one compare finds them.
    const int32_t pawn = piece_cell(colour * PAWN);
    for (int step : {colour * SOUTH_WEST, colour * SOUTH_EAST})
        if (cell(p, s + step) == pawn && !removed.has(s + step)) return {s + step, PAWN};
    const PieceList& knights = piece_list(p, colour * KNIGHT);
    for (int i = 0; i < knights.count; ++i) {
        const SquareOffset from = knights.squares[i];
        if (lines.knight[line_index(from, s)] && !removed.has(from)) return {from, KNIGHT};
    }
    SquareOffset at = 0;
    if (slider_attacker(p, piece_list(p, colour * BISHOP), s, lines.diagonal, removed, at)) return {at, BISHOP};
    if (slider_attacker(p, piece_list(p, colour * ROOK), s, lines.straight, removed, at)) return {at, ROOK};
    if (queen_attacker(p, piece_list(p, colour * QUEEN), s, removed, at)) return {at, QUEEN};
    const PieceList& king = piece_list(p, colour * KING);
    if (king.count > 0 && lines.king[line_index(king.squares[0], s)] && !removed.has(king.squares[0]))
        return {king.squares[0], KING};
    return {};
}

// The piece a move of each type promotes to, or NO_PIECE: a table, as the
// test runs for every exchange.
constexpr PieceType PROMOTED_TYPE[16] = {
    NO_PIECE, QUEEN,    KNIGHT,   BISHOP, NO_PIECE, NO_PIECE, NO_PIECE, NO_PIECE,  // Normal .. CastleKingSide
    NO_PIECE, NO_PIECE, NO_PIECE, ROOK,   NO_PIECE, NO_PIECE, NO_PIECE, NO_PIECE,  // RookMoveWithRights ..
};
static_assert(PROMOTED_TYPE[PromoteQueen] == QUEEN && PROMOTED_TYPE[PromoteRook] == ROOK && PROMOTED_TYPE[EnPassant] == NO_PIECE);

// The first capture: its gain, and the value of the piece then standing on
// `to` (the mover, or what it promotes to); its squares join `removed`.
struct FirstCapture {
    int gain;
    int on_square;
};

inline FirstCapture first_capture(const Position& p, const Move& m, Removed& removed) {
    // An en-passant victim is not on `to`, which is empty.
    FirstCapture first{see_value(piece_on(p, m.to)), see_value(m.piece)};
    if (m.type == EnPassant) {
        first.gain = SEE_VALUE[PAWN];
        removed.add(p.ep_square);
    }
    if (const PieceType promoted = PROMOTED_TYPE[m.type & 15]; promoted != NO_PIECE) {
        first.gain += SEE_VALUE[promoted] - SEE_VALUE[PAWN];
        first.on_square = SEE_VALUE[promoted];
    }
    removed.add(m.from);
    return first;
}

// The colour's next piece to take on s, or none: a king takes only when the
// other side has nothing left there.
Attacker next_taker(const Position& p, SquareOffset s, int colour, const Removed& removed) {
    const Attacker a = least_valuable_attacker(p, s, colour, removed);
    if (a.type == KING && least_valuable_attacker(p, s, -colour, removed).type != NO_PIECE) return {};
    return a;
}

}  // namespace

int static_exchange(const Position& p, const Move& m) {
    if (m.type == CastleKingSide || m.type == CastleQueenSide) return 0;
    const int side = m.piece > 0 ? 1 : -1;
    const SquareOffset to = m.to;
    Removed removed;
    const FirstCapture first = first_capture(p, m, removed);
    int gain[40];
    gain[0] = first.gain;
    int victim_value = first.on_square;

    // Then both sides take in turn while it pays.
    int depth = 0;
    int colour = -side;
    while (depth < 38) {
        const Attacker a = next_taker(p, to, colour, removed);
        if (a.type == NO_PIECE) break;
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
    if (m.type == CastleKingSide || m.type == CastleQueenSide) return 0 >= threshold;
    const SquareOffset to = m.to;
    Removed removed;
    const FirstCapture first = first_capture(p, m, removed);
    // `balance` is the margin over the threshold of the side that just took,
    // should the other side stop now. The other side takes only when that
    // turns the answer; once a take cannot, the answer stands.
    int balance = first.gain - threshold;
    if (balance < 0) return false;  // the other side just stops
    balance = first.on_square - balance;
    if (balance <= 0) return true;  // even losing the piece keeps the threshold
    bool reached = true;  // the answer if the side to move stops
    int colour = m.piece > 0 ? 1 : -1;
    for (;;) {
        colour = -colour;
        const Attacker a = next_taker(p, to, colour, removed);
        if (a.type == NO_PIECE) break;
        reached = !reached;
        balance = SEE_VALUE[a.type] - balance;
        if (balance < static_cast<int>(reached)) break;
        removed.add(a.square);
    }
    return reached;
}

}  // namespace modern
