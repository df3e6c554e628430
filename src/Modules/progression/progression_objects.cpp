#include "progression_objects.h"

CRingObject20001::CRingObject20001(int32_t typeId) : CGameObject(typeId) {}
CRingObject50003::CRingObject50003(int32_t typeId) : CGameObject(typeId) {}
CRingWaypoint::CRingWaypoint(int32_t typeId) : CGameObject(typeId) {}
CConditionObject20024::CConditionObject20024(int32_t typeId) : CGameObject(typeId) {}
CMissionMarker::CMissionMarker(int32_t typeId) : CGameObject(typeId) {}
CQuestNpc130012::CQuestNpc130012(int32_t typeId) : CGameObject(typeId) {}
CRandomQuestObject::CRandomQuestObject(int32_t typeId) : CGameObject(typeId) {}

CLimitZone::CLimitZone(int32_t typeId) : CGameObject(typeId) {}

void CLimitZone::ApplyZoneShape(const std::string& text, const std::array<float, 3>& values) {
    shapeText = text;
    shapeValues = values;
}

CRingChallenge::CRingChallenge(int32_t typeId) : CGameObject(typeId) {}

void CRingChallenge::ApplyCourse(const std::string& text, int32_t first,
                                 const std::vector<std::string>& names, int32_t second) {
    courseText = text;
    courseFirst = first;
    courseSecond = second;
    courseNames.insert(courseNames.end(), names.begin(), names.end());
}

void CRingChallenge::ApplyTiming(int32_t first, bool flag, int32_t second) {
    timingFirst = first;
    timingFlag = flag;
    timingSecond = second;
}

void CRingChallenge::ApplyLimits(const std::array<int32_t, 2>& ints,
                                 const std::array<float, 2>& floats) {
    limitInts = ints;
    limitFloats = floats;
}

void CRingChallenge::ApplyBonus(const std::array<int32_t, 2>& ints, float value) {
    bonusInts = ints;
    bonusValue = value;
}

void CRingChallenge::ApplyRules(const std::array<int32_t, 3>& values, bool flag) {
    rules = values;
    rulesFlag = flag;
}

void CRingChallenge::ApplyRingIds(const std::vector<int32_t>& ids) {
    for (int32_t id : ids) {
        if (id > 0) {
            ringIds.push_back(id);
        }
    }
}

CElectricalBox::CElectricalBox(int32_t typeId) : CGameObject(typeId) {}

CWaypointNpc::CWaypointNpc(int32_t typeId) : CGameObject(typeId) {}

void CWaypointNpc::ApplyWaypointNpcRecord(const std::array<int32_t, 4>& newWaypoints,
                                          const std::string& newText, bool newFlag) {
    for (int32_t waypoint : newWaypoints) {
        if (waypoint != -1) {
            waypoints.push_back(waypoint);
        }
    }
    text = newText;
    flag = newFlag;
}

CCollectionMissionObject::CCollectionMissionObject(int32_t typeId) : CGameObject(typeId) {}

void CCollectionMissionObject::ApplyCollectionMissionKind(int32_t newKind,
                                                          const std::string& text) {
    kind = newKind;
    kindText = text;
    mission = newKind >= 0 && newKind <= 4 ? newKind : -1;
}

void CCollectionMissionObject::ApplyCollectionMissionTexts(
    int32_t newValue, const std::array<std::string, 3>& newTexts) {
    value = newValue;
    texts = newTexts;
}
