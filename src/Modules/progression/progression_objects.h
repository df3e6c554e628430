// The world-object classes of challenges, limit zones, collections and
// mission props as the type-id factory makes them, each constructed with its
// type id, and the values their class records give them. What they do in a
// challenge or a mission comes with the skills, items and arena subsystem.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "game_object.h"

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
class CMissionMarker : public CGameObject {
public:
    explicit CMissionMarker(int32_t typeId);
};
class CQuestNpc130012 : public CGameObject {
public:
    explicit CQuestNpc130012(int32_t typeId);
};
class CRandomQuestObject : public CGameObject {
public:
    explicit CRandomQuestObject(int32_t typeId);
};

// One zone entry: four integers and a name.
struct LimitZoneEntry {
    std::array<int32_t, 4> values{};
    std::string name;
};

class CLimitZone : public CGameObject {
public:
    explicit CLimitZone(int32_t typeId);
    bool IsLimitZone() const override { return true; }

    void ApplyZoneList(const std::vector<LimitZoneEntry>& list) { zones = list; }
    void ApplyZoneShape(const std::string& text, const std::array<float, 3>& values);
    void ApplyZoneValues(const std::array<int32_t, 3>& values) { zoneValues = values; }
    void ApplyZoneValue(int32_t value) { zoneValue = value; }

    std::vector<LimitZoneEntry> zones;
    std::string shapeText;
    std::array<float, 3> shapeValues{};
    std::array<int32_t, 3> zoneValues{};
    int32_t zoneValue = 0;
};
class CLimitZone20008 : public CLimitZone {
public:
    using CLimitZone::CLimitZone;
};
class CLimitZone20009 : public CLimitZone {
public:
    using CLimitZone::CLimitZone;
};
class CLimitZone40014 : public CLimitZone {
public:
    using CLimitZone::CLimitZone;
};
class CLimitZone40023 : public CLimitZone {
public:
    using CLimitZone::CLimitZone;
};
class CLimitZone140023 : public CLimitZone {
public:
    using CLimitZone::CLimitZone;
};
class CLimitZone170002 : public CLimitZone {
public:
    using CLimitZone::CLimitZone;
};

// One step of a ring course: seven integers and a float.
struct RingStep {
    std::array<int32_t, 7> values{};
    float value = 0.0f;
};

class CRingChallenge : public CGameObject {
public:
    explicit CRingChallenge(int32_t typeId);
    bool IsRingChallenge() const override { return true; }

    // The text and both values are copied; the list's texts are appended.
    void ApplyCourse(const std::string& text, int32_t first, const std::vector<std::string>& names,
                     int32_t second);
    void ApplyTiming(int32_t first, bool flag, int32_t second);
    void ApplySteps(const std::vector<RingStep>& steps) { ringSteps = steps; }
    void ApplyStepNames(const std::vector<std::string>& names) { stepNames = names; }
    void ApplyLimits(const std::array<int32_t, 2>& ints, const std::array<float, 2>& floats);
    void ApplyBonus(const std::array<int32_t, 2>& ints, float value);
    void ApplyScores(const std::array<int32_t, 6>& values) { scores = values; }
    void ApplyRules(const std::array<int32_t, 3>& values, bool flag);
    // Only the values above 0 are appended.
    void ApplyRingIds(const std::vector<int32_t>& ids);

    std::string courseText;
    int32_t courseFirst = 0;
    int32_t courseSecond = 0;
    std::vector<std::string> courseNames;
    int32_t timingFirst = 0;
    int32_t timingSecond = 0;
    bool timingFlag = false;
    std::vector<RingStep> ringSteps;
    std::vector<std::string> stepNames;
    std::array<int32_t, 2> limitInts{};
    std::array<float, 2> limitFloats{};
    std::array<int32_t, 2> bonusInts{};
    float bonusValue = 0.0f;
    std::array<int32_t, 6> scores{};
    std::array<int32_t, 3> rules{};
    bool rulesFlag = false;
    std::vector<int32_t> ringIds;
};
class CRingChallenge40021 : public CRingChallenge {
public:
    using CRingChallenge::CRingChallenge;
};
class CRingChallenge40028 : public CRingChallenge {
public:
    using CRingChallenge::CRingChallenge;
};

class CElectricalBox : public CGameObject {
public:
    explicit CElectricalBox(int32_t typeId);

    void AppendIds(const std::vector<int32_t>& ids) { boxIds.insert(boxIds.end(), ids.begin(), ids.end()); }

    int32_t valueA = 0;
    int32_t valueB = 0;
    int32_t valueC = 0;
    std::vector<int32_t> boxIds;
    // The minimap marker kind, -1 for none.
    int32_t markerKind = -1;
};

class CWaypointNpc : public CGameObject {
public:
    explicit CWaypointNpc(int32_t typeId);

    // Each value that is not -1 is appended to the way-point list.
    void ApplyWaypointNpcRecord(const std::array<int32_t, 4>& waypoints, const std::string& text,
                                bool flag);
    void ApplyWaypointNpcValueA(int32_t value) { valueA = value; }
    void ApplyWaypointNpcValueB(int32_t value) { valueB = value; }

    std::vector<int32_t> waypoints;
    std::string text;
    bool flag = false;
    int32_t valueA = 0;
    int32_t valueB = 0;
    int32_t markerKind = -1;
};

class CCollectionMissionObject : public CGameObject {
public:
    explicit CCollectionMissionObject(int32_t typeId);

    // Kinds 0 to 4 select one of the five collection missions (its mission
    // and finish texts); any other kind selects none.
    void ApplyCollectionMissionKind(int32_t kind, const std::string& text);
    void ApplyCollectionMissionTexts(int32_t value, const std::array<std::string, 3>& texts);
    void SetOwnerId(int32_t id) { ownerId = id; }

    int32_t kind = -1;
    std::string kindText;
    // The selected collection mission, -1 for none.
    int32_t mission = -1;
    int32_t value = 0;
    std::array<std::string, 3> texts;
    int32_t ownerId = -1;
};
