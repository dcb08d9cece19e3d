// The network floor: incremental accumulators against a refresh from
// scratch, the vector output layers against the scalar one, the colour
// symmetry, and the loader's refusals.
#include <gtest/gtest.h>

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

void init_once() {
    static const bool done = (init_keys(), true);
    (void)done;
}

// A network of random weights within the ranges the trainer keeps: any
// position's rows sum within 16 bits and the output weights within +-128.
std::unique_ptr<Network> random_network(uint64_t seed) {
    auto net = std::make_unique<Network>();
    std::mt19937_64 rng(seed);
    std::uniform_int_distribution<int> feature(-400, 400), bias(-200, 400), out(-128, 128);
    for (auto& row : net->feature_weights)
        for (int16_t& w : row) w = static_cast<int16_t>(feature(rng));
    for (int16_t& b : net->feature_biases) b = static_cast<int16_t>(bias(rng));
    for (int16_t& w : net->output_weights) w = static_cast<int16_t>(out(rng));
    net->output_bias = 12345;
    return net;
}

// The network image of `net`, as the trainer writes it.
std::vector<unsigned char> network_image(const Network& net) {
    std::vector<unsigned char> body;
    auto put16 = [&body](int16_t v) {
        body.push_back(static_cast<unsigned char>(v & 0xff));
        body.push_back(static_cast<unsigned char>((v >> 8) & 0xff));
    };
    for (const auto& row : net.feature_weights)
        for (int16_t w : row) put16(w);
    for (int16_t b : net.feature_biases) put16(b);
    for (int16_t w : net.output_weights) put16(w);
    for (int i = 0; i < 4; ++i) body.push_back(static_cast<unsigned char>((net.output_bias >> (8 * i)) & 0xff));
    std::vector<unsigned char> file(HEADER_SIZE, 0);
    auto put32 = [&file](size_t at, uint64_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) file[at + i] = static_cast<unsigned char>((v >> (8 * i)) & 0xff);
    };
    std::memcpy(file.data(), "KNNU", 4);
    put32(4, FILE_VERSION, 4);
    put32(8, INPUTS, 4);
    put32(12, HIDDEN, 4);
    put32(16, 1, 4);
    put32(20, ACTIVATION_SQUARED_CLIPPED, 4);
    put32(24, QA, 4);
    put32(28, QB, 4);
    put32(32, SCALE, 4);
    put32(40, fnv1a64(body.data(), body.size()), 8);
    file.insert(file.end(), body.begin(), body.end());
    return file;
}

::testing::AssertionResult same_values(const Accumulator& a, const Accumulator& b) {
    for (int v = 0; v < 2; ++v)
        for (int i = 0; i < HIDDEN; ++i)
            if (a.values[v][i] != b.values[v][i])
                return ::testing::AssertionFailure() << "view " << v << " value " << i << ": " << a.values[v][i]
                                                     << " against " << b.values[v][i];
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
};
constexpr size_t FIRST_CHESS960_START = 7;

// Random games from the starts: after every move the incremental child
// equals a refresh, and so does every ancestor after the game is taken back.
void check_random_games(const Network& net, uint64_t seed, int games, int plies) {
    auto p = std::make_unique<Position>();
    std::vector<Accumulator> stack(plies + 2);
    Accumulator fresh;
    std::mt19937_64 rng(seed);
    for (int g = 0; g < games; ++g) {
        const size_t start = g % std::size(GAME_STARTS);
        const char* fen = GAME_STARTS[start];
        ASSERT_EQ(parse_fen(*p, fen, start >= FIRST_CHESS960_START), 0) << fen;
        refresh(net, *p, stack[0]);
        int ply = 0;
        for (; ply < plies; ++ply) {
            Move moves[MAX_MOVES];
            Move* end = generate_legal_moves(*p, moves);
            if (end == moves) break;
            Accumulator& child = stack[ply + 1];
            if (rng() % 16 == 0 && !king_attacked(*p, p->side_to_move)) {
                // A null move changes no piece, only whose view comes first.
                child.dirty = DirtyPieces{};
                child.computed = false;
                bring_up_to_date(net, stack.data(), ply + 1);
                ASSERT_TRUE(same_values(child, stack[ply]));
                ASSERT_EQ(evaluate(net, child, -p->side_to_move), evaluate(net, stack[ply], -p->side_to_move));
                continue;
            }
            const Move m = moves[rng() % static_cast<uint64_t>(end - moves)];
            make_move(*p, m);
            p->side_to_move = -p->side_to_move;
            child.dirty = dirty_pieces_of_last_move(*p);
            child.computed = false;
            // Every other ply is left lazy, so updates run over two plies too.
            if (ply % 2 == 1) {
                bring_up_to_date(net, stack.data(), ply + 1);
                refresh(net, *p, fresh);
                ASSERT_TRUE(same_values(child, fresh)) << fen << " game " << g << " ply " << ply << " move type "
                                                       << int(m.type);
                ASSERT_EQ(evaluate(net, child, p->side_to_move), evaluate_position(net, *p));
            }
        }
        for (; ply > 0; --ply) {
            if (p->undo_top == 0) break;
            p->side_to_move = -p->side_to_move;
            unmake_move(*p);
        }
        refresh(net, *p, fresh);
        ASSERT_TRUE(same_values(stack[0], fresh)) << "back at the start of game " << g;
    }
}

TEST(NetworkTest, IncrementalAccumulatorsEqualARefreshAlongRandomGames) {
    init_once();
    const auto net = random_network(1);
    check_random_games(*net, 7, 140, 120);
}

TEST(NetworkTest, IncrementalAccumulatorsHoldOnSeveralThreads) {
    init_once();
    const auto net = random_network(2);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) threads.emplace_back([&net, t] { check_random_games(*net, 100 + t, 28, 80); });
    for (auto& t : threads) t.join();
}

TEST(NetworkTest, MoveTypesTakeTheRightPiecesOffAndOn) {
    init_once();
    struct Case {
        const char* fen;
        SquareOffset from, to;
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
        for (Move* m = moves; m != end; ++m)
            if (m->from == c.from && m->to == c.to && (m->type == PromoteQueen || !is_promotion(m->type))) found = m;
        ASSERT_NE(found, nullptr) << c.fen;
        make_move(*p, *found);
        const DirtyPieces d = dirty_pieces_of_last_move(*p);
        EXPECT_EQ(d.removed_count, c.removed) << c.fen;
        EXPECT_EQ(d.added_count, c.added) << c.fen;
    }
}

TEST(NetworkTest, VectorOutputLayersGiveTheScalarSum) {
    const auto random = random_network(3);
    // The largest sums: every value at the clip and every weight at its bound.
    auto largest = random_network(3);
    for (int16_t& w : largest->output_weights) w = 128;
    std::mt19937_64 rng(5);
    // Values below zero and above the clip are part of the test.
    std::uniform_int_distribution<int> value(-600, 900);
    alignas(64) int16_t us[HIDDEN], them[HIDDEN];
    for (int trial = 0; trial < 2000; ++trial) {
        const Network& net = trial == 0 ? *largest : *random;
        for (int i = 0; i < HIDDEN; ++i) {
            us[i] = static_cast<int16_t>(trial == 0 ? QA : value(rng));
            them[i] = static_cast<int16_t>(trial == 0 ? QA : value(rng));
        }
        const int32_t scalar = output_scalar(net, us, them);
        if (cpu_has_avx2()) {
            ASSERT_EQ(output_avx2(net, us, them), scalar) << "trial " << trial;
        }
        if (cpu_has_avx512()) {
            ASSERT_EQ(output_avx512(net, us, them), scalar) << "trial " << trial;
        }
        ASSERT_EQ(output(net, us, them), scalar);
    }
}

TEST(NetworkTest, AColourFlippedPositionGetsTheSameEvaluation) {
    init_once();
    const auto net = random_network(4);
    const char* fens[] = {
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w - -",
        "r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP3PPP/R2QKB1R b - -",
        "8/5k2/8/2P5/8/1K6/8/8 w - -",
        "6k1/5ppp/8/8/8/8/1q3PPP/3R2K1 b - -",
    };
    auto p = std::make_unique<Position>();
    for (const char* fen : fens) {
        ASSERT_EQ(parse_fen(*p, fen), 0) << fen;
        const int32_t original = evaluate_position(*net, *p);
        const std::string flipped = eval_test::colour_flipped(fen);
        ASSERT_EQ(parse_fen(*p, flipped.c_str()), 0) << flipped;
        EXPECT_EQ(evaluate_position(*net, *p), original) << fen << " against " << flipped;
    }
}

class NetworkFileTest : public ::testing::Test {
protected:
    std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                ("kerto-network-test-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                                 "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    void SetUp() override { std::filesystem::create_directories(dir); }
    void TearDown() override {
        load_network_file("");
        std::filesystem::remove_all(dir);
    }
    std::string write(const std::string& name, const std::vector<unsigned char>& bytes) {
        const auto path = dir / name;
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        return path.string();
    }
};

TEST_F(NetworkFileTest, AGoodFileIsUsedAndEmptyRestoresTheBuiltInNetwork) {
    const auto net = random_network(9);
    const auto image = network_image(*net);
    const uint64_t built_in_hash = active_network().hash;
    EXPECT_TRUE(built_in_active());
    EXPECT_EQ(load_network_file(write("good.nnue", image)), "");
    EXPECT_FALSE(built_in_active());
    EXPECT_EQ(active_network().output_bias, 12345);
    EXPECT_EQ(std::memcmp(active_network().feature_weights, net->feature_weights, sizeof net->feature_weights), 0);
    EXPECT_EQ(load_network_file("<empty>"), "");
    EXPECT_TRUE(built_in_active());
    EXPECT_EQ(active_network().hash, built_in_hash);
}

TEST_F(NetworkFileTest, RefusedFilesNameTheReasonAndKeepTheNetworkInUse) {
    const auto good = network_image(*random_network(10));
    auto changed = [&good](size_t at, unsigned char value) {
        auto v = good;
        v[at] = value;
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
    bad_hash[HEADER_SIZE + 100] ^= 1;
    const Case cases[] = {
        {"empty", {}, "is empty"},
        {"header cut", std::vector<unsigned char>(good.begin(), good.begin() + 20), "too short"},
        {"a byte short", short_by_one, "bytes"},
        {"a byte long", long_by_one, "bytes"},
        {"wrong magic", changed(0, 'X'), "magic"},
        {"wrong version", changed(4, 2), "version"},
        {"wrong layer sizes", changed(13, 2), "layer sizes"},
        {"bad content hash", bad_hash, "hash"},
    };
    const std::string good_path = write("good.nnue", good);
    ASSERT_EQ(load_network_file(good_path), "");
    for (const Case& c : cases) {
        const std::string path = write(std::string(c.what) + ".nnue", c.bytes);
        const std::string error = load_network_file(path);
        EXPECT_NE(error.find(path), std::string::npos) << c.what << ": " << error;
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.what << ": " << error;
        EXPECT_EQ(active_network().output_bias, 12345) << c.what << ": the network in use changed";
    }
    for (const std::string& path : {(dir / "missing.nnue").string(), dir.string()}) {
        const std::string error = load_network_file(path);
        EXPECT_NE(error.find(path), std::string::npos) << error;
        EXPECT_EQ(active_network().output_bias, 12345);
    }
}

TEST(NetworkTest, TheBuiltInNetworkIsWhole) {
    std::string error;
    auto net = std::make_unique<Network>();
    EXPECT_EQ(parse_network(embedded_network_data(), embedded_network_size(), *net), "");
}

}  // namespace
