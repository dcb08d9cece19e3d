// The game log.
#include "report/game_log.h"

std::FILE* log_file = nullptr;

void log_search_start(const Position&) {}
void close_game_log() {
    if (log_file) std::fclose(log_file);
    log_file = nullptr;
}
