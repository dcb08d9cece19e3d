/*
 * Computes the trainer's forward pass, loss, gradients, weight update and rounding three times
 * over: in plain loops, in AVX2 and in AVX-512. Each set fills one Kernels table, and the
 * functions at the end hand out a table that the processor can run. For one position, accumulate
 * builds a view's 16-bit sums, backward turns both views into a loss and gradients, and scatter
 * adds an accumulator gradient to the rows of the features. The vector versions work in whole
 * blocks without a scalar tail, so sizes must be multiples of their block. Nothing is kept between
 * calls; all state lives in the caller's arrays.
 */
#include "kernels.h"

#include <immintrin.h>

#include <cmath>
#include <cstddef>
#include <cstring>

namespace trainer {

namespace {

// Sixteen floats are one AVX-512 register or two AVX2 registers. Element i goes to partial sum i %
// 16 in every path; float addition depends on its grouping, so another count in one path would
// change the last bits of y.
constexpr int LANES = 16;  // partial sums of every reduction, whatever the vector width
// Accumulators hold activations times 255. The paths multiply by this reciprocal instead of
// dividing, as the two can round differently. 255 * INV_QA rounds to exactly 1.0f, so an
// accumulator of 255 already counts as clipped where the slope is taken.
constexpr float INV_QA = 1.0f / 255.0f;

// What every path shares: the loss and its slope at the output, and the sum
// of the partial sums in lane order.
struct OutputLoss {
    // dy includes the caller's scale, while loss does not.
    float loss, dy;
};
// Applies the chain rule through the sigmoid: dy = dloss/dp * p * (1 - p) * scale. With y = 0,
// target = 1, power = 2 and scale = 1, p is 0.5 and diff -0.5, so the loss is 0.25, dloss -1 and
// dy -0.25; the negative slope makes a descent step raise y.
inline OutputLoss loss_and_slope(float y, float target, float power, float scale) {
    const float p = 1.0f / (1.0f + std::exp(-y));
    const float diff = p - target;
    const float size = std::fabs(diff);
    float dloss, loss;
    // The square needs no pow and no special case at diff = 0, where its slope is already zero.
    if (power == 2.0f) {
        loss = diff * diff;
        dloss = 2.0f * diff;
    } else {
        loss = std::pow(size, power);
        // The power is taken of the absolute difference and the sign put back after: for power 2.5
        // and diff -0.25, 2.5 * 0.125 gives -0.3125. At diff = 0 the slope is set to zero, because
        // pow(0, power - 1) is 1 for power 1 and infinite below that.
        dloss = size > 0.0f ? power * std::pow(size, power - 1.0f) * (diff > 0.0f ? 1.0f : -1.0f) : 0.0f;
    }
    return {loss, dloss * p * (1.0f - p) * scale};
}
// Starts at the bias and adds lane 0 to lane 15 one by one. A horizontal vector add would group
// the terms otherwise and round differently.
inline float lane_sum(float b, const float* part) {
    float y = b;
    for (int j = 0; j < LANES; ++j) y += part[j];
    return y;
}

// Forced inline so that each wrapper compiles this loop for its own instruction set. The moments m
// and v are updated in place and must persist from one step to the next.
[[gnu::always_inline]] inline void adam_body(float* w, float* m, float* v, const float* g, int n, const AdamStep& s) {
    const float keep = 1.0f - s.lr * s.decay;
    // The bias corrections are moved out of the loop: m's goes into the step, and v's comes out of
    // the square root as root2. Both must be above zero, so t counts from 1. On a first step from
    // zero moments, m / bias_correction1 is g and the root term is |g|, so the weight moves by
    // about lr whatever the gradient's size.
    const float step = s.lr / s.bias_correction1;
    const float root2 = std::sqrt(s.bias_correction2);
    for (int i = 0; i < n; ++i) {
        // Decay shrinks the weight itself and never enters g, so the moments do not see it.
        float x = w[i] * keep;
        m[i] = s.beta1 * m[i] + (1.0f - s.beta1) * g[i];
        v[i] = s.beta2 * v[i] + (1.0f - s.beta2) * g[i] * g[i];
        x -= step * m[i] / (std::sqrt(v[i]) / root2 + s.eps);
        // Clipping comes last, so the stored weight is within the limit after decay and step
        // together. The moments are not clipped.
        if (s.clip > 0.0f) x = x < -s.clip ? -s.clip : (x > s.clip ? s.clip : x);
        w[i] = x;
    }
}

// Shared like adam_body. Each element is added on its own, so the register width has no effect on
// the result.
[[gnu::always_inline]] inline void add_body(float* dst, const float* src, int n) {
    for (int i = 0; i < n; ++i) dst[i] += src[i];
}

// ---- Plain x86-64.

void accumulate_scalar(int16_t* out, const int16_t* bias, const int16_t* rows, const uint16_t* features, int count,
                       int hidden) {
    // Starting from the bias, a position without features still gives a valid accumulator.
    for (int i = 0; i < hidden; ++i) out[i] = bias[i];
    for (int k = 0; k < count; ++k) {
        // A feature's row starts at feature * hidden, widened to size_t before the product so that
        // it cannot overflow an int.
        const int16_t* row = rows + static_cast<size_t>(features[k]) * hidden;
        // The sum is cut back to 16 bits after each row, wrapping just as the vector adds do. A
        // wrap on the way does no harm as long as the final sum fits.
        for (int i = 0; i < hidden; ++i) out[i] = static_cast<int16_t>(out[i] + row[i]);
    }
}

// Maps an accumulator to the activation range: -30 gives 0, 51 gives about 0.2 and 300 gives 1.
inline float clipped(int16_t a) {
    const float x = static_cast<float>(a) * INV_QA;
    return x < 0.0f ? 0.0f : (x > 1.0f ? 1.0f : x);
}

// y = b + the sum of c * c * w over both views, which lie one after the other in acc. An
// accumulator of 51 with weight 0.5 adds about 0.04 * 0.5 = 0.02. 2 * hidden must be a multiple of
// LANES, since the inner loop always takes sixteen.
float output_scalar(const int16_t* acc, const float* w, float b, int hidden) {
    float part[LANES] = {};
    for (int i = 0; i < 2 * hidden; i += LANES)
        for (int j = 0; j < LANES; ++j) {
            const float c = clipped(acc[i + j]);
            part[j] += c * c * w[i + j];
        }
    return lane_sum(b, part);
}

float backward_scalar(const int16_t* acc, const float* w, float b, float target, float power, float scale,
                      float* grad_acc, float* grad_w, float* grad_b, int hidden) {
    // Runs the forward pass itself, so no earlier call is needed. grad_b and grad_w are added to
    // and must be cleared by the caller between batches, whereas grad_acc is overwritten for each
    // position.
    const OutputLoss o = loss_and_slope(output_scalar(acc, w, b, hidden), target, power, scale);
    *grad_b += o.dy;
    for (int i = 0; i < 2 * hidden; ++i) {
        const float x = static_cast<float>(acc[i]) * INV_QA;
        const float c = clipped(acc[i]);
        // y is linear in the weight with factor c * c, so a clipped-to-zero activation leaves its
        // weight's gradient alone.
        grad_w[i] += o.dy * (c * c);
        // The squared clip's slope: 2 c inside (0, 1), none beyond.
        grad_acc[i] = x >= 1.0f ? 0.0f : o.dy * w[i] * 2.0f * c;
    }
    return o.loss;
}

float loss_scalar(const int16_t* acc, const float* w, float b, float target, float power, int hidden) {
    // The scale only affects dy, which is dropped here, so zero will do.
    return loss_and_slope(output_scalar(acc, w, b, hidden), target, power, 0.0f).loss;
}

void scatter_scalar(float* grad, const float* g, const uint16_t* features, int count, int stride, int first,
                    int width) {
    // An accumulator is the plain sum of its rows, so every row in the list receives the same
    // gradient, and a feature listed twice receives it twice. With stride 256 and first 64,
    // feature 3 starts at float 3 * 256 + 64 = 832. Calls on disjoint column ranges write disjoint
    // floats.
    for (int k = 0; k < count; ++k) {
        float* row = grad + static_cast<size_t>(features[k]) * stride + first;
        for (int i = 0; i < width; ++i) row[i] += g[first + i];
    }
}

void round_row_scalar(int16_t* out, const float* own, const float* shared, int n, float clip) {
    for (int i = 0; i < n; ++i) {
        // The sum is clipped, not its two parts, so own and shared may each lie outside the limit.
        float x = shared ? own[i] + shared[i] : own[i];
        x = x < -clip ? -clip : (x > clip ? clip : x);
        // A clip of 1.98 bounds the result at 505 (504.9 rounded). clip * 255 must stay within 16
        // bits for the cast to hold the value.
        out[i] = static_cast<int16_t>(std::nearbyint(x * 255.0f));
    }
}

void add_scalar(float* dst, const float* src, int n) { add_body(dst, src, n); }
void adam_scalar(float* w, float* m, float* v, const float* g, int n, const AdamStep& s) { adam_body(w, m, v, g, n, s); }

// ---- AVX2: eight floats or sixteen 16-bit values a register.

[[gnu::target("avx2")]] void accumulate_avx2(int16_t* out, const int16_t* bias, const int16_t* rows,
                                              const uint16_t* features, int count, int hidden) {
    // Takes 128 columns at a time, as many as eight registers hold, and runs through all features
    // before storing, so the sums stay in registers. hidden must be a multiple of 128, or the last
    // block reads and writes past the end of the rows.
    for (int t = 0; t < hidden; t += 128) {
        __m256i r[8];
        for (int j = 0; j < 8; ++j) r[j] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bias + t + 16 * j));
        for (int k = 0; k < count; ++k) {
            const int16_t* row = rows + static_cast<size_t>(features[k]) * hidden + t;
            for (int j = 0; j < 8; ++j)
                r[j] = _mm256_add_epi16(r[j], _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + 16 * j)));
        }
        for (int j = 0; j < 8; ++j) _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + t + 16 * j), r[j]);
    }
}

// Eight values of acc as floats divided by QA: the raw and the clipped.
[[gnu::target("avx2")]] inline void load8_avx2(const int16_t* acc, __m256& x, __m256& c) {
    // The values are sign-extended to 32 bits first, as the conversion to float takes 32-bit
    // integers.
    const __m256i wide = _mm256_cvtepi16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(acc)));
    x = _mm256_mul_ps(_mm256_cvtepi32_ps(wide), _mm256_set1_ps(INV_QA));
    c = _mm256_min_ps(_mm256_max_ps(x, _mm256_setzero_ps()), _mm256_set1_ps(1.0f));
}

// low holds partial sums 0 to 7 and high 8 to 15, so each element adds to the same lane as in
// output_scalar.
[[gnu::target("avx2")]] float output_avx2(const int16_t* acc, const float* w, float b, int hidden) {
    __m256 low = _mm256_setzero_ps(), high = _mm256_setzero_ps();
    for (int i = 0; i < 2 * hidden; i += LANES) {
        __m256 x, c;
        load8_avx2(acc + i, x, c);
        low = _mm256_add_ps(low, _mm256_mul_ps(_mm256_mul_ps(c, c), _mm256_loadu_ps(w + i)));
        load8_avx2(acc + i + 8, x, c);
        high = _mm256_add_ps(high, _mm256_mul_ps(_mm256_mul_ps(c, c), _mm256_loadu_ps(w + i + 8)));
    }
    // The aligned store faults on an address that is not a multiple of 32.
    alignas(32) float part[LANES];
    _mm256_store_ps(part, low);
    _mm256_store_ps(part + 8, high);
    return lane_sum(b, part);
}

[[gnu::target("avx2")]] float backward_avx2(const int16_t* acc, const float* w, float b, float target, float power,
                                             float scale, float* grad_acc, float* grad_w, float* grad_b, int hidden) {
    const OutputLoss o = loss_and_slope(output_avx2(acc, w, b, hidden), target, power, scale);
    *grad_b += o.dy;
    const __m256 dy = _mm256_set1_ps(o.dy), two = _mm256_set1_ps(2.0f), one = _mm256_set1_ps(1.0f);
    for (int i = 0; i < 2 * hidden; i += 8) {
        __m256 x, c;
        load8_avx2(acc + i, x, c);
        const __m256 gw = _mm256_add_ps(_mm256_loadu_ps(grad_w + i), _mm256_mul_ps(dy, _mm256_mul_ps(c, c)));
        _mm256_storeu_ps(grad_w + i, gw);
        // Multiplied in the scalar expression's order, ((dy * w) * 2) * c, so that the
        // intermediate products are the same.
        const __m256 slope = _mm256_mul_ps(_mm256_mul_ps(_mm256_mul_ps(dy, _mm256_loadu_ps(w + i)), two), c);
        // The test is on the raw x, since c is 1 both at the limit and beyond it. The lower end
        // needs no test: c is 0 there and so is the slope. The comparison yields all ones or all
        // zeros per lane, which the AND below uses to keep or clear it.
        const __m256 inside = _mm256_cmp_ps(x, one, _CMP_LT_OQ);
        _mm256_storeu_ps(grad_acc + i, _mm256_and_ps(slope, inside));
    }
    return o.loss;
}

[[gnu::target("avx2")]] float loss_avx2(const int16_t* acc, const float* w, float b, float target, float power,
                                         int hidden) {
    return loss_and_slope(output_avx2(acc, w, b, hidden), target, power, 0.0f).loss;
}

[[gnu::target("avx2")]] void scatter_avx2(float* grad, const float* g, const uint16_t* features, int count,
                                           int stride, int first, int width) {
    int done = 0;
    // Loads 64 columns of g once and adds them to each row, instead of reloading g for every
    // feature.
    for (; done + 64 <= width; done += 64) {
        __m256 r[8];
        for (int j = 0; j < 8; ++j) r[j] = _mm256_loadu_ps(g + first + done + 8 * j);
        for (int k = 0; k < count; ++k) {
            float* row = grad + static_cast<size_t>(features[k]) * stride + first + done;
            for (int j = 0; j < 8; ++j) _mm256_storeu_ps(row + 8 * j, _mm256_add_ps(_mm256_loadu_ps(row + 8 * j), r[j]));
        }
    }
    // The rest goes eight columns at a time: a width of 200 is three blocks of 64 and one of 8. A
    // width that is not a multiple of 8 would touch columns beyond the range.
    for (; done < width; done += 8) {
        const __m256 r = _mm256_loadu_ps(g + first + done);
        for (int k = 0; k < count; ++k) {
            float* row = grad + static_cast<size_t>(features[k]) * stride + first + done;
            _mm256_storeu_ps(row, _mm256_add_ps(_mm256_loadu_ps(row), r));
        }
    }
}

// The conversions round by the processor's mode, ties to even as nearbyint.
[[gnu::target("avx2")]] void round_row_avx2(int16_t* out, const float* own, const float* shared, int n, float clip) {
    const __m256 low = _mm256_set1_ps(-clip), high = _mm256_set1_ps(clip), scale = _mm256_set1_ps(255.0f);
    for (int i = 0; i < n; i += 16) {
        __m256 a = _mm256_loadu_ps(own + i), b = _mm256_loadu_ps(own + i + 8);
        if (shared) {
            a = _mm256_add_ps(a, _mm256_loadu_ps(shared + i));
            b = _mm256_add_ps(b, _mm256_loadu_ps(shared + i + 8));
        }
        a = _mm256_mul_ps(_mm256_min_ps(_mm256_max_ps(a, low), high), scale);
        b = _mm256_mul_ps(_mm256_min_ps(_mm256_max_ps(b, low), high), scale);
        // packs narrows with saturation and yields a0-3, b0-3, a4-7, b4-7 by 128-bit half; 0xD8
        // swaps the two middle quarters.
        const __m256i packed = _mm256_packs_epi32(_mm256_cvtps_epi32(a), _mm256_cvtps_epi32(b));
        // packs interleaves the 128-bit halves: put them back in order.
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), _mm256_permute4x64_epi64(packed, 0xD8));
    }
}

// The wrappers here exist to compile the shared loops for AVX2 and to give the table an address.
[[gnu::target("avx2")]] void add_avx2(float* dst, const float* src, int n) { add_body(dst, src, n); }
[[gnu::target("avx2")]] void adam_avx2(float* w, float* m, float* v, const float* g, int n, const AdamStep& s) {
    adam_body(w, m, v, g, n, s);
}

// ---- AVX-512: sixteen floats or thirty-two 16-bit values a register.

[[gnu::target("avx512f,avx512bw")]] void accumulate_avx512(int16_t* out, const int16_t* bias, const int16_t* rows,
                                                            const uint16_t* features, int count, int hidden) {
    // Four registers of 32 values cover the same 128-column block as the AVX2 version, with the
    // same demand on hidden.
    for (int t = 0; t < hidden; t += 128) {
        __m512i r[4];
        for (int j = 0; j < 4; ++j) r[j] = _mm512_loadu_si512(bias + t + 32 * j);
        for (int k = 0; k < count; ++k) {
            const int16_t* row = rows + static_cast<size_t>(features[k]) * hidden + t;
            for (int j = 0; j < 4; ++j) r[j] = _mm512_add_epi16(r[j], _mm512_loadu_si512(row + 32 * j));
        }
        for (int j = 0; j < 4; ++j) _mm512_storeu_si512(out + t + 32 * j, r[j]);
    }
}

[[gnu::target("avx512f,avx512bw")]] inline void load16_avx512(const int16_t* acc, __m512& x, __m512& c) {
    const __m512i wide = _mm512_cvtepi16_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(acc)));
    x = _mm512_mul_ps(_mm512_cvtepi32_ps(wide), _mm512_set1_ps(INV_QA));
    c = _mm512_min_ps(_mm512_max_ps(x, _mm512_setzero_ps()), _mm512_set1_ps(1.0f));
}

// One register holds all sixteen partial sums, its lane j being part[j] of the scalar version.
[[gnu::target("avx512f,avx512bw")]] float output_avx512(const int16_t* acc, const float* w, float b, int hidden) {
    __m512 sum = _mm512_setzero_ps();
    for (int i = 0; i < 2 * hidden; i += LANES) {
        __m512 x, c;
        load16_avx512(acc + i, x, c);
        sum = _mm512_add_ps(sum, _mm512_mul_ps(_mm512_mul_ps(c, c), _mm512_loadu_ps(w + i)));
    }
    // The 512-bit aligned store needs 64-byte alignment.
    alignas(64) float part[LANES];
    _mm512_store_ps(part, sum);
    return lane_sum(b, part);
}

[[gnu::target("avx512f,avx512bw")]] float backward_avx512(const int16_t* acc, const float* w, float b, float target,
                                                           float power, float scale, float* grad_acc, float* grad_w,
                                                           float* grad_b, int hidden) {
    const OutputLoss o = loss_and_slope(output_avx512(acc, w, b, hidden), target, power, scale);
    *grad_b += o.dy;
    const __m512 dy = _mm512_set1_ps(o.dy), two = _mm512_set1_ps(2.0f), one = _mm512_set1_ps(1.0f);
    for (int i = 0; i < 2 * hidden; i += 16) {
        __m512 x, c;
        load16_avx512(acc + i, x, c);
        _mm512_storeu_ps(grad_w + i, _mm512_add_ps(_mm512_loadu_ps(grad_w + i), _mm512_mul_ps(dy, _mm512_mul_ps(c, c))));
        const __m512 slope = _mm512_mul_ps(_mm512_mul_ps(_mm512_mul_ps(dy, _mm512_loadu_ps(w + i)), two), c);
        // The comparison gives one bit per lane, and maskz_mov writes zero where the bit is clear,
        // that is for x at or above 1.
        const __mmask16 inside = _mm512_cmp_ps_mask(x, one, _CMP_LT_OQ);
        _mm512_storeu_ps(grad_acc + i, _mm512_maskz_mov_ps(inside, slope));
    }
    return o.loss;
}

[[gnu::target("avx512f,avx512bw")]] float loss_avx512(const int16_t* acc, const float* w, float b, float target,
                                                       float power, int hidden) {
    return loss_and_slope(output_avx512(acc, w, b, hidden), target, power, 0.0f).loss;
}

[[gnu::target("avx512f,avx512bw")]] void scatter_avx512(float* grad, const float* g, const uint16_t* features,
                                                         int count, int stride, int first, int width) {
    int done = 0;
    // Widths are used up in steps of 64, then 16, then 8: 88 columns take one of each.
    for (; done + 64 <= width; done += 64) {
        __m512 r[4];
        for (int j = 0; j < 4; ++j) r[j] = _mm512_loadu_ps(g + first + done + 16 * j);
        for (int k = 0; k < count; ++k) {
            float* row = grad + static_cast<size_t>(features[k]) * stride + first + done;
            for (int j = 0; j < 4; ++j) _mm512_storeu_ps(row + 16 * j, _mm512_add_ps(_mm512_loadu_ps(row + 16 * j), r[j]));
        }
    }
    for (; done + 16 <= width; done += 16) {
        const __m512 r = _mm512_loadu_ps(g + first + done);
        for (int k = 0; k < count; ++k) {
            float* row = grad + static_cast<size_t>(features[k]) * stride + first + done;
            _mm512_storeu_ps(row, _mm512_add_ps(_mm512_loadu_ps(row), r));
        }
    }
    // Runs at most once, as a width that is a multiple of 8 leaves 0 or 8 columns after the steps
    // of 16.
    for (; done < width; done += 8) {
        const __m256 r = _mm256_loadu_ps(g + first + done);
        for (int k = 0; k < count; ++k) {
            float* row = grad + static_cast<size_t>(features[k]) * stride + first + done;
            _mm256_storeu_ps(row, _mm256_add_ps(_mm256_loadu_ps(row), r));
        }
    }
}

[[gnu::target("avx512f,avx512bw")]] void round_row_avx512(int16_t* out, const float* own, const float* shared, int n,
                                                           float clip) {
    const __m512 low = _mm512_set1_ps(-clip), high = _mm512_set1_ps(clip), scale = _mm512_set1_ps(255.0f);
    for (int i = 0; i < n; i += 16) {
        __m512 a = _mm512_loadu_ps(own + i);
        if (shared) a = _mm512_add_ps(a, _mm512_loadu_ps(shared + i));
        a = _mm512_mul_ps(_mm512_min_ps(_mm512_max_ps(a, low), high), scale);
        // This narrowing saturates too but keeps the lanes in order, so no permutation follows.
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), _mm512_cvtsepi32_epi16(_mm512_cvtps_epi32(a)));
    }
}

[[gnu::target("avx512f,avx512bw")]] void add_avx512(float* dst, const float* src, int n) { add_body(dst, src, n); }
[[gnu::target("avx512f,avx512bw")]] void adam_avx512(float* w, float* m, float* v, const float* g, int n,
                                                      const AdamStep& s) {
    adam_body(w, m, v, g, n, s);
}

// The tables are filled by position and must follow the member order of Kernels, where add comes
// before scatter.
const Kernels SCALAR{"scalar",     accumulate_scalar, backward_scalar,  loss_scalar,
                     add_scalar,   scatter_scalar,    round_row_scalar, adam_scalar};
const Kernels AVX2{"avx2",     accumulate_avx2, backward_avx2,  loss_avx2,
                   add_avx2,   scatter_avx2,    round_row_avx2, adam_avx2};
const Kernels AVX512{"avx512",     accumulate_avx512, backward_avx512,  loss_avx512,
                     add_avx512,   scatter_avx512,    round_row_avx512, adam_avx512};

}  // namespace

bool kernels_available(const char* name) {
    if (std::strcmp(name, "scalar") == 0) return true;
    if (std::strcmp(name, "avx2") == 0) return __builtin_cpu_supports("avx2");
    // Both features are required: the 16-bit adds of accumulate_avx512 belong to AVX512BW, the
    // float work to AVX512F.
    if (std::strcmp(name, "avx512") == 0)
        return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw");
    return false;
}

// Tries the widest set first. The reference is to a constant table that lives as long as the
// program.
const Kernels& best_kernels() {
    if (kernels_available("avx512")) return AVX512;
    if (kernels_available("avx2")) return AVX2;
    return SCALAR;
}

// A known name that this processor cannot run falls back like an unknown one: "avx512" on an AVX2
// machine returns the AVX2 table. The table's name field tells the caller which set it got.
const Kernels& kernels_named(const char* name) {
    if (!kernels_available(name)) return best_kernels();
    if (std::strcmp(name, "avx512") == 0) return AVX512;
    if (std::strcmp(name, "avx2") == 0) return AVX2;
    return SCALAR;
}

}  // namespace trainer
