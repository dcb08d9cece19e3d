/*
 * Turns the bytes of a network, built in or read from disk, into a Network with aligned arrays of
 * 16-bit values, and keeps track of which network is in use. Parsing fills a local Network and
 * hands it over only once everything has passed, and loading switches only after a successful
 * parse, so a failed load leaves the active network as it was. Errors travel as text, with an
 * empty string for success. The active pointer and the loaded network are shared without a lock,
 * so a load must not overlap with a search that reads them.
 */
#include "nnue/network.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <vector>

#include "nnue/embedded_network.h"

namespace nnue {

namespace {

// Built byte by byte, so files are little-endian on every host and p needs no alignment: 00 02 00
// 00 gives 512.
uint32_t read_u32(const unsigned char* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}
uint64_t read_u64(const unsigned char* p) { return read_u32(p) | static_cast<uint64_t>(read_u32(p + 4)) << 32; }
// The two bytes join as an int from 0 to 65535, and the cast brings the upper half below zero: FF
// FF is 65535, then -1.
int16_t read_i16(const unsigned char* p) { return static_cast<int16_t>(p[0] | p[1] << 8); }

// aligned_alloc wants a size that is a multiple of the alignment, hence the rounding: 100 values
// are 200 bytes and take 256. The caller owns the block, which has to go back through free.
int16_t* zeroed(size_t count) {
    const size_t bytes = (count * sizeof(int16_t) + 63) / 64 * 64;
    auto* p = static_cast<int16_t*>(std::aligned_alloc(64, bytes));
    if (!p) throw std::bad_alloc();
    std::memset(p, 0, bytes);
    return p;
}

// Two networks: the built-in one, parsed once, and a loaded one. The
// search reads whichever is active; both live as long as the program.
Network& built_in() {
    // The initialiser runs at the first call only, and the language makes concurrent first callers
    // wait for it.
    static Network* net = [] {
        auto* n = new Network();
        const std::string error = parse_network(embedded_network_data(), embedded_network_size(), *n);
        if (!error.empty()) {
            std::fprintf(stderr, "the built-in network is damaged: %s\n", error.c_str());
            *n = Network();
            // The fallback still needs arrays, since evaluation reads rows and biases without
            // testing for null.
            n->allocate();
        }
        return n;
    }();
    return *net;
}
Network& loaded = *new Network();
// Null until a load succeeds, and then stands for the built-in network, which is parsed only when
// first asked for.
const Network* active = nullptr;

std::string sizes_text(uint32_t kb, uint32_t inputs, uint32_t hidden, uint32_t outputs) {
    return std::to_string(kb) + "x" + std::to_string(inputs) + "x" + std::to_string(hidden) + "x" +
           std::to_string(outputs);
}

}  // namespace

// The sizes must be set before this call. Widening the first factor keeps the products out of int
// arithmetic.
void Network::allocate() {
    weights.reset(zeroed(static_cast<size_t>(king_buckets) * INPUTS * hidden));
    biases.reset(zeroed(hidden));
    outputs.reset(zeroed(static_cast<size_t>(output_buckets) * 2 * hidden));
}

// Must mirror the order and widths that parse_network reads: an exact match with this size is what
// lets it walk the body without bounds checks.
size_t network_file_size(uint32_t version, int king_buckets, int hidden, int output_buckets) {
    const size_t body = sizeof(int16_t) * (static_cast<size_t>(king_buckets) * INPUTS * hidden + hidden +
                                           static_cast<size_t>(output_buckets) * 2 * hidden) +
                        sizeof(int32_t) * output_buckets;
    return HEADER_SIZE + (version == FILE_VERSION ? 0 : BUCKET_TABLES_SIZE) + body;
}

uint64_t fnv1a64(const unsigned char* data, size_t size) {
    uint64_t h = 0xcbf29ce484222325ull;
    for (size_t i = 0; i < size; ++i) {
        h ^= data[i];
        h *= 0x100000001b3ull;
    }
    return h;
}

std::string parse_network(const unsigned char* data, size_t size, Network& out, ContentHash check) {
    if (size < HEADER_SIZE) return "the file is too short for a network header (" + std::to_string(size) + " bytes)";
    if (std::memcmp(data, "KNNU", 4) != 0) return "not a network file (wrong magic word)";
    const uint32_t version = read_u32(data + 4);
    if (version != FILE_VERSION && version != FILE_VERSION_BUCKETS)
        return "network version " + std::to_string(version) + ", this engine reads versions " +
               std::to_string(FILE_VERSION) + " and " + std::to_string(FILE_VERSION_BUCKETS);
    const bool buckets = version == FILE_VERSION_BUCKETS;
    const uint32_t inputs = read_u32(data + 8), hidden = read_u32(data + 12), outputs = read_u32(data + 16);
    // The version without buckets counts as one king bucket and no flags; these header fields are
    // not read for it.
    const uint32_t king_buckets = buckets ? read_u32(data + 36) : 1;
    const uint32_t flags = buckets ? read_u32(data + 48) : 0;
    if (!buckets && (inputs != INPUTS || hidden != HIDDEN || outputs != 1))
        return "layer sizes " + std::to_string(inputs) + "x" + std::to_string(hidden) + "x" + std::to_string(outputs) +
               ", this engine needs " + std::to_string(INPUTS) + "x" + std::to_string(HIDDEN) + "x1";
    // Zero hidden needs its own test because it passes the multiple test. The upper limits hold
    // before the sizes are cast to int and multiplied, and unknown flag bits are refused rather
    // than ignored.
    if (buckets && (inputs != INPUTS || hidden == 0 || hidden > MAX_HIDDEN || hidden % HIDDEN_STEP != 0 ||
                    outputs == 0 || outputs > MAX_OUTPUT_BUCKETS || king_buckets == 0 ||
                    king_buckets > MAX_KING_BUCKETS || (flags & ~FLAG_MIRRORED) != 0))
        return "layer sizes " + sizes_text(king_buckets, inputs, hidden, outputs) +
               " (king buckets x inputs x hidden x outputs), this engine reads up to " +
               sizes_text(MAX_KING_BUCKETS, INPUTS, MAX_HIDDEN, MAX_OUTPUT_BUCKETS) + " with hidden a multiple of " +
               std::to_string(HIDDEN_STEP);
    if (read_u32(data + 20) != ACTIVATION_SQUARED_CLIPPED) return "unknown activation";
    if (read_u32(data + 24) != QA || read_u32(data + 28) != QB || read_u32(data + 32) != SCALE)
        return "unexpected quantisation scales";
    const size_t expected = network_file_size(version, static_cast<int>(king_buckets), static_cast<int>(hidden),
                                              static_cast<int>(outputs));
    if (size != expected)
        return "the file has " + std::to_string(size) + " bytes, a network of these sizes has " +
               std::to_string(expected);
    const unsigned char* body = data + HEADER_SIZE;
    const uint64_t hash = read_u64(data + 40);
    // The hash covers everything after the header, bucket tables included.
    if (check == ContentHash::Check && fnv1a64(body, size - HEADER_SIZE) != hash)
        return "the content hash does not match (the file is corrupt)";

    Network net;
    net.hidden = static_cast<int>(hidden);
    net.king_buckets = static_cast<int>(king_buckets);
    net.output_buckets = static_cast<int>(outputs);
    net.mirrored = (flags & FLAG_MIRRORED) != 0;
    const unsigned char* p = body;
    if (buckets) {
        for (int sq = 0; sq < 64; ++sq) {
            net.king_bucket[sq] = p[sq];
            // Files e-h of a mirrored map are never read.
            const bool used = !net.mirrored || (sq & 7) < 4;
            // view_frame multiplies this value by INPUTS to find the weight rows, so with 4 king
            // buckets an entry of 4 would point past the array.
            if (used && p[sq] >= king_buckets) return "a king bucket is out of range";
        }
        // 33 entries, for 0 to 32 pieces, right after the 64 king squares.
        for (int count = 0; count <= 32; ++count) {
            net.output_bucket[count] = p[64 + count];
            if (p[64 + count] >= outputs) return "an output bucket is out of range";
        }
        p += BUCKET_TABLES_SIZE;
    }
    net.allocate();
    const size_t rows = static_cast<size_t>(king_buckets) * INPUTS * hidden;
    // p runs on through these loops, so their order is the file's layout.
    for (size_t i = 0; i < rows; ++i, p += 2) net.weights[i] = read_i16(p);
    for (uint32_t i = 0; i < hidden; ++i, p += 2) net.biases[i] = read_i16(p);
    for (size_t i = 0; i < size_t{outputs} * 2 * hidden; ++i, p += 2) net.outputs[i] = read_i16(p);
    for (uint32_t b = 0; b < outputs; ++b, p += 4) net.output_bias[b] = static_cast<int32_t>(read_u32(p));
    net.hash = hash;
    // The integer output layer multiplies a clipped value (at most QA) by an
    // output weight in 16 bits.
    for (size_t i = 0; i < size_t{outputs} * 2 * hidden; ++i)
        if (net.outputs[i] > 128 || net.outputs[i] < -128) return "an output weight is out of range";
    out = std::move(net);
    return "";
}

// The reference stays valid across loads, but the arrays behind it are replaced when another file
// is loaded.
const Network& active_network() { return active ? *active : built_in(); }
// The null test comes first so that asking before any load does not parse the built-in network.
bool built_in_active() { return active == nullptr || active == &built_in(); }

std::string load_network_file(const std::string& path, ContentHash check) {
    if (path.empty() || path == "<empty>") {
        active = &built_in();
        return "";
    }
    const std::string where = "network file " + path + ": ";
    struct stat st;
    // Checked before opening, because opening a pipe could block and a directory may open and fail
    // only when read. Links are followed.
    if (stat(path.c_str(), &st) != 0) return where + std::strerror(errno);
    if (S_ISDIR(st.st_mode)) return where + "is a directory";
    if (!S_ISREG(st.st_mode)) return where + "is not a regular file";
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return where + std::strerror(errno);
    // A bounded read: a file far larger than a network is refused unread.
    // The buffer is the file's size (one byte more tells a file that grew),
    // not the largest network's 10 MB at every load.
    const size_t room = static_cast<size_t>(std::min<off_t>(st.st_size, static_cast<off_t>(MAX_FILE_SIZE))) + 1;
    std::vector<unsigned char> bytes(room);
    // For a file of 1000 bytes the buffer holds 1001; if all are filled, the file grew after stat,
    // and the size check or the parser's length check refuses it.
    const size_t got = std::fread(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    if (got == 0) return where + "is empty";
    if (got > MAX_FILE_SIZE) return where + "is larger than a network may be (" + std::to_string(MAX_FILE_SIZE) + " bytes)";
    Network candidate;
    const std::string error = parse_network(bytes.data(), got, candidate, check);
    if (!error.empty()) return where + error;
    // Every loaded file lands at this same address, so RefreshCache compares the hash as well as
    // the pointer to notice a change. The arrays of the previous file are released here.
    loaded = std::move(candidate);
    active = &loaded;
    return "";
}

}  // namespace nnue
