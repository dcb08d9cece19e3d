/*
 * Loads the evaluation network or switches it on and off, emptying the main table after a
 * successful load or a real switch, and scores the game position.
 */
#include "engine/network_options.h"

#include <cmath>

#include "eval/evaluate.h"
#include "nnue/accumulator.h"
#include "nnue/network.h"
#include "search/modern/transposition.h"
#include "search/settings.h"

namespace {

std::string eval_file_value = "<empty>";

}  // namespace

std::string set_eval_file(const std::string& value) {
    const std::string error = nnue::load_network_file(value);
    // A refused load leaves the option's value and the main table as they were.
    if (!error.empty()) return error;
    eval_file_value = value.empty() ? "<empty>" : value;
    // The main table keeps static evaluations of the network it was filled with.
    modern::table_clear();
    return "";
}

const std::string& eval_file() { return eval_file_value; }

void set_use_network(bool on) {
    // Setting the value already in force keeps the table.
    if (on != settings.use_network.load()) modern::table_clear();
    settings.use_network.store(on);
}

bool use_network() { return settings.use_network.load(); }

int32_t game_position_evaluation(const char** source) {
    const Position& p = current_position;
    if (settings.use_network.load() && settings.style.load() == SearchStyle::Modern) {
        *source = "network";
        return nnue::evaluate_position(nnue::active_network(), p);
    }
    *source = "hand-written";
    // The tempo bonus is added unflipped: with Black to move, a sum of 0.50 and a bonus of 0.10
    // give -0.40, returned as -40.
    const float pawns = static_cast<float>(p.side_to_move) * (evaluate_static(p) + running_sum(p)) + settings.tempo_bonus;
    return static_cast<int32_t>(std::lround(pawns * 100.0f));
}
