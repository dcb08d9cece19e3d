// The trainer's inner loops, compiled for AVX-512, AVX2 and plain x86-64
// and picked at run time; every path sums in the same order, so all give
// the same floats.
#pragma once

#include <cstdint>

namespace trainer {

struct AdamStep {
    float lr, beta1, beta2, eps, decay;
    float bias_correction1, bias_correction2;  // 1 - beta^t
    float clip;                                // 0 for none
};

struct Kernels {
    const char* name;
    // out = bias + the rows of `features` (16-bit sums, exact).
    void (*accumulate)(int16_t* out, const int16_t* bias, const int16_t* rows, const uint16_t* features, int count,
                       int hidden);
    // One position, both views: the output y (activations of the quantised
    // accumulators `acc` over the output weights `w` and bias `b`) and, for
    // the loss |sigmoid(y) - target|^power / batch, the gradients: of the two
    // views' accumulators into `grad_acc` (2 * hidden), added to `grad_w`
    // (2 * hidden) and `grad_b`. Returns the loss |sigmoid(y) - target|^power.
    float (*backward)(const int16_t* acc, const float* w, float b, float target, float power, float scale,
                      float* grad_acc, float* grad_w, float* grad_b, int hidden);
    // The loss alone.
    float (*loss)(const int16_t* acc, const float* w, float b, float target, float power, int hidden);
    // dst[0..n) += src[0..n).
    void (*add)(float* dst, const float* src, int n);
    // Columns [first, first + width) of g (a multiple of 8) added to the same
    // columns of the rows `features` of `grad` (a row every `stride` floats).
    void (*scatter)(float* grad, const float* g, const uint16_t* features, int count, int stride, int first,
                    int width);
    // out[i] = the nearest integer, ties to even, of clamp(own[i] + shared[i],
    // -clip, clip) * 255 (shared may be null) for i < n, a multiple of 16.
    void (*round_row)(int16_t* out, const float* own, const float* shared, int n, float clip);
    // AdamW on n weights (the torch trainer's formula), then clipped.
    void (*adam)(float* w, float* m, float* v, const float* g, int n, const AdamStep& s);
};

const Kernels& best_kernels();
const Kernels& kernels_named(const char* name);  // "scalar", "avx2", "avx512"; best when unknown
bool kernels_available(const char* name);

}  // namespace trainer
