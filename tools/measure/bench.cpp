// kerto-bench: the benchmark positions searched to a fixed depth in a fresh
// process, without time limits or book. Prints each position's node count,
// the total as "Bench: N" and the node rate, a speed measurement for
// Release builds. The engine's own "kerto bench" runs the same loop at the
// same default depth; commits quote that count.
//   kerto-bench [--style modern|classic] [--eval network|hand] [--eval-file FILE] [--threads N] [DEPTH]
// The style is Modern unless named, and Modern evaluates with the network
// unless --eval hand asks for the hand-written evaluation (--eval-file: a
// network file instead of the built-in network); DEPTH is in plies
// (default 14 for Modern, 5 for Classic, whose signature is pinned at that depth).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/bench.h"
#include "eval/evaluate.h"
#include "eval/tables.h"
#include "nnue/network.h"
#include "position/keys.h"
#include "search/main_table.h"
#include "search/memory_plan.h"
#include "search/modern/threads.h"
#include "search/settings.h"
#include "search/thread_flags.h"
#include "common/search_tables.h"

namespace {

constexpr int DEFAULT_MODERN_DEPTH = BENCH_DEPTH;  // the engine's own "bench"
constexpr int DEFAULT_CLASSIC_DEPTH = 5;
constexpr int MAX_DEPTH = 64;

int usage() {
    std::fprintf(stderr,
                 "usage: kerto-bench [--style modern|classic] [--eval network|hand] [--eval-file FILE] [--threads N] [DEPTH]   (DEPTH 1 to %d plies; "
                 "default %d for modern, %d for classic; threads for modern only)\n",
                 MAX_DEPTH, DEFAULT_MODERN_DEPTH, DEFAULT_CLASSIC_DEPTH);
    return 2;
}

void print_position(int index, uint64_t nodes) {
    std::printf("position %2d: %12llu nodes\n", index, static_cast<unsigned long long>(nodes));
}

}  // namespace

int main(int argc, char** argv) {
    SearchStyle style = SearchStyle::Modern;
    int depth = 0;
    int threads = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--threads") == 0 && i + 1 < argc) {
            char* end = nullptr;
            const long n = std::strtol(argv[++i], &end, 10);
            if (*end != '\0' || n < 1 || n > modern::MAX_SEARCH_THREADS) return usage();
            threads = static_cast<int>(n);
            continue;
        }
        if (std::strcmp(argv[i], "--eval-file") == 0 && i + 1 < argc) {
            const std::string error = nnue::load_network_file(argv[++i]);
            if (!error.empty()) {
                std::fprintf(stderr, "kerto-bench: %s\n", error.c_str());
                return 1;
            }
            continue;
        }
        if (std::strcmp(argv[i], "--eval") == 0 && i + 1 < argc) {
            ++i;
            if (std::strcmp(argv[i], "network") == 0) {
                settings.use_network = true;
            } else if (std::strcmp(argv[i], "hand") == 0) {
                settings.use_network = false;
            } else {
                return usage();
            }
            continue;
        }
        if (std::strcmp(argv[i], "--style") == 0 && i + 1 < argc) {
            ++i;
            if (std::strcmp(argv[i], "modern") == 0) {
                style = SearchStyle::Modern;
            } else if (std::strcmp(argv[i], "classic") == 0) {
                style = SearchStyle::Classic;
            } else {
                return usage();
            }
            continue;
        }
        char* end = nullptr;
        const long d = std::strtol(argv[i], &end, 10);
        if (depth != 0 || end == argv[i] || *end != '\0' || d < 1 || d > MAX_DEPTH) return usage();
        depth = static_cast<int>(d);
    }
    if (depth == 0) depth = style == SearchStyle::Classic ? DEFAULT_CLASSIC_DEPTH : DEFAULT_MODERN_DEPTH;
    settings.style = style;
    settings.threads = threads;

    init_search_tables(STARTUP_MAIN_TABLE_BYTES);
    book_disabled = true;
    post_thinking = false;

    BenchTotal total;
    const int refused = run_bench(depth, print_position, total);
    if (refused >= 0) {
        std::fprintf(stderr, "kerto-bench: position %d refused\n", refused);
        return 1;
    }
    std::printf("Bench: %llu\n", static_cast<unsigned long long>(total.nodes));
    std::printf("time %.3f s, %.0f nodes/s\n", total.seconds,
                total.seconds > 0 ? static_cast<double>(total.nodes) / total.seconds : 0.0);
    return 0;
}
