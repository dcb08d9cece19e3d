// One style includes the other.
#include "search/classic/tt.h"
#include "search/modern/context.h"
