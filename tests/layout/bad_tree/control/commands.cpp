// A folder with no floor.
#include "position/position.h"
