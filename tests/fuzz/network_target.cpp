// The network file loader, with the content hash skipped so that the input
// reaches the layers behind it. The first byte picks the reading of the
// rest: bit 0 clear, the bytes are the file; set, they are laid over a
// network of the sizes its header gives (the header's bytes, and with bit 1
// the bucket tables of version 2, xored onto valid ones, the body's bytes
// repeated to its full length), so that short inputs become whole networks. A refused file must leave the network in use; a taken one
// is used: positions along a walk from the start position (moves picked by
// the input) are evaluated from scratch and incrementally with every
// instruction set, which must agree, and a short search runs with it.
#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/game.h"
#include "fuzz_support.h"
#include "fuzz_targets.h"
#include "movegen/legal.h"
#include "nnue/accumulator.h"
#include "nnue/network.h"
#include "position/fen.h"
#include "position/make_move.h"
#include "search/search.h"
#include "search/settings.h"
#include "search/thread_flags.h"

namespace fuzz {

namespace {

constexpr int WALK_PLIES = 12;
constexpr uint64_t SEARCH_NODES = 200;
constexpr size_t LARGEST_IMAGE = 1 << 20;

void put_u32(uint8_t* at, uint32_t v) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(v >> (8 * i));
}

// The image of a whole network from a short input, in one buffer for every
// input: a valid header of the version (with the buckets of version 2) and
// the input's first bytes xored onto it, then the body filled with the
// input's remaining bytes over and over (by doubling copies: a byte loop
// would cost most of a run). The image has the size the header's own
// dimensions give, when they are ones a network may have.
const std::vector<uint8_t>& whole_network(const uint8_t* data, size_t size, bool buckets) {
    static std::vector<uint8_t> image;
    uint8_t head[nnue::HEADER_SIZE + nnue::BUCKET_TABLES_SIZE] = {};
    std::memcpy(head, "KNNU", 4);
    put_u32(&head[4], buckets ? nnue::FILE_VERSION_BUCKETS : nnue::FILE_VERSION);
    put_u32(&head[8], nnue::INPUTS);
    put_u32(&head[12], nnue::HIDDEN);
    put_u32(&head[16], buckets ? 2 : 1);
    put_u32(&head[20], nnue::ACTIVATION_SQUARED_CLIPPED);
    put_u32(&head[24], nnue::QA);
    put_u32(&head[28], nnue::QB);
    put_u32(&head[32], nnue::SCALE);
    if (buckets) {
        put_u32(&head[36], 2);
        put_u32(&head[48], nnue::FLAG_MIRRORED);
    }
    const size_t head_size = nnue::HEADER_SIZE + (buckets ? nnue::BUCKET_TABLES_SIZE : 0);
    const size_t xored = std::min(size, head_size);
    for (size_t i = 0; i < xored; ++i) head[i] ^= data[i];
    const auto u32 = [&head](size_t at) { return head[at] | head[at + 1] << 8 | head[at + 2] << 16 | uint32_t{head[at + 3]} << 24; };
    const uint32_t hidden = u32(12), outputs = u32(16), kings = buckets ? u32(36) : 1;
    const bool sane = hidden >= nnue::HIDDEN_STEP && hidden <= nnue::MAX_HIDDEN && hidden % nnue::HIDDEN_STEP == 0 &&
                      outputs >= 1 && outputs <= nnue::MAX_OUTPUT_BUCKETS && kings >= 1 && kings <= nnue::MAX_KING_BUCKETS;
    // Up to 1 MB: larger networks cost a run more than they add.
    const size_t sized = sane ? nnue::network_file_size(buckets ? 2 : 1, static_cast<int>(kings), static_cast<int>(hidden),
                                                        static_cast<int>(outputs))
                              : 0;
    const size_t total = sized > 0 && sized <= LARGEST_IMAGE ? sized : head_size + 1024;
    image.assign(total, 0);
    std::memcpy(image.data(), head, std::min(head_size, total));
    uint8_t* body = image.data() + head_size;
    const size_t body_size = total > head_size ? total - head_size : 0;
    size_t filled = size > head_size ? std::min(size - head_size, body_size) : 0;
    if (filled == 0) return image;
    std::memcpy(body, data + head_size, filled);
    while (filled < body_size) {
        const size_t more = std::min(filled, body_size - filled);
        std::memcpy(body + filled, body, more);
        filled += more;
    }
    return image;
}

bool same_values(const nnue::Accumulator& a, const nnue::Accumulator& b, int hidden) {
    return std::memcmp(a.values, b.values, sizeof(int16_t) * 2 * static_cast<size_t>(hidden)) == 0;
}

void check_outputs(const nnue::Network& net, const nnue::Accumulator& acc, const Position& p) {
    const int us = p.side_to_move > 0 ? nnue::WHITE_VIEW : nnue::BLACK_VIEW;
    const int pieces = nnue::piece_count(p);
    const int bucket = nnue::output_bucket(net, pieces);
    const int16_t* own = acc.view(us, net.hidden);
    const int16_t* other = acc.view(us ^ 1, net.hidden);
    const int32_t scalar = nnue::output_scalar(net, own, other, bucket);
    if (nnue::cpu_has_avx2()) check(nnue::output_avx2(net, own, other, bucket) == scalar, "AVX2 output differs");
    if (nnue::cpu_has_avx512()) check(nnue::output_avx512(net, own, other, bucket) == scalar, "AVX-512 output differs");
    check(nnue::evaluate(net, acc, p.side_to_move, pieces) == scalar, "the evaluation is not the output");
    check(nnue::evaluate_position(net, p) == scalar, "the evaluation from scratch differs");
}

// Positions along a walk from the start, moves picked by the input: every
// other ply left lazy, so that updates also run over two plies.
void walk(const nnue::Network& net, const uint8_t* picks, size_t count) {
    static Position p;
    static nnue::Accumulator stack[WALK_PLIES + 1];
    static nnue::Accumulator fresh, cached;
    static nnue::RefreshCache cache;
    parse_fen(p, START_FEN);
    // The cache knows a network by its place and content hash; the hash is
    // not checked here, so two inputs may share one: the cache starts anew.
    cache.network = nullptr;
    nnue::refresh(net, p, stack[0], cache);
    check_outputs(net, stack[0], p);
    for (int ply = 1; ply <= WALK_PLIES; ++ply) {
        Move list[MAX_MOVES];
        Move* end = generate_legal_moves(p, list);
        if (end == list) return;
        const uint8_t pick = count ? picks[static_cast<size_t>(ply) % count] : 0;
        make_move(p, list[pick % (end - list)]);
        p.side_to_move = -p.side_to_move;
        stack[ply].dirty = nnue::dirty_pieces_of_last_move(p);
        stack[ply].mark_stale();
        if (ply % 2 == 1 && ply < WALK_PLIES) continue;
        nnue::bring_up_to_date(net, stack, ply, p, cache);
        nnue::refresh(net, p, fresh);
        nnue::refresh(net, p, cached, cache);
        check(same_values(fresh, stack[ply], net.hidden), "the incremental update differs from the refresh");
        check(same_values(fresh, cached, net.hidden), "the refresh from the cache differs");
        check_outputs(net, stack[ply], p);
    }
}

// A search of the start position with the network, as a game would use it.
void short_search() {
    const SearchStyle style = settings.style.load();
    const int threads = settings.threads.load();
    const bool book = book_disabled.load(), post = post_thinking.load();
    settings.style = SearchStyle::Modern;
    settings.threads = 1;
    book_disabled = true;
    post_thinking = false;
    time_budget.max_us = 0;
    time_budget.target_us = 0;
    node_limit = SEARCH_NODES;
    read_fen(START_FEN);
    search_root(REGULAR_DEPTH_LIMIT);
    node_limit = 0;
    settings.style = style;
    settings.threads = threads;
    book_disabled = book;
    post_thinking = post;
}

}  // namespace

int network_target(const uint8_t* data, size_t size) {
    init_core();
    if (size == 0) return 0;
    static MemoryFile file;
    const bool laid_over = (data[0] & 1) != 0;
    if (laid_over) {
        const std::vector<uint8_t>& image = whole_network(data + 1, size - 1, (data[0] & 2) != 0);
        file.set(image.data(), image.size());
    } else {
        file.set(data + 1, size - 1);
    }
    const nnue::Network* before = &nnue::active_network();
    const std::string error = nnue::load_network_file(file.path(), nnue::ContentHash::Skip);
    if (!error.empty()) {
        check(&nnue::active_network() == before, "a refused network replaced the one in use");
        return 0;
    }
    check(!nnue::built_in_active(), "the loaded network is not in use");
    walk(nnue::active_network(), data + 1, size - 1);
    short_search();
    check(nnue::load_network_file("").empty() && nnue::built_in_active(), "the built-in network is not restored");
    return 0;
}

}  // namespace fuzz
