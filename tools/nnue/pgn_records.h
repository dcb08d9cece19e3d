// kerto-datagen --from-pgn: the games of PGN files, as fastchess writes them
// for an OpenBench DATAGEN workload, turned into training records.
//   kerto-datagen --from-pgn GAMES.pgn... -o OUT.bin
// Each move's comment gives the score of the position before it, from the
// mover's view ("{+0.35/12 0.004s, n=5000, sd=14}"); the Result tag gives the
// result. Positions are kept as kerto-datagen keeps its own: not in check,
// the move played neither a capture nor a promotion, a score that is no mate
// score. Book moves ("{book}", or a depth of 0 where the engine played from
// its own book) have no search score and are left out too. Games start from
// their FEN tag or the start position, as Chess960 games under a Variant tag
// of "Chess960" or "fischerandom".
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "nnue/training_record.h"

namespace pgn_records {

// Why a position of a converted game was left out.
enum Drop : int {
    DROP_BOOK,
    DROP_NO_SCORE,
    DROP_MATE_SCORE,
    DROP_SCORE_RANGE,
    DROP_IN_CHECK,
    DROP_CAPTURE_OR_PROMOTION,
    DROP_COUNT
};
constexpr const char* DROP_NAMES[DROP_COUNT] = {"book move",     "no score",  "mate score", "score beyond 300 pawns",
                                                "in check",      "capture or promotion"};

struct Tally {
    long games_read = 0;
    long games_converted = 0;
    long kept = 0;
    long dropped[DROP_COUNT] = {};
    long positions() const;  // kept and dropped
};

// Converts the games of one PGN text, numbered from `first_number` on: the
// records of each converted game go to `records` (a whole game at a time,
// its positions in the order played), each game that cannot be used to
// `skipped` with its number and the reason. Needs init_keys() first.
void convert_pgn(std::string_view text, long first_number, Tally& tally,
                 const std::function<void(const std::vector<nnue::TrainingRecord>& game)>& records,
                 const std::function<void(long number, const std::string& reason)>& skipped);

// The score of a move comment in centipawns, as convert_pgn reads it:
// DROP_COUNT with the score, or the reason the comment gives none.
Drop comment_score(std::string_view comment, int& cp);

// The program: returns its exit status (0; 1 when a file cannot be read or
// written; 2 for wrong arguments).
int from_pgn_main(int argc, char** argv);

}  // namespace pgn_records
