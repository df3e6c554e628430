// The object-model classes of the type-id table that are not the base object
// itself: the two lightweight root objects, the record-keeping objects, the value
// objects and the graph-driven bosses, each constructed with its type id, and
// the values their class records give them. The web boss, its projectile and
// the infectable bystanders live in boss/.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "game_object.h"

// Types 20004 and 20007: objects without a scene presence that the root-object
// owner updates; they are not game objects, so object look-ups never find them.
class CRootObject : public CGameObjectRoot {
public:
    explicit CRootObject(int32_t typeId) : CGameObjectRoot(typeId) {}
    bool IsState1() const override { return GetState() == 1; }
    void ApplyPlacement(const PlacementRecord& record) override;
    void ApplyRootObjectValue(int32_t value) { rootValue = value; }

    int32_t rootValue = 0;
};
class CRootObject20004 : public CRootObject {
public:
    using CRootObject::CRootObject;
};
class CRootObject20007 : public CRootObject {
public:
    using CRootObject::CRootObject;
};

// A projectile's class values: six integers, four floats and two flags.
struct ProjectileClassValues {
    std::array<int32_t, 6> ints{};
    std::array<float, 4> floats{};
    std::array<bool, 2> flags{};
};

// Objects that keep a class record of six integers, four floats and two
// flags (the road records of type 30000).
class CProjectileRecordObject : public CGameObject {
public:
    explicit CProjectileRecordObject(int32_t typeId);
    // The first application is kept; later ones change nothing.
    void KeepProjectileClassRecord(const ProjectileClassValues& values);

    std::optional<ProjectileClassValues> classValues;
};
class CProjectile30000 : public CProjectileRecordObject {
public:
    using CProjectileRecordObject::CProjectileRecordObject;
};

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
class CObject30001 : public CValueObject {
public:
    using CValueObject::CValueObject;
};
