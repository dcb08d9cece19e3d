// The training data file: records of positions, written, read back,
// appended, and cut off by an interrupted writer.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

#include "nnue/training_record.h"
#include "position/fen.h"
#include "position/keys.h"

namespace {

using namespace nnue;

// Parses the FEN, encodes the position, then overwrites the score and result, so a test can set
// both freely. EXPECT_EQ doesn't stop the helper: a FEN that fails to parse marks the test failed,
// but a record is still returned.
TrainingRecord record_of(const char* fen, int16_t score, uint8_t result) {
    // The static initialiser runs init_keys on the first call only, before any FEN is parsed.
    static const bool keys = (init_keys(), true);
    (void)keys;
    auto p = std::make_unique<Position>();
    EXPECT_EQ(parse_fen(*p, fen), 0) << fen;
    TrainingRecord r = encode_position(*p, 17);
    r.score = score;
    r.result = result;
    return r;
}

TEST(TrainingRecordTest, APositionIsEncodedSquareBySquare) {
    struct Case {
        const char* fen;
        bool black;
        int ep;
        int pieces;
    };
    const Case cases[] = {
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -", false, NO_EP_SQUARE, 32},
        {"rnbqkbnr/ppp1pppp/8/8/3pP3/8/PPPP1PPP/RNBQKBNR b KQkq e3", true, 20, 32},
        {"rnbqkbnr/pppp1ppp/8/3Pp3/8/8/PPP1PPPP/RNBQKBNR w KQkq e6", false, 44, 32},
        {"8/8/8/8/8/8/8/K6k b - -", true, NO_EP_SQUARE, 2},
    };
    for (const Case& c : cases) {
        const TrainingRecord r = record_of(c.fen, 0, RESULT_DRAW);
        EXPECT_EQ(black_to_move(r), c.black) << c.fen;
        // The low seven bits hold the passed-over square, numbered rank * 8 + file: e3 is 2 * 8 +
        // 4 = 20 and e6 is 5 * 8 + 4 = 44. The side to move is checked apart from them.
        EXPECT_EQ(r.side_and_ep & 0x7f, c.ep) << c.fen;
        RecordPiece pieces[32];
        ASSERT_EQ(decode_pieces(r, pieces), c.pieces) << c.fen;
    }
    // The start position: a1 a white rook, e1 the white king, e8 the black king.
    RecordPiece pieces[32];
    // Pieces come out in ascending square order. Ranks 1 and 2 fill indices 0-15, rank 7 fills
    // 16-23 and rank 8 fills 24-31, so index 28 is e8, square 60.
    decode_pieces(record_of(cases[0].fen, 0, RESULT_DRAW), pieces);
    EXPECT_EQ(pieces[0].square, 0);
    EXPECT_EQ(pieces[0].colour, 0);
    EXPECT_EQ(pieces[0].kind, 3);
    EXPECT_EQ(pieces[4].square, 4);
    EXPECT_EQ(pieces[4].kind, 5);
    EXPECT_EQ(pieces[28].square, 60);
    EXPECT_EQ(pieces[28].colour, 1);
    EXPECT_EQ(pieces[28].kind, 5);
}

// A piece code of 12-15 names no piece, and a record holds at most 32: such
// records are refused, as the trainer refuses them, instead of being read
// as pieces of another kind or cut short.
TEST(TrainingRecordTest, ACorruptRecordIsRefused) {
    const TrainingRecord good = record_of("4k3/8/8/8/8/8/4P3/4K3 w - -", 0, RESULT_DRAW);
    RecordPiece pieces[32];
    ASSERT_EQ(decode_pieces(good, pieces), 3);
    for (int code = 12; code <= 15; ++code)
        for (int at = 0; at < 3; ++at) {
            TrainingRecord r = good;
            // Two codes share a byte, the even-numbered piece in the low half: piece 1 is byte 0
            // with shift 4, piece 2 is byte 1 with shift 0.
            uint8_t& byte = r.pieces[at / 2];
            const int shift = 4 * (at & 1);
            // Only this piece's four bits are replaced, so its neighbour stays valid and the
            // refusal comes from the one bad code.
            byte = static_cast<uint8_t>((byte & ~(15 << shift)) | code << shift);
            EXPECT_EQ(decode_pieces(r, pieces), -1) << "code " << code << " for piece " << at;
        }
    TrainingRecord crowded = good;
    crowded.occupancy = (uint64_t{1} << 33) - 1;  // 33 squares
    EXPECT_EQ(decode_pieces(crowded, pieces), -1);
    crowded.occupancy = 0xFFFFFFFFull;             // 32 squares of code 0: a full record
    // Clears the codes copied from the good record, leaving 32 valid ones, so the limit itself is
    // shown to be accepted.
    std::memset(crowded.pieces, 0, sizeof crowded.pieces);
    EXPECT_EQ(decode_pieces(crowded, pieces), 32);
}

class TrainingFileTest : public ::testing::Test {
protected:
    // Named after the running test, so tests running side by side don't share a file.
    std::filesystem::path path = std::filesystem::temp_directory_path() /
                                 ("kerto-training-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + ".bin");
    // Needed because append only ever adds to the file; removing a file that was never created is
    // harmless.
    void TearDown() override { std::filesystem::remove(path); }
    // Creates the file on first use. Closing it each time flushes the bytes before the next read.
    void append(const void* data, size_t bytes) {
        std::FILE* f = std::fopen(path.c_str(), "ab");
        ASSERT_NE(f, nullptr);
        std::fwrite(data, 1, bytes, f);
        std::fclose(f);
    }
    // Rereads the whole file from the start, collecting records through the callback; count
    // receives the reader's return value, -1 for a refused file.
    std::vector<TrainingRecord> read(long& count, size_t& cut) {
        std::vector<TrainingRecord> out;
        count = read_training_file(path.c_str(), [&out](const TrainingRecord& r) { out.push_back(r); }, &cut);
        return out;
    }
};

TEST_F(TrainingFileTest, RecordsAreReadBackAppendedAndACutRecordIsRefused) {
    uint8_t header[TRAINING_HEADER_SIZE];
    write_training_header(header);
    append(header, sizeof header);
    const TrainingRecord first = record_of("4k3/8/8/8/8/8/4P3/4K3 w - -", 250, RESULT_WIN);
    const TrainingRecord second = record_of("4k3/8/8/8/8/8/4P3/4K3 b - -", -250, RESULT_LOSS);
    append(&first, sizeof first);
    long count;
    size_t cut;
    auto got = read(count, cut);
    // Must be an ASSERT, since got[0] is indexed below.
    ASSERT_EQ(count, 1);
    EXPECT_EQ(cut, 0u);
    EXPECT_EQ(got[0].score, 250);
    EXPECT_EQ(got[0].result, RESULT_WIN);

    append(&second, sizeof second);
    got = read(count, cut);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(got[1].score, -250);
    EXPECT_TRUE(black_to_move(got[1]));

    // An interrupted writer: half a record at the end.
    append(&first, sizeof first / 2);
    got = read(count, cut);
    EXPECT_EQ(count, 2);
    // The cut is reported in bytes, and the two whole records before it still count.
    EXPECT_EQ(cut, sizeof first / 2);
}

TEST_F(TrainingFileTest, AFileWithoutTheHeaderIsRefused) {
    long count;
    size_t cut;
    read(count, cut);
    EXPECT_EQ(count, -1) << "a missing file";
    // The array is full header length, zero-filled after the text, so it's refused for its content
    // and not for being short.
    const char junk[TRAINING_HEADER_SIZE] = "KRTD but not the right header";
    append(junk, sizeof junk);
    read(count, cut);
    EXPECT_EQ(count, -1) << "a wrong header";
}

}  // namespace
