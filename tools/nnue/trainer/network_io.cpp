/*
 * Moves the network between the trainer's floats and the engine's integer file. On the way out,
 * quantise rounds a Model into a Quantised, which write_network lays out as header and body; on
 * the way back, read_network parses a file and dequantise makes a Model of it. integer_cp
 * evaluates a position from the same integers, and write_check records its results for a fixed
 * list of positions. Functions that return a string give an empty one on success and the reason
 * otherwise.
 */
#include "network_io.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

#include "features.h"
#include "nnue/network.h"
#include "nnue/training_record.h"
#include "position/fen.h"
#include "position/position.h"

namespace trainer {

// The same positions as train.py's CHECK_FENS.
const char* const CHECK_FENS[] = {
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
    "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1",
    "rnbqkbnr/pp1ppppp/8/2p5/4P3/8/PPPP1PPP/RNBQKBNR w KQkq c6 0 2",
    "rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3",
    "8/8/8/8/4Pp2/8/6k1/4K3 b - e3 0 1",
    "r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4",
    "rnbqk2r/pppp1ppp/5n2/2b1p3/4P3/2N2N2/PPPP1PPP/R1BQKB1R b KQkq - 4 4",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
    "r2q1rk1/pP1p2pp/Q4n2/bbp1p3/Np6/1B3NBn/pPPP1PPP/R3K2R b KQ - 0 1",
    "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8",
    "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10",
    "rnb1kbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq - 0 3",
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
    "8/8/8/4k3/8/8/8/4K3 w - - 0 1",
    "8/8/3k4/8/8/5K2/8/8 b - - 0 1",
    "4k3/8/8/8/8/8/8/3QK3 w - - 0 1",
    "8/8/8/8/2k5/8/8/R3K3 b - - 0 1",
    "8/8/8/4k3/8/8/4P3/4K3 w - - 0 1",
    "8/8/8/8/8/2K5/p7/6k1 b - - 0 1",
    "8/1P6/8/8/8/8/6k1/K7 w - - 0 1",
    "1r2k3/P7/8/8/8/8/8/4K3 w - - 0 1",
    "4k3/8/8/8/8/8/p7/4K2R b K - 0 1",
    "8/8/8/2k5/8/8/2r5/K2Q4 b - - 0 1",
    "8/8/4k3/8/2b5/8/3N4/4K1N1 w - - 0 1",
    "8/5pk1/6p1/8/8/6P1/5PK1/8 b - - 0 40",
    "6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 30",
    "3r2k1/5ppp/8/8/8/8/5PPP/6K1 b - - 0 30"
};
const int CHECK_FEN_COUNT = static_cast<int>(std::size(CHECK_FENS));

namespace {

constexpr int QA = nnue::QA, QB = nnue::QB, SCALE = nnue::SCALE;

// The range is tested after rounding and before the cast: 32767.4 becomes 32767 and fits, while
// 32767.5 goes to 32768 and is refused. On failure out is left as it was.
bool to_int16(double v, int16_t& out) {
    const double r = std::nearbyint(v);
    if (r < -32768 || r > 32767) return false;
    out = static_cast<int16_t>(r);
    return true;
}

// Appends the low bytes, lowest first, whatever the machine's own byte order: 0x1234 in two bytes
// is 34 12.
void put(std::vector<unsigned char>& b, uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) b.push_back(static_cast<unsigned char>((v >> (8 * i)) & 0xff));
}

}  // namespace

// On an error q is left partly filled, so it may be used only when the result is empty.
std::string quantise(const Model& m, Quantised& q) {
    const Arch& a = m.arch;
    q.arch = a;
    const size_t rows = static_cast<size_t>(a.king_buckets) * INPUTS;
    q.rows.resize(rows * a.hidden);
    for (size_t r = 0; r < rows; ++r)
        for (int i = 0; i < a.hidden; ++i)
            if (!to_int16(static_cast<double>(m.row_value(r, i)) * QA, q.rows[r * a.hidden + i]))
                return "a feature weight does not fit 16 bits";
    q.bias.resize(a.hidden);
    for (int i = 0; i < a.hidden; ++i)
        if (!to_int16(static_cast<double>(m.bias.value[i]) * QA, q.bias[i])) return "a bias does not fit 16 bits";
    q.out.resize(m.out.size());
    // The limit here is tighter than 16 bits: 255 * 128 = 32640 still fits a signed 16-bit
    // product, 255 * 129 = 32895 does not.
    for (size_t i = 0; i < m.out.size(); ++i)
        if (!to_int16(static_cast<double>(m.out.value[i]) * QB, q.out[i]) || q.out[i] > 128 || q.out[i] < -128)
            return "an output weight is out of range";
    q.out_bias.resize(a.output_buckets);
    // The output bias is scaled by QA * QB, the scale the weighted sum has when integer_cp adds
    // the bias to it.
    for (int b = 0; b < a.output_buckets; ++b)
        q.out_bias[b] = static_cast<int32_t>(std::nearbyint(static_cast<double>(m.out_bias.value[b]) * QA * QB));
    return "";
}

std::string write_network(const std::string& path, const Quantised& q) {
    const Arch& a = q.arch;
    std::vector<unsigned char> body;
    // Only version 2 carries the bucket maps. They come first in the body, padded with zeros to a
    // fixed size, and so are covered by its hash.
    if (a.version() == 2) {
        body.insert(body.end(), a.king_map, a.king_map + 64);
        body.insert(body.end(), a.output_map, a.output_map + 33);
        body.resize(nnue::BUCKET_TABLES_SIZE, 0);
    }
    body.reserve(body.size() + 2 * (q.rows.size() + q.bias.size() + q.out.size()) + 4 * q.out_bias.size());
    // The order of rows, biases, output weights and output biases is part of the format.
    for (int16_t v : q.rows) put(body, static_cast<uint16_t>(v), 2);
    for (int16_t v : q.bias) put(body, static_cast<uint16_t>(v), 2);
    for (int16_t v : q.out) put(body, static_cast<uint16_t>(v), 2);
    for (int32_t v : q.out_bias) put(body, static_cast<uint32_t>(v), 4);
    std::vector<unsigned char> file;
    file.insert(file.end(), {'K', 'N', 'N', 'U'});
    put(file, a.version(), 4);
    put(file, INPUTS, 4);
    put(file, a.hidden, 4);
    put(file, a.output_buckets, 4);
    put(file, nnue::ACTIVATION_SQUARED_CLIPPED, 4);
    put(file, QA, 4);
    put(file, QB, 4);
    put(file, SCALE, 4);
    // Version 1 has no king bucket field of its own, so zero is stored in that place.
    put(file, a.version() == 2 ? a.king_buckets : 0, 4);
    // The hash covers the body alone, which must therefore be complete by now.
    put(file, nnue::fnv1a64(body.data(), body.size()), 8);
    put(file, a.version() == 2 && a.mirrored ? nnue::FLAG_MIRRORED : 0, 4);
    file.resize(nnue::HEADER_SIZE, 0);
    file.insert(file.end(), body.begin(), body.end());
    if (file.size() > nnue::MAX_FILE_SIZE)
        return "the network would have " + std::to_string(file.size()) + " bytes, more than the engine reads";
    // Written aside and renamed, so that a reader never sees half a network.
    const std::string tmp = path + ".tmp";
    std::FILE* f = std::fopen(tmp.c_str(), "wb");
    if (!f) return tmp + ": " + std::strerror(errno);
    // The result is kept rather than returned at once, so that the file is closed after a short
    // write too. Closing flushes the buffer and can itself fail, hence the double test below.
    const bool ok = std::fwrite(file.data(), 1, file.size(), f) == file.size();
    if (std::fclose(f) != 0 || !ok) return tmp + ": write failed";
    if (std::rename(tmp.c_str(), path.c_str()) != 0) return path + ": " + std::strerror(errno);
    return "";
}

std::string read_network(const std::string& path, Quantised& q) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return path + ": " + std::strerror(errno);
    // One byte more than the limit, so that an oversized file shows up as too long instead of
    // being cut to a permitted size.
    std::vector<unsigned char> bytes(nnue::MAX_FILE_SIZE + 1);
    const size_t got = std::fread(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    nnue::Network net;
    const std::string error = nnue::parse_network(bytes.data(), got, net);
    if (!error.empty()) return path + ": " + error;
    Arch a;
    a.hidden = net.hidden;
    a.mirrored = net.mirrored;
    std::memcpy(a.king_map, net.king_bucket, 64);
    // On a mirrored board, files e to h take the bucket of the square across: sq ^ 7 flips the
    // file, so square 4 copies 3 and square 7 copies 0.
    if (a.mirrored)
        for (int sq = 0; sq < 64; ++sq)
            if ((sq & 7) >= 4) a.king_map[sq] = a.king_map[sq ^ 7];
    std::memcpy(a.output_map, net.output_bucket, 33);
    // The bucket counts are derived again from the maps and compared with those of the file,
    // because the sizes below are computed from them.
    count_buckets(a);
    if (a.king_buckets != net.king_buckets || a.output_buckets != net.output_buckets)
        return path + ": a bucket of the file is never used";
    q.arch = a;
    const size_t rows = static_cast<size_t>(a.king_buckets) * INPUTS * a.hidden;
    // The weights are copied out, as net and its buffers go away on return.
    q.rows.assign(net.weights.get(), net.weights.get() + rows);
    q.bias.assign(net.biases.get(), net.biases.get() + a.hidden);
    q.out.assign(net.outputs.get(), net.outputs.get() + static_cast<size_t>(a.output_buckets) * 2 * a.hidden);
    q.out_bias.assign(net.output_bias, net.output_bias + a.output_buckets);
    return "";
}

void dequantise(const Quantised& q, bool factoriser, Model& m) {
    // allocate clears gradients, moments and the step count, so training from a file starts with a
    // fresh optimiser. It also leaves the factoriser at zero, which suits rows that had it folded
    // in when they were written.
    m.allocate(q.arch, factoriser);
    for (size_t i = 0; i < q.rows.size(); ++i) m.rows.value[i] = static_cast<float>(q.rows[i] / double{QA});
    for (size_t i = 0; i < q.bias.size(); ++i) m.bias.value[i] = static_cast<float>(q.bias[i] / double{QA});
    for (size_t i = 0; i < q.out.size(); ++i) m.out.value[i] = static_cast<float>(q.out[i] / double{QB});
    for (size_t b = 0; b < q.out_bias.size(); ++b)
        m.out_bias.value[b] = static_cast<float>(q.out_bias[b] / (double{QA} * QB));
}

int integer_cp(const Quantised& q, const std::string& fen) {
    auto p = std::make_unique<Position>();
    // An unreadable FEN or a position make_sample refuses gives 0, which a caller cannot tell from
    // an even evaluation.
    if (parse_fen(*p, fen.c_str()) != 0) return 0;
    Sample s;
    // Only features, count and bucket are used; the sample's target is not read, so lambda does
    // not matter.
    if (!make_sample(q.arch, nnue::encode_position(*p, 1), 0.0f, s)) return 0;
    const int h = q.arch.hidden;
    const int16_t* w = q.out.data() + static_cast<size_t>(s.bucket) * 2 * h;
    int64_t total = 0;
    for (int side = 0; side < 2; ++side) {
        for (int i = 0; i < h; ++i) {
            // Sums in 64 bits, so nothing wraps or saturates on the way and the result is exact.
            int64_t acc = q.bias[i];
            for (int k = 0; k < s.count; ++k) acc += q.rows[static_cast<size_t>(s.features[side][k]) * h + i];
            const int64_t c = std::clamp<int64_t>(acc, 0, QA);
            // c enters twice for the squared activation, giving total the scale QA * QA * QB. The
            // side to move's weights are the first h of the bucket.
            total += c * w[side * h + i] * c;
        }
    }
    // C's divisions, toward zero, as the engine's.
    const int64_t out = total / QA + q.out_bias[s.bucket];
    // Multiplying by SCALE before dividing keeps the fraction: an out of QA * QB, a float output
    // of 1, returns SCALE. Dividing first would leave only whole multiples of it.
    return static_cast<int>(out * SCALE / (int64_t{QA} * QB));
}

std::string write_check(const std::string& path, const Quantised& q) {
    std::FILE* f = std::fopen(path.c_str(), "w");
    if (!f) return path + ": " + std::strerror(errno);
    // Writes one line per position, the FEN and its value parted by " ; ", in the order of
    // CHECK_FENS.
    for (int i = 0; i < CHECK_FEN_COUNT; ++i)
        std::fprintf(f, "%s ; %d\n", CHECK_FENS[i], integer_cp(q, CHECK_FENS[i]));
    return std::fclose(f) == 0 ? "" : path + ": write failed";
}

}  // namespace trainer
