// kerto-perft [--divide] [--chess960] DEPTH [FEN]: counts the legal leaf
// nodes of a position (the start position when no FEN is given) with the
// engine's own generator, make/unmake and legality test, the last ply
// counted in bulk. --chess960 reads the castling field as X-FEN or
// Shredder-FEN; a field with rook-file letters is read so without it too.
#include <sys/time.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "movegen/legal.h"
#include "movegen/perft.h"
#include "position/fen.h"
#include "position/keys.h"
#include "position/make_move.h"

namespace {

constexpr const char* START = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -";
constexpr int MAX_DEPTH = 64;  // well inside the undo stack

Position position;

// Castling as the king taking its rook, as Chess960 tools write it.
void move_text(const Move& m, char* text, bool chess960) {
    const SquareOffset to = is_castling(m.type) && chess960 ? castling_rook_of(position, m) : m.to;
    text[0] = static_cast<char>('a' + file_of(m.from));
    text[1] = static_cast<char>('1' + rank_of(m.from));
    text[2] = static_cast<char>('a' + file_of(to));
    text[3] = static_cast<char>('1' + rank_of(to));
    const char promo[12] = {0, 'q', 'n', 'b', 0, 0, 0, 0, 0, 0, 0, 'r'};
    text[4] = m.type < 12 ? promo[m.type] : 0;
    text[5] = 0;
}

double seconds_now() {
    timeval tv;
    gettimeofday(&tv, nullptr);
    return static_cast<double>(tv.tv_sec) + tv.tv_usec * 1e-6;
}

int usage(const char* why) {
    if (why != nullptr) std::fprintf(stderr, "kerto-perft: %s\n", why);
    std::fprintf(stderr, "usage: kerto-perft [--divide] [--chess960] DEPTH [FEN]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    int arg = 1;
    bool divide = false, chess960 = false;
    for (; arg < argc && argv[arg][0] == '-' && argv[arg][1] == '-'; ++arg) {
        if (std::strcmp(argv[arg], "--divide") == 0)
            divide = true;
        else if (std::strcmp(argv[arg], "--chess960") == 0)
            chess960 = true;
        else
            return usage("unknown option");
    }
    if (arg >= argc) return usage(nullptr);
    char* end = nullptr;
    const long depth = std::strtol(argv[arg], &end, 10);
    if (end == argv[arg] || *end != 0 || depth < 1 || depth > MAX_DEPTH) return usage("DEPTH must be 1 to 64");
    ++arg;
    // The FEN may come as one argument or as its blank-separated fields.
    std::string fen;
    for (; arg < argc; ++arg) {
        if (!fen.empty()) fen += ' ';
        fen += argv[arg];
    }
    if (fen.empty()) fen = START;

    init_keys();
    if (!chess960) {  // the third field holding rook files is Shredder-FEN
        const size_t board_end = fen.find(' ');
        const size_t castling = board_end == std::string::npos ? board_end : fen.find(' ', board_end + 1);
        if (castling != std::string::npos)
            for (size_t i = castling + 1; i < fen.size() && fen[i] != ' '; ++i)
                if ((fen[i] | 0x20) >= 'a' && (fen[i] | 0x20) <= 'h') chess960 = true;
    }
    if (parse_fen(position, fen.c_str(), chess960) != 0) return usage("the FEN was refused");

    const double start = seconds_now();
    uint64_t total = 0;
    if (divide) {
        Move list[MAX_MOVES];
        Move* const last = generate_legal_moves(position, list);
        const int side = position.side_to_move;
        for (Move* m = list; m != last; ++m) {
            make_move(position, *m);
            position.side_to_move = -side;
            const uint64_t n = perft(position, static_cast<int>(depth) - 1);
            position.side_to_move = side;
            unmake_move(position);
            char text[6];
            move_text(*m, text, chess960);
            std::printf("%s: %llu\n", text, static_cast<unsigned long long>(n));
            total += n;
        }
    } else {
        total = perft(position, static_cast<int>(depth));
    }
    const double seconds = seconds_now() - start;
    const double rate = seconds > 0 ? static_cast<double>(total) / seconds / 1e6 : 0.0;
    std::printf("perft %ld: %llu nodes, %.3f s, %.2f M nodes/s\n", depth, static_cast<unsigned long long>(total),
                seconds, rate);
    return 0;
}
