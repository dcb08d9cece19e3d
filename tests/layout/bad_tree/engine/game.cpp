// Allowed: its own folder and lower floors.
#include "book/book.h"
#include "engine/game.h"
#include "search/settings.h"
