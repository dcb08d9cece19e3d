// A seeded permutation of [0, n) computed one index at a time, with no
// table: a four-round Feistel network on the next even number of bits, and
// indices beyond n walked on until they fall inside.
#pragma once

#include <cstdint>

namespace trainer {

inline uint64_t mix64(uint64_t x) {
    x ^= x >> 30;
    x *= 0xbf58476d1ce4e5b9ull;
    x ^= x >> 27;
    x *= 0x94d049bb133111ebull;
    x ^= x >> 31;
    return x;
}

class Permutation {
public:
    Permutation(uint64_t n, uint64_t seed) : n_(n), seed_(mix64(seed)) {
        int bits = 2;
        while ((uint64_t{1} << bits) < n) bits += 2;
        half_ = bits / 2;
        mask_ = (uint64_t{1} << half_) - 1;
    }
    uint64_t operator()(uint64_t i) const {
        do i = round_trip(i);
        while (i >= n_);
        return i;
    }

private:
    uint64_t round_trip(uint64_t x) const {
        uint64_t left = x >> half_, right = x & mask_;
        for (uint64_t r = 0; r < 4; ++r) {
            const uint64_t next = left ^ (mix64(right ^ seed_ ^ (r << 56)) & mask_);
            left = right;
            right = next;
        }
        return left << half_ | right;
    }
    uint64_t n_, seed_, mask_;
    int half_;
};

}  // namespace trainer
