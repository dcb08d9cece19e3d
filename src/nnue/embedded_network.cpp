// The built-in network's bytes, compiled into the binary so that the engine
// needs no file beside it. Native builds take them into the object file with
// the assembler (KERTO_NETWORK_FILE is set by the build); the WebAssembly
// build, whose assembler has no .incbin, includes them as an initialiser
// list that the build writes from the same file (KERTO_NETWORK_BYTES).
#include "nnue/embedded_network.h"

#if defined(KERTO_NETWORK_BYTES)

namespace {

alignas(64) constexpr unsigned char network_bytes[] = {
#include KERTO_NETWORK_BYTES
};

}  // namespace

namespace nnue {

const unsigned char* embedded_network_data() { return network_bytes; }
size_t embedded_network_size() { return sizeof network_bytes; }

}  // namespace nnue

#elif defined(KERTO_NETWORK_FILE)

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

#else
#error "KERTO_NETWORK_FILE or KERTO_NETWORK_BYTES must name the built-in network"
#endif
