// Records of the city: vehicles, traffic, pedestrians, the path helicopter,
// the ambient train, spawn groups and chase waypoints.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "attribute_record.h"

// Items of the traffic object's spawn record.
struct CTrafficTriple : CRecordItem<CTrafficTriple> {
    // Three values in a row without a count, so an item takes 12 bytes. A list of these that
    // claims 5 items is refused when fewer than 60 bytes are left.
    std::array<int32_t, 3> values{};

    template <class S = Self>
    static constexpr auto Fields() {
        return std::make_tuple(Field("values", &S::values));
    }
};

// An item takes at least 8 bytes: 4 for the text's index or length and 4 for the weight.
struct CTrafficNameWeight : CRecordItem<CTrafficNameWeight> {
    std::string name;
    float weight = 0.0f;

    template <class S = Self>
    static constexpr auto Fields() {
        return std::make_tuple(Field("name", &S::name), Field("weight", &S::weight));
    }
};

struct CTrafficGroup : CRecordItem<CTrafficGroup> {
    int32_t firstValue = 0;
    int32_t secondValue = 0;
    // A list inside a list item: each group carries its own count, so groups in the same record
    // may differ in length.
    std::vector<CTrafficNameWeight> entries;
    int32_t lastValue = 0;

    template <class S = Self>
    static constexpr auto Fields() {
        // The least size of a group is 16 bytes, reached with no entries: three integers and the
        // list's count. The last value follows the entries in the stream, so its position depends
        // on how many there are and how long their names are.
        return std::make_tuple(Field("firstValue", &S::firstValue),
                               Field("secondValue", &S::secondValue), Field("entries", &S::entries),
                               Field("lastValue", &S::lastValue));
    }
};

// The city traffic object's spawn set-up and its look-up tables.
class CAttributeRecord831119443 final
    : public CAttributeRecordOf<CAttributeRecord831119443, 831119443> {
public:
    // The six floats have no count in the stream. Changing the array's size moves everything read
    // after them.
    std::array<float, 6> floats{};
    std::vector<CTrafficTriple> triples;
    std::vector<CTrafficGroup> groups;

    template <class S = Self>
    static constexpr auto Fields() {
        // With both lists empty the record takes 32 bytes: 24 for the floats and 4 for each count.
        return std::make_tuple(Field("floats", &S::floats), Field("triples", &S::triples),
                               Field("groups", &S::groups));
    }
};

// Kept whole by one vehicle class.
class CAttributeRecord834668337 final
    : public CAttributeRecordOf<CAttributeRecord834668337, 834668337> {
public:
    std::array<int32_t, 4> values{};

    template <class S = Self>
    static constexpr auto Fields() {
        // A visitor gets four calls that all carry the name "values"; only their order tells the
        // elements apart.
        return std::make_tuple(Field("values", &S::values));
    }
};

// A vehicle's driving part.
class CAttributeRecord931838240 final
    : public CAttributeRecordOf<CAttributeRecord931838240, 931838240> {
public:
    int32_t value = 0;
    std::array<float, 8> floats{};

    template <class S = Self>
    static constexpr auto Fields() {
        // The integer comes first, then the floats, 36 bytes in all. Swapping the two entries
        // would still compile but would read the integer's bits as a float.
        return std::make_tuple(Field("value", &S::value), Field("floats", &S::floats));
    }
};

// A vehicle's motion part.
class CAttributeRecord731602925 final
    : public CAttributeRecordOf<CAttributeRecord731602925, 731602925> {
public:
    // Compared by their bits, so 0.0 and -0.0 count as different when two records are compared.
    std::array<float, 5> floats{};

    template <class S = Self>
    static constexpr auto Fields() {
        return std::make_tuple(Field("floats", &S::floats));
    }
};

// A vehicle's police-car part.
class CAttributeRecord1306785732 final
    : public CAttributeRecordOf<CAttributeRecord1306785732, 1306785732> {
public:
    std::string firstText;
    std::string secondText;
    float firstValue = 0.0f;
    float secondValue = 0.0f;

    template <class S = Self>
    static constexpr auto Fields() {
        // Both texts come before both floats. As the texts vary in length, the floats have no
        // fixed position and can only be reached by reading the texts first.
        return std::make_tuple(
            Field("firstText", &S::firstText), Field("secondText", &S::secondText),
            Field("firstValue", &S::firstValue), Field("secondValue", &S::secondValue));
    }
};

// The traffic light's stored value.
class CAttributeRecord832096197 final
    : public CAttributeRecordOf<CAttributeRecord832096197, 832096197> {
public:
    int32_t value = 0;

    template <class S = Self>
    static constexpr auto Fields() {
        return std::make_tuple(Field("value", &S::value));
    }
};

// A pedestrian path node: five link ids, three further ids, the kind (in
// `values`), a value the node does not use and the stand-group index.
class CAttributeRecord284586169 final
    : public CAttributeRecordOf<CAttributeRecord284586169, 284586169> {
public:
    // Indexes 0 to 4 are the links, 5 to 7 the further ids and 8 the kind.
    std::array<int32_t, 9> values{};
    float factor = 0.0f;
    int32_t lastValue = 0;

    template <class S = Self>
    static constexpr auto Fields() {
        // The factor has to stay in the table although the node ignores it: it fills bytes 36 to
        // 39, and without it the last value would be read from the wrong place.
        return std::make_tuple(Field("values", &S::values), Field("factor", &S::factor),
                               Field("lastValue", &S::lastValue));
    }
};

// Two node ids, two floats and a flag, 17 bytes in the stream. The flag takes a single byte, and
// any value other than 0 reads as true.
class CHeliPathRecord final : public CAttributeRecordOf<CHeliPathRecord, 1404869610> {
public:
    int32_t startNodeId = 0;
    int32_t endNodeId = 0;
    float value = 0.0f;
    float waitTime = 0.0f;
    bool useEndNode = false;

    template <class S = Self>
    static constexpr auto Fields() {
        return std::make_tuple(Field("startNodeId", &S::startNodeId),
                               Field("endNodeId", &S::endNodeId), Field("value", &S::value),
                               Field("waitTime", &S::waitTime),
                               Field("useEndNode", &S::useEndNode));
    }
};

// Four integers followed by two floats, 24 bytes in the stream. The delay is an integer, unlike
// the helicopter path's wait time, which is a float.
class CTrainRecord final : public CAttributeRecordOf<CTrainRecord, 1883161826> {
public:
    int32_t frontCarId = 0;
    int32_t nextCarId = 0;
    int32_t startNodeId = 0;
    int32_t restartDelay = 0;
    float speed = 0.0f;
    float carLength = 0.0f;

    template <class S = Self>
    static constexpr auto Fields() {
        return std::make_tuple(
            Field("frontCarId", &S::frontCarId), Field("nextCarId", &S::nextCarId),
            Field("startNodeId", &S::startNodeId), Field("restartDelay", &S::restartDelay),
            Field("speed", &S::speed), Field("carLength", &S::carLength));
    }
};

// A spawn group's members; `items` are the eleven values numbered 1 to 11.
class CSpawnGroupRecord final : public CAttributeRecordOf<CSpawnGroupRecord, 1358033842> {
public:
    int32_t defaultType = 0;
    // The lists of this record each have their own count, and reading does not check that their
    // lengths match. Code that pairs them by index must compare the sizes itself.
    std::vector<int32_t> typeIds;
    // Numbered from 1 but stored from 0: value 1 is items[0] and value 11 is items[10].
    std::array<int32_t, 11> items{};
    std::vector<int32_t> spawnPointIds;
    std::vector<int32_t> linkedIds;
    int32_t valueA = 0;
    int32_t valueB = 0;
    bool faceSpawnPoint = false;
    bool removeOnDestroy = false;
    std::string name1;
    std::string name2;
    // Each text needs at least 4 bytes, so with 10 bytes left a count of 2 passes the check and a
    // count of 3 fails the stream.
    std::vector<std::string> graphFiles;

    template <class S = Self>
    static constexpr auto Fields() {
        // The smallest record takes 82 bytes, with all lists and texts empty. A member added to
        // the class but not to this table would be neither read, cloned nor compared.
        return std::make_tuple(
            Field("defaultType", &S::defaultType), Field("typeIds", &S::typeIds),
            Field("items", &S::items), Field("spawnPointIds", &S::spawnPointIds),
            Field("linkedIds", &S::linkedIds), Field("valueA", &S::valueA),
            Field("valueB", &S::valueB), Field("faceSpawnPoint", &S::faceSpawnPoint),
            Field("removeOnDestroy", &S::removeOnDestroy), Field("name1", &S::name1),
            Field("name2", &S::name2), Field("graphFiles", &S::graphFiles));
    }
};

// A placed chase waypoint's values (`CChaseWaypoint`): three floats no
// one reads, then the seven integers the waypoint takes.
class CAttributeRecord2139677774 final
    : public CAttributeRecordOf<CAttributeRecord2139677774, 2139677774> {
public:
    std::array<float, 3> floats{};
    std::array<int32_t, 7> values{};

    template <class S = Self>
    static constexpr auto Fields() {
        // The unread floats hold the first 12 bytes and must stay listed so that the seven
        // integers start at the right place; the record takes 40 bytes.
        return std::make_tuple(Field("floats", &S::floats), Field("values", &S::values));
    }
};
