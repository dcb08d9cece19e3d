// The game log "kerto%04d.log": one file per game, a diagram per search and
// one line per thinking report.
#pragma once

#include <cstdio>

#include "position/position.h"

extern std::FILE* log_file;  // null when no log is open

void log_search_start(const Position& p);
void close_game_log();  // closes and forgets the open log, if any
