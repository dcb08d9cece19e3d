// Syzygy endgame tables through the system's probing library: loading, the
// search's win/draw/loss probe and the ranking of the root moves. Built
// without the library, every call answers that no table is loaded.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "position/position.h"

namespace syzygy {

// Win/draw/loss for the side to move. A cursed win is a win that the
// fifty-move rule turns into a draw, a blessed loss the loss it saves.
enum Wdl : int { WDL_LOSS = -2, WDL_BLESSED_LOSS = -1, WDL_DRAW = 0, WDL_CURSED_WIN = 1, WDL_WIN = 2 };

constexpr int MAX_PROBE_LIMIT = 7;       // the library reads tables of up to seven pieces
constexpr int DEFAULT_PROBE_DEPTH = 1;
constexpr int MAX_PROBE_DEPTH = 100;

// The user's settings; read by the main search thread when a search starts.
struct Options {
    std::atomic<int> probe_depth{DEFAULT_PROBE_DEPTH};  // plies; fewer than the limit's pieces probe at any depth
    std::atomic<bool> rule50{true};                      // cursed wins and blessed losses are draws
    std::atomic<int> probe_limit{MAX_PROBE_LIMIT};       // most pieces probed
};
extern Options options;

// Whether this build has the probing library.
bool library_available();

// Loads the tables of `path` (folders separated by ':'); empty or "<empty>"
// unloads them. Returns the one line that tells what was found (without
// a protocol prefix). Only while no search runs.
std::string load(const std::string& path);
// The option's value: "<empty>" when no path is set.
const std::string& path();
// The largest piece count of the loaded tables, 0 when none are.
int largest();

// Probes of the running search, for the tbhits of the reports.
extern std::atomic<uint64_t> hits;

inline int piece_count(const Position& p) {
    int n = 0;
    for (const PieceList& list : p.piece_lists) n += list.count;
    return n;
}

// The WDL probe of the search, safe from any thread: false when the
// position cannot be probed (castling rights, a halfmove clock above zero,
// too many pieces, no table).
bool probe_wdl(const Position& p, Wdl& result);

// The root's WDL and DTZ (plies to the next capture or pawn move, on the
// best line) from the DTZ tables, the halfmove clock counted. Not thread
// safe, like rank_root_moves; false when the tables do not hold it.
bool probe_root_dtz(const Position& p, Wdl& wdl, int& dtz);

// The verdict of the root: how the moves were ranked and what the best of
// them keeps.
struct RootVerdict {
    bool in_tables = false;   // the moves were ranked
    bool by_dtz = false;      // by DTZ; by WDL where a DTZ table is missing
    Wdl wdl = WDL_DRAW;       // what the best moves keep, the fifty-move rule counted as set
    Score score = 0.0f;       // the score to report, root side's view
    int dtz = -1;             // the root's DTZ, -1 where a DTZ table is missing
    int kept = 0;             // moves left in the list
    int total = 0;            // moves before
};

// Ranks the root moves list[0 .. count-1] (legal moves; others are
// dropped) by the tables and keeps, in their order, those of the best rank:
// wins the fifty-move rule lets through before cursed wins, then draws,
// then losses that last longest. count shrinks to the kept moves. Not
// thread safe: the main search thread calls it once per search, before any
// helper starts. Leaves the list alone when the root is not in the tables.
RootVerdict rank_root_moves(Position& p, Move* list, int& count, bool repeated);

}  // namespace syzygy
