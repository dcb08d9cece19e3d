// Scratch directories for engines started by the tests: made in the
// temporary folder, removed when the test program ends.
#pragma once

#include <string>

// A fresh scratch directory ("." when none can be made).
std::string scratch_directory();
// A fresh scratch directory holding an empty "openings.bin", which the
// engine reads instead of the book it carries: it then has no book.
std::string scratch_directory_without_book();
