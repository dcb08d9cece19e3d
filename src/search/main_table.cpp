// The main table's memory and its layout flag.
#include "search/main_table.h"

HashTableDescriptor main_hash{.entry_size = MAIN_HASH_ENTRY_SIZE, .bucketed = true};

bool main_hash_classic_layout = false;
