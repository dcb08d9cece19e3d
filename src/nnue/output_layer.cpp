// The output layer: each hidden value clipped to [0, QA] and squared, times
// its weight, summed. The clipped value times the weight fits in 16 bits and
// the vector code multiplies it by the clipped value again in pairs into 32
// bits; with at most 128 for a weight no 32-bit lane can overflow, so every
// path gives the scalar path's sum exactly: a lane of AVX2 sums a quarter
// of the hidden values, at most 256 products below 2^23 each. Even a
// product cut to 16 bits (as every path cuts it) times QA stays below 2^23;
// SIMD128's four lanes take half of the hidden values each and are added
// into 64 bits after every 512 of them, 128 products a lane.
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#elif defined(__wasm_simd128__)
#include <wasm_simd128.h>
#endif

#include "nnue/accumulator.h"

namespace nnue {

namespace {

int32_t finish(int64_t sum, int32_t bias) {
    const int64_t out = sum / QA + bias;
    return static_cast<int32_t>(out * SCALE / (QA * QB));
}

// Each path is compiled for the version 1 size, whose loop length is then
// known, and for any size (FIXED 0).
template <int FIXED>
int32_t scalar_sum(const Network& net, const int16_t* us, const int16_t* them, int bucket) {
    int64_t sum = 0;
    const int hidden = FIXED ? FIXED : net.hidden;
    for (int half = 0; half < 2; ++half) {
        const int16_t* acc = half == 0 ? us : them;
        const int16_t* w = net.output_weights(bucket) + half * hidden;
        for (int i = 0; i < hidden; ++i) {
            const int v = acc[i] < 0 ? 0 : (acc[i] > QA ? QA : acc[i]);
            sum += static_cast<int64_t>(static_cast<int16_t>(v * w[i])) * v;
        }
    }
    return finish(sum, net.output_bias[bucket]);
}

#if defined(__x86_64__) || defined(__i386__)

template <int FIXED>
[[gnu::target("avx2")]] int32_t avx2_sum(const Network& net, const int16_t* us, const int16_t* them, int bucket) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i top = _mm256_set1_epi16(QA);
    __m256i total = _mm256_setzero_si256();
    const int hidden = FIXED ? FIXED : net.hidden;
    for (int half = 0; half < 2; ++half) {
        const int16_t* acc = half == 0 ? us : them;
        const int16_t* w = net.output_weights(bucket) + half * hidden;
        for (int i = 0; i < hidden; i += 16) {
            __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(acc + i));
            v = _mm256_min_epi16(_mm256_max_epi16(v, zero), top);
            const __m256i weights = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(w + i));
            const __m256i vw = _mm256_mullo_epi16(v, weights);
            total = _mm256_add_epi32(total, _mm256_madd_epi16(vw, v));
        }
    }
    alignas(32) int32_t lanes[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(lanes), total);
    int64_t sum = 0;
    for (int32_t lane : lanes) sum += lane;
    return finish(sum, net.output_bias[bucket]);
}

template <int FIXED>
[[gnu::target("avx512f,avx512bw")]] int32_t avx512_sum(const Network& net, const int16_t* us, const int16_t* them,
                                                       int bucket) {
    const __m512i zero = _mm512_setzero_si512();
    const __m512i top = _mm512_set1_epi16(QA);
    __m512i total = _mm512_setzero_si512();
    const int hidden = FIXED ? FIXED : net.hidden;
    for (int half = 0; half < 2; ++half) {
        const int16_t* acc = half == 0 ? us : them;
        const int16_t* w = net.output_weights(bucket) + half * hidden;
        for (int i = 0; i < hidden; i += 32) {
            __m512i v = _mm512_loadu_si512(acc + i);
            v = _mm512_min_epi16(_mm512_max_epi16(v, zero), top);
            const __m512i weights = _mm512_loadu_si512(w + i);
            const __m512i vw = _mm512_mullo_epi16(v, weights);
            total = _mm512_add_epi32(total, _mm512_madd_epi16(vw, v));
        }
    }
    alignas(64) int32_t lanes[16];
    _mm512_store_si512(lanes, total);
    int64_t sum = 0;
    for (int32_t lane : lanes) sum += lane;
    return finish(sum, net.output_bias[bucket]);
}

#endif

}  // namespace

int32_t output_scalar(const Network& net, const int16_t* us, const int16_t* them, int bucket) {
    return net.hidden == HIDDEN ? scalar_sum<HIDDEN>(net, us, them, bucket) : scalar_sum<0>(net, us, them, bucket);
}

#if defined(__x86_64__) || defined(__i386__)

int32_t output_avx2(const Network& net, const int16_t* us, const int16_t* them, int bucket) {
    return net.hidden == HIDDEN ? avx2_sum<HIDDEN>(net, us, them, bucket) : avx2_sum<0>(net, us, them, bucket);
}
int32_t output_avx512(const Network& net, const int16_t* us, const int16_t* them, int bucket) {
    return net.hidden == HIDDEN ? avx512_sum<HIDDEN>(net, us, them, bucket) : avx512_sum<0>(net, us, them, bucket);
}

bool cpu_has_avx2() { return __builtin_cpu_supports("avx2"); }
bool cpu_has_avx512() { return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw"); }

int32_t output(const Network& net, const int16_t* us, const int16_t* them, int bucket) {
    using Output = int32_t (*)(const Network&, const int16_t*, const int16_t*, int);
    static const Output best = cpu_has_avx512() ? output_avx512 : (cpu_has_avx2() ? output_avx2 : output_scalar);
    return best(net, us, them, bucket);
}

#elif defined(__wasm_simd128__)

int32_t output_simd128(const Network& net, const int16_t* us, const int16_t* them, int bucket) {
    const v128_t zero = wasm_i16x8_splat(0);
    const v128_t top = wasm_i16x8_splat(QA);
    const int hidden = net.hidden;
    int64_t sum = 0;
    for (int half = 0; half < 2; ++half) {
        const int16_t* acc = half == 0 ? us : them;
        const int16_t* w = net.output_weights(bucket) + half * hidden;
        for (int start = 0; start < hidden; start += 512) {
            const int end = hidden < start + 512 ? hidden : start + 512;
            v128_t total = wasm_i32x4_splat(0);
            for (int i = start; i < end; i += 8) {
                v128_t v = wasm_v128_load(acc + i);
                v = wasm_i16x8_min(wasm_i16x8_max(v, zero), top);
                const v128_t vw = wasm_i16x8_mul(v, wasm_v128_load(w + i));
                total = wasm_i32x4_add(total, wasm_i32x4_dot_i16x8(vw, v));
            }
            sum += static_cast<int64_t>(wasm_i32x4_extract_lane(total, 0)) + wasm_i32x4_extract_lane(total, 1) +
                   wasm_i32x4_extract_lane(total, 2) + wasm_i32x4_extract_lane(total, 3);
        }
    }
    return finish(sum, net.output_bias[bucket]);
}

int32_t output(const Network& net, const int16_t* us, const int16_t* them, int bucket) {
    return output_simd128(net, us, them, bucket);
}

#else

int32_t output(const Network& net, const int16_t* us, const int16_t* them, int bucket) {
    return output_scalar(net, us, them, bucket);
}

#endif

}  // namespace nnue
