// The network settings both protocols offer: the network file in use and
// whether the Modern search evaluates with it, and the evaluation of the
// game position as the eval command prints it.
#pragma once

#include <cstdint>
#include <string>

// Loads the network file named by the option; empty or "<empty>" is the
// built-in network. On a refusal the network in use stays and the message
// says why; on success it is empty. Only while no search runs.
std::string set_eval_file(const std::string& value);
// The option's value: "<empty>" for the built-in network.
const std::string& eval_file();

void set_use_network(bool on);
bool use_network();

// The static evaluation of the game position for the side to move, in
// centipawns, and the evaluation it comes from ("network" or "hand-written").
int32_t game_position_evaluation(const char** source);
