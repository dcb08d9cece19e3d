// Static evaluation: pawn structure and king shelters from the pawn cache,
// bishop pairs and king attack from one piece cache per colour.
#include "eval/evaluate.h"

#include <algorithm>
#include <cmath>

#include "eval/pawn_files.h"
#include "eval/tables.h"

HashTableDescriptor pawn_hash{.entry_size = PAWN_HASH_ENTRY_SIZE};
HashTableDescriptor white_piece_hash{.entry_size = PIECE_HASH_ENTRY_SIZE};
HashTableDescriptor black_piece_hash{.entry_size = PIECE_HASH_ENTRY_SIZE};
const EvalCaches main_eval_caches{&pawn_hash, &white_piece_hash, &black_piece_hash};
const EvalCaches main_exact_eval_caches{&pawn_hash, &white_piece_hash, &black_piece_hash, true};

namespace {

// Pawn-structure terms, by the index each one names.
constexpr int DOUBLED[8] = {0, 0, -12, -48, -96, -160, -224, -288};   // by pawns on the file
constexpr int PASSED[8] = {0, 92, 72, 54, 38, 24, 24, 0};             // by squares to promotion
constexpr int CONNECTED_PASSER[8] = {0, 64, 32, 16, 0, 0, 0, 0};
constexpr int KING_NEAR_PASSER[8] = {0, 16, 16, 16, 8, 0, 0, 0};
constexpr int CANDIDATE[8] = {0, 0, 36, 27, 18, 0, 0, 0};             // by rank - 1
constexpr int WEAK_PAWN = 8;
constexpr int ALL_EIGHT_PAWNS = 8;
constexpr int BISHOP_PAIR = 16;
constexpr int MAX_DOUBLED = 7;  // a set-up position may hold more on one file

inline bool pawn_at(const Position& p, PieceType pawn, int f, int r) {
    return piece_on(p, square_at(f, r - 1)) == pawn;
}

int pawn_structure(const Position& p, const PawnFiles& pf) {
    const SquareOffset wk = king_square(p, 1), bk = king_square(p, -1);
    const int wkf = file_of(wk) + 1, wkr = rank_of(wk) + 1;
    const int bkf = file_of(bk) + 1, bkr = rank_of(bk) + 1;
    int score = 0;
    bool white_passed_before = false, black_passed_before = false;
    for (int i = 1; i <= 8; ++i) {
        bool white_passed = false, black_passed = false;
        if (pf.white_count[i] > 0) {
            const int low = pf.white_low[i], high = pf.white_high[i];
            score += DOUBLED[std::min(pf.white_count[i], MAX_DOUBLED)];
            if (pf.white_low[i - 1] > low && pf.white_low[i + 1] > low)
                score -= pf.black_count[i] == 0 ? 2 * WEAK_PAWN : WEAK_PAWN;
            if (pf.black_high[i - 1] <= high && pf.black_high[i] < high && pf.black_high[i + 1] <= high) {
                white_passed = true;
                const int x = 8 - high;
                score += PASSED[x];
                if (white_passed_before) score += CONNECTED_PASSER[x];
                if (wkf - i <= 1 && i - wkf <= 1 && wkr >= high) score += KING_NEAR_PASSER[x];
            } else if (pf.black_high[i] < high) {
                int blockers = 0, supporters = 0;
                for (int g : {i - 1, i + 1}) {
                    blockers += pf.black_high[g] > high;
                    supporters += pf.white_low[g] < pf.black_high[g] - 1;
                }
                if (blockers <= supporters) score += CANDIDATE[high - 1];
            }
        }
        if (pf.black_count[i] > 0) {
            const int high = pf.black_high[i], low = pf.black_low[i];
            score -= DOUBLED[std::min(pf.black_count[i], MAX_DOUBLED)];
            if (pf.black_high[i - 1] < high && pf.black_high[i + 1] < high)
                score += pf.white_count[i] == 0 ? 2 * WEAK_PAWN : WEAK_PAWN;
            if (pf.white_low[i - 1] >= low && pf.white_low[i] > low && pf.white_low[i + 1] >= low) {
                black_passed = true;
                const int x = low - 1;
                score -= PASSED[x];
                if (black_passed_before) score -= CONNECTED_PASSER[x];
                if (bkf - i <= 1 && i - bkf <= 1 && bkr <= low) score -= KING_NEAR_PASSER[x];
            } else if (pf.white_low[i] > low) {
                int blockers = 0, supporters = 0;
                for (int g : {i - 1, i + 1}) {
                    blockers += pf.white_low[g] < low;
                    supporters += pf.black_high[g] >= pf.white_low[g];
                }
                if (blockers <= supporters) score -= CANDIDATE[low - 1];
            }
        }
        white_passed_before = white_passed;
        black_passed_before = black_passed;
    }
    if (piece_list(p, PAWN).count == 8 || piece_list(p, -PAWN).count == 8) score += ALL_EIGHT_PAWNS;
    return score;
}

// A rook shut in by its own uncastled king: king square, rook square and
// the file on which an own pawn keeps it in (files and ranks 0-based).
struct TrappedRook {
    int king_file, rook_file, pawn_file;
};
constexpr TrappedRook TRAPPED_ROOKS[] = {{6, 7, 7}, {5, 7, 7}, {5, 6, 6}, {1, 0, 0}, {2, 0, 0}, {2, 1, 1}};

bool rook_trapped(const Position& p, int side, const PawnFiles& pf) {
    const SquareOffset king = king_square(p, side);
    const int home = side > 0 ? 0 : 7;
    if (rank_of(king) != home) return false;
    const int* own_pawns = side > 0 ? pf.white_count : pf.black_count;
    for (const TrappedRook& t : TRAPPED_ROOKS)
        if (file_of(king) == t.king_file && piece_on(p, square_at(t.rook_file, home)) == side * ROOK &&
            own_pawns[t.pawn_file + 1] > 0)
            return true;
    return false;
}

// Shield pawns on the files a..c (from 0) or f..h (from 5): two points on
// the rank in front of the king's home rank, one on the rank after.
int shield(const Position& p, PieceType pawn, int first_file, int near_rank, int far_rank) {
    int n = 0;
    for (int f = first_file; f < first_file + 3; ++f)
        n += 2 * pawn_at(p, pawn, f, near_rank) + pawn_at(p, pawn, f, far_rank);
    return n;
}

// White's shelter; negative is bad for White.
int white_shelter(const Position& p, const PawnFiles& pf) {
    if (p.castling_rights & WHITE_RIGHTS) {
        const int qs = shield(p, PAWN, 0, 2, 3), ks = shield(p, PAWN, 5, 2, 3);
        const int taken = ks >= qs && (p.castling_rights & WHITE_KING_SIDE) ? ks : qs;
        return 10 * (taken - 6);
    }
    const int kf = file_of(king_square(p, 1));
    int s = rook_trapped(p, 1, pf) ? -132 : -100;
    if (pf.white_count[kf + 1] > 0) s += 40;
    if (pf.black_count[kf + 1] == 0) s -= 20;
    if (kf <= 2) s += 20 * shield(p, PAWN, 0, 2, 3);
    else if (kf >= 5) s += 20 * shield(p, PAWN, 5, 2, 3);
    return s;
}

// Black's shelter from White's point of view; positive is bad for Black.
int black_shelter(const Position& p, const PawnFiles& pf) {
    if (p.castling_rights & BLACK_RIGHTS) {
        const int qs = shield(p, -PAWN, 0, 7, 6), ks = shield(p, -PAWN, 5, 7, 6);
        const int taken = ks >= qs && (p.castling_rights & BLACK_KING_SIDE) ? ks : qs;
        return -10 * (taken - 6);
    }
    const int kf = file_of(king_square(p, -1));
    int s = rook_trapped(p, -1, pf) ? 132 : 100;
    if (pf.black_count[kf + 1] > 0) s -= 40;
    if (pf.white_count[kf + 1] == 0) s += 20;
    if (kf <= 2) s -= 20 * shield(p, -PAWN, 0, 7, 6);
    else if (kf >= 5) s -= 20 * shield(p, -PAWN, 5, 7, 6);
    return s;
}

// Proximity entry of a piece at the given offset from the enemy king.
inline int32_t proximity(const int32_t* table, SquareOffset piece, SquareOffset king) {
    return table[(PROXIMITY_CENTRE + ((piece - king) >> 2)) & 255];
}

int proximity_sum(const Position& p, int side) {
    const SquareOffset king = king_square(p, -side);
    constexpr struct {
        PieceType type;
        const int32_t* table;
    } pieces[] = {{ROOK, rook_proximity}, {BISHOP, bishop_proximity}, {QUEEN, queen_proximity},
                  {KNIGHT, knight_proximity}};
    int n = 0;
    for (const auto& piece : pieces) {
        const PieceList& list = piece_list(p, side * piece.type);
        for (int i = 0; i < list.count; ++i) n += proximity(piece.table, list.squares[i], king);
    }
    return n;
}

// Many pieces near a king (a set-up position) can pass the curve's end.
inline int attack_value(int n) { return attack_curve[std::min(n, 63)]; }

inline int bishop_pair(const Position& p, int side) {
    return piece_list(p, side * BISHOP).count >= 2 ? side * BISHOP_PAIR : 0;
}

template <typename Entry>
inline Entry& slot_of(HashTableDescriptor& table, uint64_t key) {
    return static_cast<Entry*>(table.entries)[static_cast<uint32_t>(key) & table.index_mask];
}

}  // namespace

StaticTerms compute_static_terms(const Position& p) {
    const PawnFiles pf(p);
    StaticTerms t{};
    t.structure = pawn_structure(p, pf);
    t.white_shelter = white_shelter(p, pf);
    t.black_shelter = black_shelter(p, pf);
    t.white_bishop_pair = bishop_pair(p, 1);
    t.black_bishop_pair = bishop_pair(p, -1);
    t.white_proximity = proximity_sum(p, 1);
    t.black_proximity = proximity_sum(p, -1);
    t.white_attack = attack_value(t.white_proximity);
    t.black_attack = -attack_value(t.black_proximity);
    return t;
}

double combine_static_terms(const StaticTerms& t, float ow) {
    // Each attack counts by the defending king's shelter: 300 plus the
    // shelter as the attacker sees it, over 240. The products are whole
    // numbers, so one division rounds exactly as two would.
    return t.structure + t.white_bishop_pair + t.black_bishop_pair +
           (t.white_shelter + t.black_shelter) * static_cast<double>(ow) +
           (t.white_attack * (t.black_shelter + 300) - t.black_attack * (t.white_shelter - 300)) / 240.0;
}

float evaluate_static(const Position& p, const EvalCaches& caches) {
    StaticTerms t{};
    HashTableDescriptor& pawn_hash = *caches.pawns;
    HashTableDescriptor& white_piece_hash = *caches.white_pieces;
    HashTableDescriptor& black_piece_hash = *caches.black_pieces;

    const uint64_t pawn_entry_key = pawn_cache_key(p, caches);
    PawnHashEntry& pawns = slot_of<PawnHashEntry>(pawn_hash, pawn_entry_key);
    PieceHashEntry& white = slot_of<PieceHashEntry>(white_piece_hash, p.white_piece_key);
    PieceHashEntry& black = slot_of<PieceHashEntry>(black_piece_hash, p.black_piece_key);
    // The three slots are far apart in memory: start all three loads at once.
    __builtin_prefetch(&white);
    __builtin_prefetch(&black);

    // 1. to 4. Pawn structure and both shelters, through the pawn cache.
    const uint32_t pawn_check = cache_check(pawn_entry_key);
    ++pawn_hash.probes;
    if (pawns.check != pawn_check) {
        ++pawn_hash.stores;
        const PawnFiles pf(p);
        pawns.check = pawn_check;
        pawns.structure = static_cast<int16_t>(pawn_structure(p, pf));
        pawns.white_shelter = static_cast<int16_t>(white_shelter(p, pf));
        pawns.black_shelter = static_cast<int16_t>(black_shelter(p, pf));
    }
    t.structure = pawns.structure;
    t.white_shelter = pawns.white_shelter;
    t.black_shelter = pawns.black_shelter;

    // 5. White's bishop pair and attack on the black king.
    const uint32_t white_check = cache_check(p.white_piece_key);
    ++white_piece_hash.probes;
    if (white.check != white_check) {
        ++white_piece_hash.stores;
        white.check = white_check;
        white.bishop_pair = static_cast<int16_t>(bishop_pair(p, 1));
        white.attack = static_cast<int16_t>(attack_value(proximity_sum(p, 1)));
    }
    t.white_bishop_pair = white.bishop_pair;
    t.white_attack = white.attack;

    // 6. Black's, against the white king.
    const uint32_t black_check = cache_check(p.black_piece_key);
    ++black_piece_hash.probes;
    if (black.check != black_check) {
        ++black_piece_hash.stores;
        black.check = black_check;
        black.bishop_pair = static_cast<int16_t>(bishop_pair(p, -1));
        black.attack = static_cast<int16_t>(-attack_value(proximity_sum(p, -1)));
    }
    t.black_bishop_pair = black.bishop_pair;
    t.black_attack = black.attack;

    // 7. Combine in double precision and round to 1/64, ties to even.
    const float ow = opening_weight[std::clamp(p.piece_material, 0, 255)];
    return static_cast<float>(std::rint(combine_static_terms(t, ow)) / 64.0);
}
