// Helpers shared by the position and move-generation tests: positions from
// FEN on the heap (zeroed, like the global one), move lookup by coordinate
// text, and a snapshot of everything make/unmake must restore.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "movegen/attacks.h"
#include "movegen/movegen.h"
#include "position/fen.h"
#include "position/keys.h"
#include "position/make_move.h"
#include "position/position.h"

namespace fixture {

inline std::unique_ptr<Position> blank_position() { return std::make_unique<Position>(); }

// Keys are drawn once per test program; init_keys is idempotent.
inline void ensure_keys() {
    static const bool done = (init_keys(), true);
    (void)done;
}

inline std::unique_ptr<Position> from_fen(const char* fen) {
    ensure_keys();
    auto p = blank_position();
    EXPECT_EQ(parse_fen(*p, fen), 0) << fen;
    return p;
}

inline SquareOffset sq(const char* name) { return square_at(name[0] - 'a', name[1] - '1'); }

inline std::string square_name(SquareOffset s) {
    return {static_cast<char>('a' + file_of(s)), static_cast<char>('1' + rank_of(s))};
}

inline std::string move_name(const Move& m) {
    if (is_no_move(m)) return "none";
    std::string text = square_name(m.from) + square_name(m.to);
    switch (m.type) {
        case PromoteQueen: return text + "q";
        case PromoteRook: return text + "r";
        case PromoteKnight: return text + "n";
        case PromoteBishop: return text + "b";
        default: return text;
    }
}

inline std::vector<Move> moves_of(Position& p) {
    std::vector<Move> list(MAX_MOVES);
    Move* end = generate_moves(p, list.data());
    list.resize(static_cast<size_t>(end - list.data()));
    return list;
}

inline std::vector<Move> captures_of(const Position& p) {
    std::vector<Move> list(MAX_MOVES);
    Move* end = generate_captures(p, list.data());
    list.resize(static_cast<size_t>(end - list.data()));
    return list;
}

inline std::vector<std::string> names(const std::vector<Move>& list) {
    std::vector<std::string> out;
    for (const Move& m : list) out.push_back(move_name(m));
    return out;
}

// The generated move with this coordinate text; fails the test if absent.
inline Move find_move(Position& p, const std::string& text) {
    for (const Move& m : moves_of(p))
        if (move_name(m) == text) return m;
    ADD_FAILURE() << "move " << text << " not generated";
    return Move{};
}

inline std::string fen_of(const Position& p) {
    char buffer[100];
    write_fen(p, buffer);
    return buffer;
}

// Everything make/unmake keeps, with the piece lists as sorted square sets
// (a piece put back by a take-back is appended, so order may change).
struct Snapshot {
    std::array<int32_t, BOARD_CELLS> board{};
    std::array<std::vector<SquareOffset>, 13> lists;
    uint64_t keys[4]{};
    int32_t material = 0, ep = 0, rights = 0, reversible = 0, side = 0;
    int undo_top = 0;

    explicit Snapshot(const Position& p) {
        std::copy(std::begin(p.board), std::end(p.board), board.begin());
        for (int t = 0; t < 13; ++t) {
            const PieceList& l = p.piece_lists[t];
            lists[t].assign(l.squares, l.squares + l.count);
            std::sort(lists[t].begin(), lists[t].end());
        }
        keys[0] = p.position_key;
        keys[1] = p.pawn_key;
        keys[2] = p.white_piece_key;
        keys[3] = p.black_piece_key;
        material = p.piece_material;
        ep = p.ep_square;
        rights = p.castling_rights;
        reversible = p.reversible_moves;
        side = p.side_to_move;
        undo_top = p.undo_top;
    }
    bool operator==(const Snapshot& o) const {
        return board == o.board && lists == o.lists && std::equal(keys, keys + 4, o.keys) &&
               material == o.material && ep == o.ep && rights == o.rights && reversible == o.reversible &&
               side == o.side && undo_top == o.undo_top;
    }
};

}  // namespace fixture
