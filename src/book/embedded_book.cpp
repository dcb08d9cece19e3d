// The shipped book's bytes, taken into the object file by the assembler
// (KERTO_BOOK_FILE is set by the build when the source tree has the book).
#include "book/embedded_book.h"

#define KERTO_STRINGIFY_(x) #x
#define KERTO_STRINGIFY(x) KERTO_STRINGIFY_(x)

#ifdef KERTO_BOOK_FILE
#define KERTO_BOOK_BYTES ".incbin \"" KERTO_STRINGIFY(KERTO_BOOK_FILE) "\"\n"
#else
#define KERTO_BOOK_BYTES ""
#endif

asm(".section .rodata\n"
    ".balign 16\n"
    ".global kerto_book_begin\n"
    "kerto_book_begin:\n" KERTO_BOOK_BYTES
    ".global kerto_book_end\n"
    "kerto_book_end:\n"
    ".previous\n");

extern "C" const unsigned char kerto_book_begin[];
extern "C" const unsigned char kerto_book_end[];

const unsigned char* embedded_book_data() { return kerto_book_begin; }
size_t embedded_book_size() { return static_cast<size_t>(kerto_book_end - kerto_book_begin); }
