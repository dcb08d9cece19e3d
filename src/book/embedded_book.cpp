// The shipped book's bytes, compiled into the binary when the source tree
// has the book. Native builds take them into the object file with the
// assembler (KERTO_BOOK_FILE is set by the build); the WebAssembly build
// includes them as an initialiser list written from the same file
// (KERTO_BOOK_BYTES).
#include "book/embedded_book.h"

#if defined(KERTO_BOOK_BYTES)

namespace {

alignas(16) constexpr unsigned char book_bytes[] = {
#include KERTO_BOOK_BYTES
};

}  // namespace

const unsigned char* embedded_book_data() { return book_bytes; }
size_t embedded_book_size() { return sizeof book_bytes; }

#else

#define KERTO_STRINGIFY_(x) #x
#define KERTO_STRINGIFY(x) KERTO_STRINGIFY_(x)

#ifdef KERTO_BOOK_FILE
#define KERTO_BOOK_ASM_BYTES ".incbin \"" KERTO_STRINGIFY(KERTO_BOOK_FILE) "\"\n"
#else
#define KERTO_BOOK_ASM_BYTES ""
#endif

asm(".section .rodata\n"
    ".balign 16\n"
    ".global kerto_book_begin\n"
    "kerto_book_begin:\n" KERTO_BOOK_ASM_BYTES
    ".global kerto_book_end\n"
    "kerto_book_end:\n"
    ".previous\n");

extern "C" const unsigned char kerto_book_begin[];
extern "C" const unsigned char kerto_book_end[];

const unsigned char* embedded_book_data() { return kerto_book_begin; }
size_t embedded_book_size() { return static_cast<size_t>(kerto_book_end - kerto_book_begin); }

#endif
