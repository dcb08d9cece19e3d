// The fuzz targets, one per input surface. Each takes one input, returns 0
// and aborts through fuzz::fail when a property of the engine does not
// hold. libFuzzer calls them through fuzz_main.cpp (the KERTO_FUZZ build);
// the regression test runs the stored inputs through the same functions.
#pragma once

#include <cstddef>
#include <cstdint>

namespace fuzz {

int fen_target(const uint8_t* data, size_t size);
int epd_target(const uint8_t* data, size_t size);
int book_text_target(const uint8_t* data, size_t size);
int polyglot_target(const uint8_t* data, size_t size);
int book_file_target(const uint8_t* data, size_t size);
int network_target(const uint8_t* data, size_t size);
int training_data_target(const uint8_t* data, size_t size);
int xboard_target(const uint8_t* data, size_t size);
int uci_target(const uint8_t* data, size_t size);

struct Target {
    const char* name;  // also the folder of its seeds and regression cases
    int (*run)(const uint8_t* data, size_t size);
};
inline constexpr Target TARGETS[] = {
    {"fen", fen_target},           {"epd", epd_target},
    {"book_text", book_text_target}, {"polyglot", polyglot_target},
    {"book_file", book_file_target}, {"network", network_target},
    {"training_data", training_data_target}, {"xboard", xboard_target},
    {"uci", uci_target},
};

}  // namespace fuzz
