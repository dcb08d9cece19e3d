// kerto-eval-bench: what one static evaluation costs, on cache hits (with
// the entries in the processor's cache, and spread over the full tables)
// and on misses, and what one build of the root tables costs. A
// measurement to run by hand on a Release build, not a test.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "eval/evaluate.h"
#include "eval/tables.h"
#include "position/fen.h"
#include "position/keys.h"

namespace {

using Clock = std::chrono::steady_clock;

const char* const FENS[] = {
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -",
    "r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq -",
    "r2q1rk1/pp2bppp/2n1pn2/3p4/3P4/2NBPN2/PP3PPP/R2Q1RK1 w - -",
    "r4rk1/1b3ppp/p3p3/1p6/3P4/P1N5/1PQ2PPP/R4RK1 w - -",
    "2r3k1/1p3ppp/p7/8/3P4/8/PP3PPP/2R3K1 b - -",
    "8/5pk1/6p1/1P5p/8/6P1/5PKP/8 w - -",
    "6k1/5ppp/8/8/8/8/1B3PPP/6K1 w - -",
    "r3k2r/ppp2ppp/8/8/8/6P1/PP3P1P/R3K2R w Qkq -",
};
constexpr int POSITIONS = sizeof FENS / sizeof FENS[0];

Position positions[POSITIONS];
volatile float sink;

double nanoseconds_per(Clock::time_point start, long calls) {
    return std::chrono::duration<double, std::nano>(Clock::now() - start).count() / calls;
}

void size_caches(int64_t bytes) {
    size_hash_table(pawn_hash, bytes);
    size_hash_table(white_piece_hash, bytes);
    size_hash_table(black_piece_hash, bytes);
}

// Three hits per call, entries and positions in the processor's cache.
double hot_hits(long rounds) {
    size_caches(8 << 20);
    for (const Position& p : positions) sink = evaluate_static(p);
    float sum = 0;
    const auto start = Clock::now();
    for (long i = 0; i < rounds; ++i)
        for (const Position& p : positions) sum += evaluate_static(p);
    sink = sum;
    return nanoseconds_per(start, rounds * POSITIONS);
}

// Three hits per call in slots spread over 8 MB tables: one position
// evaluated under many random keys, each entry written in a first pass.
double spread_hits(long calls) {
    size_caches(8 << 20);
    Position& p = positions[2];
    const uint64_t saved[3] = {p.pawn_key, p.white_piece_key, p.black_piece_key};
    // Odd multiples of the index give every key a slot of its own in each
    // table; the high halves are random.
    constexpr long distinct = 500000;
    std::vector<uint64_t> keys(3 * distinct);
    uint64_t x = 88172645463325252ull;
    for (long i = 0; i < 3 * distinct; ++i) {
        x ^= x << 13, x ^= x >> 7, x ^= x << 17;
        keys[i] = (x & 0xFFFFFFFF00000000ull) | static_cast<uint32_t>((i / 3) * 2654435761u);
    }
    auto use = [&](long i) {
        p.pawn_key = keys[3 * i];
        p.white_piece_key = keys[3 * i + 1];
        p.black_piece_key = keys[3 * i + 2];
    };
    for (long i = 0; i < distinct; ++i) {
        use(i);
        sink = evaluate_static(p);
    }
    const uint64_t stores = pawn_hash.stores;
    float sum = 0;
    const auto start = Clock::now();
    for (long i = 0; i < calls; ++i) {
        use(i % distinct);
        sum += evaluate_static(p);
    }
    const double ns = nanoseconds_per(start, calls);
    sink = sum;
    if (pawn_hash.stores != stores) std::printf("  (%llu misses in the timed pass)\n",
                                                static_cast<unsigned long long>(pawn_hash.stores - stores));
    p.pawn_key = saved[0], p.white_piece_key = saved[1], p.black_piece_key = saved[2];
    return ns;
}

// Three misses per call: one-entry caches and a different position each time.
double misses(long rounds) {
    size_caches(1);
    float sum = 0;
    const uint64_t stores = pawn_hash.stores;
    const auto start = Clock::now();
    for (long i = 0; i < rounds; ++i)
        for (const Position& p : positions) sum += evaluate_static(p);
    const double ns = nanoseconds_per(start, rounds * POSITIONS);
    sink = sum;
    if (pawn_hash.stores - stores != static_cast<uint64_t>(rounds * POSITIONS)) std::printf("  (not every call missed)\n");
    return ns;
}

double table_builds(Position& p, long calls) {
    const auto start = Clock::now();
    for (long i = 0; i < calls; ++i) build_eval_tables(p);
    return nanoseconds_per(start, calls);
}

}  // namespace

int main(int argc, char** argv) {
    const long scale = argc > 1 && std::atol(argv[1]) > 0 ? std::atol(argv[1]) : 1;
    init_keys();
    init_eval_constants();
    for (int i = 0; i < POSITIONS; ++i)
        if (parse_fen(positions[i], FENS[i]) != 0) {
            std::fprintf(stderr, "bad FEN %s\n", FENS[i]);
            return 1;
        }
    std::printf("evaluate_static, hits, entries cached:  %7.1f ns\n", hot_hits(2000000 * scale));
    std::printf("evaluate_static, hits over 8 MB tables: %7.1f ns\n", spread_hits(4000000 * scale));
    std::printf("evaluate_static, misses (all three):    %7.1f ns\n", misses(500000 * scale));
    std::printf("build_eval_tables, start position:      %7.1f us (with the eval.csv dump)\n",
                table_builds(positions[0], 2000 * scale) / 1000);
    std::printf("build_eval_tables, middle game:         %7.1f us (with the eval.csv dump)\n",
                table_builds(positions[2], 2000 * scale) / 1000);
    return 0;
}
