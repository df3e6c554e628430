#include "progression_objects.h"

CRingObject20001::CRingObject20001(int32_t typeId) : CGameObject(typeId) {}
CRingObject50003::CRingObject50003(int32_t typeId) : CGameObject(typeId) {}
CRingWaypoint::CRingWaypoint(int32_t typeId) : CGameObject(typeId) {}
CConditionObject20024::CConditionObject20024(int32_t typeId) : CGameObject(typeId) {}
CQuestNpc130012::CQuestNpc130012(int32_t typeId) : CGameObject(typeId) {}
CRandomQuestObject::CRandomQuestObject(int32_t typeId) : CGameObject(typeId) {}
CRingChallenge::CRingChallenge(int32_t typeId) : CGameObject(typeId) {}
CWaypointNpc::CWaypointNpc(int32_t typeId) : CGameObject(typeId) {}
