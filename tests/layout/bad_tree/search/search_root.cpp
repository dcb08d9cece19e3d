// Where the styles meet.
#include "search/classic/search_internal.h"
#include "search/modern/modern.h"
