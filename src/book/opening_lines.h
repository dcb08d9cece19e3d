// Opening lines as text, played with the engine's own move generator: PGN
// move text (tags, move numbers, comments, variations, NAGs and results are
// understood and skipped) or the tab-separated rows "eco<TAB>name<TAB>moves"
// of named-opening lists. Every line starts from the initial position (or a
// PGN game's FEN tag); the book key of every position reached is collected.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

#include "book/polyglot.h"

enum class LineFormat { Pgn, Tsv };

struct OpeningLines {
    std::vector<uint64_t> keys;  // book key of every position reached, repeats included
    // Every move played as a Polyglot entry of weight 1 (key of the position
    // it is played in, its code): what a Polyglot book of the same lines holds.
    std::vector<PolyglotEntry> played;
    int lines = 0;               // lines of which at least one move was played
    int moves = 0;               // moves played
    int errors = 0;              // problems reported
};

// ".tsv" files hold rows of named openings; everything else is read as PGN.
LineFormat format_of_file(const char* path);

// Reads the lines of one text. A bad move ends its line (the moves before it
// are kept) with a message "<name>:<line>: ..." on `messages`; the rest of
// the text is still read.
void read_opening_text(const char* text, const char* name, LineFormat format, OpeningLines& into,
                       std::FILE* messages);
// Reads one file; an unreadable file gets a message and false.
bool read_opening_file(const char* path, OpeningLines& into, std::FILE* messages);
