// The network compiled into the binary (data/kerto.nnue).
#pragma once

#include <cstddef>

namespace nnue {

const unsigned char* embedded_network_data();
size_t embedded_network_size();

}  // namespace nnue
