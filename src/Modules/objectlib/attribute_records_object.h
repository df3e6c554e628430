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

    template <class S = Self>
    static constexpr auto Fields() {
        return std::make_tuple(Field("objectId", &S::objectId), Field("position", &S::position),
                               Field("rotation", &S::rotation), Field("scale", &S::scale),
                               Field("active", &S::active), Field("visible", &S::visible),
                               Field("inGrid", &S::inGrid), Field("stateId", &S::stateId),
                               Field("trailingValue", &S::trailingValue));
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

    template <class S = Self>
    static constexpr auto Fields() {
        return std::make_tuple(
            Field("objectiveQuestName", &S::objectiveQuestName),
            Field("objectiveName", &S::objectiveName), Field("questName", &S::questName),
            Field("fourthName", &S::fourthName), Field("objectiveKey", &S::objectiveKey));
    }
};

// Behaviour-graph files, each nested in the one before; the bool sets object
// flag 2.
class CBehaviourGraphsRecord final : public CAttributeRecordOf<CBehaviourGraphsRecord, 295872624> {
public:
    std::vector<std::string> graphFiles;
    bool setsFlag2 = false;

    template <class S = Self>
    static constexpr auto Fields() {
        return std::make_tuple(Field("graphFiles", &S::graphFiles),
                               Field("setsFlag2", &S::setsFlag2));
    }
};

class CModelRecord final : public CAttributeRecordOf<CModelRecord, 1387399> {
public:
    std::string modelName;
    bool skipModelLoad = false;
    std::vector<std::string> alternativeModels;
    bool randomModel = false;

    template <class S = Self>
    static constexpr auto Fields() {
        return std::make_tuple(Field("modelName", &S::modelName),
                               Field("skipModelLoad", &S::skipModelLoad),
                               Field("alternativeModels", &S::alternativeModels),
                               Field("randomModel", &S::randomModel));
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

    template <class S = Self>
    static constexpr auto Fields() {
        return std::make_tuple(
            Field("effectName", &S::effectName), Field("nodeEffectName", &S::nodeEffectName),
            Field("value", &S::value), Field("text", &S::text),
            Field("playOnActivate", &S::playOnActivate), Field("lastFlag", &S::lastFlag));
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

    template <class S = Self>
    static constexpr auto Fields() {
        return std::make_tuple(Field("values", &S::values), Field("flag", &S::flag));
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

    template <class S = Self>
    static constexpr auto Fields() {
        return std::make_tuple(Field("animationFile", &S::animationFile),
                               Field("defaultClip", &S::defaultClip), Field("kind", &S::kind));
    }
};

class CSoundComponentRecord final : public CAttributeRecordOf<CSoundComponentRecord, 397182239> {
public:
    std::array<std::string, 3> sounds;

    template <class S = Self>
    static constexpr auto Fields() {
        return std::make_tuple(Field("sounds", &S::sounds));
    }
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

    template <class S = Self>
    static constexpr auto Fields() {
        return std::make_tuple(
            Field("bodyKind", &S::bodyKind), Field("shapeKind", &S::shapeKind),
            Field("size", &S::size), Field("setsFlag8", &S::setsFlag8),
            Field("setsFlag16", &S::setsFlag16), Field("setsFlag32", &S::setsFlag32),
            Field("scaleMeshShape", &S::scaleMeshShape),
            Field("collisionGroup", &S::collisionGroup), Field("collisionMask", &S::collisionMask));
    }
};

// The root object classes' stored value.
class CAttributeRecord1537737633 final
    : public CAttributeRecordOf<CAttributeRecord1537737633, 1537737633> {
public:
    int32_t value = 0;

    template <class S = Self>
    static constexpr auto Fields() {
        return std::make_tuple(Field("value", &S::value));
    }
};
