// The object-model classes of the type-id table that are not the base object
// itself: the value objects, each constructed with its type id, and the
// values their class records give them. The road network, dock points and
// projectiles live in world/; the web boss, its projectile and the infectable
// bystanders in boss/.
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
