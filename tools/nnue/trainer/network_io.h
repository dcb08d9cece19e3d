// The trainer's network in the engine's file formats: quantised and
// written (version 1 or 2, by the shape), read back for a warm start, and
// the check file of exact integer evaluations that the engine's tests read.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "arch.h"
#include "model.h"

namespace trainer {

struct Quantised {
    Arch arch;
    std::vector<int16_t> rows, bias, out;
    std::vector<int32_t> out_bias;
};

// Rounds the model to the file's integers (ties to even), the factoriser
// folded into every bucket's rows; "" or why it does not fit.
std::string quantise(const Model& m, Quantised& q);
std::string write_network(const std::string& path, const Quantised& q);
std::string read_network(const std::string& path, Quantised& q);
// The model of a file's weights (the factoriser, if asked for, at zero).
void dequantise(const Quantised& q, bool factoriser, Model& m);

// The exact integer evaluation, side to move's view, of a FEN.
int integer_cp(const Quantised& q, const std::string& fen);
std::string write_check(const std::string& path, const Quantised& q);
// The positions of the check file (those of tools/nnue/train.py).
extern const char* const CHECK_FENS[];
extern const int CHECK_FEN_COUNT;

}  // namespace trainer
