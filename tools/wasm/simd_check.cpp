// kerto-wasm-check: the SIMD128 output layer of the browser build against
// the scalar one, which node runs (web/test/node/engine.test.js). The cases:
// the built-in network, and networks of random weights over the whole
// 16-bit range (whose products the 16-bit multiply cuts, as every path
// does), with hidden values at the bounds, below zero and above the clip.
// Prints "simd128: N cases agree", or the first case that differs and exits 1.
#include <cstdio>
#include <memory>
#include <random>

#include "nnue/accumulator.h"
#include "nnue/network.h"

namespace {

using namespace nnue;

constexpr int RANDOM_TRIALS = 20000;

struct Case {
    const char* name;
    int low, high;  // hidden values drawn from [low, high]
};
constexpr Case VALUE_RANGES[] = {
    {"clipped both ways", -600, 900},
    {"inside the clip", 0, QA},
    {"16-bit extremes", -32768, 32767},
};

}  // namespace

int main() {
    const Network& built_in = active_network();
    auto random_net = std::make_unique<Network>();
    std::mt19937_64 rng(47);
    std::uniform_int_distribution<int> weight(-32768, 32767);
    alignas(64) int16_t us[HIDDEN], them[HIDDEN];
    int cases = 0;

    // Every value at the clip: the largest sum a lane can get.
    for (int16_t w : {int16_t{128}, int16_t{-128}, int16_t{32767}, int16_t{-32768}}) {
        *random_net = built_in;
        for (int16_t& x : random_net->output_weights) x = w;
        for (int i = 0; i < HIDDEN; ++i) us[i] = them[i] = QA;
        const int32_t scalar = output_scalar(*random_net, us, them);
        const int32_t simd = output_simd128(*random_net, us, them);
        ++cases;
        if (scalar != simd) {
            std::printf("simd128 differs with every weight %d at the clip: %d, scalar %d\n", w, simd, scalar);
            return 1;
        }
    }

    for (const Case& range : VALUE_RANGES) {
        std::uniform_int_distribution<int> value(range.low, range.high);
        for (int trial = 0; trial < RANDOM_TRIALS; ++trial) {
            const bool own_weights = trial % 2 == 1;
            if (own_weights) {
                for (int16_t& x : random_net->output_weights) x = static_cast<int16_t>(weight(rng));
                random_net->output_bias = weight(rng) * 64;
            }
            const Network& net = own_weights ? *random_net : built_in;
            for (int i = 0; i < HIDDEN; ++i) {
                us[i] = static_cast<int16_t>(value(rng));
                them[i] = static_cast<int16_t>(value(rng));
            }
            const int32_t scalar = output_scalar(net, us, them);
            const int32_t simd = output_simd128(net, us, them);
            const int32_t chosen = output(net, us, them);
            ++cases;
            if (scalar != simd || chosen != simd) {
                std::printf("simd128 differs (%s, trial %d, %s): simd %d, scalar %d, output() %d\n", range.name, trial,
                            own_weights ? "random weights" : "built-in network", simd, scalar, chosen);
                return 1;
            }
        }
    }
    std::printf("simd128: %d cases agree\n", cases);
    return 0;
}
