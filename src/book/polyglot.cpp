// Polyglot books: keys from the board, big-endian entries, the reader that
// bisects the file with pread, and the matching of entries against the
// generated legal moves.
#include "book/polyglot.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "movegen/attacks.h"
#include "movegen/movegen.h"
#include "position/make_move.h"

// Shared by the whole program: set_book_file opens and closes it, and the move choice and the move
// list read from it.
PolyglotBook polyglot_book;
// Seeded from the clock at start-up, so that weighted picks vary from one run to the next.
BookRandom polyglot_random(static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()));

namespace {

// The format's piece type of ours (index: rook, bishop, queen, knight, pawn,
// king from 1): pawn 0, knight 1, bishop 2, rook 3, queen 4, king 5.
constexpr int POLYGLOT_TYPE[7] = {0, 3, 2, 4, 1, 0, 5};

// The sign of t is the colour: the odd kinds are White's, the even ones Black's. A white knight on
// file 1, rank 0 has kind 2 * 1 + 1 = 3 and so index 64 * 3 + 0 + 1 = 193. NO_PIECE must be
// filtered out by the caller, as it would count as a black pawn.
inline uint64_t random_of(PieceType t, int file, int rank) {
    const int kind = 2 * POLYGLOT_TYPE[t > 0 ? t : -t] + (t > 0 ? 1 : 0);
    return POLYGLOT_RANDOM[64 * kind + 8 * rank + file];
}

// The order check at opening reads this many entries at a time.
constexpr size_t CHECK_CHUNK_ENTRIES = 4096;

// The first byte ends up highest, whatever the byte order of the machine: 0x12 0x34 gives 0x1234.
uint64_t read_big_endian(const unsigned char* in, int bytes) {
    uint64_t v = 0;
    for (int i = 0; i < bytes; ++i) v = (v << 8) | in[i];
    return v;
}

void write_big_endian(uint64_t v, unsigned char* out, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) {
        out[i] = static_cast<unsigned char>(v & 0xFF);
        v >>= 8;
    }
}

// pread until `size` bytes are in or the file ends; false on a short read.
bool read_fully(int fd, unsigned char* buffer, size_t size, uint64_t offset) {
    size_t got = 0;
    while (got < size) {
        // pread takes its own offset and leaves no file position behind for the next read to
        // depend on. It may deliver less than asked, so the loop goes on from what has arrived.
        const ssize_t n = pread(fd, buffer + got, size - got, static_cast<off_t>(offset + got));
        if (n < 0 && errno == EINTR) continue;
        // 0 is the end of the file; callers ask for whole entries, so that fails just like a read
        // error.
        if (n <= 0) return false;
        got += static_cast<size_t>(n);
    }
    return true;
}

std::string describe(const std::string& path, const char* what) { return "book " + path + ": " + what; }

}  // namespace

// Computed from the board on every call, not from p.position_key, because the keys in the file are
// made from the format's own random table.
uint64_t polyglot_key(const Position& p) {
    uint64_t key = 0;
    for (int rank = 0; rank < 8; ++rank)
        for (int file = 0; file < 8; ++file) {
            const PieceType t = piece_on(p, square_at(file, rank));
            if (t != NO_PIECE) key ^= random_of(t, file, rank);
        }
    constexpr int32_t rights[4] = {WHITE_KING_SIDE, WHITE_QUEEN_SIDE, BLACK_KING_SIDE, BLACK_QUEEN_SIDE};
    // The order of `rights` must stay that of the four castling numbers in the table, since i
    // selects both.
    for (int i = 0; i < 4; ++i)
        if (p.castling_rights & rights[i]) key ^= POLYGLOT_RANDOM[POLYGLOT_CASTLE_INDEX + i];
    // ep_square holds the pawn that has just advanced two squares (0: none).
    if (p.ep_square != 0) {
        const int file = file_of(p.ep_square);
        const int rank = rank_of(p.ep_square);
        // The pawn at ep_square belongs to the opponent, so the capturing pawn is one of the side
        // to move. The format counts the en-passant file only if such a pawn stands beside it,
        // even if the capture itself would be illegal.
        const PieceType own_pawn = p.side_to_move > 0 ? PAWN : -PAWN;
        const bool beside = (file > 0 && piece_on(p, square_at(file - 1, rank)) == own_pawn) ||
                            (file < 7 && piece_on(p, square_at(file + 1, rank)) == own_pawn);
        if (beside) key ^= POLYGLOT_RANDOM[POLYGLOT_EN_PASSANT_INDEX + file];
    }
    if (p.side_to_move > 0) key ^= POLYGLOT_RANDOM[POLYGLOT_TURN_INDEX];
    return key;
}

// Layout of the 16 bytes: key at 0, move at 8, weight at 10, learn at 12. decode_polyglot_entry
// must use the same offsets.
void encode_polyglot_entry(const PolyglotEntry& e, unsigned char out[POLYGLOT_ENTRY_BYTES]) {
    write_big_endian(e.key, out, 8);
    write_big_endian(e.move, out + 8, 2);
    write_big_endian(e.weight, out + 10, 2);
    write_big_endian(e.learn, out + 12, 4);
}

PolyglotEntry decode_polyglot_entry(const unsigned char in[POLYGLOT_ENTRY_BYTES]) {
    return PolyglotEntry{read_big_endian(in, 8), static_cast<uint16_t>(read_big_endian(in + 8, 2)),
                         static_cast<uint16_t>(read_big_endian(in + 10, 2)),
                         static_cast<uint32_t>(read_big_endian(in + 12, 4))};
}

// Six bits for the target, six for the origin, then the promotion piece. e2e4 gives 4 | 3 << 3 | 4
// << 6 | 1 << 9 = 796. Castling is coded as the king moving onto its own rook, so e1h1 gives 7 | 4
// << 6 = 263.
uint16_t polyglot_move_code(const Move& m) {
    SquareOffset to = m.to;
    if (m.type == CastleKingSide) to = m.from + 3 * EAST;   // the rook's corner
    if (m.type == CastleQueenSide) to = m.from + 4 * WEST;
    int promotion = 0;
    switch (m.type) {
        case PromoteKnight: promotion = 1; break;
        case PromoteBishop: promotion = 2; break;
        case PromoteRook: promotion = 3; break;
        case PromoteQueen: promotion = 4; break;
        default: break;
    }
    return static_cast<uint16_t>(file_of(to) | rank_of(to) << 3 | file_of(m.from) << 6 | rank_of(m.from) << 9 |
                                 promotion << 12);
}

std::string write_polyglot_book(const char* path, std::vector<PolyglotEntry> entries) {
    // Ascending keys are what open() demands. Within a position the heaviest come first, and the
    // move code settles ties so that the order does not depend on the input.
    std::sort(entries.begin(), entries.end(), [](const PolyglotEntry& a, const PolyglotEntry& b) {
        if (a.key != b.key) return a.key < b.key;
        if (a.weight != b.weight) return a.weight > b.weight;
        return a.move < b.move;
    });
    std::FILE* file = std::fopen(path, "wb");
    if (file == nullptr) return std::string("cannot write ") + path + ": " + std::strerror(errno);
    bool written = true;
    for (const PolyglotEntry& e : entries) {
        unsigned char bytes[POLYGLOT_ENTRY_BYTES];
        encode_polyglot_entry(e, bytes);
        written = written && std::fwrite(bytes, sizeof bytes, 1, file) == 1;
    }
    // Closing flushes the buffered bytes, so a full disk may show up only here. The file is closed
    // even after a failed write.
    const bool closed = std::fclose(file) == 0;
    if (!written || !closed) return std::string("cannot write ") + path;
    return "";
}

// SplitMix64: the state advances by a fixed step and the shifts and multiplications scatter its
// bits, so any seed will do, 0 included.
uint64_t BookRandom::next() {
    uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

PolyglotBook::~PolyglotBook() { close(); }

// May be called repeatedly: fd_ at -1 marks the book as closed, and the descriptor is released
// only once.
void PolyglotBook::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    count_ = 0;
    path_.clear();
}

// The old book is closed first, so a refusal leaves none open. The members are set only after all
// checks have passed.
std::string PolyglotBook::open(const std::string& path) {
    close();
    // Only a regular file: opening a named pipe would wait for a writer.
    struct stat named;
    if (stat(path.c_str(), &named) == 0 && !S_ISREG(named.st_mode)) return describe(path, "not a file");
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return describe(path, "cannot open it: ") + std::strerror(errno);
    struct stat info;
    std::string error;
    // Checked again on the descriptor, because the path may name another file by now.
    if (fstat(fd, &info) != 0) {
        error = describe(path, "cannot read it: ") + std::strerror(errno);
    } else if (!S_ISREG(info.st_mode)) {
        error = describe(path, "not a file");
    } else if (info.st_size == 0) {
        // Needs its own test, since 0 is a multiple of the entry size and would pass the next one.
        error = describe(path, "empty, no entries");
    } else if (info.st_size % POLYGLOT_ENTRY_BYTES != 0) {
        error = describe(path, "not a Polyglot book: ") + std::to_string(info.st_size) +
                " bytes is not a whole number of 16-byte entries";
    }
    const uint64_t count = error.empty() ? static_cast<uint64_t>(info.st_size) / POLYGLOT_ENTRY_BYTES : 0;

    // The binary search needs the keys in order: one pass over the file
    // tells a broken book at once instead of positions silently missed.
    std::vector<unsigned char> chunk(CHECK_CHUNK_ENTRIES * POLYGLOT_ENTRY_BYTES);
    uint64_t previous = 0;
    for (uint64_t at = 0; error.empty() && at < count; at += CHECK_CHUNK_ENTRIES) {
        const size_t n = static_cast<size_t>(std::min<uint64_t>(CHECK_CHUNK_ENTRIES, count - at));
        if (!read_fully(fd, chunk.data(), n * POLYGLOT_ENTRY_BYTES, at * POLYGLOT_ENTRY_BYTES)) {
            error = describe(path, "cannot read it");
            break;
        }
        for (size_t i = 0; i < n; ++i) {
            const uint64_t key = read_big_endian(chunk.data() + i * POLYGLOT_ENTRY_BYTES, 8);
            // Equal keys are fine, as a position has one entry for each of its moves. `previous`
            // carries over from one chunk to the next, so the order is checked across their
            // borders too.
            if (at + i > 0 && key < previous) {
                error = describe(path, "not a Polyglot book: the entries are not sorted by key (entry ") +
                        std::to_string(at + i + 1) + ")";
                // Leaves only the inner loop; the outer one stops because `error` is now set.
                break;
            }
            previous = key;
        }
    }
    // The descriptor is not yet in fd_, so close() would not release it.
    if (!error.empty()) {
        ::close(fd);
        return error;
    }
    fd_ = fd;
    count_ = count;
    path_ = path;
    return "";
}

bool PolyglotBook::read_entry(uint64_t index, PolyglotEntry& e) const {
    unsigned char bytes[POLYGLOT_ENTRY_BYTES];
    if (!read_fully(fd_, bytes, sizeof bytes, index * POLYGLOT_ENTRY_BYTES)) return false;
    e = decode_polyglot_entry(bytes);
    return true;
}

int PolyglotBook::entries(uint64_t key, PolyglotEntry* out, int room) const {
    if (!is_open()) return 0;
    // The first entry whose key is not below `key`.
    uint64_t lo = 0, hi = count_;
    // With keys 5, 7, 7, 9 and key 7, hi drops to 2 and then 1, and lo rises to 1: the first 7,
    // from which the loop below reads on. If all keys are smaller, lo ends at count_ and nothing
    // is read.
    while (lo < hi) {
        const uint64_t mid = lo + (hi - lo) / 2;
        PolyglotEntry e;
        // A failed read looks to the caller like a position that is not in the book.
        if (!read_entry(mid, e)) return 0;
        if (e.key < key) {
            lo = mid + 1;
        } else {
            hi = mid;
        }
    }
    int n = 0;
    for (uint64_t i = lo; i < count_ && n < room; ++i) {
        PolyglotEntry e;
        if (!read_entry(i, e) || e.key != key) break;
        out[n++] = e;
    }
    return n;
}

int PolyglotBook::moves(Position& p, BookMove* out) const {
    PolyglotEntry found[MAX_BOOK_MOVES];
    const int n = entries(polyglot_key(p), found, MAX_BOOK_MOVES);
    if (n == 0) return 0;

    // The check maps around the enemy king give the moves their check flags.
    Move list[MAX_MOVES];
    Move* const end = generate_moves_with_checks(p, list);

    int count = 0;
    int first_entry[MAX_BOOK_MOVES];  // where each kept move is first named: the order of equal weights
    for (Move* m = list; m != end; ++m) {
        const uint16_t code = polyglot_move_code(*m);
        // Some programs write castling as the king's own step (e1g1); no
        // other legal move has that code when castling is.
        const bool castle = m->type == CastleKingSide || m->type == CastleQueenSide;
        // Keeps the origin bits and replaces the target by the king's own square: 263 (e1h1)
        // becomes 262 (e1g1).
        const uint16_t king_step = static_cast<uint16_t>((code & ~0x3F) | file_of(m->to) | rank_of(m->to) << 3);
        uint32_t weight = 0;
        int first = -1;
        for (int i = 0; i < n; ++i) {
            if (found[i].move != code && !(castle && found[i].move == king_step)) continue;
            // Entries naming the same move, be it twice or in both castling forms, are merged into
            // one with the sum of their weights.
            weight += found[i].weight;
            if (first < 0) first = i;
        }
        if (first < 0) continue;
        make_move(p, *m);
        // make_move leaves side_to_move alone, so this tests the king of the side that has just
        // moved.
        const bool legal = !king_attacked(p, p.side_to_move);
        unmake_move(p);
        if (!legal) continue;
        out[count] = BookMove{*m, weight, 0.0};
        first_entry[count] = first;
        ++count;
    }

    // Heaviest first; equal weights in file order (insertion sort: few moves).
    uint64_t total = 0;
    for (int i = 0; i < count; ++i) {
        total += out[i].weight;
        for (int k = i; k > 0; --k) {
            const bool before = out[k].weight > out[k - 1].weight ||
                                (out[k].weight == out[k - 1].weight && first_entry[k] < first_entry[k - 1]);
            if (!before) break;
            // Both arrays are swapped together, or the tie-break would compare the positions of
            // other moves.
            std::swap(out[k], out[k - 1]);
            std::swap(first_entry[k], first_entry[k - 1]);
        }
    }
    // Weights 3 and 1 become 75 and 25 percent. If all weights are 0, each move shows 0 and the
    // division is avoided.
    for (int i = 0; i < count; ++i)
        out[i].percent = total > 0 ? 100.0 * out[i].weight / static_cast<double>(total) : 0.0;
    return count;
}

bool PolyglotBook::choose(Position& p, BookPick pick, BookRandom& random, Move& out) const {
    BookMove list[MAX_BOOK_MOVES];
    const int n = moves(p, list);
    uint64_t total = 0;
    for (int i = 0; i < n; ++i) total += list[i].weight;
    // Covers both a position without book moves and one whose moves all have weight 0, which are
    // listed by moves() but not played.
    if (total == 0) return false;
    if (pick == BookPick::Heaviest) {
        out = list[0].move;
        return true;
    }
    // With weights 5, 3, 2 and r = 6, the first move is passed over, r becomes 1, and 1 < 3 picks
    // the second. Each move thus gets as many values of r as its weight, and one of weight 0 gets
    // none.
    uint64_t r = random.next() % total;
    for (int i = 0; i < n; ++i) {
        if (r < list[i].weight) {
            out = list[i].move;
            return true;
        }
        r -= list[i].weight;
    }
    return false;  // not reached: r < total
}
