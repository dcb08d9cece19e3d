// The win/draw/loss model's arithmetic.
#include "report/wdl_model.h"

#include <algorithm>
#include <cmath>

namespace wdl {

Odds odds_from_score(int centipawns, int material) {
    const ModelParameters& m = MODEL[std::clamp(material, 0, MATERIAL_MAX)];
    const double a = m.shift;
    const double b = m.spread > 0 ? m.spread : 1;
    const double s = centipawns;
    const double win = 1.0 / (1.0 + std::exp((a - s) / b));
    const double loss = 1.0 / (1.0 + std::exp((a + s) / b));
    Odds odds;
    odds.win = static_cast<int>(std::lround(1000.0 * win));
    odds.loss = static_cast<int>(std::lround(1000.0 * loss));
    // Rounding must not push the sum past 1000 where the draw share is nil.
    if (odds.win + odds.loss > 1000) {
        if (odds.win > odds.loss) odds.win = 1000 - odds.loss;
        else odds.loss = 1000 - odds.win;
    }
    odds.draw = 1000 - odds.win - odds.loss;
    return odds;
}

int model_material(const Position& p) {
    constexpr int VALUE[7] = {0, 5, 3, 9, 3, 1, 0};  // by PieceType: rook, bishop, queen, knight, pawn
    int total = 0;
    for (PieceType t = ROOK; t <= PAWN; ++t)
        total += VALUE[t] * (p.piece_lists[6 + t].count + p.piece_lists[6 - t].count);
    return total;
}

}  // namespace wdl
