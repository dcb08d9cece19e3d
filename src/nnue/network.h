// The evaluation network: 768 piece-square inputs for each side's view, one
// hidden layer of HIDDEN values per view with a squared clipped activation,
// and one output, all in integers. The file format, the loader that checks
// it, and the network in use.
//
// File, little-endian: a 64-byte header
//   0 "KNNU"   4 version   8 inputs (768)   12 hidden   16 outputs (1)
//   20 activation (1: squared clipped)   24 QA (255)   28 QB (64)
//   32 SCALE (400)   36 0   40 FNV-1a 64 hash of the body   48-63 zeros
// then the body: int16 feature weights [768][hidden] (QA), int16 feature
// biases [hidden] (QA), int16 output weights [2 * hidden], the side to
// move's half first (QB), int32 output bias (QA * QB).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace nnue {

constexpr int INPUTS = 768;
constexpr int HIDDEN = 256;
constexpr int QA = 255;
constexpr int QB = 64;
constexpr int SCALE = 400;  // centipawns of one unit of the output before its sigmoid
constexpr uint32_t FILE_VERSION = 1;
constexpr uint32_t ACTIVATION_SQUARED_CLIPPED = 1;
constexpr size_t HEADER_SIZE = 64;
constexpr size_t BODY_SIZE = sizeof(int16_t) * (INPUTS * HIDDEN + HIDDEN + 2 * HIDDEN) + sizeof(int32_t);
constexpr size_t FILE_SIZE = HEADER_SIZE + BODY_SIZE;

struct Network {
    alignas(64) int16_t feature_weights[INPUTS][HIDDEN];
    alignas(64) int16_t feature_biases[HIDDEN];
    alignas(64) int16_t output_weights[2 * HIDDEN];
    int32_t output_bias;
    uint64_t hash;  // the file's content hash, to tell networks apart
};

// The network the search evaluates with: the built-in one until a file is
// loaded. Changed only while no search runs.
const Network& active_network();
// Whether active_network() is the built-in network.
bool built_in_active();

// Reads a network image (header and body). Returns an empty string and
// fills `out`, or the reason it is refused.
std::string parse_network(const unsigned char* data, size_t size, Network& out);
// Loads a network file into active use; on a refusal the network in use
// stays and the message names the file and the reason. An empty path, or
// "<empty>", restores the built-in network.
std::string load_network_file(const std::string& path);

uint64_t fnv1a64(const unsigned char* data, size_t size);

}  // namespace nnue
