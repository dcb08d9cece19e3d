// The UCI "info" line of a thinking report: depth, score, nodes, speed, time
// and the principal variation in coordinate notation, legal from the root.
#include "report/uci_info.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "movegen/attacks.h"
#include "movegen/movegen.h"
#include "position/make_move.h"
#include "report/output.h"
#include "report/stats.h"
#include "report/wdl_model.h"
#include "search/scores.h"
#include "search/search.h"
#include "search/settings.h"
#include "search/thread_flags.h"
#include "search/tablebase_root.h"
#include "search/classic/tt.h"
#include "tablebase/syzygy.h"

namespace {

// Promotion letters by move type (lower case, as UCI writes them).
constexpr char promotion_letter(uint8_t type) {
    switch (type) {
        case PromoteQueen: return 'q';
        case PromoteKnight: return 'n';
        case PromoteBishop: return 'b';
        case PromoteRook: return 'r';
        default: return '\0';
    }
}

// True when making m does not leave the mover's king attacked.
bool leaves_king_safe(Position& p, const Move& m) {
    make_move(p, m);
    const bool safe = !king_attacked(p, p.side_to_move);
    unmake_move(p);
    return safe;
}

// The generated move of p with the same squares and type as `wanted`, if it
// is legal. Leaves p as it was.
bool find_legal(Position& p, const Move& wanted, Move& out) {
    Move list[MAX_MOVES];
    Move* end = generate_moves(p, list);
    for (Move* m = list; m < end; ++m) {
        if (!same_move(*m, wanted)) continue;
        if (!leaves_king_safe(p, *m)) return false;
        out = *m;
        return true;
    }
    return false;
}

bool has_legal_move(Position& p) {
    Move list[MAX_MOVES];
    Move* end = generate_moves(p, list);
    for (Move* m = list; m < end; ++m)
        if (leaves_king_safe(p, *m)) return true;
    return false;
}

// What the last reports of the running search showed: the final report of
// a search stopped early in an iteration finds root_score reset to -512 and
// falls back to these.
struct LastReport {
    uint64_t search_start_us = ~0ull;
    bool valid = false;
    Score score = 0;
    int depth = 0;
};
LastReport last_report;

}  // namespace

char* coordinate_move_text(const Move& move, char* out) {
    // Chess960 castling is the king taking its own rook; so is any castling
    // whose king target is ambiguous (a rook or king off the normal squares).
    SquareOffset to = move.to;
    if (is_castling(move.type) && (chess960.load() || current_position.shuffled_castling))
        to = castling_rook_of(current_position, move);
    out[0] = static_cast<char>('a' + file_of(move.from));
    out[1] = static_cast<char>('1' + rank_of(move.from));
    out[2] = static_cast<char>('a' + file_of(to));
    out[3] = static_cast<char>('1' + rank_of(to));
    out[4] = promotion_letter(move.type);
    out[5] = '\0';
    return out;
}

int uci_mate_moves(Score score) {
    // A winning root score s is a mate in 513 - s moves; a losing one, -512 + n,
    // is being mated in n moves.
    if (score > MATE_THRESHOLD) return static_cast<int>(std::lround(MATE_SCORE + 1.0f - score));
    if (score < -MATE_THRESHOLD) return -static_cast<int>(std::lround(MATE_SCORE + score));
    return 0;
}

char* format_uci_score(Score score, char* out, std::size_t size) {
    if (score > MATE_THRESHOLD || score < -MATE_THRESHOLD)
        std::snprintf(out, size, "mate %d", uci_mate_moves(score));
    else
        std::snprintf(out, size, "cp %ld", std::lround(score * 100.0f));
    if (settings.show_wdl.load(std::memory_order_relaxed)) {
        const size_t used = std::strlen(out);
        const wdl::Odds odds = score_odds(score, wdl::model_material(current_position));
        std::snprintf(out + used, size - used, " wdl %d %d %d", odds.win, odds.draw, odds.loss);
    }
    return out;
}

wdl::Odds score_odds(Score score, int material) {
    if (score > MATE_THRESHOLD) return wdl::mate_odds(true);
    if (score < -MATE_THRESHOLD) return wdl::mate_odds(false);
    return wdl::odds_from_score(static_cast<int>(std::lround(score * 100.0f)), material);
}

int collect_pv(Position& p, const Move& first, Move* pv, int max_moves) {
    if (max_moves > UCI_PV_MAX) max_moves = UCI_PV_MAX;
    uint64_t keys[UCI_PV_MAX + 1];
    keys[0] = p.position_key;
    int count = 0;
    Move candidate = first;
    while (count < max_moves && p.undo_top + 2 < UNDO_STACK_SIZE) {
        // 1. The candidate must be a legal move of this position.
        Move move;
        if (is_no_move(candidate) || !find_legal(p, candidate, move)) break;
        make_move(p, move);
        p.side_to_move = -p.side_to_move;
        pv[count++] = move;
        // 2. A position already on the line ends it: the table would loop.
        bool repeated = false;
        for (int i = 0; i < count; ++i) repeated |= keys[i] == p.position_key;
        keys[count] = p.position_key;
        if (repeated) break;
        // 3. The next candidate: the search's own variation where it keeps
        // one, else the table's best move here.
        if (root_pv_length > 0 && same_move(first, root_pv[0])) {
            if (count >= root_pv_length) break;
            candidate = root_pv[count];
            continue;
        }
        const HashEntry* entry = hash_probe(p);
        if (entry == nullptr) break;
        candidate = Move{};
        candidate.from = entry->from_idx * 4;
        candidate.to = entry->to_idx * 4;
        candidate.type = entry->move_type;
    }
    for (int i = 0; i < count; ++i) {
        p.side_to_move = -p.side_to_move;
        unmake_move(p);
    }
    return count;
}

namespace {

struct CurrentMoveReport {
    uint64_t search_start_us = ~0ull;
    uint64_t last_us = 0;
};
CurrentMoveReport current_move_report;

// The variation text of a line: " m1 m2 ..." in coordinates, legal from the root.
void variation_text(const Move& first, const Move* line, int line_length, char* text) {
    Move pv[UCI_PV_MAX];
    int length = 0;
    if (line != nullptr) {
        // A MultiPV line: its moves, each checked to be legal.
        Position& p = current_position;
        while (length < line_length && length < UCI_PV_MAX && p.undo_top + 2 < UNDO_STACK_SIZE) {
            Move move;
            if (!find_legal(p, line[length], move)) break;
            make_move(p, move);
            p.side_to_move = -p.side_to_move;
            pv[length++] = move;
        }
        for (int i = 0; i < length; ++i) {
            p.side_to_move = -p.side_to_move;
            unmake_move(p);
        }
    } else {
        length = collect_pv(current_position, first, pv, UCI_PV_MAX);
    }
    char* cursor = text;
    *cursor = '\0';
    for (int i = 0; i < length; ++i) {
        *cursor++ = ' ';
        coordinate_move_text(pv[i], cursor);
        while (*cursor) ++cursor;
    }
    if (length > 0) {
        // " pv" goes in front of the moves.
        const size_t n = static_cast<size_t>(cursor - text);
        std::memmove(text + 3, text, n + 1);
        std::memcpy(text, " pv", 3);
    }
}

}  // namespace

void uci_print_current_move(const Move& move, int number) {
    const uint64_t now = static_cast<uint64_t>(clock_us());
    if (current_move_report.search_start_us != search_start_us) current_move_report = CurrentMoveReport{search_start_us};
    const uint64_t elapsed = now > search_start_us ? now - search_start_us : 0;
    if (elapsed < CURRMOVE_START_US) return;
    if (current_move_report.last_us != 0 && now - current_move_report.last_us < CURRMOVE_INTERVAL_US) return;
    current_move_report.last_us = now;
    char text[8];
    engine_print("info currmove %s currmovenumber %d\n", coordinate_move_text(move, text), number);
}

void uci_print_info() {
    // 1. Time and speed, measured from the search start.
    const uint64_t now = static_cast<uint64_t>(clock_us());
    const uint64_t elapsed_us = now > search_start_us ? now - search_start_us : 0;
    const uint64_t nodes = stat_moves + stat_qmoves;
    const uint64_t nps = elapsed_us > 0 ? nodes * 1000000 / elapsed_us : 0;
    if (last_report.search_start_us != search_start_us) last_report = LastReport{search_start_us};

    // 2. Depth and score. An iteration starts with root_score at -512 until
    // its first root move is scored; then the last scored report stands.
    int depth = iteration_depth / ONE_PLY;
    const bool scored = !is_no_move(best_move) && root_score > -MATE_SCORE;
    if (scored) {
        last_report.valid = true;
        last_report.score = root_score;
        last_report.depth = depth;
    }
    const int seldepth = root_seldepth > depth ? root_seldepth : depth;
    const int hashfull = main_table_hashfull();
    // Probes of the endgame tables, once tables are loaded.
    char tb_text[32] = "";
    if (syzygy::largest() > 0)
        std::snprintf(tb_text, sizeof tb_text, " tbhits %llu",
                      static_cast<unsigned long long>(syzygy::hits.load(std::memory_order_relaxed)));

    char score_text[32];
    char pv_text[UCI_PV_MAX * 6 + 8];
    if (last_report.valid && root_line_count > 1) {
        // 3a. MultiPV: one line each, best first.
        for (int k = 0; k < root_line_count; ++k) {
            const RootLine& line = root_lines[k];
            variation_text(line.moves[0], line.moves, line.length, pv_text);
            format_uci_score(table_backed_score(line.score), score_text, sizeof score_text);
            engine_print("info depth %d seldepth %d multipv %d score %s nodes %llu nps %llu%s hashfull %d time %llu%s\n",
                         depth, seldepth, k + 1, score_text, static_cast<unsigned long long>(nodes),
                         static_cast<unsigned long long>(nps), tb_text, hashfull,
                         static_cast<unsigned long long>(elapsed_us / 1000), pv_text);
        }
    } else if (last_report.valid) {
        // 3b. The variation, legal from the root.
        if (is_no_move(best_move)) {
            pv_text[0] = '\0';
        } else {
            variation_text(best_root_move, nullptr, 0, pv_text);
        }
        format_uci_score(table_backed_score(last_report.score), score_text, sizeof score_text);
        engine_print("info depth %d seldepth %d score %s nodes %llu nps %llu%s hashfull %d time %llu%s\n", depth,
                     seldepth, score_text, static_cast<unsigned long long>(nodes), static_cast<unsigned long long>(nps),
                     tb_text, hashfull, static_cast<unsigned long long>(elapsed_us / 1000), pv_text);
    } else if (is_no_move(best_move) && !has_legal_move(current_position)) {
        // No legal move at the root: mated or stalemated.
        const bool mated = king_attacked(current_position, current_position.side_to_move);
        const bool wdl = settings.show_wdl.load(std::memory_order_relaxed);
        engine_print("info depth 0 score %s%s\n", mated ? "mate 0" : "cp 0",
                     !wdl ? "" : (mated ? " wdl 0 0 1000" : " wdl 0 1000 0"));
    } else {
        engine_print("info depth %d seldepth %d nodes %llu nps %llu%s hashfull %d time %llu\n", depth, seldepth,
                     static_cast<unsigned long long>(nodes), static_cast<unsigned long long>(nps), tb_text, hashfull,
                     static_cast<unsigned long long>(elapsed_us / 1000));
    }
}
