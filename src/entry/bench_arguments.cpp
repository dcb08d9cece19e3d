// The bench on the command line, for test clients that compare its node
// count with the one a commit quotes.
#include "entry/bench_arguments.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "engine/bench.h"
#include "entry/setoption_arguments.h"
#include "report/output.h"

namespace {

void print_position(int index, uint64_t nodes) {
    engine_print("position %2d: %12llu nodes\n", index, static_cast<unsigned long long>(nodes));
}

// The word after "bench": absent or not a number, the default depth; a
// number outside the range, 0.
int bench_depth(const char* word) {
    if (word == nullptr) return BENCH_DEPTH;
    const bool numeric = (*word >= '0' && *word <= '9') || *word == '-' || *word == '+';
    if (!numeric) return BENCH_DEPTH;  // "quit" and the like
    char* end = nullptr;
    const long depth = std::strtol(word, &end, 10);
    if (*end != '\0' || depth < 1 || depth > BENCH_ARGUMENT_MAX_DEPTH) return 0;
    return static_cast<int>(depth);
}

}  // namespace

bool is_bench_command_line(char* const* words) {
    for (char* const* w = words; *w != nullptr; ++w) {
        if (std::strcmp(*w, "bench") == 0) return true;
        if (!is_setoption_argument(*w)) return false;
    }
    return false;
}

int run_bench_command_line(char** words) {
    // A client compares the count with the one of the network it named: a
    // bench of another network would only mislead it.
    bool network_refused = false;
    char** w = run_setoption_arguments(words, "bench", network_refused);
    if (network_refused) return 1;
    const int depth = bench_depth(w[1]);
    if (depth == 0) {
        engine_print("bench: the depth is 1 to %d plies, not %s\n", BENCH_ARGUMENT_MAX_DEPTH, w[1]);
        return 2;
    }
    reset_for_bench();
    BenchTotal total;
    const int refused = run_bench(depth, print_position, total);
    if (refused >= 0) {
        engine_print("bench: position %d refused\n", refused);
        return 1;
    }
    const double rate = total.seconds > 0 ? static_cast<double>(total.nodes) / total.seconds : 0.0;
    engine_print("Total time: %.3f s\n", total.seconds);
    engine_print("Nodes searched: %llu nodes\n", static_cast<unsigned long long>(total.nodes));
    engine_print("Nodes/second: %llu nps\n", static_cast<unsigned long long>(rate));
    return 0;
}
