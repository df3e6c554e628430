// What the visual manager's played effects need from the libraries above and
// beside it, as small interfaces the application fills: the sound manager,
// the hero a hazard hurts, the particle-effect library whose templates spark
// effects copy, and the game's debug log the effect trace goes to. It also
// holds the effect-definition record that "sp.xml" tunes.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "sonmo/sonmo.h"
#include "vertix/core/aabbox3d.h"
#include "vertix/core/vector3d.h"

namespace vertix::scene {
class ISceneNode;
}
class CParamBlock;

// The sound manager as played effects use it.
class IEffectSoundPlayer {
public:
    virtual ~IEffectSoundPlayer() = default;
    // Starts a sound event at a world position (centimetres); empty when
    // nothing plays. `state` may be null.
    virtual sonmo::EmitterHandle PlaySound(const std::string& name,
                                           const vertix::core::vector3df& position,
                                           const char* state, bool replace,
                                           bool distanceCulling) = 0;
    // Stops the emitter when it still plays.
    virtual void StopSound(const sonmo::EmitterHandle& emitter) = 0;
};

// The hero as hazard effects see it.
class IEffectHazardTarget {
public:
    virtual ~IEffectHazardTarget() = default;
    // False while no hero exists.
    virtual bool GetHeroPosition(vertix::core::vector3df& position) const = 0;
    // The hero's boss-battle flag (1 while a boss battle runs).
    virtual int32_t GetBossBattle() const = 0;
    // Applies a hit with this hit type and damage to the hero's combat.
    virtual void ApplyHit(int32_t hitType, float damage) = 0;
};

// One copy of a particle-effect template, as a played spark effect drives it.
class ISparkEffect {
public:
    virtual ~ISparkEffect() = default;
    // The effect's node; null for an effect without one.
    virtual vertix::scene::ISceneNode* GetNode() const = 0;
    virtual void SetParent(vertix::scene::ISceneNode* parent) = 0;
    virtual void SetVisible(bool visible) = 0;
    virtual void SetPaused(bool paused) = 0;
    virtual void Restart(bool clear) = 0;
    virtual bool IsFinished() const = 0;
    virtual bool IsOneShot() const = 0;
    virtual void SetEmissionScale(float scale) = 0;
    virtual void SetScaleWithParent(bool on) = 0;
    virtual void SetBox(const vertix::core::aabbox3df& box) = 0;
};

// The particle-effect library: templates from the effect pack.
class ISparkEffectLibrary {
public:
    virtual ~ISparkEffectLibrary() = default;
    // Loads the pack at this detail level (0 richest).
    virtual void Load(int32_t detailLevel) = 0;
    virtual void Clear() = 0;
    // A fresh visible copy of the named template, null when there is none.
    virtual std::shared_ptr<ISparkEffect> CreateEffect(const std::string& name) = 0;
};

// The game's debug log: one printf-style line. Lines go to the installed
// sink, or to the engine's log while none is installed.
using GameDebugLogSink = std::function<void(const std::string&)>;
void SetGameDebugLogSink(GameDebugLogSink sink);
void GameDebugLog(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The tuning of one play request, read from its "sp.xml" group.
struct SEffectDefinition {
    int32_t level = 0;
    int32_t farHideCm = 30;
    int32_t rangeType = -1;
    int32_t rangeRadius = 0;
    int32_t damageType = -1;
    bool useForBossMission = false;
    bool clipOff = false;
    int32_t renderLayer = 0;
    std::string soundName;
    int32_t soundActiveDistance = -1;
    std::string bindEffect;
};

// Copies the group's keys into the definition, then turns "FarHide" metres
// into centimetres and "RemoveLevel" into the level (3 - RemoveLevel).
void ReadEffectDefinition(const CParamBlock& group, SEffectDefinition& definition);

// A bound effect's name names a scene-file effect when it ends in a
// four-letter extension: at least six characters with '.' fifth from the
// end.
bool IsBdaeEffectName(const std::string& name);
