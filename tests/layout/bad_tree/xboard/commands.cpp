// One front end includes the other.
#include "uci/uci.h"
#include "xboard/xboard.h"
