// PGN games to training records: the games are read from a memory map, the
// moves with Kerto's own SAN reader and move generator, and the kept
// positions written a whole game at a time.
#include "pgn_records.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "book/san.h"
#include "movegen/attacks.h"
#include "position/fen.h"
#include "position/keys.h"
#include "position/make_move.h"

namespace pgn_records {

namespace {

// A score at or beyond this is kept out, as kerto-datagen keeps it out.
constexpr int SCORE_LIMIT_CP = 30000;
// A long game is set up again from its FEN before the undo stack fills.
constexpr int UNDO_REBASE_AT = UNDO_STACK_SIZE - 16;
// One byte less than the buffer convert_game copies a move into, so a longer word is refused there
// and never cut short.
constexpr size_t MAX_SAN_TEXT = 15;
constexpr size_t MAX_FEN_TEXT = 120;
constexpr size_t WRITE_BATCH_RECORDS = 1 << 16;

constexpr const char* START_POSITION = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

// Terminations after which the result does not come from the board.
constexpr const char* FOREIGN_ENDINGS[] = {"abandoned", "illegal move", "time forfeit", "unterminated"};

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// One ply as written: its move text and the comment after it.
struct Ply {
    std::string_view san;
    std::string_view comment;
};

// One game as written.
struct Game {
    // Every piece of text here is a view into the PGN text, which must therefore stay mapped for
    // as long as the game is used.
    std::string_view result_tag, fen_tag, variant_tag, termination_tag;
    bool has_result_tag = false, has_fen_tag = false;
    std::vector<Ply> plies;
    std::string_view ending;  // the game termination marker, empty when cut off
};

// Walks the text once with a single cursor. Each call of next() starts where the last one stopped:
// behind a termination marker, or on the '[' of the following tags when a game was cut off.
class Reader {
public:
    explicit Reader(std::string_view text) : text_(text) {}

    // Reads the next game; false at the end of the text.
    bool next(Game& g) {
        // The caller passes the same Game each time, so whatever the last game set has to go
        // first; a left-over ending would hide that this one was cut off.
        g.has_result_tag = g.has_fen_tag = false;
        g.result_tag = g.fen_tag = g.variant_tag = g.termination_tag = g.ending = {};
        g.plies.clear();
        skip_space();
        if (at_end()) return false;
        read_tags(g);
        read_moves(g);
        return true;
    }

private:
    bool at_end() const { return at_ >= text_.size(); }
    char peek() const { return text_[at_]; }
    void skip_space() {
        while (!at_end() && is_space(peek())) ++at_;
    }
    void skip_line() {
        while (!at_end() && peek() != '\n') ++at_;
    }

    // [Name "Value"] pairs; a line that is not one is passed over.
    void read_tags(Game& g) {
        // Each pass takes a whole line, so a '[' that opens no usable tag still moves the cursor
        // on. Of two tags with one name the later wins.
        for (skip_space(); !at_end() && peek() == '['; skip_space()) {
            const size_t open = at_;
            skip_line();
            std::string_view line = text_.substr(open + 1, at_ - open - 1);
            const size_t name_end = line.find_first_of(" \t\"");
            const size_t quote = line.find('"');
            // The value runs to the last quote of the line, so quotes inside it stay in it. With a
            // single quote, last_quote equals quote and the line is passed over.
            const size_t last_quote = line.rfind('"');
            if (name_end == std::string_view::npos || quote == std::string_view::npos || last_quote <= quote) continue;
            const std::string_view name = line.substr(0, name_end);
            const std::string_view value = line.substr(quote + 1, last_quote - quote - 1);
            if (name == "Result") {
                g.result_tag = value;
                g.has_result_tag = true;
            } else if (name == "FEN") {
                g.fen_tag = value;
                g.has_fen_tag = true;
            } else if (name == "Variant") {
                g.variant_tag = value;
            } else if (name == "Termination") {
                g.termination_tag = value;
            }
        }
    }

    // The move text up to its termination marker, or up to the next game's
    // tags or the end of the text when the game was cut off.
    void read_moves(Game& g) {
        int depth = 0;  // of variations, which are passed over
        for (skip_space(); !at_end(); skip_space()) {
            const char c = peek();
            if (c == '{') {
                // A comment never holds a line that starts a tag: one that
                // runs into the next game's tags was cut off with its game.
                const size_t close = text_.find('}', at_);
                const size_t end = close == std::string_view::npos ? text_.size() : close;
                // Only the text before the closing brace is searched. The cursor lands one past
                // the newline, on the '[' that read_tags needs in the next call, and the empty
                // ending makes convert_game refuse this game.
                if (const size_t tag = text_.substr(at_, end - at_).find("\n["); tag != std::string_view::npos) {
                    at_ += tag + 1;
                    return;
                }
                if (close == std::string_view::npos) {
                    at_ = text_.size();
                    return;
                }
                // The comment goes to the last move read, and a second one after the same move
                // replaces the first. Before the first move there is no ply to hold it.
                if (depth == 0 && !g.plies.empty()) g.plies.back().comment = text_.substr(at_ + 1, close - at_ - 1);
                at_ = close + 1;
            } else if (c == ';' || (c == '%' && (at_ == 0 || text_[at_ - 1] == '\n'))) {
                // A ';' opens a comment wherever a word could start, a '%' only as the first
                // character of a line.
                skip_line();
            } else if (c == '(') {
                ++depth;
                ++at_;
            } else if (c == ')') {
                // A stray ')' must not take the depth to -1: the tests for depth 0 would then fail
                // and the main line would lose its comments.
                if (depth > 0) --depth;
                ++at_;
            } else if (c == '[' && depth == 0) {
                return;  // the next game's tags: this one was cut off
            } else {
                const size_t start = at_;
                while (!at_end() && !is_space(peek()) && std::strchr("{}();[", peek()) == nullptr) ++at_;
                std::string_view word = text_.substr(start, at_ - start);
                if (word.empty()) {
                    // A '}' or a '[' inside a variation ends a word but has no branch of its own.
                    // Without this step the loop would stay on it for good.
                    ++at_;  // a stray character
                    continue;
                }
                // Tested before the markers, so a "1-0" inside a variation does not end the game.
                if (depth > 0 || word[0] == '$') continue;
                if (word == "1-0" || word == "0-1" || word == "1/2-1/2" || word == "*") {
                    g.ending = word;
                    return;
                }
                // A move number, perhaps with the move glued to it ("12.e4").
                size_t digits = 0;
                while (digits < word.size() && is_digit(word[digits])) ++digits;
                // The dot is required, so castling written "0-0" stays whole. "12.e4" leaves "e4",
                // "12..." leaves nothing and is passed over, and a bare "12" goes on as a ply.
                if (digits > 0 && digits < word.size() && word[digits] == '.') {
                    while (digits < word.size() && word[digits] == '.') ++digits;
                    word.remove_prefix(digits);
                    if (word.empty()) continue;
                }
                g.plies.push_back({word, {}});
            }
        }
    }

    std::string_view text_;
    size_t at_ = 0;
};

// Seen from White, so that multiplying by the side to move (1 or -1) gives the mover's own result.
// "*" and other text give 2.
int result_of(std::string_view text) {
    if (text == "1-0") return 1;
    if (text == "0-1") return -1;
    if (text == "1/2-1/2") return 0;
    return 2;  // none
}

bool is_capture_or_promotion(const Position& p, const Move& m) {
    // En passant is asked for by move type, since the captured pawn does not stand on the square
    // the move goes to.
    return victim_of(p, m) != NO_PIECE || m.type == EnPassant || is_promotion(m.type);
}

// The game's start: the FEN tag (with its clocks) or the start position.
bool set_up(Position& p, const Game& g, bool chess960, int& fullmove) {
    // A view has no terminating zero, which parse_fen and atoi need, hence the copy.
    const std::string fen(g.has_fen_tag ? g.fen_tag : std::string_view(START_POSITION));
    if (fen.size() > MAX_FEN_TEXT || parse_fen(p, fen.c_str(), chess960) != 0) return false;
    // The side not to move must not stand in check, for its king could be taken at once.
    if (king_attacked(p, -p.side_to_move)) return false;
    // Fields 5 and 6, which the position reader passes over.
    int field = 0, halfmove = 0;
    fullmove = 1;
    // Counts words until the text runs out. A FEN that ends in "- 3 17" gives halfmove 3 and
    // fullmove 17; one with four fields keeps 0 and 1.
    for (size_t i = 0; i < fen.size();) {
        while (i < fen.size() && is_space(fen[i])) ++i;
        const size_t start = i;
        while (i < fen.size() && !is_space(fen[i])) ++i;
        if (i == start) break;
        ++field;
        if (field == 5) halfmove = std::atoi(fen.c_str() + start);
        if (field == 6) fullmove = std::atoi(fen.c_str() + start);
    }
    p.reversible_moves = halfmove < 0 ? 0 : halfmove;
    if (fullmove < 1) fullmove = 1;
    return true;
}

// Sets the game up again from its current position, with the same clock,
// when the undo stack is about to fill.
void rebase(Position& p, bool chess960) {
    if (p.undo_top < UNDO_REBASE_AT) return;
    char fen[MAX_FEN_TEXT + 8];
    write_fen(p, fen);
    // The clock is carried across by hand, because parse_fen passes over the field that holds it.
    const int reversible = p.reversible_moves;
    parse_fen(p, fen, chess960);
    p.reversible_moves = reversible;
}

bool same_word(std::string_view v, const char* word) {
    // The lengths are compared first: it keeps "chess" from matching "chess960", and strncasecmp
    // from reading past the view.
    return v.size() == std::strlen(word) && strncasecmp(v.data(), word, v.size()) == 0;
}
bool is_chess960_variant(std::string_view v) { return same_word(v, "chess960") || same_word(v, "fischerandom"); }
// A game without a Variant tag has an empty view here and counts as standard.
bool is_standard_variant(std::string_view v) { return v.empty() || same_word(v, "standard"); }

// Converts one game; an empty reason when it was used.
std::string convert_game(const Game& g, std::vector<nnue::TrainingRecord>& kept, std::vector<int8_t>& sides,
                         long dropped[DROP_COUNT]) {
    // One position shared by all calls, so two threads must not convert games at the same time.
    static Position p;
    kept.clear();
    sides.clear();
    // The tags and the marker are checked before any position is set up. Tag and marker must
    // agree: a game tagged "1-0" whose moves end in "*" is refused.
    if (g.ending.empty()) return "cut off: the moves end without a result";
    if (!g.has_result_tag) return "no Result tag";
    const int result = result_of(g.result_tag);
    if (result == 2) return "no result (Result \"" + std::string(g.result_tag) + "\")";
    if (result_of(g.ending) != result)
        return "the Result tag says " + std::string(g.result_tag) + ", the moves end in " + std::string(g.ending);
    for (const char* ending : FOREIGN_ENDINGS)
        if (g.termination_tag == ending) return "ended by " + std::string(ending);
    const bool chess960 = is_chess960_variant(g.variant_tag);
    if (!chess960 && !is_standard_variant(g.variant_tag)) return "variant " + std::string(g.variant_tag);
    int fullmove = 1;
    if (!set_up(p, g, chess960, fullmove)) return "the FEN tag is no position Kerto plays";

    for (size_t i = 0; i < g.plies.size(); ++i) {
        const Ply& ply = g.plies[i];
        const int side = p.side_to_move;
        char san[MAX_SAN_TEXT + 1];
        Move m{};
        // Checked before the copy, which would otherwise run past the buffer.
        if (ply.san.size() > MAX_SAN_TEXT) return "move " + std::to_string(i + 1) + " is no move";
        std::memcpy(san, ply.san.data(), ply.san.size());
        san[ply.san.size()] = '\0';
        if (find_san_move(p, san, m) == 0)
            return "move " + std::to_string(i + 1) + " (" + san + ") is no legal move";
        int cp = 0;
        // DROP_COUNT stands for "no reason to drop". The comment's reasons come first, so a book
        // move played while in check is counted as a book move only.
        Drop why = comment_score(ply.comment, cp);
        if (why == DROP_COUNT) {
            if (king_attacked(p, side))
                why = DROP_IN_CHECK;
            else if (is_capture_or_promotion(p, m))
                why = DROP_CAPTURE_OR_PROMOTION;
        }
        if (why == DROP_COUNT) {
            // Encoded before the move is made, as the score belongs to the position the mover
            // faced. The cast to 16 bits holds because comment_score lets through -29999 to 29999
            // only.
            nnue::TrainingRecord r = nnue::encode_position(p, fullmove);
            r.score = static_cast<int16_t>(cp);
            kept.push_back(r);
            sides.push_back(static_cast<int8_t>(side));
        } else {
            ++dropped[why];
        }
        // Dropped plies are played too, since the next move text can only be read in the position
        // they lead to.
        make_move(p, m);
        p.side_to_move = -side;
        // Black is the negative side, and the move number goes up after Black's move.
        if (side < 0) ++fullmove;
        rebase(p, chess960);
    }
    for (size_t i = 0; i < kept.size(); ++i) {
        // A White win is 1; for a record with Black to move that is 1 * -1 = -1, a loss. A draw
        // stays 0 for both sides.
        const int own = result * sides[i];
        kept[i].result = own > 0 ? nnue::RESULT_WIN : (own < 0 ? nnue::RESULT_LOSS : nnue::RESULT_DRAW);
    }
    return "";
}

int usage() {
    std::fprintf(stderr,
                 "usage: kerto-datagen --from-pgn GAMES.pgn... -o OUT.bin\n"
                 "  Turns the games of PGN files (fastchess's, with scores in the move\n"
                 "  comments) into training records appended to OUT.bin.\n");
    return 2;
}

// Opens the output for appending: a new file gets its header, an old one
// must have the same.
int open_output(const char* path) {
    // O_APPEND puts each write at the end of the file, so a further run adds to the records
    // already there.
    const int fd = open(path, O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (fd < 0) {
        std::fprintf(stderr, "kerto-datagen: cannot open %s: %s\n", path, std::strerror(errno));
        return -1;
    }
    // The lock spans the size test and the header write. Without it two programs starting on the
    // same new file could both find it empty and both write a header.
    flock(fd, LOCK_EX);
    struct stat st {};
    fstat(fd, &st);
    uint8_t header[nnue::TRAINING_HEADER_SIZE];
    bool ok;
    if (st.st_size == 0) {
        nnue::write_training_header(header);
        ok = write(fd, header, sizeof header) == static_cast<ssize_t>(sizeof header);
    } else {
        // The first descriptor is open for writing only, so the old header is read through a
        // second one.
        const int rd = open(path, O_RDONLY);
        ok = rd >= 0 && read(rd, header, sizeof header) == static_cast<ssize_t>(sizeof header) &&
             nnue::training_header_valid(header);
        if (rd >= 0) close(rd);
        if (!ok) std::fprintf(stderr, "kerto-datagen: %s is not a training data file of this version\n", path);
    }
    flock(fd, LOCK_UN);
    if (!ok) {
        close(fd);
        return -1;
    }
    return fd;
}

bool write_all(int fd, const std::vector<nnue::TrainingRecord>& records) {
    const char* bytes = reinterpret_cast<const char*>(records.data());
    size_t left = records.size() * sizeof(nnue::TrainingRecord);
    while (left > 0) {
        // A write may take only part of the bytes or be interrupted by a signal. The loop goes on
        // from where it stopped and gives up on other errors, or when nothing was taken.
        const ssize_t n = write(fd, bytes, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes += n;
        left -= static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

long Tally::positions() const {
    long n = kept;
    for (long d : dropped) n += d;
    return n;
}

// Takes sign, pawns, decimals and depth from left to right: "-1.5/12 0.004s" gives -150. cp is
// written only when DROP_COUNT is returned.
Drop comment_score(std::string_view c, int& cp) {
    size_t i = 0;
    while (i < c.size() && is_space(c[i])) ++i;
    c.remove_prefix(i);
    if (c.substr(0, 4) == "book") return DROP_BOOK;
    i = 0;
    int sign = 1;
    if (i < c.size() && (c[i] == '+' || c[i] == '-')) sign = c[i++] == '-' ? -1 : 1;
    bool mate = false;
    if (i < c.size() && c[i] == 'M') {
        mate = true;
        ++i;
    }
    long whole = 0, fraction = 0;
    int whole_digits = 0, fraction_digits = 0;
    // Digits past the ninth are counted but not added, which keeps the number from overflowing;
    // the digit count refuses such a score further down.
    for (; i < c.size() && is_digit(c[i]); ++i, ++whole_digits)
        if (whole_digits < 9) whole = whole * 10 + (c[i] - '0');
    if (!mate && i < c.size() && c[i] == '.') {
        // Centipawns: two decimals, a third one rounds.
        for (++i; i < c.size() && is_digit(c[i]); ++i, ++fraction_digits) {
            // "0.357" gives 35, and the third digit makes it 36. "0.999" gives 100, which carries
            // into the pawns when the two parts are added.
            if (fraction_digits < 2) fraction = fraction * 10 + (c[i] - '0');
            if (fraction_digits == 2 && c[i] >= '5') ++fraction;
        }
        // A single decimal means tenths: "0.5" is 50 centipawns, not 5.
        if (fraction_digits == 1) fraction *= 10;
    }
    // The depth after the slash: 0 where the engine played from its book.
    if (i >= c.size() || c[i] != '/' || i + 1 >= c.size() || !is_digit(c[i + 1])) return DROP_NO_SCORE;
    size_t d = i + 1;
    long depth = 0;
    // Stops once the depth reaches 100000, as only zero or not zero matters and a long row of
    // digits could overflow.
    for (; d < c.size() && is_digit(c[d]) && depth < 100000; ++d) depth = depth * 10 + (c[d] - '0');
    // Comes before the other tests, so "+0.00/0" is a book move and not a score of zero.
    if (depth == 0) return DROP_BOOK;
    if (whole_digits == 0 && fraction_digits == 0) return DROP_NO_SCORE;
    if (mate) return DROP_MATE_SCORE;
    const long value = whole * 100 + fraction;
    // "299.99" gives 29999 and passes, while "299.995" rounds to 30000 and is left out.
    if (whole_digits > 4 || value >= SCORE_LIMIT_CP) return DROP_SCORE_RANGE;
    cp = static_cast<int>(sign * value);
    return DROP_COUNT;
}

void convert_pgn(std::string_view text, long first_number, Tally& tally,
                 const std::function<void(const std::vector<nnue::TrainingRecord>& game)>& records,
                 const std::function<void(long number, const std::string& reason)>& skipped) {
    Reader reader(text);
    Game game;
    std::vector<nnue::TrainingRecord> kept;
    std::vector<int8_t> sides;
    // The number goes up for skipped games too, so it stays the game's place in the text.
    for (long number = first_number; reader.next(game); ++number) {
        ++tally.games_read;
        long dropped[DROP_COUNT] = {};
        const std::string reason = convert_game(game, kept, sides, dropped);
        // A game that fails at a late move may have filled kept and dropped already. Leaving here,
        // before the tally is touched, keeps its positions out of both the records and the counts.
        if (!reason.empty()) {
            skipped(number, reason);
            continue;
        }
        ++tally.games_converted;
        tally.kept += static_cast<long>(kept.size());
        for (int d = 0; d < DROP_COUNT; ++d) tally.dropped[d] += dropped[d];
        // Also called with an empty vector, when a game was converted but none of its positions
        // was kept.
        records(kept);
    }
}

int from_pgn_main(int argc, char** argv) {
    std::vector<const char*> inputs;
    const char* output = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--from-pgn") == 0) continue;
        if (std::strcmp(argv[i], "-o") == 0) {
            if (i + 1 >= argc) return usage();
            output = argv[++i];
        } else if (argv[i][0] == '-' && argv[i][1] != '\0') {
            // A lone "-" does not come here; it is taken as a file name.
            return usage();
        } else {
            inputs.push_back(argv[i]);
        }
    }
    if (output == nullptr || inputs.empty()) return usage();
    init_keys();
    const int fd = open_output(output);
    if (fd < 0) return 1;

    const auto start = std::chrono::steady_clock::now();
    Tally tally;
    long skipped_games = 0;
    bool failed = false;
    std::vector<nnue::TrainingRecord> batch;
    batch.reserve(WRITE_BATCH_RECORDS);
    auto flush = [&] {
        if (!batch.empty() && !write_all(fd, batch)) {
            std::fprintf(stderr, "kerto-datagen: cannot write %s: %s\n", output, std::strerror(errno));
            failed = true;
        }
        // Cleared after a failed write as well: the run goes on with the other games, and `failed`
        // makes the exit status 1.
        batch.clear();
    };
    for (const char* path : inputs) {
        const int in = open(path, O_RDONLY);
        struct stat st {};
        if (in < 0 || fstat(in, &st) != 0) {
            std::fprintf(stderr, "kerto-datagen: cannot read %s: %s\n", path, std::strerror(errno));
            if (in >= 0) close(in);
            failed = true;
            continue;
        }
        const size_t size = static_cast<size_t>(st.st_size);
        // mmap refuses a length of zero, so an empty file gets no map and is read as an empty text
        // with no games.
        void* map = size > 0 ? mmap(nullptr, size, PROT_READ, MAP_PRIVATE, in, 0) : nullptr;
        // The mapping outlives the descriptor, which is no longer needed.
        close(in);
        if (map == MAP_FAILED) {
            std::fprintf(stderr, "kerto-datagen: cannot read %s: %s\n", path, std::strerror(errno));
            failed = true;
            continue;
        }
        if (map != nullptr) madvise(map, size, MADV_SEQUENTIAL);
        const std::string_view text(static_cast<const char*>(map), map != nullptr ? size : 0);
        convert_pgn(
            text, 1, tally,
            [&](const std::vector<nnue::TrainingRecord>& game) {
                batch.insert(batch.end(), game.begin(), game.end());
                // Tested after a whole game is added, so a batch may pass 65536 records but never
                // splits a game between two flushes.
                if (batch.size() >= WRITE_BATCH_RECORDS) flush();
            },
            [&](long number, const std::string& reason) {
                ++skipped_games;
                std::fprintf(stderr, "%s: game %ld skipped: %s\n", path, number, reason.c_str());
            });
        // Nothing may point into the text after this. The batch holds records and no views, so it
        // can wait for a later flush.
        if (map != nullptr) munmap(map, size);
    }
    // Writes what is left below the batch size, which would otherwise be lost.
    flush();
    close(fd);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    std::fprintf(stderr, "games: %ld read, %ld converted, %ld skipped\n", tally.games_read, tally.games_converted,
                 skipped_games);
    long dropped = 0;
    for (long d : tally.dropped) dropped += d;
    std::fprintf(stderr, "positions: %ld kept, %ld dropped (", tally.kept, dropped);
    for (int d = 0; d < DROP_COUNT; ++d)
        std::fprintf(stderr, "%s%s %ld", d ? ", " : "", DROP_NAMES[d], tally.dropped[d]);
    std::fprintf(stderr, ")\n%.3f s, %.0f positions a second\n", seconds,
                 seconds > 0 ? static_cast<double>(tally.positions()) / seconds : 0.0);
    // Skipped games do not count as a failure; only files that could not be read or written do.
    return failed ? 1 : 0;
}

}  // namespace pgn_records
