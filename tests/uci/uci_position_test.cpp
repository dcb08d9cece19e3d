// Coordinate move input and the "position" command: castling, en passant,
// promotion, illegal moves, FEN fields, repetitions across the game and
// games longer than the undo stack.
#include <string>

#include "movegen/attacks.h"
#include "position/make_move.h"
#include "uci_fixture.h"

namespace {

using namespace uci_fixture;

// One row of the move input table: the text is looked up in the position of `fen`. `type` and `to`
// are read only when `legal` is true. For castling `to` is the square the king lands on, even when
// the text names the rook's square.
struct MoveCase {
    const char* name;
    const char* fen;
    const char* text;
    bool legal;
    int type;  // expected MoveType when legal
    const char* to;
};

// These positions stop after the en passant field, so read_fen has to accept a FEN without the two
// move counters.
constexpr const char* CASTLING = "r3k2r/pppppppp/8/8/8/8/PPPPPPPP/R3K2R w KQkq -";
constexpr const char* CASTLING_BLACK = "r3k2r/pppppppp/8/8/8/8/PPPPPPPP/R3K2R b KQkq -";
// The rook on f8 looks down the open file to f1, which the king would cross on its way to g1. Both
// rights are still present, so only the attack forbids e1g1; d1 and c1 are free for the other
// side.
constexpr const char* F1_ATTACKED = "5rk1/8/8/8/8/8/8/R3K2R w KQ -";
constexpr const char* EN_PASSANT = "4k3/8/8/3pP3/8/8/8/4K3 w - d6";
// The pawn on e7 can push to e8 or take the rook on d8, so one position serves both kinds of
// promotion.
constexpr const char* PROMOTION = "3r2k1/4P3/8/8/8/8/8/4K3 w - -";
// The bishop on e2 shields its king on e1 from the rook on e7. It may not leave the file, and as a
// bishop it cannot move along it, so it has no legal move.
constexpr const char* PINNED = "4k3/4r3/8/8/8/8/4B3/4K3 w - -";

// Castling is accepted in two spellings, e1g1 and king takes rook e1h1, with the same result. A
// promotion needs its letter, in either case, and does not default to a queen; squares must be
// lower case. In king_into_check the move is legal: no black piece attacks f1.
const MoveCase move_cases[] = {
    {"double_push", START_FEN, "e2e4", true, DoublePawnPush, "e4"},
    {"knight", START_FEN, "g1f3", true, Normal, "f3"},
    {"pawn_three_squares", START_FEN, "e2e5", false, 0, ""},
    {"own_piece_blocks", START_FEN, "f1c4", false, 0, ""},
    {"empty_from_square", START_FEN, "e4e5", false, 0, ""},
    {"opponent_piece", START_FEN, "e7e5", false, 0, ""},
    {"castle_king_side", CASTLING, "e1g1", true, CastleKingSide, "g1"},
    {"castle_queen_side", CASTLING, "e1c1", true, CastleQueenSide, "c1"},
    {"castle_as_king_takes_rook", CASTLING, "e1h1", true, CastleKingSide, "g1"},
    {"castle_queen_side_as_king_takes_rook", CASTLING, "e1a1", true, CastleQueenSide, "c1"},
    {"black_castles", CASTLING_BLACK, "e8g8", true, CastleKingSide, "g8"},
    {"castle_through_attacked_square", F1_ATTACKED, "e1g1", false, 0, ""},
    {"castle_other_side_free", F1_ATTACKED, "e1c1", true, CastleQueenSide, "c1"},
    {"en_passant", EN_PASSANT, "e5d6", true, EnPassant, "d6"},
    {"en_passant_wrong_side", EN_PASSANT, "e5f6", false, 0, ""},
    {"promote_queen", PROMOTION, "e7e8q", true, PromoteQueen, "e8"},
    {"promote_knight", PROMOTION, "e7e8n", true, PromoteKnight, "e8"},
    {"promote_bishop", PROMOTION, "e7e8b", true, PromoteBishop, "e8"},
    {"promote_rook", PROMOTION, "e7e8r", true, PromoteRook, "e8"},
    {"promote_capturing", PROMOTION, "e7d8q", true, PromoteQueen, "d8"},
    {"promotion_letter_upper_case", PROMOTION, "e7e8Q", true, PromoteQueen, "e8"},
    {"promotion_without_letter", PROMOTION, "e7e8", false, 0, ""},
    {"promotion_to_king", PROMOTION, "e7e8k", false, 0, ""},
    {"letter_on_a_plain_move", START_FEN, "e2e4q", false, 0, ""},
    {"pinned_piece", PINNED, "e2d3", false, 0, ""},
    {"pinned_piece_along_the_pin", PINNED, "e2e3", false, 0, ""},
    {"king_into_check", PINNED, "e1f1", true, Normal, "f1"},
    {"king_onto_attacked_file", "4k3/4r3/8/8/8/8/8/3K4 w - -", "d1e1", false, 0, ""},
    {"empty_text", START_FEN, "", false, 0, ""},
    {"too_short", START_FEN, "e2", false, 0, ""},
    {"too_long", START_FEN, "e2e4e5", false, 0, ""},
    {"file_out_of_range", START_FEN, "i2i4", false, 0, ""},
    {"rank_out_of_range", START_FEN, "e0e4", false, 0, ""},
    {"upper_case_squares", START_FEN, "E2E4", false, 0, ""},
    {"null_move", START_FEN, "0000", false, 0, ""},
};

class MoveInput : public ::testing::TestWithParam<MoveCase> {};

TEST_P(MoveInput, FindsExactlyTheLegalMove) {
    ensure_engine();
    const MoveCase& c = GetParam();
    ASSERT_EQ(read_fen(c.fen), 0);
    // The text and the key are both kept, because a lookup that tries moves on the position has to
    // restore the board and its incremental key alike.
    const std::string before = game_fen();
    const uint64_t key = current_position.position_key;
    Move move{};
    EXPECT_EQ(uci_find_move(current_position, c.text, move), c.legal) << c.text;
    // After a refusal nothing is expected of the contents of `move`.
    if (c.legal) {
        EXPECT_EQ(move.type, c.type);
        EXPECT_EQ(move.to, sq(c.to));
    }
    EXPECT_EQ(game_fen(), before) << "the position is left as it was";
    EXPECT_EQ(current_position.position_key, key);
    // A move made during the lookup and not taken back would leave an entry here.
    EXPECT_EQ(current_position.undo_top, 0);
}

// The row's name becomes part of the test's name, so it must be unique in its table and made of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Uci, MoveInput, ::testing::ValuesIn(move_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// One "position" command without its first word, and the game it must leave. The expected FEN has
// four fields, since write_fen leaves out the move counters; those are tested separately below.
struct PositionCase {
    const char* name;
    const char* arguments;
    const char* fen;        // write_fen of the result
    bool info_string;       // an "info string" complaint is printed
};

// A bad move ends the list but keeps the moves before it: after "e2e4 e2e4 d7d5" only the first is
// on the board. A refused FEN gives the start position and its moves are dropped. A double push in
// the list writes its en passant square even if no pawn can take there, as e3 after e2e4, while an
// idle one read from a FEN is dropped.
const PositionCase position_cases[] = {
    {"start", "startpos", START_FEN, false},
    {"start_with_moves", "startpos moves e2e4 e7e5 g1f3",
     "rnbqkbnr/pppp1ppp/8/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R b KQkq -", false},
    {"castling_king_side", "startpos moves e2e4 e7e5 g1f3 b8c6 f1c4 g8f6 e1g1",
     "r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQ1RK1 b kq -", false},
    {"castling_queen_side_black", "fen r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1 moves e8c8",
     "2kr3r/8/8/8/8/8/8/R3K2R w KQ -", false},
    {"en_passant_capture", "startpos moves e2e4 a7a6 e4e5 d7d5 e5d6",
     "rnbqkbnr/1pp1pppp/p2P4/8/8/8/PPPP1PPP/RNBQKBNR b KQkq -", false},
    {"en_passant_square_kept", "startpos moves e2e4 a7a6 e4e5 d7d5",
     "rnbqkbnr/1pp1pppp/p7/3pP3/8/8/PPPP1PPP/RNBQKBNR w KQkq d6", false},
    {"promotion_then_reply", "fen 8/P6k/8/8/8/8/8/K7 w - - 0 1 moves a7a8q h7g7",
     "Q7/6k1/8/8/8/8/8/K7 w - -", false},
    {"under_promotion", "fen 8/P6k/8/8/8/8/8/K7 w - - 0 1 moves a7a8n", "N7/7k/8/8/8/8/8/K7 b - -", false},
    {"fen_with_moves_keyword_only", "fen 4k3/8/8/8/8/8/8/4K3 w - - 0 1 moves", "4k3/8/8/8/8/8/8/4K3 w - -", false},
    {"illegal_move_ends_the_list", "startpos moves e2e4 e2e4 d7d5",
     "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3", true},
    {"garbage_move_ends_the_list", "startpos moves e2e4 xyz e7e5",
     "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3", true},
    {"bad_board_character", "fen rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNX w KQkq - 0 1 moves e2e4", START_FEN, true},
    {"no_kings", "fen 8/8/8/8/8/8/8/8 w - - 0 1", START_FEN, true},
    {"two_white_kings", "fen 4k3/8/8/8/8/8/8/2K1K3 w - - 0 1", START_FEN, true},
    {"nine_files_in_a_rank", "fen 4k3/8/8/8/8/8/8/4K4 w - - 0 1", START_FEN, true},
    {"nine_ranks", "fen 4k3/8/8/8/8/8/8/8/4K3 w - - 0 1", START_FEN, true},
    {"pawn_on_first_rank", "fen 4k3/8/8/8/8/8/8/P3K3 w - - 0 1", START_FEN, true},
    {"side_not_to_move_in_check", "fen 4k3/8/8/8/8/8/8/4R1K1 w - - 0 1", START_FEN, true},
    {"fen_without_fields", "fen", START_FEN, true},
    {"unfounded_castling_rights_dropped", "fen 4k3/8/8/8/8/8/8/4K3 w KQkq - 0 1", "4k3/8/8/8/8/8/8/4K3 w - -", false},
    {"idle_en_passant_square_dropped", "fen 4k3/8/8/8/4P3/8/8/4K3 b - e3 0 1", "4k3/8/8/8/4P3/8/8/4K3 b - -", false},
    {"carriage_return_and_tabs", "startpos\tmoves e2e4\r", "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3", false},
};

class PositionCommand : public ::testing::TestWithParam<PositionCase> {};

TEST_P(PositionCommand, SetsUpTheGame) {
    ensure_engine();
    const PositionCase& c = GetParam();
    // Many rows expect the start position, so the game must stand elsewhere beforehand to show
    // that the command really set it.
    set_position("fen 4k3/8/8/8/8/8/8/4K2R w K - 0 1");  // something else first
    // The capture begins after the preparing command, so only output of the command under test is
    // judged.
    CapturedOutput out;
    set_position(c.arguments);
    EXPECT_EQ(game_fen(), c.fen);
    // Checked both ways: accepted input must not print a complaint either.
    EXPECT_EQ(out.text().find("info string") != std::string::npos, c.info_string) << out.text();
    // The root moves belong to the new position.
    EXPECT_GT(root_moves_end - root_moves, 0);
}

INSTANTIATE_TEST_SUITE_P(Uci, PositionCommand, ::testing::ValuesIn(position_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(UciPosition, HalfMoveClockIsReadAndCounted) {
    ensure_engine();
    set_position("fen 4k3/8/8/8/8/8/8/R3K3 w Q - 37 60 moves a1a2 e8d8");
    // 37 from the FEN and two quiet moves make 39. The rook move gives up the castling right, but
    // that does not reset the count.
    EXPECT_EQ(current_position.reversible_moves, 39);
    set_position("fen 4k3/8/8/8/8/8/8/R3K3 w Q - 37 60");
    EXPECT_EQ(current_position.reversible_moves, 37);
    set_position("startpos moves g1f3 g8f6 e2e4");
    EXPECT_EQ(current_position.reversible_moves, 0) << "a pawn move resets it";
}

// Plays `text` on the game position and reports whether the position it
// reaches was already in the game's repetition table.
bool reaches_known_position(const char* text) {
    // Call it after set_position. It leaves the move played on the game position, so a test sets
    // the position again before the next question.
    Move move{};
    // EXPECT rather than ASSERT, because a fatal assertion can only be used in a function that
    // returns void.
    EXPECT_TRUE(uci_find_move(current_position, text, move)) << text;
    make_move(current_position, move);
    // make_move leaves the side to move as it was, so the caller turns it over before the position
    // is looked up.
    current_position.side_to_move = -current_position.side_to_move;
    // A result of 1 is taken to mean that the position was already in the table.
    const bool known = repetition_insert(current_position) == 1;
    return known;
}

TEST(UciPosition, RepetitionsAcrossTheGameAreSeen) {
    ensure_engine();
    // The knight tour returns to the start position: it is on the game line.
    set_position("startpos moves g1f3 g8f6 f3g1");
    EXPECT_TRUE(reaches_known_position("f6g8"));
    // The position after 1. Nf3 is known two moves later as well.
    set_position("startpos moves g1f3 g8f6 f3g1 f6g8");
    EXPECT_TRUE(reaches_known_position("g1f3"));
    // A fresh position is not.
    set_position("startpos moves g1f3 g8f6 f3g1");
    EXPECT_FALSE(reaches_known_position("f6h5"));
}

TEST(UciPosition, GameLongerThanTheUndoStack) {
    ensure_engine();
    // 1200 plies of knight moves, then a pawn move and more shuffling: the
    // game must fit under the search's room, still know its repetitions and
    // number its moves on.
    std::string moves = "startpos moves";
    // 300 rounds of 4 plies, each ending in the start position with every castling right intact,
    // as only knights move.
    for (int i = 0; i < 300; ++i) moves += " g1f3 g8f6 f3g1 f6g8";
    moves += " e2e4 b8c6 g1f3 c6b8 f3g1";
    set_position(moves);
    EXPECT_EQ(game_fen(), "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq -");
    // However long the game, the undo stack must still hold the search's own moves and 64 entries
    // more.
    EXPECT_LE(current_position.undo_top + SEARCH_UNDO_ROOM + 64, UNDO_STACK_SIZE);
    // The pawn move e2e4 resets the count and the four knight moves after it bring it to 4.
    EXPECT_EQ(current_position.reversible_moves, 4);
    // 1204 plies are 602 full moves; ply 1205 is White's 603rd, and Black's reply still belongs to
    // that number.
    EXPECT_EQ(move_number(current_position), 603) << "the move numbers go on: 1205 plies played";
    EXPECT_TRUE(reaches_known_position("b8c6")) << "the position after 2... Nc6 occurred before";
}

TEST(UciPosition, LongGameWithoutCapturesStaysSound) {
    ensure_engine();
    std::string moves = "startpos moves";
    // 2000 plies without a capture or pawn move, so here no irreversible move ever allows the
    // history to be cut.
    for (int i = 0; i < 500; ++i) moves += " b1c3 b8c6 c3b1 c6b8";
    set_position(moves);
    EXPECT_EQ(game_fen(), START_FEN);
    EXPECT_LE(current_position.undo_top + SEARCH_UNDO_ROOM + 64, UNDO_STACK_SIZE);
    // The position after b1c3 occurred in each round, so it must still be known at the end of the
    // game.
    EXPECT_TRUE(reaches_known_position("b1c3"));
}

TEST(UciPosition, UnknownSubcommandLeavesThePosition) {
    ensure_engine();
    set_position("startpos moves e2e4");
    const std::string before = game_fen();
    CapturedOutput out;
    // e7e5 would be legal here, so an unchanged position shows that the moves were ignored too.
    // Unlike a refused FEN, an unknown word does not reset the game to the start position.
    set_position("somewhere moves e7e5");
    EXPECT_EQ(game_fen(), before);
    EXPECT_NE(out.text().find("info string"), std::string::npos);
}

TEST(UciPosition, VeryLongFenFieldIsRefused) {
    ensure_engine();
    CapturedOutput out;
    // The longest proper board field has 64 pieces and 7 slashes, 71 characters, so 400 are far
    // beyond it. e2e4 is legal from the start position, so it would show in the result if it were
    // played.
    set_position("fen " + std::string(400, '1') + " w - - 0 1 moves e2e4");
    EXPECT_EQ(game_fen(), START_FEN) << "the moves after a refused FEN are not played";
    EXPECT_NE(out.text().find("info string"), std::string::npos);
}

}  // namespace
