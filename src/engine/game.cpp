#include "engine/game.h"

#include "book/book.h"
#include "eval/tables.h"
#include "movegen/attacks.h"
#include "movegen/movegen.h"
#include "position/make_move.h"
#include "position/fen.h"
#include "position/keys.h"
#include "report/output.h"
#include "search/settings.h"

Move root_moves[MAX_MOVES];
Move* root_moves_end = root_moves;

namespace {

// The search needs room for its own plies above the game position; a game
// that comes close to the top of the undo stack gives up its oldest moves.
// An even number is dropped so that the parity of undo_top (who moved
// first) stays right. Game take-backs go back one ply at most.
constexpr int UNDO_COMPACT_ABOVE = UNDO_STACK_SIZE - 256;
constexpr int UNDO_KEEP = 256;

void compact_undo_stack(Position& p) {
    if (p.undo_top <= UNDO_COMPACT_ABOVE) return;
    int keep = UNDO_KEEP;
    if ((p.undo_top - keep) % 2 != 0) --keep;
    const int first = p.undo_top - keep;  // becomes the base entry
    for (int i = 0; i <= keep; ++i) p.undo_stack[i] = p.undo_stack[first + i];
    p.undo_top = keep;
    p.first_ply += first;  // the move numbers go on
}

// The repetition table holds the positions that can still repeat: those
// since the last capture or pawn move. It is rebuilt from the undo stack
// by taking the reversible moves back on the keys alone (oldest inserted
// first), so a take-back never loses earlier positions of the game and an
// irreversible move leaves only the current position in the table.
void rebuild_repetitions(Position& p) {
    struct Seen {
        uint64_t key;
        int32_t side;
        SquareOffset ep;
        int32_t rights;
    };
    Seen line[UNDO_STACK_SIZE];
    int n = 0;
    uint64_t key = p.position_key;
    int32_t side = p.side_to_move;
    line[n++] = {key, side, p.ep_square, p.castling_rights};
    const int back = p.reversible_moves < p.undo_top ? p.reversible_moves : p.undo_top;
    for (int i = p.undo_top; i > p.undo_top - back; --i) {
        const UndoEntry& e = p.undo_stack[i];
        const Move& m = e.move;
        const PieceType t = m.piece;
        const bool reversible = e.captured == NO_PIECE && t != NO_PIECE && t != PAWN && t != -PAWN &&
                                t >= -KING && t <= KING && !is_promotion(m.type) && m.type != EnPassant;
        if (!reversible) break;
        key ^= keys_of(t, m.from).key[0] ^ keys_of(t, m.to).key[0];
        const PieceType rook = t > 0 ? ROOK : -ROOK;
        if (is_castling(m.type))
            key ^= keys_of(rook, castling_rook_of(p, m)).key[0] ^
                   keys_of(rook, castling_rook_target(m.from, m.type == CastleKingSide)).key[0];
        side = -side;
        line[n++] = {key, side, e.ep_square, e.castling_rights};
    }
    for (uint64_t& slot : p.repetition_table) slot = 0;
    p.repetition_count = 0;
    for (int j = n - 1; j >= 0; --j) repetition_insert_key(p, line[j].key, line[j].side, line[j].ep, line[j].rights);
}

// Keeps, of the generated moves, those the rules of chess allow: the
// mover's king is not left attacked and no king is captured. Moves typed by
// the user are matched against this list, so an illegal move is refused
// instead of corrupting the game, and algebraic text needs no disambiguation
// by a pinned piece.
// The moves are tried on a copy: taking a capture back reorders the piece
// lists, which would change the order of later generated moves.
Move* keep_legal_moves(const Position& p, Move* begin, Move* end) {
    static Position scratch;
    scratch = p;
    Move* kept = begin;
    for (Move* m = begin; m != end; ++m) {
        const PieceType victim = victim_of(scratch, *m);
        if (victim == KING || victim == -KING) continue;
        make_move(scratch, *m);
        const bool legal = !king_attacked(scratch, scratch.side_to_move);
        unmake_move(scratch);
        if (legal) *kept++ = *m;
    }
    return kept;
}

}  // namespace

int read_fen(const char* text) {
    if (parse_fen(current_position, text, chess960.load()) != 0) {
        setup_start_position();
        return 1;
    }
    prepare_root();
    return 0;
}

bool fen_readable(const char* text) {
    static Position trial;
    return parse_fen(trial, text, chess960.load()) == 0;
}

void prepare_root() {
    Position& p = current_position;
    compact_undo_stack(p);
    rebuild_repetitions(p);
    // 1. Tables for this position; they also set the running sum.
    build_eval_tables(p);
    // 2. The root moves, with check flags from freshly marked maps: the move
    // text of a hint or a pondered move shows them.
    root_moves_end = keep_legal_moves(p, root_moves, generate_moves_with_checks(p, root_moves));
}

void setup_start_position() {
    read_fen(START_FEN);
    load_book();
    build_eval_tables(current_position);
    // Table self-check: each white table must mirror the black one.
    check_table_mirror(current_position);
}
