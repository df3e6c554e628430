// Records of enemies, bosses, weapons and projectiles.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "attribute_record.h"

// Seven values and a factor: a row of a boss's attack template, and of the
// ring challenge's table.
struct CValueRow : CRecordItem<CValueRow> {
    std::array<int32_t, 7> values{};
    float factor = 0.0f;

    static constexpr auto Fields() {
        return std::make_tuple(Field("values", &Self::values), Field("factor", &Self::factor));
    }
};

// A value above 0 replaces one the enemy otherwise computes.
class CAttributeRecord1671943686 final
    : public CAttributeRecordOf<CAttributeRecord1671943686, 1671943686> {
public:
    int32_t value = 0;

    static constexpr auto Fields() { return std::make_tuple(Field("value", &Self::value)); }
};

// The enemy's combat overrides: guard points and hit points (values above 0
// replace the chapter formula's), a linked object, a faction (other than 0:
// the enemy leads an attack-token formation of its own) and whether stuns
// apply.
class CAttributeRecord380238348 final
    : public CAttributeRecordOf<CAttributeRecord380238348, 380238348> {
public:
    int32_t guardPoints = 0;
    int32_t hitPoints = 0;
    int32_t linkedObjectId = 0;
    int32_t faction = 0;
    bool stunEnabled = false;

    static constexpr auto Fields() {
        return std::make_tuple(
            Field("guardPoints", &Self::guardPoints), Field("hitPoints", &Self::hitPoints),
            Field("linkedObjectId", &Self::linkedObjectId), Field("faction", &Self::faction),
            Field("stunEnabled", &Self::stunEnabled));
    }
    std::array<int32_t, 4> Values() const {
        return {guardPoints, hitPoints, linkedObjectId, faction};
    }
};

// The object that carries the enemy and the node it hangs from.
class CAttributeRecord1218277555 final
    : public CAttributeRecordOf<CAttributeRecord1218277555, 1218277555> {
public:
    int32_t carrierId = 0;
    std::string carrierNode;

    static constexpr auto Fields() {
        return std::make_tuple(Field("carrierId", &Self::carrierId),
                               Field("carrierNode", &Self::carrierNode));
    }
};

// The enemy's range overrides (values below 1 take the enemy data's).
class CAttributeRecord2060237304 final
    : public CAttributeRecordOf<CAttributeRecord2060237304, 2060237304> {
public:
    int32_t detectRange = 0;
    int32_t detectHeight = 0;
    int32_t stateTag = 0;
    int32_t leashRange = 0;
    int32_t leashHeight = 0;

    static constexpr auto Fields() {
        return std::make_tuple(
            Field("detectRange", &Self::detectRange), Field("detectHeight", &Self::detectHeight),
            Field("stateTag", &Self::stateTag), Field("leashRange", &Self::leashRange),
            Field("leashHeight", &Self::leashHeight));
    }
    std::array<int32_t, 5> Values() const {
        return {detectRange, detectHeight, stateTag, leashRange, leashHeight};
    }
};

// Two (scene-node name, value) pairs: objects of type 40005 hung on the
// enemy's model. A pair with an empty name or a value of 0 or less is skipped.
class CAttributeRecord1727764585 final
    : public CAttributeRecordOf<CAttributeRecord1727764585, 1727764585> {
public:
    std::string firstNode;
    int32_t firstValue = 0;
    std::string secondNode;
    int32_t secondValue = 0;

    static constexpr auto Fields() {
        return std::make_tuple(
            Field("firstNode", &Self::firstNode), Field("firstValue", &Self::firstValue),
            Field("secondNode", &Self::secondNode), Field("secondValue", &Self::secondValue));
    }
};

// The enemy's behaviour graph; an empty name loads none.
class CEnemyGraphRecord final : public CAttributeRecordOf<CEnemyGraphRecord, 1777348170> {
public:
    std::string graphFile;

    static constexpr auto Fields() { return std::make_tuple(Field("graphFile", &Self::graphFile)); }
};

// When true the enemy picks one of its data's comma-separated alternatives.
class CAttributeRecord831843957 final
    : public CAttributeRecordOf<CAttributeRecord831843957, 831843957> {
public:
    bool randomVariant = false;

    static constexpr auto Fields() {
        return std::make_tuple(Field("randomVariant", &Self::randomVariant));
    }
};

class CBossTemplateRecord final : public CAttributeRecordOf<CBossTemplateRecord, 218483211> {
public:
    std::string name;
    std::vector<CValueRow> rows;

    static constexpr auto Fields() {
        return std::make_tuple(Field("name", &Self::name), Field("rows", &Self::rows));
    }
};

// The infectable bystander's uncounted flag, infection timer and second
// timer (ms), and its infected texture.
class CAttributeRecord153374531 final
    : public CAttributeRecordOf<CAttributeRecord153374531, 153374531> {
public:
    std::array<int32_t, 3> values{};
    std::string text;

    static constexpr auto Fields() {
        return std::make_tuple(Field("values", &Self::values), Field("text", &Self::text));
    }
};

// The NPC gun's two texts.
class CAttributeRecord845792715 final
    : public CAttributeRecordOf<CAttributeRecord845792715, 845792715> {
public:
    std::string firstText;
    std::string secondText;

    static constexpr auto Fields() {
        return std::make_tuple(Field("firstText", &Self::firstText),
                               Field("secondText", &Self::secondText));
    }
};

class CAttributeRecord537949566 final
    : public CAttributeRecordOf<CAttributeRecord537949566, 537949566> {
public:
    bool flag = false;

    static constexpr auto Fields() { return std::make_tuple(Field("flag", &Self::flag)); }
};

// Kept whole by one projectile class.
class CAttributeRecord209554351 final
    : public CAttributeRecordOf<CAttributeRecord209554351, 209554351> {
public:
    std::array<int32_t, 6> values{};
    std::array<float, 4> floats{};
    bool firstFlag = false;
    bool secondFlag = false;

    static constexpr auto Fields() {
        return std::make_tuple(Field("values", &Self::values), Field("floats", &Self::floats),
                               Field("firstFlag", &Self::firstFlag),
                               Field("secondFlag", &Self::secondFlag));
    }
};

class CAttributeRecord1497481593 final
    : public CAttributeRecordOf<CAttributeRecord1497481593, 1497481593> {
public:
    std::array<int32_t, 9> values{};

    static constexpr auto Fields() { return std::make_tuple(Field("values", &Self::values)); }
};

// A text and two floats; only the second float is consulted.
class CAttributeRecord214269991 final
    : public CAttributeRecordOf<CAttributeRecord214269991, 214269991> {
public:
    std::string text;
    float firstValue = 0.0f;
    float secondValue = 0.0f;

    static constexpr auto Fields() {
        return std::make_tuple(Field("text", &Self::text), Field("firstValue", &Self::firstValue),
                               Field("secondValue", &Self::secondValue));
    }
};
