// The world-object classes of challenges, collections and
// mission props as the type-id factory makes them, each constructed with its
// type id, with the parts that keep what their class records give them.
// What they do in a challenge or a mission comes with the skills, items and
// arena subsystem.
#pragma once

#include <cstdint>

#include "game_object.h"
#include "prop_record_consumers.h"

class CRingObject20001 : public CGameObject {
public:
    explicit CRingObject20001(int32_t typeId);
};
class CRingObject50003 : public CGameObject {
public:
    explicit CRingObject50003(int32_t typeId);
};
class CRingWaypoint : public CGameObject {
public:
    explicit CRingWaypoint(int32_t typeId);
};
class CConditionObject20024 : public CGameObject {
public:
    explicit CConditionObject20024(int32_t typeId);
};
class CQuestNpc130012 : public CGameObject {
public:
    explicit CQuestNpc130012(int32_t typeId);
};
class CRandomQuestObject : public CGameObject {
public:
    explicit CRandomQuestObject(int32_t typeId);
};

class CRingChallenge : public CGameObject {
public:
    explicit CRingChallenge(int32_t typeId);
    bool IsRingChallenge() const override { return true; }

    CRingChallengeSetup setup;
};
class CRingChallenge40021 : public CRingChallenge {
public:
    using CRingChallenge::CRingChallenge;
};
class CRingChallenge40028 : public CRingChallenge {
public:
    using CRingChallenge::CRingChallenge;
};


// A quest NPC that walks way points.
class CWaypointNpc : public CGameObject {
public:
    explicit CWaypointNpc(int32_t typeId);

    CWaypointNpcSetup setup;
};

