// The game log: one numbered file per game, a diagram of the root position
// for every search, the report lines written by the thinking output.
#include "report/game_log.h"

#include "position/fen.h"

std::FILE* log_file = nullptr;

namespace {

constexpr int LOG_NUMBER_LIMIT = 1000000;  // names tried before giving up

}  // namespace

void log_search_start(const Position& p) {
    // 1.-3. The first search of a game opens the next free number.
    if (log_file == nullptr) {
        char name[32];
        for (int n = 0; n < LOG_NUMBER_LIMIT; ++n) {
            std::snprintf(name, sizeof name, "kerto%04d.log", n);
            std::FILE* existing = std::fopen(name, "r");
            if (existing == nullptr) {
                log_file = std::fopen(name, "w");
                break;
            }
            std::fclose(existing);
        }
        if (log_file == nullptr) return;
    }
    // 4.
    print_board(p, log_file);
}

void close_game_log() {
    if (log_file != nullptr) std::fclose(log_file);
    log_file = nullptr;
}
