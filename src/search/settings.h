// The settings block and the interpreter's switches. A leaf header: it lives
// with the search, the lowest floor that reads it, and every floor above may
// include it.
#pragma once

#include <atomic>
#include <cstdint>

#include "position/types.h"

enum Mode : int { MODE_FORCE = 0, MODE_ANALYZE = 1, MODE_NORMAL = 2, MODE_AUTOPLAY = 3 };

// The two searches: Modern (the default) and Classic, the first search kept
// exact. The style is read when a search starts.
enum class SearchStyle : uint8_t { Modern = 0, Classic = 1 };

struct EngineSettings {
    int64_t time_per_control_us[3] = {300000000, 1000000000000000LL, 300000000};  // [side + 1]
    int32_t moves_per_control[3] = {40, 1, 40};
    std::atomic<uint8_t> ponder{1};
    std::atomic<int> mode{MODE_NORMAL};
    std::atomic<SearchStyle> style{SearchStyle::Modern};
    std::atomic<int> multi_pv{1};     // lines the Modern search reports (1 to MAX_MULTI_PV)
    std::atomic<int> threads{1};      // Modern search threads from the next search on
    std::atomic<int64_t> memory_bytes{0};  // xboard "memory": all tables together, 0 when not given
    std::atomic<bool> use_network{true};  // Modern evaluates with the network
    std::atomic<bool> limit_strength{false};  // play at strength_elo (search/strength.h)
    std::atomic<int> strength_elo{1500};
    std::atomic<bool> show_wdl{false};        // UCI info lines carry win/draw/loss odds
    std::atomic<bool> analyse_mode{false};    // UCI_AnalyseMode: the GUI analyses (no book move)
    PlyDepth depth_limit = 16384;     // benchmark commands only
    int64_t level_seconds = -1;
    float tempo_bonus = 0.125f;
    float book_margin = 0.25f;
    PlyDepth null_reduction = 768;
    PlyDepth check_extension = 256;
    PlyDepth check_extension_depth = 1280;
};
extern EngineSettings settings;

extern std::atomic<bool> post_thinking;   // print thinking output
extern std::atomic<bool> book_disabled;   // do not play from the book
// Chess960: positions are read as X-FEN or Shredder-FEN, castling is written
// as the king taking its rook (UCI), and the book stays shut.
extern std::atomic<bool> chess960;
extern std::atomic<bool> logging;         // write the game log
extern std::atomic<bool> xboard_mode;     // set at every command line
extern std::atomic<bool> uci_mode;        // the UCI front end is active
extern int debug_level;

constexpr const char* ENGINE_VERSION = "0.5.0 PM";
constexpr const char* BUILD_TAG = "[01-04-10]";
