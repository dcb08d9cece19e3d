// The built-in network's bytes, taken into the object file by the assembler
// (KERTO_NETWORK_FILE is set by the build), so the engine needs no file
// beside it.
#include "nnue/embedded_network.h"

#ifndef KERTO_NETWORK_FILE
#error "KERTO_NETWORK_FILE must name the built-in network"
#endif

#define KERTO_STRINGIFY_(x) #x
#define KERTO_STRINGIFY(x) KERTO_STRINGIFY_(x)

asm(".section .rodata\n"
    ".balign 64\n"
    ".global kerto_network_begin\n"
    "kerto_network_begin:\n"
    ".incbin \"" KERTO_STRINGIFY(KERTO_NETWORK_FILE) "\"\n"
    ".global kerto_network_end\n"
    "kerto_network_end:\n"
    ".previous\n");

extern "C" const unsigned char kerto_network_begin[];
extern "C" const unsigned char kerto_network_end[];

namespace nnue {

const unsigned char* embedded_network_data() { return kerto_network_begin; }
size_t embedded_network_size() { return static_cast<size_t>(kerto_network_end - kerto_network_begin); }

}  // namespace nnue
