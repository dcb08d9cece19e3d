/*
 * Sizes the network's tensors, fills in starting weights and combines a bucket's row with the
 * shared one; allocate must come first, as initialise only fills the sizes it finds.
 */
#include "model.h"

#include <algorithm>
#include <cmath>
#include <random>

namespace trainer {

void Model::allocate(const Arch& a, bool with_factoriser) {
    arch = a;
    factoriser = with_factoriser;
    rows.resize(static_cast<size_t>(a.king_buckets) * INPUTS * a.hidden);
    if (factoriser) factor.resize(static_cast<size_t>(INPUTS) * a.hidden);
    else factor.resize(0);
    bias.resize(a.hidden);
    out.resize(static_cast<size_t>(a.output_buckets) * 2 * a.hidden);
    out_bias.resize(a.output_buckets);
    // Resizing also zeroed gradients and moments, so the step count restarts with them.
    step = 0;
}

void Model::initialise(uint64_t seed) {
    std::mt19937_64 rng(seed);
    std::normal_distribution<float> normal(0.0f, 0.1f);
    const float bound = 1.0f / std::sqrt(static_cast<float>(arch.hidden));
    std::uniform_real_distribution<float> uniform(-bound, bound);
    for (float& w : rows.value) w = std::clamp(normal(rng), -CLIP, CLIP);
    for (float& w : factor.value) w = 0.0f;
    for (float& b : bias.value) b = 0.1f;
    for (float& w : out.value) w = uniform(rng);
    for (float& b : out_bias.value) b = 0.0f;
}

float Model::row_value(size_t r, int i) const {
    const float own = rows.value[r * arch.hidden + i];
    if (!factoriser) return own;
    // Row 1000 with 768 inputs is bucket 1, feature 232, and takes shared row 232. The sum is
    // clamped as a whole; without the factoriser the value is returned unclamped.
    return std::clamp(own + factor.value[(r % INPUTS) * arch.hidden + i], -CLIP, CLIP);
}

}  // namespace trainer
