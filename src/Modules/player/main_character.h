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

    // The hero object, or null while there is none.
    static CMainCharacter* Get();

    // True when any of the bits is set in the hero's status-flag word (held
    // by the player service); for bit 8 with an id other than -1, only when
    // the id is the one stored with it.
    bool TestFlags(uint32_t bits, int32_t objectId) const;
    // Shows sense icon 0 to 3 (any other index hides all four) and keeps the
    // value.
    void ShowSenseIcon(int32_t index, int32_t value);
    // Whether the hero is in one of its close-combat states.
    bool IsInCloseCombat() const;

    // The object id stored with status bit 8.
    int32_t flaggedObjectId = -1;
    // The type of the hero's current behaviour-graph state, -1 when none.
    int32_t actionState = -1;
    // The sense icon shown (-1: none) and its value.
    int32_t senseIcon = -1;
    int32_t senseValue = -1;
};
