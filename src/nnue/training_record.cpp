/*
 * Packs a position into a fixed-size record and unpacks its pieces again. Both directions visit
 * occupied squares in ascending order, so the nth set occupancy bit pairs with the nth nibble. The
 * header check compares against a freshly written header, so writer and reader agree.
 */
#include "nnue/training_record.h"

#include <cstring>

namespace nnue {

namespace {

// PieceType (rook 1, bishop 2, queen 3, knight 4, pawn 5, king 6) to the
// record's kind.
constexpr int KIND_OF_TYPE[7] = {-1, 3, 2, 4, 1, 0, 5};

}  // namespace

TrainingRecord encode_position(const Position& p, int fullmove) {
    TrainingRecord r{};
    int n = 0;
    for (int sq = 0; sq < 64; ++sq) {
        const PieceType t = piece_on(p, square_at(sq & 7, sq >> 3));
        if (t == NO_PIECE) continue;
        const int code = (t < 0 ? 6 : 0) + KIND_OF_TYPE[t < 0 ? -t : t];
        r.occupancy |= uint64_t{1} << sq;
        // OR-ing relies on the record starting zeroed; the third piece (n = 2) takes the low
        // nibble of pieces[1].
        r.pieces[n / 2] |= static_cast<uint8_t>(code << (4 * (n & 1)));
        ++n;
    }
    int ep = NO_EP_SQUARE;
    if (p.ep_square != 0) {
        // ep_square holds the pawn that just double-stepped; the target is behind it.
        const int file = file_of(p.ep_square), rank = rank_of(p.ep_square);
        // A pawn on e4 (rank 3, file 4) gives 2 * 8 + 4 = 20, which is e3.
        ep = (rank == 3 ? 2 : 5) * 8 + file;
    }
    r.side_and_ep = static_cast<uint8_t>((p.side_to_move < 0 ? 0x80 : 0) | ep);
    r.halfmove = static_cast<uint8_t>(p.reversible_moves > 255 ? 255 : p.reversible_moves);
    r.fullmove = static_cast<uint16_t>(fullmove < 0 ? 0 : (fullmove > 65535 ? 65535 : fullmove));
    return r;
}

int decode_pieces(const TrainingRecord& r, RecordPiece out[32]) {
    // Checked before the loop because 16 bytes hold only 32 nibbles and out has 32 entries.
    if (__builtin_popcountll(r.occupancy) > 32) return -1;
    int n = 0;
    uint64_t occ = r.occupancy;
    while (occ) {
        const int sq = __builtin_ctzll(occ);
        // Clears the lowest set bit, so squares come out ascending.
        occ &= occ - 1;
        const int code = (r.pieces[n / 2] >> (4 * (n & 1))) & 15;
        if (code >= 12) return -1;
        out[n] = {sq, code >= 6 ? 1 : 0, code % 6};
        ++n;
    }
    return n;
}

void write_training_header(uint8_t out[TRAINING_HEADER_SIZE]) {
    std::memset(out, 0, TRAINING_HEADER_SIZE);
    std::memcpy(out, TRAINING_MAGIC, 4);
    const uint32_t version = TRAINING_VERSION, size = TRAINING_RECORD_SIZE;
    std::memcpy(out + 4, &version, 4);
    std::memcpy(out + 8, &size, 4);
}

bool training_header_valid(const uint8_t in[TRAINING_HEADER_SIZE]) {
    uint8_t expected[TRAINING_HEADER_SIZE];
    write_training_header(expected);
    // Nonzero padding bytes also fail.
    return std::memcmp(in, expected, TRAINING_HEADER_SIZE) == 0;
}

}  // namespace nnue
