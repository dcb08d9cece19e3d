// The training data reader: the input is a data file. Every record read
// is decoded; a record the decoder takes must list its occupied squares in
// order with real pieces, and, when its pieces make a board (one king a
// side, no pawn on the first or last rank), that board read as a FEN must
// encode back to the same occupancy and piece codes.
#include <cstring>
#include <string>

#include "fuzz_support.h"
#include "fuzz_targets.h"
#include "nnue/training_record.h"
#include "position/fen.h"

namespace fuzz {

namespace {

constexpr char LETTERS[2][7] = {"PNBRQK", "pnbrqk"};

// The record's board as a FEN board field, or "" when it is no board.
std::string board_of(const nnue::RecordPiece* pieces, int n) {
    char grid[64] = {};
    int kings[2] = {0, 0};
    for (int i = 0; i < n; ++i) {
        const nnue::RecordPiece& q = pieces[i];
        if (q.kind == 0 && (q.square < 8 || q.square >= 56)) return "";
        if (q.kind == 5) ++kings[q.colour];
        grid[q.square] = LETTERS[q.colour][q.kind];
    }
    if (kings[0] != 1 || kings[1] != 1) return "";
    std::string board;
    for (int rank = 7; rank >= 0; --rank) {
        int empty = 0;
        for (int file = 0; file < 8; ++file) {
            const char c = grid[rank * 8 + file];
            if (c == 0) {
                ++empty;
                continue;
            }
            if (empty) board += static_cast<char>('0' + empty);
            empty = 0;
            board += c;
        }
        if (empty) board += static_cast<char>('0' + empty);
        if (rank) board += '/';
    }
    return board;
}

void check_record(const nnue::TrainingRecord& r) {
    nnue::RecordPiece pieces[32];
    const int n = nnue::decode_pieces(r, pieces);
    if (n < 0) return;
    check(n == __builtin_popcountll(r.occupancy), "the decoder lost pieces");
    for (int i = 0; i < n; ++i) {
        check(pieces[i].square >= 0 && pieces[i].square < 64 && (r.occupancy >> pieces[i].square & 1),
              "a piece off the occupied squares");
        check(i == 0 || pieces[i].square > pieces[i - 1].square, "the pieces are not in square order");
        check(pieces[i].colour >= 0 && pieces[i].colour <= 1 && pieces[i].kind >= 0 && pieces[i].kind <= 5,
              "a piece of no colour or kind");
    }
    const std::string board = board_of(pieces, n);
    if (board.empty()) return;
    static Position p;
    const std::string fen = board + (nnue::black_to_move(r) ? " b - -" : " w - -");
    if (parse_fen(p, fen.c_str()) != 0) return;  // more pieces of a kind than the engine holds
    const nnue::TrainingRecord again = nnue::encode_position(p, r.fullmove);
    check(again.occupancy == r.occupancy, "the board encodes to another occupancy");
    nnue::RecordPiece decoded[32];
    check(nnue::decode_pieces(again, decoded) == n, "the board encodes to another count");
    for (int i = 0; i < n; ++i)
        check(decoded[i].colour == pieces[i].colour && decoded[i].kind == pieces[i].kind,
              "the board encodes to other pieces");
    check(nnue::black_to_move(again) == nnue::black_to_move(r), "the board encodes another side to move");
}

}  // namespace

int training_data_target(const uint8_t* data, size_t size) {
    init_core();
    static MemoryFile file;
    file.set(data, size);
    size_t cut = 0;
    long seen = 0;
    const long count = nnue::read_training_file(
        file.path().c_str(),
        [&seen](const nnue::TrainingRecord& r) {
            ++seen;
            check_record(r);
        },
        &cut);
    if (size < nnue::TRAINING_HEADER_SIZE) check(count == -1, "a file without a header is read");
    if (count < 0) return 0;
    check(count == seen, "the count is not the records read");
    check(nnue::TRAINING_HEADER_SIZE + count * nnue::TRAINING_RECORD_SIZE + cut == size,
          "records and the cut part do not make up the file");
    return 0;
}

}  // namespace fuzz
