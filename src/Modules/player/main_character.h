// The hero, type 20000. The object manager gives it the fixed id 10000000 and
// updates it before every other object; this class carries what the object
// library needs of it until the player-character subsystem fills it in.
#pragma once

#include <cstdint>

#include "game_object.h"

class CMainCharacter : public CGameObject {
public:
    explicit CMainCharacter(int32_t typeId);

    bool IsPlayer() const override { return true; }
    bool IsUnarmed() const override { return false; }
};
