// What the challenge props, the way-point NPCs and the collection missions
// keep of their class records. Each object class embeds the part it needs
// and hands it every record the object manager applies to it; Apply answers
// whether the record was one of the part's types, so a class can pass a
// record to its part first and to its base otherwise.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "attribute_records_quest.h"

// The ring challenge (records 169392910, 297555802, 679715598, 1659154800,
// 1071800164, 1293114948, 1304457712, 1693384758, 1913126020).
struct CRingChallengeSetup {
    bool Apply(const CAttributeRecord& record);

    std::string text;
    int32_t firstValue = 0;
    int32_t secondValue = 0;
    std::vector<std::string> texts;  // appended to by every 169392910
    int32_t limitValue = 0;
    bool limitFlag = false;
    int32_t limitSecondValue = 0;
    // Records kept whole, a new copy for each application.
    CAttributeRecord679715598 rows;
    CAttributeRecord1659154800 textList;
    CAttributeRecord1071800164 timing;
    CAttributeRecord1293114948 scoring;
    std::array<int32_t, 6> values{};
    std::array<int32_t, 3> ringValues{};
    bool ringFlag = false;
    std::vector<int32_t> ringIds;  // the values above 0 of every 1913126020
};

// The limit-zone prop (records 208394006, 919886107, 831242931, 1475461489).
struct CLimitZoneSetup {
    bool Apply(const CAttributeRecord& record);

    std::vector<CLimitZoneEntry> entries;
    std::string text;
    std::array<float, 3> floats{};
    std::array<int32_t, 3> values{};
    int32_t value = 0;
};

// The electrical-box prop (records 822547109, 1512623900, 1865131964,
// 1101809546). Its minimap marker kind is -1 for none.
struct CElectricalBoxSetup {
    bool Apply(const CAttributeRecord& record);

    int32_t firstValue = 0;
    int32_t secondValue = 0;
    int32_t thirdValue = 0;
    std::vector<int32_t> values;  // appended to by every 1101809546
    int32_t markerKind = -1;
};

// A quest NPC that walks way points (records 502238177, 868413700,
// 1053158155).
struct CWaypointNpcSetup {
    bool Apply(const CAttributeRecord& record);

    std::vector<int32_t> waypoints;  // each value of 502238177 that is not -1
    std::string text;
    bool flag = false;
    int32_t valueA = 0;
    int32_t valueB = 0;
    int32_t markerKind = -1;
};

// A collection mission (records 1373196514, 1530957871). Kinds 0 to 4 select
// one of the five collection missions; any other kind selects none (-1).
struct CCollectionMissionSetup {
    static constexpr int32_t kMissionCount = 5;

    bool Apply(const CAttributeRecord& record);

    int32_t kind = 0;
    int32_t mission = -1;
    std::string text;
    int32_t value = 0;
    std::array<std::string, 3> texts;
};
