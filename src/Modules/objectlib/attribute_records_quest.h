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
    // The list varies in length, so the value after it has no fixed offset and can be read only
    // once the whole list has been taken.
    std::vector<int32_t> linkedObjects;
    int32_t value = 0;

    template <class S = Self>
    static constexpr auto Fields() {
        // hideWhenNear takes one byte between two int32 distances. Its declared type is what sets
        // that width, so widening the member to int32 would pull in 3 bytes of visibleDistance.
        // Comparing it with 1 would also be wrong, since a stored 2 counts as true.
        return std::make_tuple(
            Field("questName", &S::questName), Field("objectiveName", &S::objectiveName),
            Field("triggerDistance", &S::triggerDistance),
            Field("hideWhenNear", &S::hideWhenNear),
            Field("visibleDistance", &S::visibleDistance),
            Field("markerKind", &S::markerKind), Field("giverFlag", &S::giverFlag),
            Field("linkedObjects", &S::linkedObjects), Field("value", &S::value));
    }
};

// An objective of a quest definition.
struct CLevelQuestEntry : CRecordItem<CLevelQuestEntry> {
    std::string objectiveName;
    // The objective's progress text in the quest's text section; empty: none.
    std::string textId;
    std::string thirdName;
    // Three strings lie before this member, so from here on the offsets differ from entry to
    // entry.
    int32_t targetCount = 0;
    // -1: a step of its own; neighbours with one group id run together.
    int32_t stepGroup = -1;
    // Starts at -1 like countedObjectId, so an entry that has not been filled differs from one
    // that stores object id 0.
    int32_t targetObjectId = -1;
    int32_t countedObjectId = -1;
    std::array<int32_t, 3> furtherValues{};
    bool flag = false;

    template <class S = Self>
    static constexpr auto Fields() {
        // After the three strings the tail has a fixed size: four integers, three further values
        // and a flag, 16 + 12 + 1 = 29 bytes. furtherValues and flag have to stay listed even
        // where nobody needs them, because the next objective starts right behind them.
        return std::make_tuple(
            Field("objectiveName", &S::objectiveName), Field("textId", &S::textId),
            Field("thirdName", &S::thirdName), Field("targetCount", &S::targetCount),
            Field("stepGroup", &S::stepGroup), Field("targetObjectId", &S::targetObjectId),
            Field("countedObjectId", &S::countedObjectId),
            Field("furtherValues", &S::furtherValues), Field("flag", &S::flag));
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
    // Still has to be listed in Fields(): its 12 bytes lie between spareFlag and graphNames, and
    // without them the list of graph names would be read from the wrong place.
    std::array<int32_t, 3> unusedValues{};
    std::vector<std::string> graphNames;
    // 1 or less: the objectives form one chain in record order.
    int32_t objectiveLinking = 0;
    // The order of the entries carries meaning, because stepGroup joins neighbours only. Groups
    // -1, 7, 7, -1 give three steps: the first entry alone, the middle two together, the last
    // alone. Sorting or filtering the list can thus change which objectives run together.
    std::vector<CLevelQuestEntry> objectives;

    template <class S = Self>
    static constexpr auto Fields() {
        // The elements of texts are numbered from 2: texts[0] is text 2 and texts[2] is text 4.
        // They follow textSection directly, with failureTextId and finishTextId after them, so
        // seven strings come before countdownStart.
        return std::make_tuple(
            Field("name", &S::name), Field("textSection", &S::textSection),
            Field("texts", &S::texts), Field("failureTextId", &S::failureTextId),
            Field("finishTextId", &S::finishTextId),
            Field("countdownStart", &S::countdownStart),
            Field("despawnDistance", &S::despawnDistance),
            Field("spareValue", &S::spareValue), Field("percentage", &S::percentage),
            Field("prerequisites", &S::prerequisites),
            Field("secondNames", &S::secondNames), Field("kind", &S::kind),
            Field("restorable", &S::restorable), Field("spareFlag", &S::spareFlag),
            Field("unusedValues", &S::unusedValues), Field("graphNames", &S::graphNames),
            Field("objectiveLinking", &S::objectiveLinking),
            Field("objectives", &S::objectives));
    }
};

// A collection mission's kind (0 to 4 select a mission) and text.
class CAttributeRecord1373196514 final
    : public CAttributeRecordOf<CAttributeRecord1373196514, 1373196514> {
public:
    // The default 0 is itself a valid kind, so a record that was never filled looks the same as
    // one that stores mission 0.
    int32_t kind = 0;
    std::string text;

    template <class S = Self>
    static constexpr auto Fields() {
        return std::make_tuple(Field("kind", &S::kind), Field("text", &S::text));
    }
};

class CAttributeRecord1530957871 final
    : public CAttributeRecordOf<CAttributeRecord1530957871, 1530957871> {
public:
    int32_t value = 0;
    // Needs no braces, unlike the arrays of numbers: strings construct themselves empty, while
    // numbers without an initialiser would hold indeterminate values.
    std::array<std::string, 3> texts;

    template <class S = Self>
    static constexpr auto Fields() {
        return std::make_tuple(Field("value", &S::value), Field("texts", &S::texts));
    }
};

// A way-point NPC's way points (-1 for none), text and flag.
class CAttributeRecord502238177 final
    : public CAttributeRecordOf<CAttributeRecord502238177, 502238177> {
public:
    // There are always four slots, and the unused ones are marked rather than left out: 12, 30,
    // -1, -1 names two way points. The zeros held before reading do not mean none.
    std::array<int32_t, 4> waypoints{};
    std::string text;
    bool flag = false;

    template <class S = Self>
    static constexpr auto Fields() {
        return std::make_tuple(Field("waypoints", &S::waypoints), Field("text", &S::text),
                               Field("flag", &S::flag));
    }
};

class CAttributeRecord868413700 final
    : public CAttributeRecordOf<CAttributeRecord868413700, 868413700> {
public:
    int32_t value = 0;

    template <class S = Self>
    static constexpr auto Fields() { return std::make_tuple(Field("value", &S::value)); }
};

// The same single integer as in CAttributeRecord868413700, under another id.
class CAttributeRecord1053158155 final
    : public CAttributeRecordOf<CAttributeRecord1053158155, 1053158155> {
public:
    int32_t value = 0;

    template <class S = Self>
    static constexpr auto Fields() { return std::make_tuple(Field("value", &S::value)); }
};

// The ring challenge's records.
class CAttributeRecord169392910 final
    : public CAttributeRecordOf<CAttributeRecord169392910, 169392910> {
public:
    std::string text;
    int32_t firstValue = 0;
    std::vector<std::string> texts;
    int32_t secondValue = 0;

    template <class S = Self>
    static constexpr auto Fields() {
        // Each of the two integers follows text of varying length, so neither can be found by
        // offset. The single text comes first and the list of texts after firstValue; both kinds
        // of member hold strings but are not interchangeable in the stream.
        return std::make_tuple(Field("text", &S::text), Field("firstValue", &S::firstValue),
                               Field("texts", &S::texts),
                               Field("secondValue", &S::secondValue));
    }
};

class CAttributeRecord297555802 final
    : public CAttributeRecordOf<CAttributeRecord297555802, 297555802> {
public:
    int32_t firstValue = 0;
    bool flag = false;
    int32_t secondValue = 0;
    std::array<int8_t, 4> bytes{};

    template <class S = Self>
    static constexpr auto Fields() {
        // The flag puts secondValue at offset 5, which is not a multiple of four. The record is 4
        // + 1 + 4 + 4 = 13 bytes, so it cannot be copied onto the class as one block.
        return std::make_tuple(Field("firstValue", &S::firstValue), Field("flag", &S::flag),
                               Field("secondValue", &S::secondValue),
                               Field("bytes", &S::bytes));
    }
};

class CAttributeRecord679715598 final
    : public CAttributeRecordOf<CAttributeRecord679715598, 679715598> {
public:
    // CValueRow is declared in the enemy records' header, so a change to its fields there alters
    // the layout of this record too.
    std::vector<CValueRow> rows;

    template <class S = Self>
    static constexpr auto Fields() { return std::make_tuple(Field("rows", &S::rows)); }
};

class CAttributeRecord1659154800 final
    : public CAttributeRecordOf<CAttributeRecord1659154800, 1659154800> {
public:
    // An empty list and a list with one empty text are different values; code that uses the texts
    // should test both the list and the string.
    std::vector<std::string> texts;

    template <class S = Self>
    static constexpr auto Fields() { return std::make_tuple(Field("texts", &S::texts)); }
};

class CAttributeRecord1071800164 final
    : public CAttributeRecordOf<CAttributeRecord1071800164, 1071800164> {
public:
    int32_t firstValue = 0;
    int32_t secondValue = 0;
    float firstFloat = 0.0f;
    float secondFloat = 0.0f;

    template <class S = Self>
    static constexpr auto Fields() {
        // Integers come before floats, all 4 bytes wide. Swapping secondValue and firstFloat would
        // keep the 16 bytes but mix up the representations: the bits of 1.0f read as an integer
        // give 1065353216.
        return std::make_tuple(
            Field("firstValue", &S::firstValue), Field("secondValue", &S::secondValue),
            Field("firstFloat", &S::firstFloat), Field("secondFloat", &S::secondFloat));
    }
};

class CAttributeRecord1293114948 final
    : public CAttributeRecordOf<CAttributeRecord1293114948, 1293114948> {
public:
    int32_t firstValue = 0;
    int32_t secondValue = 0;
    float factor = 0.0f;

    template <class S = Self>
    static constexpr auto Fields() {
        // Three members of 4 bytes, 12 in all, with the float last.
        return std::make_tuple(Field("firstValue", &S::firstValue),
                               Field("secondValue", &S::secondValue),
                               Field("factor", &S::factor));
    }
};

class CAttributeRecord1304457712 final
    : public CAttributeRecordOf<CAttributeRecord1304457712, 1304457712> {
public:
    // One array rather than six members: Fields() has a single entry for it, and the six integers
    // are read in index order, 24 bytes together.
    std::array<int32_t, 6> values{};

    template <class S = Self>
    static constexpr auto Fields() { return std::make_tuple(Field("values", &S::values)); }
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

    template <class S = Self>
    static constexpr auto Fields() {
        // The two flags take one byte each, so secondValue is at offset 6, bytes at 10 and
        // thirdValue at 14, and the record ends after 18 bytes.
        return std::make_tuple(
            Field("firstValue", &S::firstValue), Field("firstFlag", &S::firstFlag),
            Field("secondFlag", &S::secondFlag), Field("secondValue", &S::secondValue),
            Field("bytes", &S::bytes), Field("thirdValue", &S::thirdValue));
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

    template <class S = Self>
    static constexpr auto Fields() {
        // The list comes first, so everything behind it moves with its length. The part after it
        // is fixed: 1 + 1 + 4 + 4 = 10 bytes.
        return std::make_tuple(Field("values", &S::values), Field("firstFlag", &S::firstFlag),
                               Field("secondFlag", &S::secondFlag), Field("value", &S::value),
                               Field("bytes", &S::bytes));
    }
};

// An item of the limit zone's list.
struct CLimitZoneEntry : CRecordItem<CLimitZoneEntry> {
    std::array<int32_t, 4> values{};
    std::string text;

    template <class S = Self>
    static constexpr auto Fields() {
        // The text starts 16 bytes into the item and ends it, so two items can differ in length.
        return std::make_tuple(Field("values", &S::values), Field("text", &S::text));
    }
};

// The limit-zone prop's records.
class CAttributeRecord208394006 final
    : public CAttributeRecordOf<CAttributeRecord208394006, 208394006> {
public:
    // As items differ in length, the third can be found only by reading the first two. Adding a
    // field to CLimitZoneEntry changes the layout by that field for every item.
    std::vector<CLimitZoneEntry> entries;

    template <class S = Self>
    static constexpr auto Fields() { return std::make_tuple(Field("entries", &S::entries)); }
};

class CAttributeRecord919886107 final
    : public CAttributeRecordOf<CAttributeRecord919886107, 919886107> {
public:
    std::string text;
    std::array<float, 3> floats{};

    template <class S = Self>
    static constexpr auto Fields() {
        // The text comes before the floats here, so the 12 bytes of floats start at no fixed
        // offset.
        return std::make_tuple(Field("text", &S::text), Field("floats", &S::floats));
    }
};

class CAttributeRecord831242931 final
    : public CAttributeRecordOf<CAttributeRecord831242931, 831242931> {
public:
    std::array<int32_t, 3> values{};

    template <class S = Self>
    static constexpr auto Fields() { return std::make_tuple(Field("values", &S::values)); }
};

// A lone int32, as in several records below. The classes are not merged into one because the id
// belongs to the type.
class CAttributeRecord1475461489 final
    : public CAttributeRecordOf<CAttributeRecord1475461489, 1475461489> {
public:
    int32_t value = 0;

    template <class S = Self>
    static constexpr auto Fields() { return std::make_tuple(Field("value", &S::value)); }
};

// The electrical-box prop's records.
class CAttributeRecord822547109 final
    : public CAttributeRecordOf<CAttributeRecord822547109, 822547109> {
public:
    int32_t value = 0;

    template <class S = Self>
    static constexpr auto Fields() { return std::make_tuple(Field("value", &S::value)); }
};

class CAttributeRecord1512623900 final
    : public CAttributeRecordOf<CAttributeRecord1512623900, 1512623900> {
public:
    int32_t value = 0;

    template <class S = Self>
    static constexpr auto Fields() { return std::make_tuple(Field("value", &S::value)); }
};

class CAttributeRecord1865131964 final
    : public CAttributeRecordOf<CAttributeRecord1865131964, 1865131964> {
public:
    int32_t value = 0;

    template <class S = Self>
    static constexpr auto Fields() { return std::make_tuple(Field("value", &S::value)); }
};

class CAttributeRecord1101809546 final
    : public CAttributeRecordOf<CAttributeRecord1101809546, 1101809546> {
public:
    // Unlike the fixed array in CAttributeRecord831242931, the number of integers comes from the
    // data, so code must check the size before it indexes.
    std::vector<int32_t> values;

    template <class S = Self>
    static constexpr auto Fields() { return std::make_tuple(Field("values", &S::values)); }
};

// The cone trigger's class record (type 20011).
class CAttributeRecord1467661293 final
    : public CAttributeRecordOf<CAttributeRecord1467661293, 1467661293> {
public:
    std::array<int32_t, 3> values{};
    std::array<float, 3> floats{};
    std::string text;
    int32_t lastValue = 0;

    template <class S = Self>
    static constexpr auto Fields() {
        // The integers and floats fill 12 bytes each, so the text starts at offset 24; lastValue
        // follows it and moves with its length.
        return std::make_tuple(Field("values", &S::values), Field("floats", &S::floats),
                               Field("text", &S::text), Field("lastValue", &S::lastValue));
    }
};
