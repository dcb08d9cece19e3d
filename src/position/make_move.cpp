#include "position/make_move.h"

#include <cassert>
#include <initializer_list>

#include "position/keys.h"

namespace {

// --- Piece lists: append at the end, remove keeping the order, rewrite in
// place. Scans start at the end, where recently placed pieces are.
inline void list_append(PieceList& list, SquareOffset s) { list.squares[list.count++] = s; }

// One pass down from the end: every entry above s moves down one place as
// the scan passes it (a search then a shift would become a library call).
// The top place is left to the caller.
inline void list_close_over(PieceList& list, SquareOffset s) {
    SquareOffset* q = list.squares + list.count - 1;
    SquareOffset carried = *q;
    while (carried != s) {
        const SquareOffset below = *--q;
        *q = carried;
        carried = below;
    }
}

inline void list_remove(PieceList& list, SquareOffset s) {
    list_close_over(list, s);
    --list.count;
}

// list_remove then list_append of the same square.
inline void list_to_end(PieceList& list, SquareOffset s) {
    list_close_over(list, s);
    list.squares[list.count - 1] = s;
}

inline void list_rewrite(PieceList& list, SquareOffset s, SquareOffset to) {
    SquareOffset* q = list.squares + list.count - 1;
    while (*q != s) --q;
    *q = to;
}

// The four keys of one piece on one square sit side by side: one pass.
inline void toggle_keys(Position& p, PieceType t, SquareOffset s) {
    const PieceSquareKeys& k = keys_of(t, s);
    p.position_key ^= k.key[0];
    p.pawn_key ^= k.key[1];
    p.white_piece_key ^= k.key[2];
    p.black_piece_key ^= k.key[3];
}

inline PieceType put(Position& p, SquareOffset s, PieceType t) {
    const PieceType v = piece_on(p, s);
    if (v != NO_PIECE) list_remove(piece_list(p, v), s);
    list_append(piece_list(p, t), s);
    toggle_keys(p, v, s);  // the keys of type 0 are all zero
    toggle_keys(p, t, s);
    cell(p, s) = piece_cell(t);
    p.piece_material += material_weight(t) - material_weight(v);
    return v;
}

inline PieceType remove(Position& p, SquareOffset s) {
    const PieceType t = piece_on(p, s);
    list_remove(piece_list(p, t), s);
    toggle_keys(p, t, s);
    cell(p, s) = 0;
    p.piece_material -= material_weight(t);
    return t;
}

inline PieceType move(Position& p, SquareOffset from, SquareOffset to) {
    const int32_t mover = cell(p, from);
    const PieceType t = mover >> 25;
    const PieceType v = piece_on(p, to);
    list_rewrite(piece_list(p, t), from, to);
    toggle_keys(p, t, from);
    toggle_keys(p, t, to);
    if (v != NO_PIECE) {
        list_remove(piece_list(p, v), to);
        toggle_keys(p, v, to);
        p.piece_material -= material_weight(v);
    }
    cell(p, from) = 0;
    cell(p, to) = mover;
    return v;
}

inline void unmove(Position& p, SquareOffset at, SquareOffset back, PieceType restored) {
    const int32_t mover = cell(p, at);
    const PieceType t = mover >> 25;
    list_rewrite(piece_list(p, t), at, back);
    toggle_keys(p, t, at);
    toggle_keys(p, t, back);
    cell(p, back) = mover;
    if (restored != NO_PIECE) {
        list_append(piece_list(p, restored), at);
        toggle_keys(p, restored, at);
        cell(p, at) = piece_cell(restored);
        p.piece_material += material_weight(restored);
    } else {
        cell(p, at) = 0;
    }
}

// Castling rights kept when a move touches a square: a right is held only
// while its rook stands on its square, so a move that arrives there
// captures that rook, and a rook leaving it gives the right up.
inline int32_t rights_kept(const Position& p, SquareOffset s) { return p.rights_keep[s >> 2]; }

// King and rook of a castling move leave and land together; either may
// land where the other stood, or stay. The lists are rewritten in place,
// as a plain move would, so that later generation order is the same.
inline void castle_pieces(Position& p, SquareOffset king_from, SquareOffset king_to, SquareOffset rook_from,
                          SquareOffset rook_to) {
    const int32_t king = cell(p, king_from), rook = cell(p, rook_from);
    const PieceType k = king >> 25, r = rook >> 25;
    list_rewrite(piece_list(p, k), king_from, king_to);
    list_rewrite(piece_list(p, r), rook_from, rook_to);
    toggle_keys(p, k, king_from);
    toggle_keys(p, k, king_to);
    toggle_keys(p, r, rook_from);
    toggle_keys(p, r, rook_to);
    cell(p, king_from) = 0;
    cell(p, rook_from) = 0;
    cell(p, king_to) = king;
    cell(p, rook_to) = rook;
}

inline int32_t own_rights(int side) { return side > 0 ? WHITE_RIGHTS : BLACK_RIGHTS; }

// Piece made by each promotion type code.
constexpr PieceType PROMOTED[12] = {0, QUEEN, KNIGHT, BISHOP, 0, 0, 0, 0, 0, 0, 0, ROOK};

// Types that move more than one piece or change a piece's kind; every
// other code (including unknown ones, which act as Normal) is one piece
// moving, possibly capturing.
struct SpecialTypes {
    bool special[256];
    constexpr SpecialTypes() : special{} {
        for (int t : {PromoteQueen, PromoteKnight, PromoteBishop, PromoteRook, EnPassant, CastleQueenSide,
                      CastleKingSide})
            special[t] = true;
    }
};
constexpr SpecialTypes special_types;
inline bool is_special(uint8_t type) { return special_types.special[type]; }

// The moves other than plain ones, kept out of the hot path.
[[gnu::noinline]] PieceType make_special(Position& p, const Move& m) {
    const int side = p.side_to_move;
    const SquareOffset from = m.from, to = m.to;
    switch (m.type) {
        case EnPassant:
            move(p, from, to);
            remove(p, to - 64 * side);
            return NO_PIECE;
        case CastleQueenSide:
        case CastleKingSide:
            castle_pieces(p, from, to, castling_rook_of(p, m), castling_rook_target(from, m.type == CastleKingSide));
            p.castling_rights &= ~own_rights(side);
            return NO_PIECE;
        default: {  // the promotions
            remove(p, from);
            const PieceType captured = put(p, to, side * PROMOTED[m.type]);
            p.castling_rights &= rights_kept(p, to);
            return captured;
        }
    }
}

[[gnu::noinline]] void unmake_special(Position& p, const UndoEntry& e) {
    const Move& m = e.move;
    const int side = p.side_to_move;
    switch (m.type) {
        default:  // the promotions
            if (e.captured != NO_PIECE)
                put(p, m.to, e.captured);
            else
                remove(p, m.to);
            put(p, m.from, PAWN * side);
            break;
        case EnPassant:
            put(p, m.to - 64 * side, -PAWN * side);
            move(p, m.to, m.from);
            break;
        case CastleQueenSide:
        case CastleKingSide:
            castle_pieces(p, m.to, m.from, castling_rook_target(m.from, m.type == CastleKingSide),
                          castling_rook_of(p, m));
            break;
    }
}

}  // namespace

void make_move(Position& p, const Move& m) {
    // 1. Push the move and the state it changes.
    UndoEntry& e = p.undo_stack[++p.undo_top];
    e.move = m;
    e.ep_square = p.ep_square;
    e.castling_rights = p.castling_rights;
    e.reversible_moves = p.reversible_moves;
    // 2. The en-passant chance lasts one ply.
    p.ep_square = 0;
    // 3. Board changes by move type; a move arriving on a castling rook's
    // square takes the right of the rook that stood there.
    PieceType captured;
    const uint8_t type = m.type;
    if (!is_special(type)) [[likely]] {
        captured = move(p, m.from, m.to);
        int32_t keep = rights_kept(p, m.to);
        if (type == RookMoveWithRights)
            keep &= rights_kept(p, m.from);  // only a rook leaving its own square matters
        else if (type == KingMoveWithRights)
            keep &= ~own_rights(p.side_to_move);
        else if (type == DoublePawnPush)
            p.ep_square = m.to;
        p.castling_rights &= keep;
    } else {
        captured = make_special(p, m);
    }
    // 4. and 5. Record the capture; captures and pawn moves are irreversible.
    e.captured = captured;
    p.reversible_moves = (captured != NO_PIECE || m.piece == PAWN || m.piece == -PAWN) ? 0 : p.reversible_moves + 1;
    assert(position_consistent(p));
}

void unmake_move(Position& p) {
    const UndoEntry& e = p.undo_stack[p.undo_top];
    if (!is_special(e.move.type)) [[likely]]
        unmove(p, e.move.to, e.move.from, e.captured);
    else
        unmake_special(p, e);
    p.ep_square = e.ep_square;
    p.castling_rights = e.castling_rights;
    p.reversible_moves = e.reversible_moves;
    --p.undo_top;
    assert(position_consistent(p));
}

void make_unmake_list_order(Position& p, const Move& m) {
    const int side = p.side_to_move;
    switch (m.type) {
        case CastleQueenSide:
        case CastleKingSide:  // both pieces are rewritten in place
            return;
        case EnPassant:
            list_to_end(piece_list(p, -PAWN * side), m.to - 64 * side);
            return;
        default:
            break;
    }
    if (is_special(m.type)) list_to_end(piece_list(p, PAWN * side), m.from);  // the promotions
    const PieceType victim = piece_on(p, m.to);
    if (victim != NO_PIECE) list_to_end(piece_list(p, victim), m.to);
}

PieceType put_piece(Position& p, SquareOffset s, PieceType t) { return put(p, s, t); }
PieceType remove_piece(Position& p, SquareOffset s) { return remove(p, s); }
PieceType move_piece(Position& p, SquareOffset from, SquareOffset to) { return move(p, from, to); }
void unmove_piece(Position& p, SquareOffset at, SquareOffset back, PieceType restored) {
    unmove(p, at, back, restored);
}
