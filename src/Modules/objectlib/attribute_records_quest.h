// Records of quests, missions, challenge props and the cone trigger.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "attribute_record.h"
#include "attribute_records_enemy.h"  // CValueRow

class CQuestObjectRecord final : public CAttributeRecordOf<CQuestObjectRecord, 1858796842> {
public:
    std::string questName;
    std::string secondName;
    int32_t firstValue = 0;
    bool flag = false;
    int32_t secondValue = 0;
    int32_t thirdValue = 0;
    int32_t fourthValue = 0;
    std::vector<int32_t> values;
    int32_t lastValue = 0;

    static constexpr auto Fields() {
        return std::make_tuple(
            Field("questName", &Self::questName), Field("secondName", &Self::secondName),
            Field("firstValue", &Self::firstValue), Field("flag", &Self::flag),
            Field("secondValue", &Self::secondValue), Field("thirdValue", &Self::thirdValue),
            Field("fourthValue", &Self::fourthValue), Field("values", &Self::values),
            Field("lastValue", &Self::lastValue));
    }
};

// An entry of a level quest's last list.
struct CLevelQuestEntry : CRecordItem<CLevelQuestEntry> {
    std::array<std::string, 3> texts;
    std::array<int32_t, 7> values{};
    bool flag = false;

    static constexpr auto Fields() {
        return std::make_tuple(Field("texts", &Self::texts), Field("values", &Self::values),
                               Field("flag", &Self::flag));
    }
};

// Not applied to objects: a level's random-quest definition, filed by `kind`.
class CLevelQuestRecord final : public CAttributeRecordOf<CLevelQuestRecord, 18183476> {
public:
    std::array<std::string, 7> texts;
    std::array<int32_t, 4> values{};
    std::vector<std::string> firstList;
    std::vector<std::string> secondList;
    int32_t kind = 0;
    bool firstFlag = false;
    bool secondFlag = false;
    std::array<int32_t, 3> moreValues{};
    std::vector<std::string> thirdList;
    int32_t lastValue = 0;
    std::vector<CLevelQuestEntry> entries;

    static constexpr auto Fields() {
        return std::make_tuple(
            Field("texts", &Self::texts), Field("values", &Self::values),
            Field("firstList", &Self::firstList), Field("secondList", &Self::secondList),
            Field("kind", &Self::kind), Field("firstFlag", &Self::firstFlag),
            Field("secondFlag", &Self::secondFlag), Field("moreValues", &Self::moreValues),
            Field("thirdList", &Self::thirdList), Field("lastValue", &Self::lastValue),
            Field("entries", &Self::entries));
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
