// A shared file includes a style's; the root search that picks the style may.
#include "search/classic/tt.h"
#include "search/settings.h"
