// The visual manager's spark effects (copies of particle-effect templates),
// the effect definitions they share with scene-file effects, the handle
// counter, binding and the effect trace.
#include "visual_effects.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <limits>
#include <vector>

#include "param_block.h"
#include "param_group_set.h"
#include "vertix/io/read_file.h"
#include "vertix/logger.h"
#include "vertix/scene/camera_scene_node.h"
#include "vertix/scene/scene_manager.h"
#include "visual_manager.h"

namespace core = vertix::core;
namespace scene = vertix::scene;

namespace {

// Handles are process-wide: a handle given out is never given again while
// the run lasts, whichever manager instance plays.
int32_t gLastEffectHandle = 0;

// Keeps the sink in a function-local static, so it is constructed on first use, even if that
// happens during static initialization elsewhere. It stays empty until SetGameDebugLogSink fills
// it.
GameDebugLogSink& DebugLogSink() {
    static GameDebugLogSink sink;
    return sink;
}

constexpr float kNearOrigin = 1e-6f;
// Half the edge of the cube around the hero that UpdateHazards tests on all three axes.
constexpr float kHeroHalfSize = 170.0f;
constexpr float kHazardDamage = 10.0f;
// Serves both as the wait between two hits and as the armed value: a counter at or above it allows
// a hit at once.
constexpr float kHazardCooldownMs = 5000.0f;
// Marks a bound handle as a scene-file effect. Handles from NextEffectHandle are positive, so the
// top bit is free: scene-file handle 5 is stored as 0x80000005, while spark handle 5 stays 5.
constexpr uint32_t kBdaeBit = 0x80000000u;
// Each bound effect is played from inside its binder's play: a chain this
// long is a broken table, and following it further would only eat the stack.
constexpr size_t kMaxBindChain = 32;

// An origin position is taken as a transform that may not be computed yet, which makes the callers
// look at the host node instead.
bool NearOrigin(const core::vector3df& p) {
    return std::fabs(p.x) <= kNearOrigin && std::fabs(p.y) <= kNearOrigin &&
           std::fabs(p.z) <= kNearOrigin;
}

// Leaves out untouched when the key is absent or has another type, so the caller's default
// survives. The type is checked before three floats are copied from the payload.
bool ReadThreeFloats(const CParamBlock& group, const char* key, core::vector3df& out) {
    const int32_t offset = group.FindOffset(FixedString128(key));
    if (offset < 0 || group.TypeAt(offset) != kParamVector3d) {
        return false;
    }
    float values[3];
    std::memcpy(values, group.PayloadAt(offset), sizeof(values));
    out = core::vector3df(values[0], values[1], values[2]);
    return true;
}

}  // namespace

// ---- Services ----

void SetGameDebugLogSink(GameDebugLogSink sink) {
    DebugLogSink() = std::move(sink);
}

// Formats into a fixed buffer, so a line longer than 1023 characters is cut. The text goes to the
// sink if one is set, otherwise to the engine log.
void GameDebugLog(const char* format, ...) {
    char line[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof(line), format, args);
    va_end(args);
    if (DebugLogSink()) {
        DebugLogSink()(line);
    } else {
        // The finished line is passed as an argument, not as the format, so a percent sign in it
        // isn't interpreted again.
        vertix::logf(vertix::ELL_INFORMATION, "%s", line);
    }
}

// Copies the fields shared by both effect kinds, then converts two of them in place: FarHide from
// metres to centimetres and RemoveLevel to its inverse. The conversion must run once per freshly
// reset definition, or the values would be converted again.
void ReadEffectDefinition(const CParamBlock& group, SEffectDefinition& definition) {
    group.GetInt(FixedString128("RemoveLevel"), definition.level);
    group.GetInt(FixedString128("FarHide"), definition.farHideCm);
    group.GetInt(FixedString128("RangeType"), definition.rangeType);
    group.GetInt(FixedString128("RangeRadius"), definition.rangeRadius);
    group.GetInt(FixedString128("DamageType"), definition.damageType);
    group.GetBool(FixedString128("UseForBossMission"), definition.useForBossMission);
    group.GetString(FixedString128("QJ_Sfx"), definition.soundName);
    group.GetInt(FixedString128("QJ_SoundActiveDis"), definition.soundActiveDistance);
    group.GetBool(FixedString128("ClipOff"), definition.clipOff);
    group.GetInt(FixedString128("RenderLayer"), definition.renderLayer);
    group.GetString(FixedString128("BindEffect"), definition.bindEffect);
    // The file's numbers are not trusted to stay in range: metres beyond
    // what centimetres can hold mean "never hidden" rather than a wrap.
    const int64_t farHide = static_cast<int64_t>(definition.farHideCm) * 100;
    // A FarHide of 25 becomes 2500. A value of 30000000 would be 3000000000, which doesn't fit in
    // 32 bits, and is held at 2147483647.
    definition.farHideCm = static_cast<int32_t>(
        std::clamp<int64_t>(farHide, std::numeric_limits<int32_t>::min(),
                            std::numeric_limits<int32_t>::max()));
    // Inverts the scale, so a higher RemoveLevel drops out earlier: 1 gives level 2, which
    // ReadDefinition accepts while mRemoveLevel is at most 2. The 64-bit subtraction keeps extreme
    // file values from overflowing.
    definition.level = static_cast<int32_t>(std::clamp<int64_t>(
        3 - static_cast<int64_t>(definition.level), std::numeric_limits<int32_t>::min(),
        std::numeric_limits<int32_t>::max()));
}

// Tests only for a dot followed by four characters, with at least one character before it.
// "a.bdae" passes; "a.xml" is too short, and "abc.xml" has its dot in another place. The extension
// itself isn't compared.
bool IsBdaeEffectName(const std::string& name) {
    return name.size() >= 6 && name[name.size() - 5] == '.';
}

// ---- Definitions and handles ----

CParamGroupSet& CVisualManager::GetEffectDefinitions() {
    // One table for the whole process, shared by all manager instances and created on first use.
    static CParamGroupSet definitions;
    return definitions;
}

void CVisualManager::LoadEffectDefinitions(vertix::io::IReadFile* file) {
    if (file != nullptr) {
        GetEffectDefinitions().LoadFromXml(file);
    }
}

int32_t CVisualManager::GetLastEffectHandle() {
    return gLastEffectHandle;
}

void CVisualManager::SetLastEffectHandle(int32_t handle) {
    gLastEffectHandle = handle;
}

// The counter wraps to 1 after the largest handle, so a long run never
// gives out 0 or a negative handle, and skips a handle that still names a
// live effect.
int32_t CVisualManager::NextEffectHandle() const {
    // Only proposes a handle. The caller must store it in gLastEffectHandle and register its
    // instance before it plays a bound effect. Both maps are checked because spark and scene-file
    // effects share one number range.
    int32_t handle = gLastEffectHandle;
    do {
        handle = handle >= std::numeric_limits<int32_t>::max() ? 1 : handle + 1;
    } while (mSparks.count(handle) != 0 || mBdaes.count(handle) != 0);
    return handle;
}

// Returns null without a scene, so callers must be ready for a missing parent.
scene::ISceneNode* CVisualManager::SceneRoot() const {
    return mScene != nullptr ? mScene->getRootSceneNode() : nullptr;
}

// Resets the outputs to defaults, overlays the table's values and returns whether the effect's
// level is high enough for mRemoveLevel. The template name, loop flag and box are read from the
// table for sparks only.
bool CVisualManager::ReadDefinition(const std::string& name, bool spark,
                                    SEffectDefinition& definition, std::string& templateName,
                                    bool& loop, core::aabbox3df& box) {
    definition = SEffectDefinition();
    // Without a QJ_Name in the table, the effect's own name is the template name.
    templateName = name;
    // The default box is a cube with an edge of 160 around the origin. MinEdge and MaxEdge replace
    // its corners independently.
    box = core::aabbox3df(-80.0f, -80.0f, -80.0f, 80.0f, 80.0f, 80.0f);
    CParamGroupSet& table = GetEffectDefinitions();
    // With an empty table the defaults stand. Otherwise an unknown name gets a group created for
    // it, so this lookup can add to the shared table.
    if (!table.Groups().empty()) {
        const CParamBlock& group = table.GetOrCreateGroup(name);
        if (spark) {
            group.GetString(FixedString128("QJ_Name"), templateName);
            int32_t loopValue = 0;
            // A loop setting in the table overrides what the caller asked for; without one, the
            // caller's value stays.
            if (group.GetInt(FixedString128("QJ_Loop"), loopValue)) {
                loop = loopValue != 0;
            }
        }
        ReadEffectDefinition(group, definition);
        if (spark) {
            ReadThreeFloats(group, "MinEdge", box.minEdge);
            ReadThreeFloats(group, "MaxEdge", box.maxEdge);
        }
    }
    return definition.level >= mRemoveLevel;
}

// Without a sound service the emitter comes back empty, and the effect plays on silently.
sonmo::EmitterHandle CVisualManager::PlayEffectSound(const std::string& name,
                                                     const core::vector3df& position) {
    if (mEffectSound == nullptr) {
        return sonmo::EmitterHandle();
    }
    return mEffectSound->PlaySound(name, position, nullptr, true, true);
}

// Resets the caller's emitter through the reference. UpdateEffectSound relies on that, since it
// restarts a sound only when the emitter is empty.
void CVisualManager::StopEffectSound(sonmo::EmitterHandle& emitter) {
    if (mEffectSound != nullptr) {
        mEffectSound->StopSound(emitter);
    }
    emitter = sonmo::EmitterHandle();
}

// Starts the sound of a shown effect within reach and stops it otherwise.
// A stopped emitter is let go, so the sound starts again when the camera
// comes back.
void CVisualManager::UpdateEffectSound(const std::string& soundName, bool shown, float distance,
                                       int32_t activeDistance, const core::vector3df& point,
                                       sonmo::EmitterHandle& emitter) {
    // The limit itself is within reach. The two branches below act only on a change, so a sound
    // already playing isn't started a second time.
    const bool inReach = distance <= static_cast<float>(activeDistance);
    if (shown && inReach && emitter.IsEmpty()) {
        emitter = PlayEffectSound(soundName, point);
    } else if ((!shown || !inReach) && !emitter.IsEmpty()) {
        StopEffectSound(emitter);
    }
}

// Plays the effect named by a definition's BindEffect entry along with its binder, on the same
// node or at the same position. boundHandle is written only on success, so the callers' initial 0
// keeps meaning "nothing bound".
void CVisualManager::BindEffect(const std::string& bound, scene::ISceneNode* node,
                                const core::vector3df& position, int32_t farHideCm,
                                int32_t& boundHandle) {
    if (bound.empty()) {
        return;
    }
    if (mBindChain.size() >= kMaxBindChain) {
        vertix::logf(vertix::ELL_WARNING,
                     "effects: \"%s\" is bound %zu effects deep; the chain stops there",
                     bound.c_str(), mBindChain.size());
        return;
    }
    // Example: A binds B and B binds A. When B asks for A the chain holds A and B, so the request
    // is dropped and both effects play once.
    for (const std::string& playing : mBindChain) {
        if (playing == bound) {
            vertix::logf(vertix::ELL_WARNING,
                         "effects: \"%s\" is bound again by its own chain; the chain stops there",
                         bound.c_str());
            return;
        }
    }
    const bool bdae = IsBdaeEffectName(bound);
    int32_t handle = -1;
    if (node != nullptr) {
        // Bound effects are requested as looping, so a scene-file one gets no end callback and
        // lives until its binder stops it. A spark can still be made one-shot by its own table
        // entry.
        handle = bdae ? PlayEffectOnNode(bound, node, 1) : PlaySparkOnNode(bound, node, true);
    } else {
        handle = bdae ? PlayBdaeEffect(bound, position, 1) : PlayEffect(bound, position, true);
    }
    // A bound effect that fails to play doesn't fail its binder.
    if (handle < 1) {
        return;
    }
    boundHandle = bdae ? static_cast<int32_t>(static_cast<uint32_t>(handle) | kBdaeBit) : handle;
    // The binder's distance limit replaces the bound effect's own, so both use the same limit.
    // Without a limit on the binder, the bound effect keeps its own.
    if (farHideCm >= 1) {
        if (bdae) {
            auto it = mBdaes.find(handle);
            if (it != mBdaes.end()) {
                it->second.farHideCm = farHideCm;
            }
        } else {
            auto it = mSparks.find(handle);
            if (it != mSparks.end()) {
                it->second.farHideCm = farHideCm;
            }
        }
    }
}

// The top bit selects the kind and is masked off to get the real handle back: 0x80000005 stops
// scene-file effect 5. A handle whose effect has already ended is ignored by the stop calls.
void CVisualManager::StopBoundEffect(int32_t boundHandle) {
    if (boundHandle == 0) {
        return;
    }
    if ((static_cast<uint32_t>(boundHandle) & kBdaeBit) != 0) {
        StopBdaeEffect(static_cast<int32_t>(static_cast<uint32_t>(boundHandle) & ~kBdaeBit));
    } else {
        StopEffect(boundHandle);
    }
}

void CVisualManager::ShowBoundEffect(int32_t boundHandle, bool show) {
    if (boundHandle == 0) {
        return;
    }
    if ((static_cast<uint32_t>(boundHandle) & kBdaeBit) != 0) {
        ShowBdaeEffect(static_cast<int32_t>(static_cast<uint32_t>(boundHandle) & ~kBdaeBit),
                       show);
    } else {
        ShowEffect(boundHandle, show);
    }
}

// ---- Spark effects ----

namespace {

// Holds a name on the binding chain for the length of one play request.
class CBindChainEntry {
public:
    // Keeps a reference to the chain, so the vector must outlive the entry. Entries nest with the
    // calls, which is why removing the last element always removes this entry's name.
    CBindChainEntry(std::vector<std::string>& chain, const std::string& name) : mChain(chain) {
        mChain.push_back(name);
    }
    ~CBindChainEntry() { mChain.pop_back(); }
    // A copy would pop a second name when destroyed, so copying is ruled out.
    CBindChainEntry(const CBindChainEntry&) = delete;
    CBindChainEntry& operator=(const CBindChainEntry&) = delete;

private:
    std::vector<std::string>& mChain;
};

}  // namespace

int32_t CVisualManager::PlayEffect(const std::string& name, const core::vector3df& position,
                                   bool loop) {
    return PlaySpark(name, nullptr, position, loop);
}

int32_t CVisualManager::PlaySparkOnNode(const std::string& name, scene::ISceneNode* node,
                                        bool loop) {
    // An effect that should hang under a node has nowhere to go without one.
    if (node == nullptr) {
        return -1;
    }
    return PlaySpark(name, node, core::vector3df(), loop);
}

// Reads the definition, copies the template, attaches the copy, registers it and last plays the
// bound effect. Returns a positive handle, or -1 if the level is too low, there is no library or
// the template is unknown.
int32_t CVisualManager::PlaySpark(const std::string& name, scene::ISceneNode* node,
                                  const core::vector3df& position, bool loop) {
    CBindChainEntry chainEntry(mBindChain, name);
    SEffectDefinition definition;
    std::string templateName;
    core::aabbox3df box;
    // loop is this function's own copy, passed by reference so that the table's QJ_Loop can
    // replace it.
    if (!ReadDefinition(name, true, definition, templateName, loop, box)) {
        return -1;
    }
    if (mEffectLibrary == nullptr) {
        return -1;
    }
    std::shared_ptr<ISparkEffect> effect = mEffectLibrary->CreateEffect(templateName);
    if (!effect) {
        return -1;
    }
    SSparkInstance instance;
    if (!definition.soundName.empty()) {
        instance.soundName = definition.soundName;
        if (definition.soundActiveDistance >= 1) {
            instance.soundActiveDistance = definition.soundActiveDistance;
        }
        // The sound starts regardless of the camera's distance; the next UpdateSparkEffects with
        // an active camera stops it if it is out of reach.
        instance.emitter =
            PlayEffectSound(definition.soundName, node != nullptr ? node->getSortPosition()
                                                                  : position);
    }
    scene::ISceneNode* effectNode = effect->GetNode();
    if (node != nullptr) {
        effect->SetParent(node);
    } else {
        // A free effect hangs under the scene root. Its transform is recomputed at once, so its
        // absolute position can be read before the next scene update.
        effect->SetParent(SceneRoot());
        if (effectNode != nullptr) {
            effectNode->setPosition(position);
            effectNode->recomputeAbsoluteTransform(true, true);
        }
    }
    instance.loop = loop;
    effect->SetEmissionScale(mParticleRatio);
    effect->SetBox(box);
    instance.farState = 0;
    if (node != nullptr) {
        // The host is kept by reference so the effect can be attached to it again after being
        // hidden. For a free effect host stays empty, which later means the scene root.
        instance.host = NodeRef(node);
        node->recomputeAbsoluteTransform(true, true);
    }
    instance.effect = std::move(effect);
    instance.farHideCm = definition.farHideCm;
    instance.rangeType = definition.rangeType;
    instance.rangeRadius = definition.rangeRadius;
    instance.damageType = definition.damageType;
    instance.useForBossMission = definition.useForBossMission;

    const int32_t handle = NextEffectHandle();
    // Stored before BindEffect, which draws the next handle from the same counter.
    gLastEffectHandle = handle;
    mSparks.emplace(handle, std::move(instance));

    int32_t boundHandle = 0;
    BindEffect(definition.bindEffect, node, position, definition.farHideCm, boundHandle);
    // Looked up again because the nested play may have added entries to this map.
    auto it = mSparks.find(handle);
    if (it != mSparks.end()) {
        it->second.boundHandle = boundHandle;
    }
    return handle;
}

// Detaches and releases the effect but doesn't stop its sound or its bound effect. StopEffect must
// do the first before this call, while the emitter is still known, and the second with a copy of
// boundHandle.
void CVisualManager::DestroySpark(SSparkInstance& instance) {
    instance.loop = false;
    instance.farHideCm = 0;
    instance.farState = 0;
    instance.boundHandle = 0;
    instance.host.reset();
    instance.emitter = sonmo::EmitterHandle();
    instance.soundName.clear();
    if (instance.effect) {
        instance.effect->SetParent(nullptr);
    }
    instance.effect.reset();
}

void CVisualManager::StopEffect(int32_t handle) {
    auto it = mSparks.find(handle);
    if (it == mSparks.end()) {
        return;
    }
    // Taken out first: stopping the bound effect changes the maps.
    SSparkInstance instance = std::move(it->second);
    mSparks.erase(it);
    if (!instance.soundName.empty()) {
        StopEffectSound(instance.emitter);
    }
    const int32_t bound = instance.boundHandle;
    DestroySpark(instance);
    StopBoundEffect(bound);
}

// Hiding also pauses the effect and detaches it from the scene. Showing attaches it to its host,
// or to the scene root when it has none. The bound effect is switched along with it.
void CVisualManager::ShowEffect(int32_t handle, bool show) {
    auto it = mSparks.find(handle);
    if (it == mSparks.end()) {
        return;
    }
    SSparkInstance& instance = it->second;
    instance.shown = show;
    if (instance.effect) {
        instance.effect->SetVisible(show);
        instance.effect->SetPaused(!show);
        instance.effect->SetParent(
            show ? (instance.host ? instance.host.get() : SceneRoot()) : nullptr);
    }
    ShowBoundEffect(instance.boundHandle, show);
}

void CVisualManager::SetEffectScale(int32_t handle, const core::vector3df& scale) {
    auto it = mSparks.find(handle);
    if (it == mSparks.end()) {
        return;
    }
    // For an effect on a host the host node itself is scaled; only a free effect has its own node
    // scaled. SetEffectRotation, by contrast, turns the effect's own node in both cases.
    if (it->second.host) {
        it->second.host->setScale(scale);
    } else if (it->second.effect && it->second.effect->GetNode() != nullptr) {
        it->second.effect->GetNode()->setScale(scale);
    }
}

void CVisualManager::SetEffectRotation(int32_t handle, const core::quaternion& rotation) {
    auto it = mSparks.find(handle);
    if (it != mSparks.end() && it->second.effect && it->second.effect->GetNode() != nullptr) {
        it->second.effect->GetNode()->setRotation(rotation);
    }
}

void CVisualManager::SetEffectScaleWithParent(int32_t handle, bool on) {
    auto it = mSparks.find(handle);
    if (it != mSparks.end() && it->second.effect) {
        it->second.effect->SetScaleWithParent(on);
    }
}

// An unknown or already stopped handle counts as one-shot.
bool CVisualManager::IsEffectOneShot(int32_t handle) const {
    auto it = mSparks.find(handle);
    if (it == mSparks.end() || !it->second.effect) {
        return true;
    }
    return it->second.effect->IsOneShot();
}

// Restarts or removes finished effects, updates sound and distance hiding, then runs the hazards.
// Without an active camera it returns after the first step, so the hazards don't run either.
void CVisualManager::UpdateSparkEffects(float elapsedMs) {
    // Stopping erases from the map, so the handles are gathered first and stopped after the walk.
    std::vector<int32_t> ended;
    for (auto& [handle, instance] : mSparks) {
        if (!instance.effect || !instance.effect->IsFinished()) {
            continue;
        }
        if (instance.loop) {
            instance.effect->Restart(true);
        } else {
            ended.push_back(handle);
        }
    }
    for (int32_t handle : ended) {
        StopEffect(handle);
    }

    scene::ICameraSceneNode* camera = mScene != nullptr ? mScene->getActiveCamera() : nullptr;
    if (camera == nullptr) {
        return;
    }
    const core::vector3df c = camera->getSortPosition();
    for (auto& [handle, instance] : mSparks) {
        const bool farHides = instance.loop && instance.farHideCm >= 1;
        if (instance.soundName.empty() && !farHides) {
            continue;
        }
        scene::ISceneNode* node = instance.effect ? instance.effect->GetNode() : nullptr;
        core::vector3df p = node != nullptr ? node->getSortPosition() : core::vector3df();
        // When the effect's node reports the origin, the host's freshly computed position stands
        // in for it.
        if (NearOrigin(p) && instance.host) {
            instance.host->recomputeAbsoluteTransform(true, true);
            p = instance.host->getSortPosition();
        }
        if (!instance.soundName.empty()) {
            UpdateEffectSound(instance.soundName, instance.shown, p.getDistanceFrom(c),
                              instance.soundActiveDistance, p, instance.emitter);
        }
        if (farHides && instance.effect) {
            // Hiding measures distance in the x-y plane only, while the sound above uses the full
            // distance. With the camera 3000 above an effect and a limit of 2500, the plane
            // distance is 0 and the effect stays visible.
            const float dx = p.x - c.x;
            const float dy = p.y - c.y;
            const float d = std::sqrt(dx * dx + dy * dy);
            if (d > static_cast<float>(instance.farHideCm)) {
                // farState makes each change happen once: 0 is undecided, -1 hidden by distance, 1
                // shown. An effect hidden through ShowEffect isn't brought back here, because
                // shown must be true.
                if (instance.farState != -1) {
                    instance.farState = -1;
                    instance.effect->SetVisible(false);
                    instance.effect->SetPaused(true);
                    instance.effect->SetParent(nullptr);
                }
            } else if (instance.farState != 1 && instance.shown) {
                instance.farState = 1;
                instance.effect->SetVisible(true);
                instance.effect->SetPaused(false);
                instance.effect->SetParent(instance.host ? instance.host.get() : SceneRoot());
            }
        }
    }
    UpdateHazards(elapsedMs);
}

// A hazard hurts the hero at once on entering and then once per cooldown
// while the hero stays inside; leaving re-arms the immediate hit.
void CVisualManager::UpdateHazards(float elapsedMs) {
    core::vector3df h;
    // Without a target or a hero position nothing changes, not even the cooldown.
    if (mHazardTarget == nullptr || !mHazardTarget->GetHeroPosition(h)) {
        return;
    }
    // With no effects there is nothing to stand in, so the next hazard may hit at once.
    if (mSparks.empty()) {
        mHazardCooldownMs = kHazardCooldownMs;
        return;
    }
    const int32_t bossBattle = mHazardTarget->GetBossBattle();
    bool hit = false;
    int32_t hitType = 0;
    for (auto& [handle, instance] : mSparks) {
        // Only effects with both a range type and a damage type are hazards. During a boss battle,
        // those not marked for it are passed over.
        if (instance.rangeType < 1 || instance.damageType < 1 ||
            (!instance.useForBossMission && bossBattle > 0)) {
            continue;
        }
        scene::ISceneNode* node = instance.effect ? instance.effect->GetNode() : nullptr;
        core::vector3df p = node != nullptr ? node->getSortPosition() : core::vector3df();
        if (NearOrigin(p) && instance.host) {
            p = instance.host->getSortPosition();
        }
        // Range type 1, the box test below, is the only one that can hit.
        if (instance.rangeType != 1) {
            continue;
        }
        const float r = static_cast<float>(instance.rangeRadius);
        // Two axis-aligned boxes overlap when they do so on all three axes, touching included.
        // With radius 100 and the hazard at x = 0, the hero is reached on that axis from x = -270
        // to 270.
        const bool overlaps = p.x - r <= h.x + kHeroHalfSize && p.x + r >= h.x - kHeroHalfSize &&
                              p.y - r <= h.y + kHeroHalfSize && p.y + r >= h.y - kHeroHalfSize &&
                              p.z - r <= h.z + kHeroHalfSize && p.z + r >= h.z - kHeroHalfSize;
        if (overlaps) {
            hit = true;
            // Overlapping hazards don't add up: there is one hit per cooldown, with the damage
            // type of the last one found in the walk.
            hitType = instance.damageType;
        }
    }
    // Example with steps of 1000 ms: an armed counter hits in the first step and ends it at 1000.
    // It reaches 5000 after the fifth step, so the second hit falls in the sixth.
    if (hit && mHazardCooldownMs >= kHazardCooldownMs) {
        mHazardTarget->ApplyHit(hitType, kHazardDamage);
        mHazardCooldownMs = 0.0f;
    }
    if (hit) {
        mHazardCooldownMs += elapsedMs;
    } else {
        mHazardCooldownMs = kHazardCooldownMs;
    }
}

// Leaving a level stops each effect as StopEffect would, so no sound keeps
// playing and no bound scene-file effect stays behind in the scene.
void CVisualManager::ClearSparkEffects() {
    // Takes the first entry anew each time, since a stop can also erase a bound spark and would
    // invalidate a running iterator.
    while (!mSparks.empty()) {
        StopEffect(mSparks.begin()->first);
    }
}

void CVisualManager::LoadEffects() {
    if (mEffectLibrary != nullptr) {
        // The library receives the same level that ReadDefinition checks each effect against.
        mEffectLibrary->Load(mRemoveLevel);
    }
}

void CVisualManager::UnloadEffects() {
    if (mEffectLibrary != nullptr) {
        mEffectLibrary->Clear();
    }
}

// Writes both effect maps to the debug log, one line per effect with its node name and loop state.
// Entries without a node are left out, so the list can be shorter than the maps.
void CVisualManager::TraceEffectMemory() const {
    GameDebugLog("[VFX][TRACE] Memory SPARK List:");
    for (const auto& [handle, instance] : mSparks) {
        if (instance.effect && instance.effect->GetNode() != nullptr) {
            GameDebugLog("\t%s : %s", instance.effect->GetNode()->getName(),
                         instance.loop ? "loop" : "noloop");
        }
    }
    GameDebugLog("[VFX][TRACE] Memory BDAE List:");
    for (const auto& [handle, instance] : mBdaes) {
        if (instance.root) {
            GameDebugLog("\t%s : %s", instance.root->getName(),
                         instance.loop != 0 ? "loop" : "noloop");
        }
    }
}
