// The shipped opening book compiled into the binary (data/openings.bin), so
// that the engine plays from it when started from any folder.
#pragma once

#include <cstddef>

// The book file's bytes as built; size 0 when the build had no book file.
const unsigned char* embedded_book_data();
size_t embedded_book_size();
