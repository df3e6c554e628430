// The record parts that challenge and collection objects keep from their
// class records. The mission props themselves (rings, zones, volumes, the
// givers and launch points) are classes of the props library.
#pragma once

#include <cstdint>

#include "game_object.h"
#include "prop_record_consumers.h"
