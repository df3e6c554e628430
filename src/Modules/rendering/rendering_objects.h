// The world-object classes that belong to the game's rendering and effects.
// The type-id factory makes them.
#pragma once

#include "tossed_object.h"
