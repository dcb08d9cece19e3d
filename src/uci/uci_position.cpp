// The UCI "position" command: a FEN or the start position, then the game's
// moves in coordinate notation, played on the undo stack and the repetition
// table so that the search sees repetitions across the whole game.
#include <cstdlib>
#include <cstring>

#include "engine/game.h"
#include "movegen/attacks.h"
#include "movegen/movegen.h"
#include "position/fen.h"
#include "position/keys.h"
#include "position/make_move.h"
#include "report/output.h"
#include "uci/uci.h"

namespace {

// Plies of game moves the undo stack keeps before the game is set up again
// from a later position, leaving room for the search above it.
constexpr int GAME_PLY_LIMIT = UNDO_STACK_SIZE - SEARCH_UNDO_ROOM - 256;
// Positions that can still repeat lie after the last capture or pawn move;
// more than this many plies back the reversible-move rule has drawn anyway.
constexpr int REPEAT_HORIZON = 110;
constexpr int MAX_FEN_TEXT = 128;

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The board field must describe eight ranks of eight squares, one king per
// side, at most eight pawns and sixteen men per side, and no pawn on the
// first or last rank: the rest of the engine relies on all of it.
bool board_field_sound(const char* board) {
    int rank = 7, file = 0;
    int men[2] = {0, 0}, pawns[2] = {0, 0}, kings[2] = {0, 0};
    for (const char* c = board; *c && !is_blank(*c); ++c) {
        if (*c == '/') {
            if (file != 8 || rank == 0) return false;
            --rank;
            file = 0;
        } else if (*c >= '1' && *c <= '8') {
            file += *c - '0';
            if (file > 8) return false;
        } else {
            const char* letters = "PNBRQKpnbrqk";
            const char* found = std::strchr(letters, *c);
            if (found == nullptr || file >= 8) return false;
            const int colour = found - letters >= 6 ? 1 : 0;
            const char piece = static_cast<char>(*c | 0x20);
            if (piece == 'p' && (rank == 0 || rank == 7)) return false;
            men[colour]++;
            pawns[colour] += piece == 'p';
            kings[colour] += piece == 'k';
            ++file;
        }
    }
    if (rank != 0 || file != 8) return false;
    for (int c = 0; c < 2; ++c)
        if (kings[c] != 1 || pawns[c] > 8 || men[c] > 16) return false;
    return true;
}

// Drops castling rights whose king is off its back rank or whose rook is
// not on its square: the generator trusts the rights.
void drop_unfounded_rights(Position& p) {
    struct Right { int32_t bit; PieceType side; };
    constexpr Right rights[] = {{WHITE_QUEEN_SIDE, 1}, {WHITE_KING_SIDE, 1}, {BLACK_QUEEN_SIDE, -1},
                                {BLACK_KING_SIDE, -1}};
    for (const Right& r : rights) {
        const SquareOffset rook = p.castling_rook[castling_index(r.bit)];
        if (rank_of(king_square(p, r.side)) != rank_of(rook) || piece_on(p, rook) != ROOK * r.side)
            p.castling_rights &= ~r.bit;
    }
}

// The en-passant pawn counts only when an enemy pawn stands beside it.
void drop_idle_ep_square(Position& p) {
    if (p.ep_square == 0) return;
    const SquareOffset s = p.ep_square;
    const PieceType enemy_pawn = PAWN * p.side_to_move;
    const bool beside = (file_of(s) > 0 && piece_on(p, s + WEST) == enemy_pawn) ||
                        (file_of(s) < 7 && piece_on(p, s + EAST) == enemy_pawn);
    const bool pawn_there = piece_on(p, s) == -enemy_pawn && rank_of(s) == (p.side_to_move > 0 ? 4 : 3);
    if (!beside || !pawn_there) p.ep_square = 0;
}

// Sets up the FEN text; false (with the start position set up) when it is
// refused.
bool set_up_fen(const char* text, int halfmove_clock) {
    while (is_blank(*text)) ++text;
    if (!board_field_sound(text) || read_fen(text) != 0) {
        read_fen(START_FEN);
        repetition_insert(current_position);
        return false;
    }
    Position& p = current_position;
    if (king_attacked(p, -p.side_to_move)) {  // the side not to move is in check
        read_fen(START_FEN);
        repetition_insert(current_position);
        return false;
    }
    drop_unfounded_rights(p);
    drop_idle_ep_square(p);
    p.reversible_moves = halfmove_clock < 0 ? 0 : (halfmove_clock > 100 ? 100 : halfmove_clock);
    repetition_insert(p);
    return true;
}

void play_game_move(Position& p, const Move& m) {
    make_move(p, m);
    p.side_to_move = -p.side_to_move;
    repetition_insert(p);
}

// A long game would fill the undo stack: set the game up again from a
// position a little before the last capture or pawn move, replaying the
// plies after it, so that the repetitions that can still happen stay known.
void rebase_game(Position& p) {
    const int keep = p.reversible_moves < REPEAT_HORIZON ? p.reversible_moves : REPEAT_HORIZON;
    Move replay[REPEAT_HORIZON];
    for (int i = keep - 1; i >= 0; --i) {
        replay[i] = top_entry(p).move;
        p.side_to_move = -p.side_to_move;
        unmake_move(p);
    }
    const int reversible = p.reversible_moves;
    const int32_t first_ply = p.first_ply + p.undo_top;  // the move numbers go on
    char fen[MAX_FEN_TEXT];
    write_fen(p, fen);
    read_fen(fen);
    current_position.reversible_moves = reversible;
    current_position.first_ply = first_ply;
    repetition_insert(current_position);
    for (int i = 0; i < keep; ++i) play_game_move(current_position, replay[i]);
}

}  // namespace

char* next_uci_word(char*& cursor) {
    while (*cursor && is_blank(*cursor)) ++cursor;
    if (*cursor == '\0') return nullptr;
    char* word = cursor;
    while (*cursor && !is_blank(*cursor)) ++cursor;
    if (*cursor) *cursor++ = '\0';
    return word;
}

bool uci_find_move(Position& p, const char* text, Move& out) {
    // 1. Squares and promotion letter.
    const size_t length = std::strlen(text);
    if (length != 4 && length != 5) return false;
    for (int i = 0; i < 4; i += 2)
        if (text[i] < 'a' || text[i] > 'h' || text[i + 1] < '1' || text[i + 1] > '8') return false;
    const SquareOffset from = square_at(text[0] - 'a', text[1] - '1');
    SquareOffset to = square_at(text[2] - 'a', text[3] - '1');
    int promotion = Normal;
    if (length == 5) {
        switch (text[4] | 0x20) {
            case 'q': promotion = PromoteQueen; break;
            case 'n': promotion = PromoteKnight; break;
            case 'b': promotion = PromoteBishop; break;
            case 'r': promotion = PromoteRook; break;
            default: return false;
        }
    }
    // 2. The king taking its own rook on its home rank is castling, with
    // that rook. Where the rooks or the king stand off the normal squares,
    // it is the only way to write castling: "b1c1" is then a king step.
    const PieceType mover = piece_on(p, from);
    const SquareOffset rook = to;
    const bool castle_text =
        mover == KING * p.side_to_move && piece_on(p, to) == ROOK * p.side_to_move && rank_of(from) == rank_of(to);
    if (castle_text) to = castling_king_target(from, file_of(to) > file_of(from));

    // 3. The generated move with these squares, then the legality test.
    Move list[MAX_MOVES];
    Move* end = generate_moves(p, list);
    for (Move* m = list; m < end; ++m) {
        if (m->from != from || m->to != to) continue;
        if (castle_text ? !is_castling(m->type) || castling_rook_of(p, *m) != rook
                        : is_castling(m->type) && p.shuffled_castling)
            continue;
        if (is_promotion(m->type) ? m->type != promotion : promotion != Normal) continue;
        make_move(p, *m);
        const bool legal = !king_attacked(p, p.side_to_move);
        unmake_move(p);
        if (!legal) return false;
        out = *m;
        return true;
    }
    return false;
}

void uci_set_position(char* arguments) {
    char* cursor = arguments;
    char* word = next_uci_word(cursor);
    bool board_set = false;

    // 1. The position: the start position or a FEN of up to six fields.
    if (word != nullptr && std::strcmp(word, "startpos") == 0) {
        board_set = set_up_fen(START_FEN, 0);
        word = next_uci_word(cursor);
    } else if (word != nullptr && std::strcmp(word, "fen") == 0) {
        char fen[MAX_FEN_TEXT] = "";
        size_t used = 0;
        int fields = 0, halfmove_clock = 0;
        bool fits = true;
        while ((word = next_uci_word(cursor)) != nullptr && std::strcmp(word, "moves") != 0) {
            const size_t length = std::strlen(word);
            if (used + length + 2 > sizeof fen) fits = false;
            if (!fits) continue;
            if (used) fen[used++] = ' ';
            std::memcpy(fen + used, word, length + 1);
            used += length;
            if (++fields == 5) halfmove_clock = std::atoi(word);
        }
        board_set = fits && fields > 0 && set_up_fen(fen, halfmove_clock);
        if (!board_set) {
            if (!fits || fields == 0) set_up_fen(START_FEN, 0);
            engine_print("info string invalid FEN, start position set up\n");
        }
    } else {
        engine_print("info string position needs startpos or fen\n");
        return;
    }

    // 2. The game's moves, each legal in the position before it.
    if (board_set && word != nullptr && std::strcmp(word, "moves") == 0) {
        Position& p = current_position;
        while ((word = next_uci_word(cursor)) != nullptr) {
            Move move;
            if (!uci_find_move(p, word, move)) {
                engine_print("info string illegal move %.16s, later moves ignored\n", word);
                break;
            }
            play_game_move(p, move);
            if (p.undo_top >= GAME_PLY_LIMIT) rebase_game(p);
        }
    }
    prepare_root();
}
