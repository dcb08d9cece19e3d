/*
 * Writes the captures and queen promotions of the side to move into the caller's buffer and scores
 * them on the way. The running evaluation sum is read once; a piece's entry at its origin comes
 * out of it, then the entry at the target goes in and the victim's comes out, so a score is the
 * sum as it would stand after the move. Nothing here tests whether the own king is left attacked,
 * and nothing bounds the buffer: the caller provides the room and gets back the pointer just past
 * the last move.
 */
#include "movegen/movegen.h"

#include <initializer_list>

namespace {

// Captures and queen promotions of one colour, in the fixed order the
// quiescence search examines them. No quiet moves, no castling, no en
// passant, no under-promotions. Same view convention as the full generator:
// 0 empty, negative enemy, positive own piece or border.
template <int Side>
struct CaptureGenerator {
    const Position& p;
    Move* out;
    const float running;
    const float* const tables;

    CaptureGenerator(const Position& pos, Move* o)
        : p(pos), out(o), running(running_sum(pos)), tables(&pos.eval_tables[0][0]) {}

    int view(SquareOffset s) const { return Side > 0 ? cell_low(p, s) : -cell_high(p, s); }
    // Flat index into the tables: types run from -6 to 6, so a row is t + 6, and squares are
    // multiples of four. A white rook (1) on e1 (offset 16) reads entry 7 * 128 + 4 = 900.
    float table(PieceType t, SquareOffset s) const { return tables[(t + 6) * 128 + (s >> 2)]; }

    void emit(float score, PieceType piece, bool check, uint8_t type, SquareOffset from, SquareOffset to) {
        Move& m = *out++;
        m.score = score;
        m.piece = static_cast<int8_t>(piece);
        m.gives_check = check;
        m.spare = 0;
        m.type = type;
        m.from = from;
        m.to = to;
    }

    // Officers and the king: no check flag (the maps may be stale here).
    void capture(float base, PieceType t, SquareOffset from, SquareOffset to) {
        emit(base + table(t, to) - table(piece_on(p, to), to), t, false, Normal, from, to);
    }

    template <int Dir>
    void slide(float base, PieceType t, SquareOffset from) {
        SquareOffset to = from;
        int v;
        // The border views as positive, so it ends the walk like an own piece and only an enemy
        // piece passes the test below.
        do {
            to += Dir;
            v = view(to);
        } while (v == 0);
        if (v < 0) capture(base, t, from, to);
    }

    template <int Dir>
    void step(float base, PieceType t, SquareOffset from) {
        if (view(from + Dir) < 0) capture(base, t, from, from + Dir);
    }

    template <PieceType Kind, int... Dirs>
    void sliders() {
        constexpr PieceType t = Side * Kind;
        const PieceList& list = piece_list(p, t);
        for (int i = list.count - 1; i >= 0; --i) {
            const SquareOffset from = list.squares[i];
            const float base = running - table(t, from);
            (slide<Dirs>(base, t, from), ...);
        }
    }

    template <PieceType Kind, int... Dirs>
    void steppers() {
        constexpr PieceType t = Side * Kind;
        const PieceList& list = piece_list(p, t);
        for (int i = list.count - 1; i >= 0; --i) {
            const SquareOffset from = list.squares[i];
            const float base = running - table(t, from);
            (step<Dirs>(base, t, from), ...);
        }
    }

    void pawns() {
        constexpr PieceType pawn = Side * PAWN, queen = Side * QUEEN;
        constexpr int forward = Side * NORTH;
        constexpr int capture_a = Side > 0 ? NORTH_EAST : SOUTH_WEST;
        constexpr int capture_b = Side > 0 ? NORTH_WEST : SOUTH_EAST;
        // These marks lie around the enemy king. mark_check_squares makes them for the side to
        // move, so they date from a call with the enemy to move; a cell counts only if it holds
        // the current stamp.
        const int32_t stamp = Side > 0 ? p.black_king_stamp : p.white_king_stamp;
        const int32_t* const pawn_map = p.check_maps[pawn + 6] + A1_CELL;
        const PieceList& list = piece_list(p, pawn);
        for (int i = list.count - 1; i >= 0; --i) {
            const SquareOffset from = list.squares[i];
            const float base = running - table(pawn, from);
            // Ranks are 64 apart: a white pawn on b7 has offset 6 * 64 + 4 = 388, above 383, so
            // its moves promote.
            const bool last_step = Side > 0 ? from > 383 : from <= 127;
            const PieceType becomes = last_step ? queen : pawn;
            const uint8_t type = last_step ? PromoteQueen : Normal;
            for (int d : {capture_a, capture_b}) {
                const SquareOffset to = from + d;
                if (view(to) < 0)
                    emit(base + table(becomes, to) - table(piece_on(p, to), to), pawn, pawn_map[to >> 2] == stamp, type,
                         from, to);
            }
            // A push is emitted only when it promotes. There is no victim to take out of the sum,
            // and the record keeps the pawn as its piece while the score already uses the queen's
            // table.
            if (last_step && view(from + forward) == 0) {
                const SquareOffset to = from + forward;
                emit(base + table(queen, to), pawn, pawn_map[to >> 2] == stamp, PromoteQueen, from, to);
            }
        }
    }

    Move* run() {
        sliders<ROOK, EAST, NORTH, WEST, SOUTH>();
        sliders<BISHOP, NORTH_EAST, NORTH_WEST, SOUTH_WEST, SOUTH_EAST>();
        sliders<QUEEN, EAST, NORTH, WEST, SOUTH, NORTH_EAST, NORTH_WEST, SOUTH_WEST, SOUTH_EAST>();
        steppers<KNIGHT, 132, 124, -132, -124, 72, 56, -72, -56>();
        steppers<KING, EAST, NORTH, WEST, SOUTH, NORTH_EAST, NORTH_WEST, SOUTH_WEST, SOUTH_EAST>();
        pawns();
        return out;
    }
};

}  // namespace

Move* generate_captures(const Position& p, Move* out) {
    return p.side_to_move > 0 ? CaptureGenerator<1>(p, out).run() : CaptureGenerator<-1>(p, out).run();
}
