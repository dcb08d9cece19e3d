// The float network the trainer learns: the feature rows of every king
// bucket, the factoriser's rows shared by all buckets (optional), the
// biases, and each output bucket's weights and bias; with the gradients and
// AdamW's moments of each.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "arch.h"

namespace trainer {

// Weights stay within this so that QB * weight fits the engine's 16-bit
// products and a position's rows sum within 16 bits.
constexpr float CLIP = 1.98f;

struct Tensor {
    std::vector<float> value, grad, m, v;
    void resize(size_t n) {
        value.assign(n, 0.0f);
        grad.assign(n, 0.0f);
        m.assign(n, 0.0f);
        v.assign(n, 0.0f);
    }
    size_t size() const { return value.size(); }
};

struct Model {
    Arch arch;
    bool factoriser = false;
    Tensor rows;     // [king bucket * 768 + feature][hidden]
    Tensor factor;   // [feature][hidden], empty without the factoriser
    Tensor bias;     // [hidden]
    Tensor out;      // [output bucket][2 * hidden], the side to move's half first
    Tensor out_bias; // [output bucket]
    long step = 0;   // optimiser steps taken

    void allocate(const Arch& a, bool with_factoriser);
    // The starting weights of the torch trainer: rows N(0, 0.1), biases 0.1,
    // output weights uniform within 1/sqrt(hidden), the factoriser at zero.
    void initialise(uint64_t seed);
    // The file's feature row value f of bucket-row r, before rounding.
    float row_value(size_t r, int i) const;
};

}  // namespace trainer
