// Upwards into the engine.
#include "engine/game.h"
#include "report/thinking.h"
