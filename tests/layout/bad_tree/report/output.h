// A leaf that includes more than the vocabulary.
#include "search/search.h"
