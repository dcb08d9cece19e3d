// A training run saved to go on later: the shape, the float weights with
// AdamW's moments, the steps taken, the place in the run and the data's
// number of records (`pass` and `offset` as the trainer uses them).
#pragma once

#include <cstdint>
#include <string>

#include "model.h"

namespace trainer {

std::string save_checkpoint(const std::string& path, const Model& m, int epochs_done, uint64_t pass,
                            uint64_t offset);
// Loads the weights, and with `moments` AdamW's moments and the step count
// too (otherwise the optimiser starts anew). "" or why it cannot.
std::string load_checkpoint(const std::string& path, Model& m, bool moments, int& epochs_done, uint64_t& pass,
                            uint64_t& offset);

}  // namespace trainer
