/*
 * Turns one training record into the input indices of both sides and a target between 0 and 1,
 * refusing records without exactly one king a side.
 */
#include "features.h"

#include <cmath>

#include "nnue/network.h"

namespace trainer {

bool make_sample(const Arch& a, const nnue::TrainingRecord& r, float lambda, Sample& out) {
    nnue::RecordPiece pieces[32];
    // Checked before decoding, as `pieces` has room for 32.
    if (__builtin_popcountll(r.occupancy) > 32) return false;
    const int n = nnue::decode_pieces(r, pieces);
    int king[2] = {-1, -1};
    for (int i = 0; i < n; ++i) {
        if (pieces[i].kind > 5 || pieces[i].colour > 1) return false;
        if (pieces[i].kind == 5) {
            if (king[pieces[i].colour] >= 0) return false;
            king[pieces[i].colour] = pieces[i].square;
        }
    }
    if (king[0] < 0 || king[1] < 0) return false;
    const int stm = nnue::black_to_move(r) ? 1 : 0;
    for (int side = 0; side < 2; ++side) {
        const int view = side == 0 ? stm : 1 - stm;
        // Turns the board for Black: e8 is 60, and 60 ^ 56 = 4, e1.
        const int turn = view == 0 ? 0 : 56;
        const int k = king[view] ^ turn;
        const int mirror = a.mirrored && (k & 7) >= 4 ? 7 : 0;
        const int base = a.king_map[k ^ mirror] * INPUTS;
        const int flip = turn ^ mirror;
        for (int i = 0; i < n; ++i) {
            const int own = pieces[i].colour == view ? 0 : 1;
            // At most 31 * 768 + 767 = 24575, which fits 16 bits.
            out.features[side][i] =
                static_cast<uint16_t>(base + own * 384 + pieces[i].kind * 64 + (pieces[i].square ^ flip));
        }
    }
    out.count = n;
    out.bucket = a.output_map[n];
    const float result = r.result > 2 ? 0.5f : r.result / 2.0f;
    const float score = 1.0f / (1.0f + std::exp(-static_cast<float>(r.score) / nnue::SCALE));
    // With lambda 0.25, a win and a score of 0 give 0.25 + 0.75 * 0.5 = 0.625.
    out.target = lambda * result + (1.0f - lambda) * score;
    return true;
}

}  // namespace trainer
