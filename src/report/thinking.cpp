// Thinking output: the xboard report line, its game-log twin, the score text
// of the log and the principal variation in short algebraic notation,
// rebuilt from the best root move and the main table for every report.
#include "report/thinking.h"

#include <cstdio>
#include <cstring>

#include "movegen/attacks.h"
#include "movegen/movegen.h"
#include "position/make_move.h"
#include "report/game_log.h"
#include "report/output.h"
#include "report/stats.h"
#include "report/uci_info.h"
#include "search/classic/tt.h"
#include "search/scores.h"
#include "search/search.h"
#include "search/settings.h"
#include "search/tablebase_root.h"
#include "search/thread_flags.h"

namespace {

constexpr int PV_KEY_LIMIT = 16384;  // longest variation followed
// Room the variation leaves on the undo stack: one move made to test the
// next candidate, one spare.
constexpr int PV_UNDO_MARGIN = 2;

uint64_t pv_keys[PV_KEY_LIMIT + 1];
char pv_text[PV_BUFFER_SIZE];

constexpr char piece_letter_of(PieceType t) {
    switch (t < 0 ? -t : t) {
        case ROOK: return 'R';
        case BISHOP: return 'B';
        case QUEEN: return 'Q';
        case KNIGHT: return 'N';
        case KING: return 'K';
        default: return '\0';
    }
}

constexpr char promotion_letter(uint8_t type) {
    switch (type) {
        case PromoteQueen: return 'Q';
        case PromoteKnight: return 'N';
        case PromoteBishop: return 'B';
        case PromoteRook: return 'R';
        default: return '\0';
    }
}

inline char file_letter(SquareOffset s) { return static_cast<char>('a' + file_of(s)); }
inline char rank_digit(SquareOffset s) { return static_cast<char>('1' + rank_of(s)); }

// How a move of `m`'s piece and type to its square is told apart from the
// other generated moves that could go there.
char* write_disambiguation(const Move& m, const Move* list, const Move* end, bool pawn_capture, char* w) {
    int same_target = 0, same_file = 0, same_rank = 0;
    for (const Move* o = list; o != end; ++o) {
        if (o->to != m.to || o->piece != m.piece || o->type != m.type) continue;
        ++same_target;
        if (file_of(o->from) == file_of(m.from)) ++same_file;
        if (rank_of(o->from) == rank_of(m.from)) ++same_rank;
    }
    if (same_target <= 1) return w;
    if (same_file == 1) {
        if (!pawn_capture) *w++ = file_letter(m.from);
    } else if (same_rank == 1) {
        *w++ = rank_digit(m.from);
    } else {
        *w++ = file_letter(m.from);
        *w++ = rank_digit(m.from);
    }
    return w;
}

// The text of `m`, which has just been made on p, followed by a blank.
char* write_move_text(Position& p, const Move& m, const Move* list, const Move* end, char* w) {
    if (m.type == CastleQueenSide) {
        w = static_cast<char*>(std::memcpy(w, "O-O-O", 5)) + 5;
    } else if (m.type == CastleKingSide) {
        w = static_cast<char*>(std::memcpy(w, "O-O", 3)) + 3;
    } else {
        // An en-passant capture leaves no captured piece in its undo entry,
        // but it is a capture all the same.
        const bool capture = top_entry(p).captured != NO_PIECE || m.type == EnPassant;
        const bool pawn = m.piece == PAWN || m.piece == -PAWN;
        const bool pawn_capture = pawn && capture;
        if (!pawn) {
            *w++ = piece_letter_of(m.piece);
        } else if (capture) {
            *w++ = file_letter(m.from);
        }
        w = write_disambiguation(m, list, end, pawn_capture, w);
        if (capture) *w++ = 'x';
        *w++ = file_letter(m.to);
        *w++ = rank_digit(m.to);
        if (const char promoted = promotion_letter(m.type)) *w++ = promoted;
    }
    if (king_attacked(p, -p.side_to_move)) *w++ = '+';
    *w++ = ' ';
    return w;
}

}  // namespace

const char* format_score(float score) {
    static char text[256];
    if (score < -MATE_THRESHOLD) {
        std::snprintf(text, sizeof text, " -M%02.0f", static_cast<double>(score + MATE_SCORE));
    } else if (score > MATE_THRESHOLD) {
        std::snprintf(text, sizeof text, " +M%02.0f", static_cast<double>(MATE_SCORE + 1.0f - score));
    } else {
        std::snprintf(text, sizeof text, "%+2.2f", static_cast<double>(score));
    }
    return text;
}

void format_pv(const Move& first, char* out) {
    Position& p = current_position;
    char* w = out;
    *w = '\0';
    // 1.
    if (p.side_to_move < 0) {
        std::memcpy(w, "...", 4);
        w += 3;
    }
    int count = 0;
    Move candidate = first;

    // 2. Follow the candidate moves while they are legal here.
    for (;;) {
        if (p.undo_top + PV_UNDO_MARGIN >= UNDO_STACK_SIZE) break;
        // 2.1
        Move list[MAX_MOVES];
        Move* const end = generate_moves(p, list);
        const Move* found = nullptr;
        for (const Move* m = list; m != end; ++m) {
            if (same_move(*m, candidate)) {
                found = m;
                break;
            }
        }
        if (found == nullptr) break;
        const Move move = *found;

        // 2.2 The text, taken with the move made (capture and check show then).
        // A stored move that would leave the own king attacked ends the line.
        make_move(p, move);
        if (king_attacked(p, p.side_to_move)) {
            unmake_move(p);
            break;
        }
        char scratch[32];
        char* const scratch_end = write_move_text(p, move, list, end, scratch);

        // 2.3 Move numbers before White's moves.
        unmake_move(p);
        if (p.side_to_move > 0) w += std::sprintf(w, "%d. ", move_number(p));
        const size_t length = static_cast<size_t>(scratch_end - scratch);
        std::memcpy(w, scratch, length);
        w += length;
        *w = '\0';

        // 2.4
        make_move(p, move);
        ++count;
        p.side_to_move = -p.side_to_move;

        // 2.5 A variation that returns to one of its positions ends there.
        bool repeated = false;
        if (count > 1) {
            for (int k = 1; k < count; ++k) {
                if (pv_keys[k] == p.position_key) {
                    repeated = true;
                    break;
                }
            }
        }
        if (repeated) break;

        // 2.6 The next candidate comes from the search's own variation where
        // it keeps one, else from the main table.
        if (count == PV_KEY_LIMIT) break;
        if (root_pv_length > 0 && same_move(first, root_pv[0])) {
            if (count >= root_pv_length) break;
            pv_keys[count] = p.position_key;
            candidate = root_pv[count];
            continue;
        }
        const HashEntry* entry = hash_probe(p);
        if (entry == nullptr) break;
        pv_keys[count] = p.position_key;
        candidate.from = static_cast<SquareOffset>(entry->from_idx) * 4;
        candidate.to = static_cast<SquareOffset>(entry->to_idx) * 4;
        candidate.type = entry->move_type;
    }

    // 3. No blank after the last move; then everything is taken back.
    if (count > 0 && w > out && w[-1] == ' ') *--w = '\0';
    for (int k = 0; k < count; ++k) {
        p.side_to_move = -p.side_to_move;
        unmake_move(p);
    }
}

void report_current_move(const Move& move, int number) {
    if (uci_mode.load()) uci_print_current_move(move, number);
}

void print_thinking() {
    // 1.
    format_pv(best_root_move, pv_text);
    const int64_t elapsed = clock_us() - static_cast<int64_t>(search_start_us);

    // 2. The report line: the UCI front end has its own form.
    if (uci_mode.load()) {
        uci_print_info();
    } else if (xboard_mode.load() && post_thinking.load()) {
        engine_print("%2d %5.0f %8.0f %12lld %s\n", iteration_depth / ONE_PLY,
                     static_cast<double>(table_backed_score(root_score) * 100.0f), static_cast<double>(elapsed) * 1e-4,
                     static_cast<long long>(stat_moves + stat_qmoves), pv_text);
    }

    // 3. The log line shows fractional depths and the log's score text.
    if (logging.load() && log_file != nullptr) {
        std::fprintf(log_file, "%4.1f %s %8.1f %s\n", static_cast<double>(iteration_depth / 256.0f),
                     format_score(table_backed_score(root_score)), static_cast<double>(elapsed) * 1e-6, pv_text);
    }
}
