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

    template <class S = Self>
    static constexpr auto Fields() {
        return std::make_tuple(Field("values", &S::values), Field("factor", &S::factor));
    }
};

// A value above 0 replaces one the enemy otherwise computes.
class CAttributeRecord1671943686 final
    : public CAttributeRecordOf<CAttributeRecord1671943686, 1671943686> {
public:
    int32_t value = 0;

    template <class S = Self>
    static constexpr auto Fields() {
        return std::make_tuple(Field("value", &S::value));
    }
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

    template <class S = Self>
    static constexpr auto Fields() {
        return std::make_tuple(
            Field("guardPoints", &S::guardPoints), Field("hitPoints", &S::hitPoints),
            Field("linkedObjectId", &S::linkedObjectId), Field("faction", &S::faction),
            Field("stunEnabled", &S::stunEnabled));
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

    template <class S = Self>
    static constexpr auto Fields() {
        return std::make_tuple(Field("carrierId", &S::carrierId),
                               Field("carrierNode", &S::carrierNode));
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

    template <class S = Self>
    static constexpr auto Fields() {
        return std::make_tuple(Field("detectRange", &S::detectRange),
                               Field("detectHeight", &S::detectHeight),
                               Field("stateTag", &S::stateTag), Field("leashRange", &S::leashRange),
                               Field("leashHeight", &S::leashHeight));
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

    template <class S = Self>
    static constexpr auto Fields() {
        return std::make_tuple(
            Field("firstNode", &S::firstNode), Field("firstValue", &S::firstValue),
            Field("secondNode", &S::secondNode), Field("secondValue", &S::secondValue));
    }
};

// The enemy's behaviour graph; an empty name loads none.
class CEnemyGraphRecord final : public CAttributeRecordOf<CEnemyGraphRecord, 1777348170> {
public:
    std::string graphFile;

    template <class S = Self>
    static constexpr auto Fields() {
        return std::make_tuple(Field("graphFile", &S::graphFile));
    }
};

// When true the enemy picks one of its data's comma-separated alternatives.
class CAttributeRecord831843957 final
    : public CAttributeRecordOf<CAttributeRecord831843957, 831843957> {
public:
    bool randomVariant = false;

    template <class S = Self>
    static constexpr auto Fields() {
        return std::make_tuple(Field("randomVariant", &S::randomVariant));
    }
};

class CBossTemplateRecord final : public CAttributeRecordOf<CBossTemplateRecord, 218483211> {
public:
    std::string name;
    std::vector<CValueRow> rows;

    template <class S = Self>
    static constexpr auto Fields() {
        return std::make_tuple(Field("name", &S::name), Field("rows", &S::rows));
    }
};

// The infectable bystander's uncounted flag, infection timer and second
// timer (ms), and its infected texture.
class CAttributeRecord153374531 final
    : public CAttributeRecordOf<CAttributeRecord153374531, 153374531> {
public:
    std::array<int32_t, 3> values{};
    std::string text;

    template <class S = Self>
    static constexpr auto Fields() {
        return std::make_tuple(Field("values", &S::values), Field("text", &S::text));
    }
};

// The NPC gun's two texts.
class CAttributeRecord845792715 final
    : public CAttributeRecordOf<CAttributeRecord845792715, 845792715> {
public:
    std::string firstText;
    std::string secondText;

    template <class S = Self>
    static constexpr auto Fields() {
        return std::make_tuple(Field("firstText", &S::firstText),
                               Field("secondText", &S::secondText));
    }
};

class CAttributeRecord537949566 final
    : public CAttributeRecordOf<CAttributeRecord537949566, 537949566> {
public:
    bool flag = false;

    template <class S = Self>
    static constexpr auto Fields() {
        return std::make_tuple(Field("flag", &S::flag));
    }
};

// Kept whole by one projectile class.
class CAttributeRecord209554351 final
    : public CAttributeRecordOf<CAttributeRecord209554351, 209554351> {
public:
    std::array<int32_t, 6> values{};
    std::array<float, 4> floats{};
    bool firstFlag = false;
    bool secondFlag = false;

    template <class S = Self>
    static constexpr auto Fields() {
        return std::make_tuple(Field("values", &S::values), Field("floats", &S::floats),
                               Field("firstFlag", &S::firstFlag),
                               Field("secondFlag", &S::secondFlag));
    }
};

class CAttributeRecord1497481593 final
    : public CAttributeRecordOf<CAttributeRecord1497481593, 1497481593> {
public:
    std::array<int32_t, 9> values{};

    template <class S = Self>
    static constexpr auto Fields() {
        return std::make_tuple(Field("values", &S::values));
    }
};

// A text and two floats; only the second float is consulted.
class CAttributeRecord214269991 final
    : public CAttributeRecordOf<CAttributeRecord214269991, 214269991> {
public:
    std::string text;
    float firstValue = 0.0f;
    float secondValue = 0.0f;

    template <class S = Self>
    static constexpr auto Fields() {
        return std::make_tuple(Field("text", &S::text), Field("firstValue", &S::firstValue),
                               Field("secondValue", &S::secondValue));
    }
};
