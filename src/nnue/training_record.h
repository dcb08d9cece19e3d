// The training data file: a 32-byte header, then 32-byte position records,
// appended by any number of writers. The trainer (tools/nnue/train.py) reads
// the same layout; every field is little-endian.
//
// Header: "KRTD" magic, uint32 version, uint32 record size (32), then zeros.
// Record:
//   bytes  0- 7  occupancy, bit s set when square s (a1 = 0, h8 = 63) holds a piece
//   bytes  8-23  a 4-bit piece code per occupied square, in square order, low
//                nibble first: colour * 6 + kind (kind pawn 0, knight 1,
//                bishop 2, rook 3, queen 4, king 5; colour White 0, Black 1)
//   byte  24     bit 7: Black to move; bits 0-6: en-passant target square, 64 for none
//   byte  25     halfmove clock (capped at 255)
//   bytes 26-27  fullmove number
//   bytes 28-29  search score in centipawns, side to move's view (int16)
//   byte  30     game result for the side to move: 0 loss, 1 draw, 2 win
//   byte  31     0
// A file whose length is not the header plus whole records ends in a record
// cut off by an interrupted writer: readers take the whole records before it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "position/position.h"

namespace nnue {

constexpr char TRAINING_MAGIC[4] = {'K', 'R', 'T', 'D'};
constexpr uint32_t TRAINING_VERSION = 1;
constexpr size_t TRAINING_HEADER_SIZE = 32;
constexpr size_t TRAINING_RECORD_SIZE = 32;
constexpr int NO_EP_SQUARE = 64;

enum GameResult : uint8_t { RESULT_LOSS = 0, RESULT_DRAW = 1, RESULT_WIN = 2 };

struct TrainingRecord {
    uint64_t occupancy;
    uint8_t pieces[16];
    uint8_t side_and_ep;
    uint8_t halfmove;
    uint16_t fullmove;
    int16_t score;
    uint8_t result;
    uint8_t spare;
};
static_assert(sizeof(TrainingRecord) == TRAINING_RECORD_SIZE, "records are 32 bytes");

// One piece of a decoded record.
struct RecordPiece {
    int square;  // 0..63
    int colour;  // 0 White, 1 Black
    int kind;    // 0 pawn .. 5 king
};

// The position's board, side to move, en-passant square and clocks; the
// score and result are the caller's.
TrainingRecord encode_position(const Position& p, int fullmove);
// The pieces of a record in square order; returns their number (at most
// 32), or -1 for a corrupt record: a piece code above 11 (12-15 name no
// piece) or more than 32 occupied squares.
int decode_pieces(const TrainingRecord& r, RecordPiece out[32]);
inline bool black_to_move(const TrainingRecord& r) { return (r.side_and_ep & 0x80) != 0; }

void write_training_header(uint8_t out[TRAINING_HEADER_SIZE]);
bool training_header_valid(const uint8_t in[TRAINING_HEADER_SIZE]);

// Reads a whole file: the header is checked, then every whole record goes to
// `sink(record)`. Returns the number of records, or -1 when the file cannot
// be opened or its header is wrong; `cut_bytes` gets the length of a record
// cut off at the end (0 when the file ends on a whole record).
template <typename Sink>
long read_training_file(const char* path, Sink&& sink, size_t* cut_bytes = nullptr) {
    std::FILE* f = std::fopen(path, "rb");
    if (!f) return -1;
    uint8_t header[TRAINING_HEADER_SIZE];
    if (std::fread(header, 1, sizeof header, f) != sizeof header || !training_header_valid(header)) {
        std::fclose(f);
        return -1;
    }
    long count = 0;
    TrainingRecord r;
    size_t got;
    while ((got = std::fread(&r, 1, sizeof r, f)) == sizeof r) {
        sink(r);
        ++count;
    }
    if (cut_bytes) *cut_bytes = got;
    std::fclose(f);
    return count;
}

}  // namespace nnue
