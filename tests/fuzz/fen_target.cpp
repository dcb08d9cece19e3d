// FEN and X-FEN: the first byte's low bit reads the rest as Chess960. A
// position the reader takes must be consistent, written back and read
// again to the same text and keys, and every generated move must make and
// unmake cleanly, with the legality test, the legal-move list and the
// capture generator agreeing with make/unmake, one ply and two deep.
#include <cstring>

#include "fuzz_support.h"
#include "fuzz_targets.h"
#include "movegen/attacks.h"
#include "movegen/legal.h"
#include "movegen/movegen.h"
#include "position/fen.h"
#include "position/make_move.h"

namespace fuzz {

namespace {

// What make/unmake must restore (the piece lists may change order).
struct Snapshot {
    int32_t board[BOARD_CELLS];
    uint64_t keys[4];
    int32_t rights, side, reversible, material, undo_top;
    SquareOffset ep;
};

Snapshot snapshot(const Position& p) {
    Snapshot s;
    std::memcpy(s.board, p.board, sizeof s.board);
    s.keys[0] = p.position_key;
    s.keys[1] = p.pawn_key;
    s.keys[2] = p.white_piece_key;
    s.keys[3] = p.black_piece_key;
    s.rights = p.castling_rights;
    s.side = p.side_to_move;
    s.reversible = p.reversible_moves;
    s.material = p.piece_material;
    s.undo_top = p.undo_top;
    s.ep = p.ep_square;
    return s;
}

bool same(const Snapshot& a, const Snapshot& b) {
    return std::memcmp(a.board, b.board, sizeof a.board) == 0 && std::memcmp(a.keys, b.keys, sizeof a.keys) == 0 &&
           a.rights == b.rights && a.side == b.side && a.reversible == b.reversible && a.material == b.material &&
           a.undo_top == b.undo_top && a.ep == b.ep;
}

bool listed(const Move* begin, const Move* end, const Move& m) {
    for (const Move* g = begin; g != end; ++g)
        if (same_move(*g, m)) return true;
    return false;
}

// The capture generator marks no moves that lose castling rights: a capture
// is matched by its squares and its promotion.
bool capture_listed(const Move* begin, const Move* end, const Move& c) {
    for (const Move* g = begin; g != end; ++g)
        if (g->from == c.from && g->to == c.to && (g->type == PromoteQueen) == (c.type == PromoteQueen)) return true;
    return false;
}

// The legal moves of the side to move by make/unmake, every one checked;
// `deeper` also checks each reply position one ply further.
int check_moves(Position& p, bool deeper) {
    const int side = p.side_to_move;
    const Snapshot before = snapshot(p);
    const KingSafety safety = king_safety(p);
    Move list[MAX_MOVES];
    Move* const end = generate_moves(p, list);
    check(end - list <= MAX_MOVES, "move list overflow");
    int legal = 0;
    Move legal_list[MAX_MOVES];
    for (Move* m = list; m != end; ++m) {
        make_move(p, *m);
        check(position_consistent(p), "inconsistent after make_move");
        const bool ok = !king_attacked(p, side);
        if (ok) legal_list[legal++] = *m;
        if (ok && deeper) {
            p.side_to_move = -side;
            check_moves(p, false);
            p.side_to_move = side;
        }
        unmake_move(p);
        check(same(before, snapshot(p)), "unmake_move does not restore the position");
        check(position_consistent(p), "inconsistent after unmake_move");
        check(move_is_legal(p, safety, *m) == ok, "the legality test disagrees with make/unmake");
    }
    Move generated[MAX_MOVES];
    Move* const generated_end = generate_legal_moves(p, generated);
    check(generated_end - generated == legal, "generate_legal_moves counts another number");
    for (int i = 0; i < legal; ++i) check(listed(generated, generated_end, legal_list[i]), "a legal move is missing");
    check(count_legal_moves(p) == legal, "count_legal_moves counts another number");
    Move captures[MAX_MOVES];
    Move* const captures_end = generate_captures(p, captures);
    for (Move* c = captures; c != captures_end; ++c)
        if (!capture_listed(list, end, *c)) fail("a capture that generate_moves does not list: %d-%d type %d", c->from, c->to, c->type);
    check(same(before, snapshot(p)), "the generators changed the position");
    return legal;
}

}  // namespace

int fen_target(const uint8_t* data, size_t size) {
    init_core();
    if (size == 0) return 0;
    const bool chess960 = (data[0] & 1) != 0;
    const std::string text = text_of(data + 1, size - 1);
    static Position p, again;
    if (parse_fen(p, text.c_str(), chess960) != 0) return 0;
    check(position_consistent(p), "inconsistent after parse_fen");

    char written[128], rewritten[128];
    const char* end = write_fen(p, written);
    check(end - written < 90, "write_fen wrote past its 90 bytes");
    check(parse_fen(again, written, chess960) == 0, "the written FEN is refused");
    write_fen(again, rewritten);
    check(std::strcmp(written, rewritten) == 0, "the written FEN does not read back to itself");
    check(again.position_key == p.position_key && again.pawn_key == p.pawn_key &&
              again.white_piece_key == p.white_piece_key && again.black_piece_key == p.black_piece_key,
          "the written FEN reads back to other keys");

    // A side to move that could take the king is no position to play from.
    if (king_attacked(p, -p.side_to_move)) return 0;
    check_moves(p, true);
    return 0;
}

}  // namespace fuzz
