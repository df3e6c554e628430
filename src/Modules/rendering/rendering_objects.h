// The world-object classes that belong to the game's rendering and effects.
// The type-id factory makes them; their drawing comes with that subsystem.
#pragma once

#include <cstdint>

#include "game_object.h"

// Type 150010.
class CObject150010 : public CGameObject {
public:
    explicit CObject150010(int32_t typeId);
};
