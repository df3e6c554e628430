// The world-object classes of challenges, collections and
// mission props as the type-id factory makes them, each constructed with its
// type id, with the parts that keep what their class records give them.
// What they do in a challenge or a mission comes with the skills, items and
// arena subsystem.
#pragma once

#include <cstdint>

#include "game_object.h"
#include "prop_record_consumers.h"

class CConditionObject20024 : public CGameObject {
public:
    explicit CConditionObject20024(int32_t typeId);
};



