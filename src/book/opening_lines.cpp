// Turning opening lines into book keys: a small PGN tokenizer, the TSV row
// split, and the replay of each move on a position of the reader's own.
#include "book/opening_lines.h"

#include <cstring>
#include <string>

#include "book/book.h"
#include "book/san.h"
#include "position/fen.h"
#include "position/make_move.h"

namespace {

// Splits opening text into lines, cuts move tokens out of them and replays each main-line move on
// the reader's own position, appending keys and entries to the caller's OpeningLines. A PGN game
// is state that lasts across lines: its first move opens it, and a result, a blank line or a tag
// closes it, while a TSV row opens and closes its own. After a bad move the rest of that game is
// swallowed until it closes. finish() has to follow the last line, or a game still open there
// would not be counted.
constexpr const char* INITIAL_FEN = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -";
// A line may not use more of the undo stack than a game could.
constexpr int MAX_LINE_PLIES = UNDO_STACK_SIZE - 2 * SEARCH_UNDO_ROOM;

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }
// The string end counts as a delimiter, so the token scan in move_text stops there; brackets count
// too, so "e4)" yields "e4" and then the bracket.
bool ends_token(char c) { return c == '\0' || is_space(c) || std::strchr("{}();", c) != nullptr; }

bool is_result(const std::string& token) {
    return token == "1-0" || token == "0-1" || token == "1/2-1/2" || token == "*";
}

// Drops a leading move number ("12." or "12..."); what follows, if
// anything, is a move written without a blank ("1.e4").
std::string strip_move_number(const std::string& token) {
    size_t i = 0;
    while (i < token.size() && token[i] >= '0' && token[i] <= '9') ++i;
    // Digits alone do not make a move number, a dot must follow: "0-0" stops at its dash and comes
    // back whole, "1.e4" gives "e4", and "12..." gives an empty string that token() drops.
    if (i == 0 || i == token.size() || token[i] != '.') return token;
    while (i < token.size() && token[i] == '.') ++i;
    return token.substr(i);
}

// The reader's state across the lines of one text.
class LineReader {
public:
    // The name and the result object are held by pointer and reference, so both must outlive the
    // reader.
    LineReader(const char* name, OpeningLines& into, std::FILE* messages)
        : name_(name), into_(into), messages_(messages), start_fen_(INITIAL_FEN) {}

    void pgn_line(const char* text, int line_number);
    void tsv_row(const char* text, int line_number);
    void finish() { end_game(); }

private:
    void begin_game(int line_number);
    void end_game();
    void move_text(const char* text, int line_number);
    void token(const std::string& token, int line_number);
    void play(const std::string& san, int line_number);
    void report(int line_number, const char* what, const std::string& detail);

    const char* name_;
    OpeningLines& into_;
    std::FILE* messages_;
    std::string start_fen_;  // of the next game
    Position position_{};
    bool open_ = false;      // a game is being read
    bool failed_ = false;    // its line ended at a bad move: skip to its end
    int plies_ = 0;
    bool in_comment_ = false;
    int variation_depth_ = 0;
};

void LineReader::report(int line_number, const char* what, const std::string& detail) {
    ++into_.errors;
    if (messages_ != nullptr) std::fprintf(messages_, "%s:%d: %s%s\n", name_, line_number, what, detail.c_str());
}

void LineReader::begin_game(int line_number) {
    open_ = true;
    failed_ = false;
    plies_ = 0;
    clear_position(position_);
    // A game with a bad FEN stays open but failed: its moves are skipped without further messages,
    // and with no plies played it is not counted as a line.
    if (parse_fen(position_, start_fen_.c_str()) != 0) {
        report(line_number, "unreadable FEN tag, game skipped: ", start_fen_);
        failed_ = true;
    }
}

void LineReader::end_game() {
    if (open_ && plies_ > 0) ++into_.lines;
    open_ = false;
    failed_ = false;
    plies_ = 0;
    // A FEN tag holds for one game only; the next one starts from the initial position unless it
    // brings its own.
    start_fen_ = INITIAL_FEN;
}

void LineReader::play(const std::string& san, int line_number) {
    // A PGN game opens at its first move, not at its tags, so the FEN tag has been read by then.
    if (!open_) begin_game(line_number);
    if (failed_) return;
    Move move;
    if (plies_ >= MAX_LINE_PLIES) {
        report(line_number, "line too long, cut before ", san);
        failed_ = true;
        return;
    }
    if (find_san_move(position_, san.c_str(), move) == 0) {
        report(line_number, "illegal or unreadable move, line kept up to it: ", san);
        failed_ = true;
        return;
    }
    // The Polyglot entry describes the position the move is played in, so it is taken before
    // make_move; the book key below describes the position reached, so it is taken after.
    into_.played.push_back(PolyglotEntry{polyglot_key(position_), polyglot_move_code(move), 1, 0});
    const int mover = position_.side_to_move;
    make_move(position_, move);
    // make_move leaves the side to move alone, so it is flipped here for the next move, while the
    // book key still uses the mover's side.
    position_.side_to_move = -mover;
    into_.keys.push_back(book_key(position_.position_key, mover));
    ++into_.moves;
    ++plies_;
}

void LineReader::token(const std::string& token, int line_number) {
    // This comes before the result test, so a result inside a variation does not end the main
    // game.
    if (variation_depth_ > 0) return;  // only the main line is read
    if (is_result(token)) {
        end_game();
        return;
    }
    if (token[0] == '$') return;  // numeric annotation glyph
    const std::string san = strip_move_number(token);
    if (san.empty()) return;
    play(san, line_number);
}

void LineReader::move_text(const char* c, int line_number) {
    while (*c != '\0') {
        // Tested first, so brackets and semicolons inside a brace comment are plain text. The flag
        // survives the call, which lets a comment run over several lines.
        if (in_comment_) {
            const char* close = std::strchr(c, '}');
            if (close == nullptr) return;
            in_comment_ = false;
            c = close + 1;
        } else if (*c == '{') {
            in_comment_ = true;
            ++c;
        } else if (*c == ';') {
            return;  // comment to the end of the line
        } else if (*c == '(') {
            ++variation_depth_;
            ++c;
        } else if (*c == ')') {
            // A stray closing bracket must not take the depth below zero, or the next variation
            // would be read as main line.
            if (variation_depth_ > 0) --variation_depth_;
            ++c;
        } else if (ends_token(*c)) {
            ++c;
        } else {
            const char* start = c;
            while (!ends_token(*c)) ++c;
            token(std::string(start, c), line_number);
        }
    }
}

void LineReader::pgn_line(const char* text, int line_number) {
    // Inside a comment or variation that runs over several lines, a blank line or a leading "["
    // belongs to it and must not end the game.
    if (!in_comment_ && variation_depth_ == 0) {
        const char* c = text;
        while (is_space(*c)) ++c;
        if (*c == '%') return;  // escape line
        if (*c == '\0') {       // a blank line after move text ends the game
            // The blank line between tags and moves finds no open game; calling end_game there
            // would wipe the FEN just stored.
            if (open_) end_game();
            return;
        }
        if (*c == '[') {  // a tag starts the next game
            // The old game is closed before the tag is read, because end_game resets start_fen_.
            if (open_) end_game();
            if (std::strncmp(c, "[FEN \"", 6) == 0) {
                const char* value = c + 6;
                const char* close = std::strchr(value, '"');
                // Without a closing quote the rest of the line is taken as the FEN.
                start_fen_.assign(value, close != nullptr ? close : value + std::strlen(value));
            }
            return;
        }
    }
    move_text(text, line_number);
}

void LineReader::tsv_row(const char* text, int line_number) {
    const char* first_tab = std::strchr(text, '\t');
    const char* second_tab = first_tab != nullptr ? std::strchr(first_tab + 1, '\t') : nullptr;
    if (second_tab == nullptr) {
        const char* c = text;
        while (is_space(*c)) ++c;
        if (*c != '\0') report(line_number, "not a row of eco, name and moves", "");
        return;
    }
    std::string moves(second_tab + 1);
    if (const size_t tab = moves.find('\t'); tab != std::string::npos) moves.resize(tab);
    if (moves == "pgn") return;  // the header row
    // Rows are independent: a comment or variation left unclosed in one row must not hide the
    // moves of the next.
    in_comment_ = false;
    variation_depth_ = 0;
    begin_game(line_number);
    move_text(moves.c_str(), line_number);
    end_game();
}

}  // namespace

LineFormat format_of_file(const char* path) {
    const size_t length = std::strlen(path);
    // The length test keeps the pointer from falling before the start of a short path. The match
    // is case-sensitive, so ".TSV" is read as PGN.
    return length >= 4 && std::strcmp(path + length - 4, ".tsv") == 0 ? LineFormat::Tsv : LineFormat::Pgn;
}

void read_opening_text(const char* text, const char* name, LineFormat format, OpeningLines& into,
                       std::FILE* messages) {
    LineReader reader(name, into, messages);
    std::string line;
    int line_number = 0;
    const char* c = text;
    while (*c != '\0') {
        const char* end = std::strchr(c, '\n');
        if (end == nullptr) end = c + std::strlen(c);
        line.assign(c, end);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        ++line_number;
        if (format == LineFormat::Tsv)
            reader.tsv_row(line.c_str(), line_number);
        else
            reader.pgn_line(line.c_str(), line_number);
        // A last line without a newline is still read, and a final newline adds no empty line
        // after it.
        c = *end == '\n' ? end + 1 : end;
    }
    reader.finish();
}

bool read_opening_file(const char* path, OpeningLines& into, std::FILE* messages) {
    std::FILE* file = std::fopen(path, "rb");
    std::string text;
    bool ok = file != nullptr;
    if (ok) {
        char chunk[65536];
        size_t got;
        while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) text.append(chunk, got);
        // fread returns 0 both at the end and on an error, so only ferror tells them apart; after
        // an error, the part already read is dropped.
        ok = std::ferror(file) == 0;
        std::fclose(file);
    }
    if (!ok) {
        ++into.errors;
        if (messages != nullptr) std::fprintf(messages, "%s: cannot read the file\n", path);
        return false;
    }
    // A NUL byte would end the text early; read it as a blank.
    for (char& ch : text)
        if (ch == '\0') ch = ' ';
    read_opening_text(text.c_str(), path, format_of_file(path), into, messages);
    return true;
}
