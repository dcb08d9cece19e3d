// The shape of a network the trainer makes: hidden values, the king bucket
// of each own king square (its side's view), mirroring of a king on files
// e-h, and the output bucket of each piece count. The same words and
// presets as tools/nnue/train.py.
#pragma once

#include <cstdint>
#include <string>

namespace trainer {

constexpr int INPUTS = 768;  // per king bucket

struct Arch {
    int hidden = 256;
    uint8_t king_map[64] = {};
    bool mirrored = false;
    uint8_t output_map[33] = {};
    int king_buckets = 1;
    int output_buckets = 1;

    // Version 1 for the plain shape at 256 hidden values, else version 2.
    uint32_t version() const;
    bool bucketed() const { return king_buckets > 1 || mirrored; }
    bool operator==(const Arch& o) const;
};

// From the command line's words: king buckets "none", "mirror", "4", "8",
// "12", or 32 (mirrored) or 64 comma-separated buckets, rank 1 first.
// Returns "" or why the words are refused.
std::string make_arch(int hidden, const std::string& king_buckets, int output_buckets, Arch& out);
// Piece counts 2..32 in n bands of about equal width.
void output_bucket_map(int n, uint8_t out[33]);
// Sets the bucket counts from the maps.
void count_buckets(Arch& a);
std::string describe(const Arch& a);

}  // namespace trainer
