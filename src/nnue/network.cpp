#include "nnue/network.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <sys/stat.h>
#include <vector>

#include "nnue/embedded_network.h"

namespace nnue {

namespace {

uint32_t read_u32(const unsigned char* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}
uint64_t read_u64(const unsigned char* p) { return read_u32(p) | static_cast<uint64_t>(read_u32(p + 4)) << 32; }
int16_t read_i16(const unsigned char* p) { return static_cast<int16_t>(p[0] | p[1] << 8); }

// Two networks: the built-in one, parsed once, and a loaded one. The
// search reads whichever is active; both live as long as the program.
Network& built_in() {
    static Network* net = [] {
        auto* n = new Network();
        const std::string error = parse_network(embedded_network_data(), embedded_network_size(), *n);
        if (!error.empty()) {
            std::fprintf(stderr, "the built-in network is damaged: %s\n", error.c_str());
            std::memset(n, 0, sizeof *n);
        }
        return n;
    }();
    return *net;
}
Network& loaded = *new Network();
const Network* active = nullptr;

}  // namespace

uint64_t fnv1a64(const unsigned char* data, size_t size) {
    uint64_t h = 0xcbf29ce484222325ull;
    for (size_t i = 0; i < size; ++i) {
        h ^= data[i];
        h *= 0x100000001b3ull;
    }
    return h;
}

std::string parse_network(const unsigned char* data, size_t size, Network& out) {
    if (size < HEADER_SIZE) return "the file is too short for a network header (" + std::to_string(size) + " bytes)";
    if (std::memcmp(data, "KNNU", 4) != 0) return "not a network file (wrong magic word)";
    const uint32_t version = read_u32(data + 4);
    if (version != FILE_VERSION)
        return "network version " + std::to_string(version) + ", this engine reads version " +
               std::to_string(FILE_VERSION);
    const uint32_t inputs = read_u32(data + 8), hidden = read_u32(data + 12), outputs = read_u32(data + 16);
    if (inputs != INPUTS || hidden != HIDDEN || outputs != 1)
        return "layer sizes " + std::to_string(inputs) + "x" + std::to_string(hidden) + "x" + std::to_string(outputs) +
               ", this engine needs " + std::to_string(INPUTS) + "x" + std::to_string(HIDDEN) + "x1";
    if (read_u32(data + 20) != ACTIVATION_SQUARED_CLIPPED) return "unknown activation";
    if (read_u32(data + 24) != QA || read_u32(data + 28) != QB || read_u32(data + 32) != SCALE)
        return "unexpected quantisation scales";
    if (size != FILE_SIZE)
        return "the file has " + std::to_string(size) + " bytes, a network of these sizes has " +
               std::to_string(FILE_SIZE);
    const unsigned char* body = data + HEADER_SIZE;
    const uint64_t hash = read_u64(data + 40);
    if (fnv1a64(body, BODY_SIZE) != hash) return "the content hash does not match (the file is corrupt)";

    const unsigned char* p = body;
    for (int f = 0; f < INPUTS; ++f)
        for (int i = 0; i < HIDDEN; ++i, p += 2) out.feature_weights[f][i] = read_i16(p);
    for (int i = 0; i < HIDDEN; ++i, p += 2) out.feature_biases[i] = read_i16(p);
    for (int i = 0; i < 2 * HIDDEN; ++i, p += 2) out.output_weights[i] = read_i16(p);
    out.output_bias = static_cast<int32_t>(read_u32(p));
    out.hash = hash;
    // The integer output layer multiplies a clipped value (at most QA) by an
    // output weight in 16 bits.
    for (int i = 0; i < 2 * HIDDEN; ++i)
        if (out.output_weights[i] > 128 || out.output_weights[i] < -128) return "an output weight is out of range";
    return "";
}

const Network& active_network() { return active ? *active : built_in(); }
bool built_in_active() { return active == nullptr || active == &built_in(); }

std::string load_network_file(const std::string& path) {
    if (path.empty() || path == "<empty>") {
        active = &built_in();
        return "";
    }
    const std::string where = "network file " + path + ": ";
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return where + std::strerror(errno);
    if (S_ISDIR(st.st_mode)) return where + "is a directory";
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return where + std::strerror(errno);
    // A bounded read: a file far larger than a network is refused unread.
    std::vector<unsigned char> bytes(FILE_SIZE + 1);
    const size_t got = std::fread(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    if (got == 0) return where + "is empty";
    auto candidate = std::make_unique<Network>();
    const std::string error = parse_network(bytes.data(), got, *candidate);
    if (!error.empty()) return where + error;
    loaded = *candidate;
    active = &loaded;
    return "";
}

}  // namespace nnue
