// Shared set-up of the in-process UCI tests: keys, evaluation constants and
// a small main table once per program, output captured from engine_print,
// and FEN text of the game position.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "../report/captured_output.h"
#include "engine/game.h"
#include "eval/tables.h"
#include "position/fen.h"
#include "position/keys.h"
#include "report/output.h"
#include "search/classic/tt.h"
#include "uci/uci.h"

namespace uci_fixture {

inline void ensure_engine() {
    static const bool done = [] {
        init_eval_constants();
        init_keys();
        size_hash_table(main_hash, 1 << 20);
        read_fen(START_FEN);
        return true;
    }();
    (void)done;
}

inline std::string game_fen() {
    char buffer[128];
    write_fen(current_position, buffer);
    return buffer;
}

// Runs one UCI command line (uci_command changes the text in place).
inline void run(const std::string& line) {
    std::vector<char> text(line.begin(), line.end());
    text.push_back('\0');
    uci_command(text.data());
}

inline void set_position(const std::string& arguments) {
    std::vector<char> text(arguments.begin(), arguments.end());
    text.push_back('\0');
    uci_set_position(text.data());
}

inline SquareOffset sq(const char* name) { return square_at(name[0] - 'a', name[1] - '1'); }

}  // namespace uci_fixture
