// kerto-wasm-check: the SIMD128 output layer of the browser build against
// the scalar one, which node runs (web/test/node/engine.test.js). The cases:
// the built-in network, and networks of random weights over the whole
// 16-bit range (whose products the 16-bit multiply cuts, as every path
// does), at the built-in size and at the largest a file may have, with
// several output buckets; hidden values at the bounds, below zero and above
// the clip.
// Prints "simd128: N cases agree", or the first case that differs and exits 1.
#include <cstdio>
#include <memory>
#include <random>

#include "nnue/accumulator.h"
#include "nnue/network.h"

namespace {

using namespace nnue;

constexpr int RANDOM_TRIALS = 10000;

struct Case {
    const char* name;
    int low, high;  // hidden values drawn from [low, high]
};
constexpr Case VALUE_RANGES[] = {
    {"clipped both ways", -600, 900},
    {"inside the clip", 0, QA},
    {"16-bit extremes", -32768, 32767},
};

// A network of `hidden` values and `buckets` output buckets, its output
// weights all `w`.
std::unique_ptr<Network> network_of(int hidden, int buckets, int16_t w) {
    auto net = std::make_unique<Network>();
    net->hidden = hidden;
    net->output_buckets = buckets;
    net->allocate();
    for (int i = 0; i < buckets * 2 * hidden; ++i) net->outputs[i] = w;
    return net;
}

}  // namespace

int main() {
    const Network& built_in = active_network();
    std::mt19937_64 rng(47);
    std::uniform_int_distribution<int> weight(-32768, 32767);
    alignas(64) int16_t us[MAX_HIDDEN], them[MAX_HIDDEN];
    int cases = 0;

    for (const int hidden : {HIDDEN, MAX_HIDDEN}) {
        // Every value at the clip: the largest sum a lane can get.
        for (int16_t w : {int16_t{128}, int16_t{-128}, int16_t{32767}, int16_t{-32768}}) {
            const auto net = network_of(hidden, 1, w);
            for (int i = 0; i < hidden; ++i) us[i] = them[i] = QA;
            const int32_t scalar = output_scalar(*net, us, them, 0);
            const int32_t simd = output_simd128(*net, us, them, 0);
            ++cases;
            if (scalar != simd) {
                std::printf("simd128 differs at %d hidden with every weight %d at the clip: %d, scalar %d\n", hidden, w,
                            simd, scalar);
                return 1;
            }
        }
        auto random_net = network_of(hidden, 3, 0);
        for (const Case& range : VALUE_RANGES) {
            std::uniform_int_distribution<int> value(range.low, range.high);
            for (int trial = 0; trial < RANDOM_TRIALS; ++trial) {
                const bool own_weights = trial % 2 == 1 || hidden != built_in.hidden;
                if (own_weights) {
                    for (int i = 0; i < 3 * 2 * hidden; ++i) random_net->outputs[i] = static_cast<int16_t>(weight(rng));
                    for (int b = 0; b < 3; ++b) random_net->output_bias[b] = weight(rng) * 64;
                }
                const Network& net = own_weights ? *random_net : built_in;
                const int bucket = own_weights ? trial % 3 : 0;
                for (int i = 0; i < hidden; ++i) {
                    us[i] = static_cast<int16_t>(value(rng));
                    them[i] = static_cast<int16_t>(value(rng));
                }
                const int32_t scalar = output_scalar(net, us, them, bucket);
                const int32_t simd = output_simd128(net, us, them, bucket);
                const int32_t chosen = output(net, us, them, bucket);
                ++cases;
                if (scalar != simd || chosen != simd) {
                    std::printf("simd128 differs (%d hidden, %s, trial %d, %s): simd %d, scalar %d, output() %d\n",
                                hidden, range.name, trial, own_weights ? "random weights" : "built-in network", simd,
                                scalar, chosen);
                    return 1;
                }
            }
        }
    }
    std::printf("simd128: %d cases agree\n", cases);
    return 0;
}
