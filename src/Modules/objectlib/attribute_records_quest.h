// Records of quests, missions, challenge props and the cone trigger.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "attribute_record.h"
#include "attribute_records_enemy.h"  // CValueRow

// A quest object's placement: its quest and objective, the hero's trigger
// and visible distances, its minimap marker kind and whether it gives its
// quest (1: it becomes the quest's marker object).
class CQuestObjectRecord final : public CAttributeRecordOf<CQuestObjectRecord, 1858796842> {
public:
    std::string questName;
    std::string objectiveName;
    int32_t triggerDistance = 0;
    // Stored as a byte; non-zero is true.
    int8_t hideWhenNear = 0;
    int32_t visibleDistance = 0;
    int32_t markerKind = 0;
    int32_t giverFlag = 0;
    std::vector<int32_t> linkedObjects;
    int32_t value = 0;

    static constexpr auto Fields() {
        return std::make_tuple(
            Field("questName", &Self::questName), Field("objectiveName", &Self::objectiveName),
            Field("triggerDistance", &Self::triggerDistance),
            Field("hideWhenNear", &Self::hideWhenNear),
            Field("visibleDistance", &Self::visibleDistance),
            Field("markerKind", &Self::markerKind), Field("giverFlag", &Self::giverFlag),
            Field("linkedObjects", &Self::linkedObjects), Field("value", &Self::value));
    }
};

// An objective of a quest definition.
struct CLevelQuestEntry : CRecordItem<CLevelQuestEntry> {
    std::string objectiveName;
    // The objective's progress text in the quest's text section; empty: none.
    std::string textId;
    std::string thirdName;
    int32_t targetCount = 0;
    // -1: a step of its own; neighbours with one group id run together.
    int32_t stepGroup = -1;
    int32_t targetObjectId = -1;
    int32_t countedObjectId = -1;
    std::array<int32_t, 3> furtherValues{};
    bool flag = false;

    static constexpr auto Fields() {
        return std::make_tuple(
            Field("objectiveName", &Self::objectiveName), Field("textId", &Self::textId),
            Field("thirdName", &Self::thirdName), Field("targetCount", &Self::targetCount),
            Field("stepGroup", &Self::stepGroup), Field("targetObjectId", &Self::targetObjectId),
            Field("countedObjectId", &Self::countedObjectId),
            Field("furtherValues", &Self::furtherValues), Field("flag", &Self::flag));
    }
};

// Not applied to objects: a quest definition of the level (a story, side or
// random quest), registered and filed by `kind`.
class CLevelQuestRecord final : public CAttributeRecordOf<CLevelQuestRecord, 18183476> {
public:
    std::string name;
    // The section all of the quest's texts are looked up in.
    std::string textSection;
    // Texts 2 to 4.
    std::array<std::string, 3> texts;
    std::string failureTextId;
    // Empty: none.
    std::string finishTextId;
    int32_t countdownStart = 0;
    int32_t despawnDistance = 0;
    int32_t spareValue = 0;
    // Hundredths.
    int32_t percentage = 0;
    std::vector<std::string> prerequisites;
    std::vector<std::string> secondNames;
    // 0 main mission, 1 side mission, 3 random mission, 2, 4 and 5 others.
    int32_t kind = 0;
    bool restorable = false;
    bool spareFlag = false;
    std::array<int32_t, 3> unusedValues{};
    std::vector<std::string> graphNames;
    // 1 or less: the objectives form one chain in record order.
    int32_t objectiveLinking = 0;
    std::vector<CLevelQuestEntry> objectives;

    static constexpr auto Fields() {
        return std::make_tuple(
            Field("name", &Self::name), Field("textSection", &Self::textSection),
            Field("texts", &Self::texts), Field("failureTextId", &Self::failureTextId),
            Field("finishTextId", &Self::finishTextId),
            Field("countdownStart", &Self::countdownStart),
            Field("despawnDistance", &Self::despawnDistance),
            Field("spareValue", &Self::spareValue), Field("percentage", &Self::percentage),
            Field("prerequisites", &Self::prerequisites),
            Field("secondNames", &Self::secondNames), Field("kind", &Self::kind),
            Field("restorable", &Self::restorable), Field("spareFlag", &Self::spareFlag),
            Field("unusedValues", &Self::unusedValues), Field("graphNames", &Self::graphNames),
            Field("objectiveLinking", &Self::objectiveLinking),
            Field("objectives", &Self::objectives));
    }
};

// A collection mission's kind (0 to 4 select a mission) and text.
class CAttributeRecord1373196514 final
    : public CAttributeRecordOf<CAttributeRecord1373196514, 1373196514> {
public:
    int32_t kind = 0;
    std::string text;

    static constexpr auto Fields() {
        return std::make_tuple(Field("kind", &Self::kind), Field("text", &Self::text));
    }
};

class CAttributeRecord1530957871 final
    : public CAttributeRecordOf<CAttributeRecord1530957871, 1530957871> {
public:
    int32_t value = 0;
    std::array<std::string, 3> texts;

    static constexpr auto Fields() {
        return std::make_tuple(Field("value", &Self::value), Field("texts", &Self::texts));
    }
};

// A way-point NPC's way points (-1 for none), text and flag.
class CAttributeRecord502238177 final
    : public CAttributeRecordOf<CAttributeRecord502238177, 502238177> {
public:
    std::array<int32_t, 4> waypoints{};
    std::string text;
    bool flag = false;

    static constexpr auto Fields() {
        return std::make_tuple(Field("waypoints", &Self::waypoints), Field("text", &Self::text),
                               Field("flag", &Self::flag));
    }
};

class CAttributeRecord868413700 final
    : public CAttributeRecordOf<CAttributeRecord868413700, 868413700> {
public:
    int32_t value = 0;

    static constexpr auto Fields() { return std::make_tuple(Field("value", &Self::value)); }
};

class CAttributeRecord1053158155 final
    : public CAttributeRecordOf<CAttributeRecord1053158155, 1053158155> {
public:
    int32_t value = 0;

    static constexpr auto Fields() { return std::make_tuple(Field("value", &Self::value)); }
};

// The ring challenge's records.
class CAttributeRecord169392910 final
    : public CAttributeRecordOf<CAttributeRecord169392910, 169392910> {
public:
    std::string text;
    int32_t firstValue = 0;
    std::vector<std::string> texts;
    int32_t secondValue = 0;

    static constexpr auto Fields() {
        return std::make_tuple(Field("text", &Self::text), Field("firstValue", &Self::firstValue),
                               Field("texts", &Self::texts),
                               Field("secondValue", &Self::secondValue));
    }
};

class CAttributeRecord297555802 final
    : public CAttributeRecordOf<CAttributeRecord297555802, 297555802> {
public:
    int32_t firstValue = 0;
    bool flag = false;
    int32_t secondValue = 0;
    std::array<int8_t, 4> bytes{};

    static constexpr auto Fields() {
        return std::make_tuple(Field("firstValue", &Self::firstValue), Field("flag", &Self::flag),
                               Field("secondValue", &Self::secondValue),
                               Field("bytes", &Self::bytes));
    }
};

class CAttributeRecord679715598 final
    : public CAttributeRecordOf<CAttributeRecord679715598, 679715598> {
public:
    std::vector<CValueRow> rows;

    static constexpr auto Fields() { return std::make_tuple(Field("rows", &Self::rows)); }
};

class CAttributeRecord1659154800 final
    : public CAttributeRecordOf<CAttributeRecord1659154800, 1659154800> {
public:
    std::vector<std::string> texts;

    static constexpr auto Fields() { return std::make_tuple(Field("texts", &Self::texts)); }
};

class CAttributeRecord1071800164 final
    : public CAttributeRecordOf<CAttributeRecord1071800164, 1071800164> {
public:
    int32_t firstValue = 0;
    int32_t secondValue = 0;
    float firstFloat = 0.0f;
    float secondFloat = 0.0f;

    static constexpr auto Fields() {
        return std::make_tuple(
            Field("firstValue", &Self::firstValue), Field("secondValue", &Self::secondValue),
            Field("firstFloat", &Self::firstFloat), Field("secondFloat", &Self::secondFloat));
    }
};

class CAttributeRecord1293114948 final
    : public CAttributeRecordOf<CAttributeRecord1293114948, 1293114948> {
public:
    int32_t firstValue = 0;
    int32_t secondValue = 0;
    float factor = 0.0f;

    static constexpr auto Fields() {
        return std::make_tuple(Field("firstValue", &Self::firstValue),
                               Field("secondValue", &Self::secondValue),
                               Field("factor", &Self::factor));
    }
};

class CAttributeRecord1304457712 final
    : public CAttributeRecordOf<CAttributeRecord1304457712, 1304457712> {
public:
    std::array<int32_t, 6> values{};

    static constexpr auto Fields() { return std::make_tuple(Field("values", &Self::values)); }
};

class CAttributeRecord1693384758 final
    : public CAttributeRecordOf<CAttributeRecord1693384758, 1693384758> {
public:
    int32_t firstValue = 0;
    bool firstFlag = false;
    bool secondFlag = false;
    int32_t secondValue = 0;
    std::array<int8_t, 4> bytes{};
    int32_t thirdValue = 0;

    static constexpr auto Fields() {
        return std::make_tuple(
            Field("firstValue", &Self::firstValue), Field("firstFlag", &Self::firstFlag),
            Field("secondFlag", &Self::secondFlag), Field("secondValue", &Self::secondValue),
            Field("bytes", &Self::bytes), Field("thirdValue", &Self::thirdValue));
    }
};

class CAttributeRecord1913126020 final
    : public CAttributeRecordOf<CAttributeRecord1913126020, 1913126020> {
public:
    std::vector<int32_t> values;
    bool firstFlag = false;
    bool secondFlag = false;
    int32_t value = 0;
    std::array<int8_t, 4> bytes{};

    static constexpr auto Fields() {
        return std::make_tuple(Field("values", &Self::values), Field("firstFlag", &Self::firstFlag),
                               Field("secondFlag", &Self::secondFlag), Field("value", &Self::value),
                               Field("bytes", &Self::bytes));
    }
};

// An item of the limit zone's list.
struct CLimitZoneEntry : CRecordItem<CLimitZoneEntry> {
    std::array<int32_t, 4> values{};
    std::string text;

    static constexpr auto Fields() {
        return std::make_tuple(Field("values", &Self::values), Field("text", &Self::text));
    }
};

// The limit-zone prop's records.
class CAttributeRecord208394006 final
    : public CAttributeRecordOf<CAttributeRecord208394006, 208394006> {
public:
    std::vector<CLimitZoneEntry> entries;

    static constexpr auto Fields() { return std::make_tuple(Field("entries", &Self::entries)); }
};

class CAttributeRecord919886107 final
    : public CAttributeRecordOf<CAttributeRecord919886107, 919886107> {
public:
    std::string text;
    std::array<float, 3> floats{};

    static constexpr auto Fields() {
        return std::make_tuple(Field("text", &Self::text), Field("floats", &Self::floats));
    }
};

class CAttributeRecord831242931 final
    : public CAttributeRecordOf<CAttributeRecord831242931, 831242931> {
public:
    std::array<int32_t, 3> values{};

    static constexpr auto Fields() { return std::make_tuple(Field("values", &Self::values)); }
};

class CAttributeRecord1475461489 final
    : public CAttributeRecordOf<CAttributeRecord1475461489, 1475461489> {
public:
    int32_t value = 0;

    static constexpr auto Fields() { return std::make_tuple(Field("value", &Self::value)); }
};

// The electrical-box prop's records.
class CAttributeRecord822547109 final
    : public CAttributeRecordOf<CAttributeRecord822547109, 822547109> {
public:
    int32_t value = 0;

    static constexpr auto Fields() { return std::make_tuple(Field("value", &Self::value)); }
};

class CAttributeRecord1512623900 final
    : public CAttributeRecordOf<CAttributeRecord1512623900, 1512623900> {
public:
    int32_t value = 0;

    static constexpr auto Fields() { return std::make_tuple(Field("value", &Self::value)); }
};

class CAttributeRecord1865131964 final
    : public CAttributeRecordOf<CAttributeRecord1865131964, 1865131964> {
public:
    int32_t value = 0;

    static constexpr auto Fields() { return std::make_tuple(Field("value", &Self::value)); }
};

class CAttributeRecord1101809546 final
    : public CAttributeRecordOf<CAttributeRecord1101809546, 1101809546> {
public:
    std::vector<int32_t> values;

    static constexpr auto Fields() { return std::make_tuple(Field("values", &Self::values)); }
};

// The cone trigger's class record (type 20011).
class CAttributeRecord1467661293 final
    : public CAttributeRecordOf<CAttributeRecord1467661293, 1467661293> {
public:
    std::array<int32_t, 3> values{};
    std::array<float, 3> floats{};
    std::string text;
    int32_t lastValue = 0;

    static constexpr auto Fields() {
        return std::make_tuple(Field("values", &Self::values), Field("floats", &Self::floats),
                               Field("text", &Self::text), Field("lastValue", &Self::lastValue));
    }
};
