// Records that every object class may carry (placement, names, graphs, model,
// effects) and those that give an object its components (combat, animation,
// sound, motion).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "attribute_record.h"

// Where the object stands: a placement occupies exactly 51 bytes.
class CPlacementRecord final : public CAttributeRecordOf<CPlacementRecord, 1362553> {
public:
    int32_t objectId = 0;
    std::array<float, 3> position{};
    std::array<float, 3> rotation{};  // Euler angles in degrees
    std::array<float, 3> scale{};
    bool active = false;
    bool visible = false;
    bool inGrid = false;
    int32_t stateId = 0;
    int32_t trailingValue = 0;  // not consulted by the object base

    static constexpr auto Fields() {
        return std::make_tuple(Field("objectId", &Self::objectId),
                               Field("position", &Self::position),
                               Field("rotation", &Self::rotation), Field("scale", &Self::scale),
                               Field("active", &Self::active), Field("visible", &Self::visible),
                               Field("inGrid", &Self::inGrid), Field("stateId", &Self::stateId),
                               Field("trailingValue", &Self::trailingValue));
    }
};

// The object's four interned names and its objective key.
class CObjectNamesRecord final : public CAttributeRecordOf<CObjectNamesRecord, 243371522> {
public:
    std::string objectiveQuestName;
    std::string objectiveName;
    std::string questName;
    std::string fourthName;
    int32_t objectiveKey = 0;

    static constexpr auto Fields() {
        return std::make_tuple(
            Field("objectiveQuestName", &Self::objectiveQuestName),
            Field("objectiveName", &Self::objectiveName), Field("questName", &Self::questName),
            Field("fourthName", &Self::fourthName), Field("objectiveKey", &Self::objectiveKey));
    }
};

// Behaviour-graph files, each nested in the one before; the bool sets object
// flag 2.
class CBehaviourGraphsRecord final : public CAttributeRecordOf<CBehaviourGraphsRecord, 295872624> {
public:
    std::vector<std::string> graphFiles;
    bool setsFlag2 = false;

    static constexpr auto Fields() {
        return std::make_tuple(Field("graphFiles", &Self::graphFiles),
                               Field("setsFlag2", &Self::setsFlag2));
    }
};

class CModelRecord final : public CAttributeRecordOf<CModelRecord, 1387399> {
public:
    std::string modelName;
    bool skipModelLoad = false;
    std::vector<std::string> alternativeModels;
    bool randomModel = false;

    static constexpr auto Fields() {
        return std::make_tuple(Field("modelName", &Self::modelName),
                               Field("skipModelLoad", &Self::skipModelLoad),
                               Field("alternativeModels", &Self::alternativeModels),
                               Field("randomModel", &Self::randomModel));
    }
};

class CObjectEffectsRecord final : public CAttributeRecordOf<CObjectEffectsRecord, 748764166> {
public:
    std::string effectName;
    std::string nodeEffectName;
    int32_t value = 0;  // not consulted
    std::string text;   // not consulted
    bool playOnActivate = false;
    bool lastFlag = false;  // not consulted

    static constexpr auto Fields() {
        return std::make_tuple(
            Field("effectName", &Self::effectName), Field("nodeEffectName", &Self::nodeEffectName),
            Field("value", &Self::value), Field("text", &Self::text),
            Field("playOnActivate", &Self::playOnActivate), Field("lastFlag", &Self::lastFlag));
    }
};

// The combat component's starting values.
class CCombatRecord final : public CAttributeRecordOf<CCombatRecord, 231030292> {
public:
    // Maximum hit points, team, alert group and alert radius, in stream order.
    std::array<int32_t, 4> values{};
    // Whether the object can be hit.
    bool flag = false;

    int32_t MaxHp() const { return values[0]; }
    int32_t Team() const { return values[1]; }
    int32_t Group() const { return values[2]; }
    int32_t AlertRadius() const { return values[3]; }
    bool Hittable() const { return flag; }

    static constexpr auto Fields() {
        return std::make_tuple(Field("values", &Self::values), Field("flag", &Self::flag));
    }
};

// Kind 1 makes the cross-fading animation component, any other kind the
// ordinary one.
class CAnimationComponentRecord final
    : public CAttributeRecordOf<CAnimationComponentRecord, 257920253> {
public:
    std::string animationFile;
    std::string defaultClip;
    int32_t kind = 0;

    static constexpr auto Fields() {
        return std::make_tuple(Field("animationFile", &Self::animationFile),
                               Field("defaultClip", &Self::defaultClip),
                               Field("kind", &Self::kind));
    }
};

class CSoundComponentRecord final : public CAttributeRecordOf<CSoundComponentRecord, 397182239> {
public:
    std::array<std::string, 3> sounds;

    static constexpr auto Fields() { return std::make_tuple(Field("sounds", &Self::sounds)); }
};

// The motion component's body. The first three flags set object flags 8, 16
// and 32; only the low 16 bits of group and mask are used.
class CMotionComponentRecord final : public CAttributeRecordOf<CMotionComponentRecord, 916440941> {
public:
    int32_t bodyKind = 0;
    int32_t shapeKind = 0;
    std::array<float, 3> size{};
    bool setsFlag8 = false;
    bool setsFlag16 = false;
    bool setsFlag32 = false;
    bool scaleMeshShape = false;
    int32_t collisionGroup = 0;
    int32_t collisionMask = 0;

    static constexpr auto Fields() {
        return std::make_tuple(
            Field("bodyKind", &Self::bodyKind), Field("shapeKind", &Self::shapeKind),
            Field("size", &Self::size), Field("setsFlag8", &Self::setsFlag8),
            Field("setsFlag16", &Self::setsFlag16), Field("setsFlag32", &Self::setsFlag32),
            Field("scaleMeshShape", &Self::scaleMeshShape),
            Field("collisionGroup", &Self::collisionGroup),
            Field("collisionMask", &Self::collisionMask));
    }
};

// The root object classes' stored value.
class CAttributeRecord1537737633 final
    : public CAttributeRecordOf<CAttributeRecord1537737633, 1537737633> {
public:
    int32_t value = 0;

    static constexpr auto Fields() { return std::make_tuple(Field("value", &Self::value)); }
};
