// A training record as the network's inputs: the feature rows of both views
// (side to move first), the output bucket, and the target of the loss.
#pragma once

#include <cstdint>

#include "arch.h"
#include "nnue/training_record.h"

namespace trainer {

struct Sample {
    uint16_t features[2][32];  // [side to move, other side]
    int count = 0;             // features of each view
    int bucket = 0;
    float target = 0;          // lambda * result + (1 - lambda) * sigmoid(score / SCALE)
};

// Returns false for a record that cannot be a position (more than 32
// pieces, a bad piece code, not one king a side).
bool make_sample(const Arch& a, const nnue::TrainingRecord& r, float lambda, Sample& out);

}  // namespace trainer
