// The main table's memory, shared by the two styles: Classic writes its
// 12-byte entries into it, Modern its own words, both in buckets of 24 bytes.
#pragma once

#include <cstdint>

#include "search/hash_table.h"

constexpr uint32_t MAIN_HASH_ENTRY_SIZE = 12;
extern HashTableDescriptor main_hash;

// Whether the table holds Classic's layout (as "Clear Hash" leaves it),
// which the Modern search empties before it reads the table.
// A table fresh from its allocation is all zero: empty in both layouts.
extern bool main_hash_classic_layout;
