// The object-model classes of the type-id table that are not the base object
// itself: the value objects and the graph-driven bosses, each constructed with
// its type id, and the values their class records give them.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "game_object.h"

// Objects configured by a block of nine values or by a text and a value.
class CValueObject : public CGameObject {
public:
    explicit CValueObject(int32_t typeId);
    // The first application is kept and switches the object to state 1;
    // later ones change nothing.
    void KeepObjectValuesRecord(const std::array<int32_t, 9>& values);
    void ApplyTextValueRecord(const std::string& text, float value);

    std::optional<std::array<int32_t, 9>> objectValues;
    std::string valueText;
    float textValue = 0.0f;
};
class CObject20010 : public CValueObject {
public:
    using CValueObject::CValueObject;
};

class CBossMurex : public CGameObject {
public:
    explicit CBossMurex(int32_t typeId);
    bool IsBoss() const override { return true; }
    bool IsUnarmed() const override { return false; }
};

// A boss whose fight is driven by its behaviour graph alone.
class CGraphBoss : public CGameObject {
public:
    explicit CGraphBoss(int32_t typeId);
    bool IsBoss() const override { return true; }
    bool IsUnarmed() const override { return false; }
    void ApplyGraphBossRecord(const std::array<int32_t, 3>& values, const std::string& text);

    std::array<int32_t, 3> bossValues{};
    std::string bossText;
};
class CGraphBoss30007 : public CGraphBoss {
public:
    using CGraphBoss::CGraphBoss;
};
class CGraphBoss170000 : public CGraphBoss {
public:
    using CGraphBoss::CGraphBoss;
};
