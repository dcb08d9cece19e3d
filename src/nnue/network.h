// The evaluation network: 768 piece-square inputs for each side's view (one
// set per king bucket), one hidden layer of `hidden` values per view with a
// squared clipped activation, and one output per output bucket, all in
// integers. The file formats, the loader that checks them, and the network
// in use.
//
// Version 1, little-endian: a 64-byte header
//   0 "KNNU"   4 version (1)   8 inputs (768)   12 hidden (256)   16 outputs (1)
//   20 activation (1: squared clipped)   24 QA (255)   28 QB (64)
//   32 SCALE (400)   36 0   40 FNV-1a 64 hash of the body   48-63 zeros
// then the body: int16 feature weights [768][hidden] (QA), int16 feature
// biases [hidden] (QA), int16 output weights [2 * hidden], the side to
// move's half first (QB), int32 output bias (QA * QB).
//
// Version 2: the same header with version 2, outputs = output buckets,
// 36 king buckets, 48 flags (bit 0: a king on files e-h mirrors its view
// left to right), and the hash over everything after the header; then
//   64 bytes: the king bucket of each own king square as its side sees it
//      (a1 = 0; after the mirroring, so files e-h are unused when mirrored)
//   64 bytes: the output bucket of each piece count 0..32, then zeros
// and the body: int16 feature weights [king buckets][768][hidden], int16
// feature biases [hidden], int16 output weights [output buckets][2 * hidden],
// int32 output biases [output buckets].
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

namespace nnue {

constexpr int INPUTS = 768;  // per king bucket
constexpr int HIDDEN = 256;  // of version 1
constexpr int MAX_HIDDEN = 1024;
constexpr int HIDDEN_STEP = 128;  // hidden sizes are multiples of this
constexpr int MAX_KING_BUCKETS = 32;
constexpr int MAX_OUTPUT_BUCKETS = 16;
constexpr int QA = 255;
constexpr int QB = 64;
constexpr int SCALE = 400;  // centipawns of one unit of the output before its sigmoid
constexpr uint32_t FILE_VERSION = 1;
constexpr uint32_t FILE_VERSION_BUCKETS = 2;
constexpr uint32_t ACTIVATION_SQUARED_CLIPPED = 1;
constexpr uint32_t FLAG_MIRRORED = 1;
constexpr size_t HEADER_SIZE = 64;
constexpr size_t BUCKET_TABLES_SIZE = 128;  // version 2
constexpr size_t BODY_SIZE = sizeof(int16_t) * (INPUTS * HIDDEN + HIDDEN + 2 * HIDDEN) + sizeof(int32_t);
constexpr size_t FILE_SIZE = HEADER_SIZE + BODY_SIZE;  // of version 1
constexpr size_t MAX_FILE_SIZE = 10 * 1024 * 1024;

struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};

struct Network {
    int hidden = HIDDEN;
    int king_buckets = 1;
    int output_buckets = 1;
    bool mirrored = false;
    uint8_t king_bucket[64] = {};    // by own king square, its side's view
    uint8_t output_bucket[33] = {};  // by piece count
    std::unique_ptr<int16_t[], FreeDeleter> weights;  // [king bucket * 768 + feature][hidden]
    std::unique_ptr<int16_t[], FreeDeleter> biases;   // [hidden]
    std::unique_ptr<int16_t[], FreeDeleter> outputs;  // [output bucket][2 * hidden]
    int32_t output_bias[MAX_OUTPUT_BUCKETS] = {};
    uint64_t hash = 0;  // the file's content hash, to tell networks apart

    // Storage for the sizes set above, 64-byte aligned and zeroed.
    void allocate();
    const int16_t* row(int feature) const { return weights.get() + static_cast<size_t>(feature) * hidden; }
    const int16_t* output_weights(int bucket) const { return outputs.get() + static_cast<size_t>(bucket) * 2 * hidden; }
};

// The size of a network file of these dimensions.
size_t network_file_size(uint32_t version, int king_buckets, int hidden, int output_buckets);

// The network the search evaluates with: the built-in one until a file is
// loaded. Changed only while no search runs.
const Network& active_network();
// Whether active_network() is the built-in network.
bool built_in_active();

// Whether a reader checks the body against the header's content hash. The
// engine always does; the fuzz targets skip it to reach the layers behind.
enum class ContentHash : uint8_t { Check, Skip };

// Reads a network image (header and body) of either version. Returns an
// empty string and fills `out`, or the reason it is refused.
std::string parse_network(const unsigned char* data, size_t size, Network& out,
                          ContentHash hash = ContentHash::Check);
// Loads a network file into active use; on a refusal the network in use
// stays and the message names the file and the reason. An empty path, or
// "<empty>", restores the built-in network. Only a regular file is read (a
// pipe or device could block or never end).
std::string load_network_file(const std::string& path, ContentHash hash = ContentHash::Check);

uint64_t fnv1a64(const unsigned char* data, size_t size);

}  // namespace nnue
