// The network floor, for version 1 and bucketed networks: incremental
// accumulators against a refresh from scratch and from the refresh cache,
// king moves across buckets and mirrored halves among them; the vector
// paths against the scalar one; the output bucket; the colour and mirror
// symmetries; and the loader's refusals.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "../eval/eval_fixture.h"
#include "movegen/attacks.h"
#include "movegen/legal.h"
#include "nnue/accumulator.h"
#include "nnue/embedded_network.h"
#include "nnue/network.h"
#include "position/fen.h"
#include "position/keys.h"
#include "position/make_move.h"

namespace {

using namespace nnue;

// The comma expression runs init_keys and then yields true for the static, which the language
// initialises once even with several callers. Tests that parse positions call this first, so each
// of them also works when run alone.
void init_once() {
    static const bool done = (init_keys(), true);
    (void)done;
}

// The shape of a test network: king buckets by own king square (all zero
// for none), mirroring, hidden size, output buckets by piece count.
struct Shape {
    int king_buckets = 1;
    bool mirrored = false;
    int hidden = HIDDEN;
    int output_buckets = 1;
    uint32_t version = FILE_VERSION;
};
// Version 1; then eight king buckets by rank and half-board, mirrored, with
// four output buckets; and four unmirrored buckets on every file at 384.
const Shape V1{};
const Shape BUCKETED{8, true, 512, 4, FILE_VERSION_BUCKETS};
const Shape UNMIRRORED{4, false, 384, 8, FILE_VERSION_BUCKETS};

// A network of random weights within the ranges the trainer keeps: any
// position's rows sum within 16 bits and the output weights within +-128.
std::unique_ptr<Network> random_network(uint64_t seed, const Shape& shape = V1) {
    // Fills the network in the order the sizes need: shape and bucket tables, then the allocation,
    // then the values. The same seed and shape give the same network again, so a test can make a
    // second copy and change only part of it.
    auto net = std::make_unique<Network>();
    net->hidden = shape.hidden;
    net->king_buckets = shape.king_buckets;
    net->mirrored = shape.mirrored;
    net->output_buckets = shape.output_buckets;
    for (int sq = 0; sq < 64; ++sq) {
        const int file = sq & 7, rank = sq >> 3;
        // A mirrored map must give both halves of the board the same bucket: file 2 gives 2 / 2 =
        // 1 and its mirror, file 5, gives (7 - 5) / 2 = 1. Without mirroring the half is 0 for
        // files a to d and 1 for e to h.
        const int half = shape.mirrored ? (file < 4 ? file / 2 : (7 - file) / 2) : file / 4;
        // Ranks beyond the last pair of buckets share it. With eight buckets a king on g6 has rank
        // 5, cut to 3, and half 0, so bucket 6. With one bucket the cap is -1 and the sum -2 or
        // -1; the cast makes that 254 or 255, and the remainder by 1 is 0.
        net->king_bucket[sq] = static_cast<uint8_t>(std::min(rank, shape.king_buckets / 2 - 1) * 2 + half) %
                               static_cast<uint8_t>(shape.king_buckets);
    }
    // The piece count itself is the index, hence 33 entries. With four buckets two kings give 2 *
    // 4 / 33 = 0 and a full board gives 32 * 4 / 33 = 3, the last one.
    for (int count = 0; count <= 32; ++count)
        net->output_bucket[count] = static_cast<uint8_t>(std::min(shape.output_buckets - 1, count * shape.output_buckets / 33));
    // allocate takes no arguments, so the sizes have to be set before it, and the weight arrays
    // can be filled only after it.
    net->allocate();
    std::mt19937_64 rng(seed);
    // At most 32 pieces each add one row, so an accumulator value stays within 32 * 400 + 400 =
    // 13200.
    std::uniform_int_distribution<int> feature(-400, 400), bias(-200, 400), out(-128, 128);
    const size_t rows = static_cast<size_t>(shape.king_buckets) * INPUTS * shape.hidden;
    for (size_t i = 0; i < rows; ++i) net->weights[i] = static_cast<int16_t>(feature(rng));
    for (int i = 0; i < shape.hidden; ++i) net->biases[i] = static_cast<int16_t>(bias(rng));
    for (int i = 0; i < shape.output_buckets * 2 * shape.hidden; ++i) net->outputs[i] = static_cast<int16_t>(out(rng));
    for (int b = 0; b < shape.output_buckets; ++b) net->output_bias[b] = 12345 + 1000 * b;
    net->hash = seed * 0x9E3779B97F4A7C15ull + static_cast<uint64_t>(shape.hidden);  // as a file's would differ
    return net;
}

// The network image of `net`, as the trainer writes it.
std::vector<unsigned char> network_image(const Network& net, uint32_t version = FILE_VERSION) {
    // The body is built first because the header carries its hash. Its order is bucket tables
    // (version 2 only), feature weights, feature biases, output weights, output biases, with each
    // number stored low byte first.
    std::vector<unsigned char> body;
    auto put16 = [&body](int16_t v) {
        body.push_back(static_cast<unsigned char>(v & 0xff));
        body.push_back(static_cast<unsigned char>((v >> 8) & 0xff));
    };
    if (version == FILE_VERSION_BUCKETS) {
        body.insert(body.end(), net.king_bucket, net.king_bucket + 64);
        body.insert(body.end(), net.output_bucket, net.output_bucket + 33);
        // The two tables take 64 + 33 = 97 bytes; zeros fill the rest of their block, so the
        // weights start at a fixed offset.
        body.resize(BUCKET_TABLES_SIZE, 0);
    }
    const size_t rows = static_cast<size_t>(net.king_buckets) * INPUTS * net.hidden;
    for (size_t i = 0; i < rows; ++i) put16(net.weights[i]);
    for (int i = 0; i < net.hidden; ++i) put16(net.biases[i]);
    for (int i = 0; i < net.output_buckets * 2 * net.hidden; ++i) put16(net.outputs[i]);
    for (int b = 0; b < net.output_buckets; ++b)
        for (int i = 0; i < 4; ++i) body.push_back(static_cast<unsigned char>((net.output_bias[b] >> (8 * i)) & 0xff));
    std::vector<unsigned char> file(HEADER_SIZE, 0);
    auto put32 = [&file](size_t at, uint64_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) file[at + i] = static_cast<unsigned char>((v >> (8 * i)) & 0xff);
    };
    std::memcpy(file.data(), "KNNU", 4);
    put32(4, version, 4);
    put32(8, INPUTS, 4);
    put32(12, net.hidden, 4);
    put32(16, net.output_buckets, 4);
    put32(20, ACTIVATION_SQUARED_CLIPPED, 4);
    put32(24, QA, 4);
    put32(28, QB, 4);
    put32(32, SCALE, 4);
    // A version 1 header keeps zeros in these two fields, so turning only its version byte into 2
    // leaves it with no king buckets.
    if (version == FILE_VERSION_BUCKETS) {
        put32(36, net.king_buckets, 4);
        put32(48, net.mirrored ? FLAG_MIRRORED : 0, 4);
    }
    put32(40, fnv1a64(body.data(), body.size()), 8);
    file.insert(file.end(), body.begin(), body.end());
    return file;
}

::testing::AssertionResult same_values(const Accumulator& a, const Accumulator& b, int hidden) {
    // Stops at the first difference and names its view and index. Only the first `hidden` values
    // of each view are compared.
    for (int v = 0; v < 2; ++v)
        for (int i = 0; i < hidden; ++i)
            if (a.view(v, hidden)[i] != b.view(v, hidden)[i])
                return ::testing::AssertionFailure() << "view " << v << " value " << i << ": " << a.view(v, hidden)[i]
                                                     << " against " << b.view(v, hidden)[i];
    return ::testing::AssertionSuccess();
}

// Positions where every move type comes up in random play: castling both
// ways for both sides, en passant, promotions with and without a capture.
constexpr const char* GAME_STARTS[] = {
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -",
    "r3k2r/pppq1ppp/2n2n2/3pp3/3PP3/2N2N2/PPPQ1PPP/R3K2R w KQkq -",
    "r3k2r/pppq1ppp/2n2n2/3pp3/3PP3/2N2N2/PPPQ1PPP/R3K2R b KQkq -",
    "rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6",
    "rnbqkbnr/pppp1ppp/8/8/3PpP2/8/PPP1P1PP/RNBQKBNR b KQkq f3",
    "1r2k2r/P1Pp2P1/8/8/8/8/p1pP2p1/R3K1R1 w Qk -",
    "r1b1k2r/1P4P1/8/8/8/8/1p4p1/R1B1K2R b KQkq -",
    // Chess960 castling: the king staying, swapping with its rook, crossing it.
    "5rkr/pppppppp/8/8/8/8/PPPPPPPP/5RKR w HFhf -",
    "rk4r1/pppppppp/8/8/8/8/PPPPPPPP/RK4R1 w GAga -",
    "2rkr3/pppppppp/8/8/8/8/PPPPPPPP/2RKR3 w ECec -",
    "1r2k1r1/pppppppp/8/8/8/8/PPPPPPPP/1R2K1R1 b GBgb -",
    // Kings in the open, crossing buckets and the middle of the board.
    "8/2k5/8/3r4/8/4P3/2K5/8 w - -",
    "8/5k2/2n5/8/8/5B2/1K6/8 b - -",
};
// Indexes into GAME_STARTS: starts 7 to 10 are parsed as Chess960, the rest as ordinary chess. A
// line added to the table before the open-king starts has to move these bounds with it.
constexpr size_t FIRST_CHESS960_START = 7, FIRST_OPEN_START = 11;

// Random games from the starts: after every move the incremental child
// equals a refresh from scratch, and so does a refresh from the cache; every
// ancestor too after the game is taken back. Returns the king moves that
// changed their side's king bucket or mirroring.
int check_random_games(const Network& net, uint64_t seed, int games, int plies, RefreshCache* shared_cache = nullptr) {
    // Stack slot 0 holds the start position and ply n fills slot n + 1, so the deepest slot used
    // is `plies`. The checks are EXPECT ones because a fatal ASSERT does not compile in a function
    // that returns a value.
    auto p = std::make_unique<Position>();
    std::vector<Accumulator> stack(plies + 2);
    auto fresh = std::make_unique<Accumulator>(), cached = std::make_unique<Accumulator>();
    auto own_cache = std::make_unique<RefreshCache>();
    RefreshCache* cache = shared_cache ? shared_cache : own_cache.get();
    std::mt19937_64 rng(seed);
    int crossings = 0;
    for (int g = 0; g < games; ++g) {
        const size_t start = g % std::size(GAME_STARTS);
        const char* fen = GAME_STARTS[start];
        EXPECT_EQ(parse_fen(*p, fen, start >= FIRST_CHESS960_START && start < FIRST_OPEN_START), 0) << fen;
        refresh(net, *p, stack[0], *cache);
        int ply = 0;
        for (; ply < plies; ++ply) {
            Move moves[MAX_MOVES];
            Move* end = generate_legal_moves(*p, moves);
            if (end == moves) break;
            Accumulator& child = stack[ply + 1];
            // About one ply in sixteen passes instead of moving, but not in check, where passing
            // would leave the king to be taken.
            if (rng() % 16 == 0 && !king_attacked(*p, p->side_to_move)) {
                // A null move changes no piece, only whose view comes first.
                child.dirty = DirtyPieces{};
                // Slots are reused from game to game; without the stale mark the values of an
                // earlier game could pass as current.
                child.mark_stale();
                bring_up_to_date(net, stack.data(), ply + 1, *p, *cache);
                refresh(net, *p, *fresh);
                EXPECT_TRUE(same_values(child, *fresh, net.hidden)) << "null move, game " << g << " ply " << ply;
                continue;
            }
            const Move m = moves[rng() % static_cast<uint64_t>(end - moves)];
            const int mover = p->side_to_move > 0 ? WHITE_VIEW : BLACK_VIEW;
            const ViewFrame before = view_frame(net, *p, mover);
            make_move(*p, m);
            // make_move leaves side_to_move to its caller, so it is flipped here and flipped back
            // before unmake_move below.
            p->side_to_move = -p->side_to_move;
            if (!(view_frame(net, *p, mover) == before)) ++crossings;
            // Has to be read before another move is made, as it describes the last one only; the
            // lazy update of this slot relies on it later.
            child.dirty = dirty_pieces_of_last_move(*p);
            child.mark_stale();
            // Every other ply is left lazy, so updates run over two plies too.
            if (ply % 2 == 1) {
                // On an odd ply the parent slot may still be stale. This call then has to carry
                // the pieces of both moves over from the grandparent, going by the dirty lists of
                // the two slots.
                bring_up_to_date(net, stack.data(), ply + 1, *p, *cache);
                refresh(net, *p, *fresh);
                refresh(net, *p, *cached, *cache);
                EXPECT_TRUE(same_values(child, *fresh, net.hidden))
                    << fen << " game " << g << " ply " << ply << " move type " << int(m.type);
                EXPECT_TRUE(same_values(*cached, *fresh, net.hidden)) << "from the cache: game " << g << " ply " << ply;
                EXPECT_EQ(evaluate(net, child, p->side_to_move, piece_count(*p)), evaluate_position(net, *p));
                if (::testing::Test::HasFailure()) return crossings;
            }
        }
        // `ply` counts null moves as well, and these make no move on the position, so the undo
        // stack can run empty first. After 20 plies with one null move there are 19 moves to take
        // back, and then the loop breaks.
        for (; ply > 0; --ply) {
            if (p->undo_top == 0) break;
            p->side_to_move = -p->side_to_move;
            unmake_move(*p);
        }
        refresh(net, *p, *fresh);
        EXPECT_TRUE(same_values(stack[0], *fresh, net.hidden)) << "back at the start of game " << g;
    }
    return crossings;
}

TEST(NetworkTest, IncrementalAccumulatorsEqualARefreshAlongRandomGames) {
    init_once();
    // One cache for all: a network that changes empties it.
    auto cache = std::make_unique<RefreshCache>();
    uint64_t seed = 1;
    // BUCKETED comes twice with different seeds, so the cache also meets a network of a shape it
    // has seen but with new weights.
    for (const Shape& shape : {V1, BUCKETED, UNMIRRORED, BUCKETED}) {
        const auto net = random_network(seed++, shape);
        const int crossings = check_random_games(*net, 7, 130, 120, cache.get());
        if (shape.king_buckets > 1) {
            EXPECT_GT(crossings, 100) << shape.hidden << ": king moves across buckets and halves";
        }
    }
}

TEST(NetworkTest, IncrementalAccumulatorsHoldOnSeveralThreads) {
    init_once();
    const auto net = random_network(2, BUCKETED);
    std::vector<std::thread> threads;
    // Each thread has its own seed, position, stack and cache; only the constant network is
    // shared. Joining before the function ends keeps `net` alive for all of them.
    for (int t = 0; t < 4; ++t) threads.emplace_back([&net, t] { check_random_games(*net, 100 + t, 28, 80); });
    for (auto& t : threads) t.join();
}

TEST(NetworkTest, MoveTypesTakeTheRightPiecesOffAndOn) {
    init_once();
    struct Case {
        const char* fen;
        // In castling these are the king's start and end squares, not the rook's.
        SquareOffset from, to;
        // A capture takes two pieces off, the mover and its victim, and puts one on. Castling
        // counts king and rook both off and on, even when the king stays where it is. A promotion
        // takes the pawn off and puts the queen on, so its counts are those of a quiet move.
        int removed, added;
    };
    // Quiet, capture, en passant, both castlings, promotion, capture with promotion.
    const Case cases[] = {
        {"4k3/8/8/8/8/8/8/4K1N1 w - -", G1, square_at(5, 2), 1, 1},
        {"4k3/8/3p4/8/4N3/8/8/4K3 w - -", square_at(4, 3), square_at(3, 5), 2, 1},
        {"4k3/8/8/3pP3/8/8/8/4K3 w - d6", square_at(4, 4), square_at(3, 5), 2, 1},
        {"4k3/8/8/8/8/8/8/R3K2R w KQ -", E1, G1, 2, 2},
        {"r3k3/8/8/8/8/8/8/4K3 b q -", E8, C8, 2, 2},
        {"4k3/P7/8/8/8/8/8/4K3 w - -", square_at(0, 6), A8, 1, 1},
        {"1n2k3/P7/8/8/8/8/8/4K3 w - -", square_at(0, 6), B8, 2, 1},
        // Chess960: king already on g1, king landing on its rook's square.
        {"4k3/8/8/8/8/8/8/6KR w H -", G1, G1, 2, 2},
        {"4k3/8/8/8/8/8/8/2RK4 w C -", D1, C1, 2, 2},
    };
    auto p = std::make_unique<Position>();
    for (const Case& c : cases) {
        ASSERT_EQ(parse_fen(*p, c.fen, true), 0) << c.fen;
        Move moves[MAX_MOVES];
        Move* end = generate_legal_moves(*p, moves);
        const Move* found = nullptr;
        // The four promotions share from and to, so only the queen's is taken; other moves are
        // matched by their squares alone.
        for (Move* m = moves; m != end; ++m)
            if (m->from == c.from && m->to == c.to && (m->type == PromoteQueen || !is_promotion(m->type))) found = m;
        ASSERT_NE(found, nullptr) << c.fen;
        make_move(*p, *found);
        const DirtyPieces d = dirty_pieces_of_last_move(*p);
        EXPECT_EQ(d.removed_count, c.removed) << c.fen;
        EXPECT_EQ(d.added_count, c.added) << c.fen;
    }
}

TEST(NetworkTest, VectorPathsGiveTheScalarResults) {
    std::mt19937_64 rng(5);
    // Values below zero and above the clip are part of the test.
    std::uniform_int_distribution<int> value(-600, 900), row(-400, 400);
    // Aligned to 64 bytes, the width of an AVX-512 register, and sized for the largest hidden
    // layer, so one pair of buffers serves all shapes.
    alignas(64) int16_t us[MAX_HIDDEN], them[MAX_HIDDEN];
    for (const Shape& shape : {V1, BUCKETED, UNMIRRORED}) {
        const auto random = random_network(3, shape);
        // The largest sums: every value at the clip and every weight at its bound.
        auto largest = random_network(3, shape);
        for (int i = 0; i < shape.output_buckets * 2 * shape.hidden; ++i) largest->outputs[i] = 128;
        for (int trial = 0; trial < 1000; ++trial) {
            const Network& net = trial == 0 ? *largest : *random;
            const int bucket = trial % shape.output_buckets;
            for (int i = 0; i < shape.hidden; ++i) {
                us[i] = static_cast<int16_t>(trial == 0 ? QA : value(rng));
                them[i] = static_cast<int16_t>(trial == 0 ? QA : value(rng));
            }
            const int32_t scalar = output_scalar(net, us, them, bucket);
            // A vector path may run only on a processor that has its instructions. On others the
            // scalar result is still compared with `output`, whichever path that picks.
            if (cpu_has_avx2()) {
                ASSERT_EQ(output_avx2(net, us, them, bucket), scalar) << "trial " << trial;
            }
            if (cpu_has_avx512()) {
                ASSERT_EQ(output_avx512(net, us, them, bucket), scalar) << "trial " << trial;
            }
            ASSERT_EQ(output(net, us, them, bucket), scalar);
        }
        // The row updates: up to 32 rows on and off, in place and not.
        std::vector<int16_t> rows(64 * shape.hidden);
        // Up to 32 rows on and 32 off, at 400 each, take a value from 900 to at most 900 + 64 *
        // 400 = 26500, so no sum overflows 16 bits in whatever order a path applies the rows.
        for (int16_t& w : rows) w = static_cast<int16_t>(row(rng));
        for (int trial = 0; trial < 200; ++trial) {
            const int16_t* add[32];
            const int16_t* sub[32];
            const int adds = static_cast<int>(rng() % 33), subs = static_cast<int>(rng() % 33);
            for (int i = 0; i < adds; ++i) add[i] = rows.data() + (rng() % 64) * shape.hidden;
            for (int i = 0; i < subs; ++i) sub[i] = rows.data() + (rng() % 64) * shape.hidden;
            for (int i = 0; i < shape.hidden; ++i) us[i] = static_cast<int16_t>(value(rng));
            alignas(64) int16_t want[MAX_HIDDEN], got[MAX_HIDDEN];
            update_rows_scalar(want, us, add, adds, sub, subs, shape.hidden);
            for (UpdateRows path : {update_rows_avx2, update_rows_avx512}) {
                if (path == update_rows_avx2 ? !cpu_has_avx2() : !cpu_has_avx512()) continue;
                path(got, us, add, adds, sub, subs, shape.hidden);
                ASSERT_EQ(std::memcmp(got, want, sizeof(int16_t) * shape.hidden), 0) << "trial " << trial;
                // The in-place run needs the original input again, as `got` holds the result of
                // the run before; it then serves as both source and target.
                std::memcpy(got, us, sizeof(int16_t) * shape.hidden);
                path(got, got, add, adds, sub, subs, shape.hidden);
                ASSERT_EQ(std::memcmp(got, want, sizeof(int16_t) * shape.hidden), 0) << "in place, trial " << trial;
            }
        }
    }
}

// The output bucket follows the number of pieces: with no output weights
// each bucket's bias alone makes the evaluation.
TEST(NetworkTest, TheOutputBucketIsChosenByThePieceCount) {
    init_once();
    auto net = random_network(6, UNMIRRORED);
    for (int i = 0; i < net->output_buckets * 2 * net->hidden; ++i) net->outputs[i] = 0;
    // A bias of (b + 1) * QA * QB comes out of the evaluation as (b + 1) * SCALE. Nine pieces fall
    // in bucket 9 * 8 / 33 = 2 and so must evaluate to 3 * SCALE.
    for (int b = 0; b < net->output_buckets; ++b) net->output_bias[b] = (b + 1) * QA * QB;
    struct Case {
        const char* fen;
        int pieces;
    };
    const Case cases[] = {
        {"8/8/8/4k3/8/8/8/4K3 w - -", 2},
        {"8/8/8/4k3/8/8/4P3/4K3 b - -", 3},
        {"6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - -", 9},
        {"r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq -", 32},
        {"rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBN1 w Qkq -", 31},
    };
    auto p = std::make_unique<Position>();
    for (const Case& c : cases) {
        ASSERT_EQ(parse_fen(*p, c.fen), 0) << c.fen;
        EXPECT_EQ(piece_count(*p), c.pieces) << c.fen;
        const int bucket = net->output_bucket[c.pieces];
        EXPECT_EQ(evaluate_position(*net, *p), (bucket + 1) * SCALE) << c.fen;
    }
    EXPECT_EQ(net->output_bucket[2], 0);
    EXPECT_EQ(net->output_bucket[32], net->output_buckets - 1);
}

TEST(NetworkTest, AColourFlippedPositionGetsTheSameEvaluation) {
    init_once();
    for (const Shape& shape : {V1, BUCKETED, UNMIRRORED}) {
    const auto net = random_network(4, shape);
    const char* fens[] = {
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w - -",
        "r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP3PPP/R2QKB1R b - -",
        "8/5k2/8/2P5/8/1K6/8/8 w - -",
        "6k1/5ppp/8/8/8/8/1q3PPP/3R2K1 b - -",
    };
    auto p = std::make_unique<Position>();
    for (const char* fen : fens) {
        ASSERT_EQ(parse_fen(*p, fen), 0) << fen;
        // The evaluation is taken from the side to move, so equality is expected and not a negated
        // value.
        const int32_t original = evaluate_position(*net, *p);
        const std::string flipped = eval_test::colour_flipped(fen);
        ASSERT_EQ(parse_fen(*p, flipped.c_str()), 0) << flipped;
        EXPECT_EQ(evaluate_position(*net, *p), original) << fen << " against " << flipped;
    }
    }
}

// A mirrored network sees a position and its left-right mirror alike.
TEST(NetworkTest, AMirroredNetworkGivesAMirroredPositionTheSameEvaluation) {
    init_once();
    const auto net = random_network(8, BUCKETED);
    const char* fens[] = {
        "r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP3PPP/R2QKB1R b - -",
        "8/5k2/8/2P5/8/1K6/8/8 w - -",
        "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - -",
    };
    // Each rank read from h to a.
    auto mirrored = [](const std::string& fen) {
        // Works in three steps: each digit becomes that many 1s, each rank is reversed, and runs
        // of 1s are packed again. The rank 2p5 becomes 11p11111, then 11111p11, then 5p2.
        const std::string board = fen.substr(0, fen.find(' '));
        std::string out, rank;
        // Runs one step past the end so that the last rank, which has no slash after it, is
        // written out too.
        for (size_t i = 0; i <= board.size(); ++i) {
            if (i == board.size() || board[i] == '/') {
                out += std::string(rank.rbegin(), rank.rend()) + (i == board.size() ? "" : "/");
                rank.clear();
            } else if (board[i] >= '1' && board[i] <= '8') {
                rank += std::string(board[i] - '0', '1');
            } else {
                rank += board[i];
            }
        }
        std::string packed;
        // A 1 raises the digit before it, up to 8; a slash or a piece ends the run, so empty
        // squares do not merge across ranks.
        for (char ch : out) {
            if (ch == '1' && !packed.empty() && packed.back() >= '1' && packed.back() < '8')
                ++packed.back();
            else
                packed += ch;
        }
        // The fields after the board are copied as they are, so the positions used here must have
        // no castling rights and no en passant square, which would name the wrong files after
        // mirroring.
        return packed + fen.substr(fen.find(' '));
    };
    auto p = std::make_unique<Position>();
    for (const char* fen : fens) {
        ASSERT_EQ(parse_fen(*p, fen), 0) << fen;
        const int32_t original = evaluate_position(*net, *p);
        const std::string mirror = mirrored(fen);
        ASSERT_EQ(parse_fen(*p, mirror.c_str()), 0) << mirror;
        EXPECT_EQ(evaluate_position(*net, *p), original) << fen << " against " << mirror;
    }
}

class NetworkFileTest : public ::testing::Test {
protected:
    // The test's name is part of the path, so different tests of this fixture running at the same
    // time do not delete each other's files. current_test_info can be used here because gtest
    // builds the fixture only once its test has begun.
    std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                ("kerto-network-test-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                                 "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    void SetUp() override { std::filesystem::create_directories(dir); }
    // The network in use is global state that outlives the fixture, and some tests begin by
    // expecting the built-in one. gtest calls this after a failed assertion too, so a failure does
    // not spread to the next test.
    void TearDown() override {
        load_network_file("");
        std::filesystem::remove_all(dir);
    }
    std::string write(const std::string& name, const std::vector<unsigned char>& bytes) {
        const auto path = dir / name;
        // The temporary stream is flushed and closed at the end of this statement, so the file is
        // complete before its path reaches the loader.
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        return path.string();
    }
};

TEST_F(NetworkFileTest, AGoodFileIsUsedAndEmptyRestoresTheBuiltInNetwork) {
    const uint64_t built_in_hash = active_network().hash;
    EXPECT_TRUE(built_in_active());
    for (const Shape& shape : {V1, BUCKETED, UNMIRRORED}) {
        const auto net = random_network(9, shape);
        const auto image = network_image(*net, shape.version);
        EXPECT_LE(image.size(), MAX_FILE_SIZE);
        EXPECT_EQ(image.size(), network_file_size(shape.version, shape.king_buckets, shape.hidden, shape.output_buckets));
        EXPECT_EQ(load_network_file(write("good.nnue", image)), "");
        EXPECT_FALSE(built_in_active());
        const Network& in = active_network();
        EXPECT_EQ(in.output_bias[0], 12345);
        // For UNMIRRORED the last bias is 12345 + 1000 * 7 = 19345. The biases end the body, so a
        // loader that took a wrong size for any earlier part would show it here.
        EXPECT_EQ(in.output_bias[shape.output_buckets - 1], 12345 + 1000 * (shape.output_buckets - 1));
        EXPECT_EQ(in.hidden, shape.hidden);
        EXPECT_EQ(in.mirrored, shape.mirrored);
        // For the mirrored shape the length is 0 and memcmp yields 0, so the king map is compared
        // for the unmirrored shapes only.
        EXPECT_EQ(std::memcmp(in.king_bucket, net->king_bucket, shape.mirrored ? 0 : 64), 0);
        EXPECT_EQ(std::memcmp(in.output_bucket, net->output_bucket, 33), 0);
        EXPECT_EQ(std::memcmp(in.weights.get(), net->weights.get(),
                              sizeof(int16_t) * shape.king_buckets * INPUTS * shape.hidden),
                  0);
        EXPECT_EQ(std::memcmp(in.outputs.get(), net->outputs.get(), sizeof(int16_t) * shape.output_buckets * 2 * shape.hidden), 0);
    }
    EXPECT_EQ(load_network_file("<empty>"), "");
    EXPECT_TRUE(built_in_active());
    EXPECT_EQ(active_network().hash, built_in_hash);
}

TEST_F(NetworkFileTest, RefusedFilesNameTheReasonAndKeepTheNetworkInUse) {
    const auto good = network_image(*random_network(10));
    // Leaves the stored hash alone. It covers the body only, so a changed header byte does not
    // make it wrong.
    auto changed = [&good](size_t at, unsigned char value) {
        auto v = good;
        v[at] = value;
        return v;
    };
    // A version 2 image changed at `at`, its hash made right again.
    const auto bucketed = network_image(*random_network(10, BUCKETED), FILE_VERSION_BUCKETS);
    auto bucket_changed = [&bucketed](size_t at, unsigned char value) {
        auto v = bucketed;
        v[at] = value;
        // Without a new hash the loader could refuse the image for its content, and the check of
        // the changed field would go untested.
        const uint64_t h = fnv1a64(v.data() + HEADER_SIZE, v.size() - HEADER_SIZE);
        for (int i = 0; i < 8; ++i) v[40 + i] = static_cast<unsigned char>((h >> (8 * i)) & 0xff);
        return v;
    };
    struct Case {
        const char* what;
        std::vector<unsigned char> bytes;
        const char* reason;
    };
    std::vector<unsigned char> short_by_one(good.begin(), good.end() - 1);
    std::vector<unsigned char> long_by_one = good;
    long_by_one.push_back(0);
    auto bad_hash = good;
    // A version 1 body starts with the weights, so this flips the lowest bit of weights[50]; size
    // and header stay right and only the hash can tell.
    bad_hash[HEADER_SIZE + 100] ^= 1;
    // The bucketed images have one byte changed each. Offset 12 is the low byte of 512, so 200
    // makes the hidden size 712. The maps may hold 0 to 7 for king buckets and 0 to 3 for output
    // buckets, so 8 and 4 are the first values out of range.
    const Case cases[] = {
        {"empty", {}, "is empty"},
        {"header cut", std::vector<unsigned char>(good.begin(), good.begin() + 20), "too short"},
        {"a byte short", short_by_one, "bytes"},
        {"a byte long", long_by_one, "bytes"},
        {"wrong magic", changed(0, 'X'), "magic"},
        {"wrong version", changed(4, 3), "version"},
        {"version 2 header on a version 1 body", changed(4, 2), "layer sizes"},
        {"wrong layer sizes", changed(13, 2), "layer sizes"},
        {"bad content hash", bad_hash, "hash"},
        {"hidden not a multiple of the step", bucket_changed(12, 200), "multiple"},
        {"too many king buckets", bucket_changed(36, MAX_KING_BUCKETS + 1), "layer sizes"},
        {"king bucket map beyond the buckets", bucket_changed(HEADER_SIZE + 2, 8), "king bucket"},
        {"output bucket map beyond the buckets", bucket_changed(HEADER_SIZE + 64 + 30, 4), "output bucket"},
        {"unknown flag", bucket_changed(48, 3), "layer sizes"},
        {"larger than a network may be", std::vector<unsigned char>(MAX_FILE_SIZE + 1, 0), "larger"},
    };
    const std::string good_path = write("good.nnue", good);
    // A file's network has to be in use first, so that each refusal below has one to keep.
    ASSERT_EQ(load_network_file(good_path), "");
    for (const Case& c : cases) {
        const std::string path = write(std::string(c.what) + ".nnue", c.bytes);
        const std::string error = load_network_file(path);
        EXPECT_NE(error.find(path), std::string::npos) << c.what << ": " << error;
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.what << ": " << error;
        EXPECT_EQ(active_network().output_bias[0], 12345) << c.what << ": the network in use changed";
    }
    // A named pipe is refused unread: reading it would wait for a writer.
    const std::string fifo = (dir / "pipe.nnue").string();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    // None of these is an ordinary file: one is absent, one is a directory and one is the pipe.
    // Each must still give an error that names its path.
    for (const std::string& path : {(dir / "missing.nnue").string(), dir.string(), fifo}) {
        const std::string error = load_network_file(path);
        EXPECT_NE(error.find(path), std::string::npos) << error;
        EXPECT_EQ(active_network().output_bias[0], 12345);
    }
    EXPECT_NE(load_network_file(fifo).find("not a regular file"), std::string::npos);
}

// The fuzz targets' reading skips the content hash; the engine's never does.
TEST_F(NetworkFileTest, OnlyTheSkippingReaderTakesABodyThatFailsItsHash) {
    auto image = network_image(*random_network(11));
    // The flipped bit lies in the weights, so the sizes and the output bias stay right, and the
    // bias can show below that the second load took effect.
    image[HEADER_SIZE + 100] ^= 1;
    const std::string path = write("bad-hash.nnue", image);
    EXPECT_NE(load_network_file(path).find("hash"), std::string::npos);
    EXPECT_TRUE(built_in_active());
    EXPECT_EQ(load_network_file(path, ContentHash::Skip), "");
    EXPECT_EQ(active_network().output_bias[0], 12345);
}

TEST(NetworkTest, TheBuiltInNetworkIsWhole) {
    std::string error;
    auto net = std::make_unique<Network>();
    // Parsed into a network of its own, so the one in use is not touched. The checks after it
    // expect the version 1 shape: the default hidden size and a single king bucket.
    EXPECT_EQ(parse_network(embedded_network_data(), embedded_network_size(), *net), "");
    EXPECT_EQ(net->hidden, HIDDEN);
    EXPECT_EQ(net->king_buckets, 1);
}

}  // namespace
