/*
 * Runs one particle system as a scene node: each tick moves its timeline, births particles into a
 * pool, advances them and removes the dead, and each render pass turns the pool into vertices
 * drawn in a single call. The tick enters through advanceAnimation, which calls Update, then Emit,
 * then StartParticle for each birth; registerItem queues the node for render only while the pool
 * holds particles. The pool, the elapsed counters and the layer coordinates are the state these
 * paths share. CreateBuffers has to run before render can draw, because render stops early without
 * a vertex buffer. The order of the random draws is part of the behaviour: adding, dropping or
 * moving one changes the particles that follow.
 */
#include "particle_system_node.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "particle_random.h"
#include "vertix/core/rotate_towards.h"
#include "vertix/scene/camera_scene_node.h"
#include "vertix/scene/scene_culler.h"
#include "vertix/scene/scene_manager.h"
#include "vertix/scene/scene_node_animator.h"
#include "vertix/video/buffer.h"
#include "vertix/video/builtin_renderers.h"
#include "vertix/video/material.h"
#include "vertix/video/render_target.h"
#include "vertix/video/vertex_streams.h"
#include "vertix/video/video_driver.h"

using vertix::Ref;
using vertix::core::matrix4;
using vertix::core::vector3df;
namespace video = vertix::video;
namespace scene = vertix::scene;

namespace {

// The pack version the sprite cells follow; the effect library sets it when
// it reads a pack. Packs from 0x20015 on carry atlas regions.
uint32_t gParticlePackVersion = 0x20015;
constexpr uint32_t kAtlasRegionVersion = 0x20015;
constexpr double kDegToRad = 0.017453292519943295;

// min + draw mod (max − min) when they differ, else min; -1 bounds give -1
// or a value drawn from -1 up, as the timeline expects.
int32_t DrawSignedRange(int32_t minimum, int32_t maximum) {
    // Equal bounds take no draw at all, which also keeps the remainder below from dividing by
    // zero.
    if (minimum == maximum) {
        return minimum;
    }
    // The difference is taken in 64 bits because two int32 bounds can lie further apart than an
    // int32 holds. The maximum itself is not reached: bounds 10 and 15 give 10 to 14, and bounds
    // -1 and 5 give -1 to 4.
    const int64_t range = int64_t(maximum) - int64_t(minimum);
    return static_cast<int32_t>(int64_t(minimum) + int64_t(ParticleRandom()) % range);
}

// The particle limit: rate × lifetime / 1000 (unsigned, integer), scaled,
// truncated and clamped to 1..65535.
int32_t ParticleLimit(uint32_t rate, uint32_t lifetime, float scale) {
    // Integer division drops the fraction before the scale applies: rate 3 with lifetime 500 gives
    // 1500 / 1000 = 1, not 1.5.
    const uint32_t perSecond = (rate * lifetime) / 1000u;
    const float scaled = static_cast<float>(perSecond) * scale;
    // Written as a negated comparison so that a NaN scale also lands on 1. A limit of 0 is never
    // returned.
    if (!(scaled >= 1.0f)) {
        return 1;
    }
    // The upper clamp comes before the cast, since converting a float too large for int32_t is
    // undefined.
    if (scaled >= 65535.0f) {
        return 65535;
    }
    return static_cast<int32_t>(scaled);
}

// Blends one channel linearly and truncates it. The difference is signed, so the blend can run
// downwards too: 100 to 200 at s = 0.25 gives 125, and 200 to 100 at the same s gives 175.
uint8_t ColorChannel(uint8_t minimum, uint8_t maximum, float s) {
    const float value = float(minimum) + float(int32_t(maximum) - int32_t(minimum)) * s;
    if (value < 0.0f) {
        return 0;
    }
    if (value > 255.0f) {
        return 255;
    }
    return static_cast<uint8_t>(value);
}

// A 16-bit index buffer drawn over the quads: 4 vertices and 6 indices each.
uint32_t QuadIndexBase(uint32_t index, uint32_t vertexCount, uint32_t indexCount) {
    // Gives the first vertex of the quad an index belongs to: with 4 vertices and 6 indices, index
    // 13 is in quad 13 / 6 = 2, whose vertices start at 8.
    return vertexCount * (index / indexCount);
}

}  // namespace

// Leaves the node with a follow track, a particle limit and a drawn timeline, but without buffers;
// those come from CreateBuffers. DrawTimeline takes a random draw for each pair of bounds that
// differ, so where a node is constructed in a run can matter to later draws.
CParticleSystemSceneNode::CParticleSystemSceneNode(bool defaultEmitter, int32_t id,
                                                   const vector3df& position,
                                                   const vector3df& rotation,
                                                   const vector3df& scale)
    : ISceneNode(id, position, scene::eulerToQuaternion(rotation), scale) {
    sceneNode = this;
    for (float* atlas : mLayerAtlas) {
        // As UpdateFrameRects reads them, entries 0 and 2 bound the region across and entries 3
        // and 1 bound it the other way, so these defaults cover the whole texture: 1 − 0 in both
        // directions.
        const float defaults[6] = {0.0f, 1.0f, 1.0f, 0.0f, 1.0f, 0.0f};
        std::memcpy(atlas, defaults, sizeof defaults);
    }
    // An inverted box, with its minimum at the largest float and its maximum at the lowest,
    // contains nothing, so the first point merged into it sets both corners.
    mBox = vertix::core::aabbox3df(3.4028235e38f, 3.4028235e38f, 3.4028235e38f, -3.4028235e38f,
                                   -3.4028235e38f, -3.4028235e38f);
    if (defaultEmitter) {
        emitter = Ref<CParticleEmitter>(
            new CBoxEmitter(vector3df(0.0f, 0.0f, 0.0f), vector3df(0.0f, 0.0f, 0.0f)));
    }
    followTrack = std::make_unique<CScalar3KeyTrack>();
    for (int channel = 0; channel < 3; ++channel) {
        // The three channels start at 0 for a world-space system and at 1 otherwise, taken from
        // worldSpace as it stands during construction.
        followTrack->SetChannelValue(channel, worldSpace ? 0.0f : 1.0f);
    }
    // Works out to 30 × 1000 / 1000 = 30 particles before the emission scale.
    mMaxParticles = ParticleLimit(30u, 1000u, mEmissionScale);
    mPool.SetMaxParticles(mMaxParticles);
    DrawTimeline();
}

CParticleSystemSceneNode::~CParticleSystemSceneNode() {
    mPool.Clear();
    affectors.clear();
    mMaterial = nullptr;
    mStreams = nullptr;
    mVertexBuffer = nullptr;
    mIndexBuffer = nullptr;
    colorTrack.reset();
    sizeTrack.reset();
    velocityTrack.reset();
    followTrack.reset();
    mCues.clear();
    mAttachedScene = nullptr;
    emitter = nullptr;
}

// One value serves all nodes. UpdateFrameRects reads it when it runs, so cells computed before a
// change stay as they are until it runs again.
void CParticleSystemSceneNode::SetPackVersion(uint32_t version) {
    gParticlePackVersion = version;
}

uint32_t CParticleSystemSceneNode::GetPackVersion() {
    return gParticlePackVersion;
}

// ---- Scene-node operations ----

bool CParticleSystemSceneNode::registerItem(uint32_t item) {
    // A hidden or empty system queues nothing, yet still reports success to the caller.
    if (!isVisible() || mPool.GetCount() == 0) {
        return true;
    }
    if (auto* manager = getSceneManager()) {
        // Drawn with data 1: registration data 0 only refreshes the vertices.
        (void)item;
        manager->addToRenderPass(this, nullptr, mMaterial, 1, scene::ESNRP_AUTOMATIC, nullptr,
                                 getRenderingLayer());
    }
    return true;
}

// The absolute transform is refreshed before the visibility test, so it stays current on a hidden
// node. The particles and timers of a hidden node stand still, because Update is not reached. Time
// arrives in milliseconds and Update takes seconds.
void CParticleSystemSceneNode::advanceAnimation(float timeMs) {
    ISceneNode::recomputeAbsoluteTransform();
    if (!isVisible()) {
        return;
    }
    ISceneNode::advanceAnimation(timeMs);
    Update(timeMs * 0.001f);
}

void CParticleSystemSceneNode::acceptVisitor(scene::ISceneNodeVisitor& visitor) {
    visitor.visit(this, 0);
}

Ref<video::CMaterial> CParticleSystemSceneNode::getMaterial(uint32_t index) {
    (void)index;
    return mMaterial;
}

void* CParticleSystemSceneNode::getObjectOfType(vertix::core::STypeId id) {
    // Answers only for the scene-node interface: the node is a particle
    // system to the game, and nothing asks for it by its own class.
    return ISceneNode::getObjectOfType(id);
}

void CParticleSystemSceneNode::SetMaterial(const Ref<video::CMaterial>& material) {
    mMaterial = material;
}

// ---- Affector factories ----

Ref<CAttractionAffector> CParticleSystemSceneNode::CreateAttractionAffector(
    const vector3df& point, float speed, bool attract, bool affectX, bool affectY, bool affectZ) {
    return Ref<CAttractionAffector>(
        new CAttractionAffector(point, speed, attract, affectX, affectY, affectZ));
}

Ref<CForceAffector> CParticleSystemSceneNode::CreateForceAffector(const vector3df& force,
                                                                  float start, float end) {
    return Ref<CForceAffector>(new CForceAffector(force, start, end));
}

Ref<COrbitAffector> CParticleSystemSceneNode::CreateOrbitAffector(CParticleSystemState* pivotNode,
                                                                  const vector3df& minSpeed,
                                                                  const vector3df& maxSpeed,
                                                                  const vector3df& pivot,
                                                                  float start, float end) {
    // The node's own orbit affectors hold it uncounted: the node holds them.
    const bool own = pivotNode == nullptr || pivotNode == this;
    // A counted reference from the node's own affector back to the node would form a cycle in
    // which neither count reaches zero. A foreign pivot node is counted instead, so it lives as
    // long as the affector.
    return Ref<COrbitAffector>(
        new COrbitAffector(own ? this : pivotNode, !own, minSpeed, maxSpeed, pivot, start, end));
}

Ref<CSpinAffector> CParticleSystemSceneNode::CreateSpinAffector(int32_t minSpeed, int32_t maxSpeed,
                                                                float start, float end) {
    return Ref<CSpinAffector>(new CSpinAffector(minSpeed, maxSpeed, start, end));
}

// The factories above only build an affector; it takes effect once it is passed here.
// StartParticle runs the list in the order of adding, and an affector added twice runs twice.
void CParticleSystemSceneNode::AddAffector(const Ref<CParticleAffector>& affector) {
    if (affector != nullptr) {
        affectors.push_back(affector);
    }
}

// ---- Layers, tracks, sprite sheet ----

std::array<float, 4> CParticleSystemSceneNode::GetLayerRect(int32_t layer) const {
    // Entries 1 and 3 change places on the way out. A 4 by 2 sheet of an older pack is stored as
    // {0, 0.5, 0.25, 0} and comes back as {0, 0, 0.25, 0.5}.
    const float* t = layerCoords[ClampLayer(layer)];
    return {t[0], t[3], t[2], t[1]};
}

// Copies all six values in their stored order, so the caller's array needs room for six floats.
// Null is ignored.
void CParticleSystemSceneNode::GetLayerCoords(int32_t layer, float* out) const {
    if (out != nullptr) {
        std::memcpy(out, layerCoords[ClampLayer(layer)], 6 * sizeof(float));
    }
}

void CParticleSystemSceneNode::SetLayerRect(int32_t layer, const float rect[4]) {
    // Only the first four entries are replaced; the last two keep what they held.
    std::memcpy(layerCoords[ClampLayer(layer)], rect, 4 * sizeof(float));
    // Zero extra blocks with the force flag rebuilds existing buffers at the capacity they already
    // have.
    ReserveBuffers(0, true);
}

void CParticleSystemSceneNode::SetLayerCoords(int32_t layer, const float coords[6]) {
    std::memcpy(layerCoords[ClampLayer(layer)], coords, 6 * sizeof(float));
    ReserveBuffers(0, true);
}

// Only stores the region. The cells in layerCoords follow it when UpdateFrameRects next runs.
void CParticleSystemSceneNode::SetLayerAtlas(int32_t layer, const float atlas[6]) {
    std::memcpy(mLayerAtlas[ClampLayer(layer)], atlas, 6 * sizeof(float));
}

void CParticleSystemSceneNode::SetLayerCount(int32_t count) {
    // The layer arrays hold 16 entries; a particle's layer indexes them.
    layerCount = std::clamp(count, 1, kMaxLayers);
}

// Takes ownership of the track. Null is accepted and leaves the system without a size track.
void CParticleSystemSceneNode::SetSizeTrack(std::unique_ptr<CVector2KeyTrack> track,
                                            bool anchored) {
    sizeTrack = std::move(track);
    sizeAnchored = anchored;
}

// Unlike the size track, null is ignored here, so the track made in the constructor or set last
// stays in place.
void CParticleSystemSceneNode::SetFollowTrack(std::unique_ptr<CScalar3KeyTrack> track) {
    if (track != nullptr) {
        followTrack = std::move(track);
    }
}

// Stores the grid without recomputing the cells; UpdateFrameRects has to run afterwards for new
// column and row counts to show in layerCoords.
void CParticleSystemSceneNode::SetSpriteSheet(bool animated, uint8_t columns, uint8_t rows,
                                              int32_t cycle) {
    spriteAnimated = animated;
    spriteColumns = columns;
    spriteRows = rows;
    spriteCycle = cycle;
}

void CParticleSystemSceneNode::UpdateFrameRects() {
    // A grid of 0 columns or rows would divide by 0: such a sheet shows its
    // whole region as one cell.
    const float columns = spriteColumns != 0 ? float(spriteColumns) : 1.0f;
    const float rows = spriteRows != 0 ? float(spriteRows) : 1.0f;
    for (int32_t layer = 0; layer < layerCount && layer < kMaxLayers; ++layer) {
        float* t = layerCoords[layer];
        // Packs before atlas regions cut the cell from the whole texture: 4 columns and 2 rows
        // give {0, 0.5, 0.25, 0}. Entries 4 and 5 are left alone on both paths.
        if (gParticlePackVersion < kAtlasRegionVersion) {
            t[0] = 0.0f;
            t[1] = 1.0f / rows;
            t[2] = 1.0f / columns;
            t[3] = 0.0f;
            continue;
        }
        const float* r = mLayerAtlas[layer];
        float w = r[2] - r[0];
        float h = r[1] - r[3];
        // A width that is only rounding noise becomes exactly 0. The test uses the magnitude, so a
        // region running from right to left keeps its negative width.
        if (std::fabs(w) <= 1e-6f) {
            w = 0.0f;
        }
        if (std::fabs(h) <= 1e-6f) {
            h = 0.0f;
        }
        // The result is the region's first cell. Region {0.5, 1, 1, 0.5} has width and height 0.5,
        // so 4 columns and 2 rows give 0.5 to 0.625 across and 0.5 to 0.75 the other way.
        t[0] = r[0];
        t[2] = r[0] + w / columns;
        t[3] = r[3];
        t[1] = r[3] + h / rows;
    }
}

// ---- Particle limit and timeline ----

void CParticleSystemSceneNode::ApplyParticleLimit() {
    mPool.SetMaxParticles(mMaxParticles);
}

void CParticleSystemSceneNode::SetEmissionScale(float scale) {
    mEmissionScale = scale;
    // The limit covers the highest rate held for the longest lifetime: rate 50 and lifetime 2000
    // give 100 particles, and a scale of 0.5 brings that to 50.
    mMaxParticles = ParticleLimit(mMaxEmitRate, static_cast<uint32_t>(mMaxLifetime), scale);
    ApplyParticleLimit();
}

// The duration is drawn before the pause, and exchanging them would give each the other's random
// value. Bounds that are both -1 yield -1 without a draw.
void CParticleSystemSceneNode::DrawTimeline() {
    mChosenDuration = DrawSignedRange(mMinDuration, mMaxDuration);
    mChosenPause = DrawSignedRange(mMinRepeatPause, mMaxRepeatPause);
}

// Rewinds the timers and refreshes the limit but leaves live particles, the emission accumulator
// and the pending burst alone; Restart is the call that starts emission afresh.
void CParticleSystemSceneNode::ResetTimelineAndLimit() {
    mElapsedEmission = 0;
    mElapsedPause = 0;
    mElapsedDelay = 0;
    DrawTimeline();
    // A lifetime of -1 would turn into 4294967295 as an unsigned value and make the product
    // meaningless, so the limit in force is kept.
    if (mMaxLifetime != -1) {
        mMaxParticles =
            ParticleLimit(mMaxEmitRate, static_cast<uint32_t>(mMaxLifetime), mEmissionScale);
    }
    ApplyParticleLimit();
}

// Hidden nodes count as finished. Otherwise live particles, an unexpired duration or a repeat
// pause each keep the system going: a duration of 2000 with 1990 elapsed is still running, while
// at 2010 with an empty pool and no repeat it is done.
bool CParticleSystemSceneNode::IsFinished() const {
    if (!isVisible()) {
        return true;
    }
    const bool repeats = mMinRepeatPause != -1 && mMaxRepeatPause != -1;
    return !(mPool.GetCount() > 0 || mChosenDuration >= mElapsedEmission || repeats);
}

// One-shot means that both duration bounds are set and at least one pause bound is -1, the same
// condition under which Update never restarts the system.
bool CParticleSystemSceneNode::IsOneShot() const {
    return mMinDuration != -1 && mMaxDuration != -1 &&
           (mMinRepeatPause == -1 || mMaxRepeatPause == -1);
}

void CParticleSystemSceneNode::EnableAttachedAnimators(bool enabled) {
    // The scene's animated flag is what lets its animators run: clearing it
    // freezes every animator of the node at once.
    if (mAttachedScene != nullptr) {
        mAttachedScene->setFlag(scene::ESNF_ANIMATED, enabled);
    }
}

void CParticleSystemSceneNode::ResetAttachedAnimators() {
    if (mAttachedScene == nullptr) {
        return;
    }
    // Animators have to be running again before they are rewound, as an earlier pause may have
    // cleared the flag.
    EnableAttachedAnimators(true);
    for (const Ref<scene::ISceneNodeAnimator>& animator : mAttachedScene->getAnimators()) {
        // Animators without a playback controller are passed over and keep their own time.
        if (Ref<scene::IPlaybackController> controller = animator->getController()) {
            controller->setTime(static_cast<float>(mAnimationStartTime));
        }
    }
}

void CParticleSystemSceneNode::ShowAttachedScene(bool visible) {
    if (mAttachedScene != nullptr) {
        mAttachedScene->setVisible(visible);
    }
}

// Begins a new cycle. Update passes false, so particles of the last cycle live out their time
// beside the new ones. The pending burst makes the first Emit with a nonzero rate give a particle
// at once, and because the delay counter returns to zero, the start delay is waited out again in
// each cycle.
void CParticleSystemSceneNode::Restart(bool clearParticles) {
    if (clearParticles) {
        ClearParticles();
    }
    if (mAttachedScene != nullptr) {
        // Update hides the attached scene once the pool runs empty, so a new cycle has to show it
        // again.
        ShowAttachedScene(true);
        ResetAttachedAnimators();
    }
    ResetEmissionTimer();
    mPaused = false;
    mEmitting = true;
    mBurstPending = true;
    mElapsedEmission = 0;
    mElapsedPause = 0;
    mElapsedDelay = 0;
    DrawTimeline();
}

void CParticleSystemSceneNode::ClearParticles() {
    mPool.Clear();
}

// Update returns at once while paused, so timers and particles hold still, and the attached
// scene's animators are frozen along with them.
void CParticleSystemSceneNode::SetPaused(bool paused) {
    mPaused = paused;
    EnableAttachedAnimators(!paused);
}

void CParticleSystemSceneNode::AttachScene(const Ref<scene::ISceneNode>& attached,
                                           const std::string& fileName) {
    // The previous scene is detached first, even when the new one is null, so passing null is the
    // way to remove an attached scene.
    if (mAttachedScene != nullptr) {
        removeChild(mAttachedScene.get());
        mAttachedScene = nullptr;
        mAttachedSceneName.clear();
    }
    if (attached == nullptr) {
        return;
    }
    mAttachedScene = attached;
    // Being a child lets the scene follow the node, and clone depends on it as well: it finds the
    // copied scene by its place among the children.
    addChild(attached.get());
    attached->setVisible(isVisible());
    mAttachedSceneName = fileName;
    ResetAttachedAnimators();
}

// ---- Update and emission ----

vector3df CParticleSystemSceneNode::EmitterPosition() {
    // Update's saved position and StartParticle's interpolation both come through here, which
    // keeps the two ends of the movement in the same space.
    if (!worldSpace) {
        return getPosition();
    }
    return getSortPosition();
}

void CParticleSystemSceneNode::Update(float seconds) {
    // A step of practically zero or a paused system changes nothing, the saved emitter position
    // included.
    if (std::fabs(seconds) <= 1e-6f || mPaused) {
        return;
    }
    // The timers count whole milliseconds, so a step of 16.7 ms counts as 16. Emission and
    // particle motion use the unrounded seconds.
    const int32_t dt = static_cast<int32_t>(seconds * 1000.0f);
    bool delayFrame = false;
    bool over = false;
    // The frame that completes the delay still emits nothing. With a delay of 100 and steps of 40,
    // the counter reads 40, 80 and 120, and emission starts in the fourth frame.
    if (mElapsedDelay < mStartDelay) {
        mElapsedDelay += dt;
        delayFrame = true;
    } else if (mMinDuration != -1 && mMaxDuration != -1 && mChosenDuration < mElapsedEmission) {
        // The comparison is strict and sees the time of earlier frames only. With a duration of
        // 1000 and steps of 400, three frames emit and bring the counter to 1200; the fourth frame
        // is over.
        over = true;
        if (mMinRepeatPause != -1 && mMaxRepeatPause != -1 && mEmitting) {
            mElapsedPause += dt;
            if (mChosenPause < mElapsedPause) {
                // The flag `over` stays set after the restart, so this frame neither emits nor
                // adds time, and the new cycle starts from zero in the next one.
                Restart(false);
            }
        }
    }
    if (emitter != nullptr && mEmitting && isVisible() && !delayFrame && !over) {
        Emit(seconds);
    }
    // Taking the address of the first particle needs a non-empty pool. Particles born just above
    // are already in it and are advanced by the whole step in their first frame.
    if (mPool.GetCount() > 0) {
        UpdateParticles(&mPool[0], mPool.GetCount(), seconds);
    }
    for (uint32_t i = 0; i < mPool.GetCount();) {
        if (!mPool[i].alive) {
            // The index stays put after a removal because another particle may have moved into the
            // freed slot and still has to be checked.
            mPool.Remove(i);
        } else {
            ++i;
        }
    }
    // With no particles left the attached scene is hidden, but its animators are set running so
    // that a pause does not outlast the cycle.
    if (mPool.GetCount() == 0 && mAttachedScene != nullptr) {
        ShowAttachedScene(false);
        EnableAttachedAnimators(true);
    }
    // Time is added after emission, so the first emitting frame sees an elapsed time of 0.
    if (mEmitting && !delayFrame && !over) {
        mElapsedEmission += dt;
    }
    // Saved last, so that during the next frame's emission it still holds where the emitter was a
    // frame earlier.
    mPreviousEmitterPosition = EmitterPosition();
}

// Turns elapsed time into whole particles and carries the remainder over. At rate 20 the period is
// 0.05 s; an accumulated 0.12 s gives 20 × 0.12 + 0.5 = 2.9, so 2 particles, and 0.02 s remains.
uint32_t CParticleSystemSceneNode::Emit(float seconds) {
    mAccumulator += seconds;
    // The rate is chosen again on each call. Bounds 10 and 20 give 10 to 19, and equal bounds take
    // no draw.
    uint32_t rate = mMinEmitRate;
    if (mMaxEmitRate != mMinEmitRate) {
        rate += static_cast<uint32_t>(ParticleRandom()) % (mMaxEmitRate - mMinEmitRate);
    }
    const float frate = static_cast<float>(rate);
    // A rate of 0 would divide by zero below. Dropping the accumulated time stops a backlog from
    // bursting out when the rate rises, and a pending burst stays pending.
    if (std::fabs(frate) <= 1e-6f) {
        mAccumulator = 0.0f;
        return 0;
    }
    const float period = 1.0f / frate;
    uint32_t count = 0;
    if (mAccumulator <= period) {
        if (!mBurstPending) {
            return 0;
        }
        // Less than one period has passed, but a freshly started system shows its first particle
        // without waiting for it.
        count = 1;
    } else {
        // A pending burst gives exactly one particle however long the first step was, so a slow
        // first frame does not release a crowd.
        count = mBurstPending ? 1u : static_cast<uint32_t>(frate * mAccumulator + 0.5f);
    }
    mBurstPending = false;
    mAccumulator = std::fmod(mAccumulator, period);
    // Caps a single call at one second's worth of the highest rate, which bounds the result of a
    // very long step.
    count = std::min(count, mMaxEmitRate);
    // The pool's array is made only when a particle is first due, and before the free slots are
    // counted.
    if (count > 0 && !mPool.HasArray()) {
        mPool.Allocate();
    }
    // Births that do not fit are dropped, not postponed: the accumulator has already given up
    // their time.
    count = std::min(count, mPool.GetFree());
    for (uint32_t i = 0; i < count; ++i) {
        SParticle* particle = mPool.Acquire(this);
        if (particle == nullptr) {
            return count;
        }
        StartParticle(*particle, i, count);
    }
    return count;
}

// Fills in a new particle. The steps depend on earlier results and share one sequence of random
// draws, so their order has to stay as it is. Features set to zero or to equal bounds take no
// draw, which means that switching one on shifts the draws after it.
void CParticleSystemSceneNode::StartParticle(SParticle& p, uint32_t index, uint32_t count) {
    // 1. Affectors prepare the particle.
    p.age = 0.0f;
    // Affectors run first, so what they write to velocity, size, start angle, colour or lifetime
    // is replaced by the steps below.
    for (const Ref<CParticleAffector>& affector : affectors) {
        affector->InitParticle(p);
    }
    // 2. The emitter places it in node space.
    emitter->GeneratePosition(p.position);
    // 3-5. Birth position, direction and rotation.
    const matrix4& absolute = getAbsoluteMatrix();
    vector3df unit = direction;
    const float length = std::sqrt(unit.x * unit.x + unit.y * unit.y + unit.z * unit.z);
    // A zero direction has no unit vector; it stays zero rather than being divided by its length.
    if (length != 0.0f) {
        unit = unit * (1.0f / length);
    }
    p.velocity = unit;
    p.birthPosition = p.position;
    p.birthDirection = unit;
    // Only node-space systems convert the birth values here, which records where the node stood at
    // birth even if it moves on later.
    if (!worldSpace) {
        p.birthPosition = absolute.transformVect(p.birthPosition);
        p.birthDirection = absolute.rotateVect(p.birthDirection);
    }
    p.birthRotation = vertix::core::RotateTowardsVector(unit, p.birthDirection).getMatrix();
    // 6. Size and start angle.
    p.size = {mWidth, mHeight};
    p.startSize = p.size;
    p.spinAngle = 0.0f;
    p.startAngle = static_cast<float>(DrawSignedRange(mMinStartAngle, mMaxStartAngle));
    // 7. Size variation: r in [-v, v - 1] percent.
    if (mSizeVariation != 0) {
        const int64_t v = mSizeVariation;
        // Width and height share one draw, so the proportions hold. A variation of 20 gives -20 to
        // 19 percent; at -20, a width of 2 becomes 1.6.
        const float r = static_cast<float>(int64_t(ParticleRandom()) % (2 * v) - v);
        p.size.x += r * p.size.x * 0.01f;
        p.size.y += r * p.size.y * 0.01f;
        p.startSize = p.size;
    }
    // 8. Spread about Z, then X, then Y, each on the previous result.
    vector3df v = direction;
    // Turning about different axes does not commute, so the order of this array shapes the spread.
    // A spread of 30 turns by -30 to 29 whole degrees, and a spread of 0 takes no draw.
    const int32_t spreads[3] = {mSpreadZ, mSpreadX, mSpreadY};
    for (int axis = 0; axis < 3; ++axis) {
        const int64_t s = spreads[axis];
        if (s == 0) {
            continue;
        }
        const double radians =
            static_cast<double>(int64_t(ParticleRandom()) % (2 * s) - s) * kDegToRad;
        const float c = static_cast<float>(std::cos(radians));
        const float sn = static_cast<float>(std::sin(radians));
        // Each turn reads both old components after one has been overwritten in v, so it works
        // from a copy.
        const vector3df in = v;
        if (axis == 0) {
            v.x = c * in.x - sn * in.y;
            v.y = sn * in.x + c * in.y;
        } else if (axis == 1) {
            v.y = c * in.y - sn * in.z;
            v.z = c * in.z + sn * in.y;
        } else {
            v.x = c * in.x - sn * in.z;
            v.z = c * in.z + sn * in.x;
        }
    }
    // Replaces the unit vector stored earlier. The turns began from the direction at its full
    // length and preserve it, so that length is the particle's base speed.
    p.velocity = v;
    // 9. Lifetime (unsigned range).
    uint32_t lifetime = static_cast<uint32_t>(mMinLifetime);
    if (mMinLifetime != mMaxLifetime) {
        // Lifetimes are drawn in milliseconds, with the maximum left out: 500 and 1500 give 500 to
        // 1499. When both bounds are -1 the unsigned value is 4294967295, or some 4.29 million
        // seconds, which is endless in practice.
        const uint32_t range =
            static_cast<uint32_t>(mMaxLifetime) - static_cast<uint32_t>(mMinLifetime);
        lifetime += static_cast<uint32_t>(ParticleRandom()) % range;
    }
    p.lifetime = static_cast<float>(lifetime) * 0.001f;
    // 10. Colour between the two colours.
    const float f = static_cast<float>(ParticleRandom() % 100) * 0.01f;
    // One factor serves all four channels, so the colour lies on the line between the two colours.
    // It runs from 0.01 to 1: a draw ending in 25 gives 0.75, which turns 0 to 200 into 150.
    const float s = 1.0f - f;
    for (int c = 0; c < 4; ++c) {
        p.color[c] = ColorChannel(mMinColor[c], mMaxColor[c], s);
        p.startColor[c] = p.color[c];
    }
    // 11. Speed variation (unsigned).
    if (mSpeedVariation != 0) {
        // Variation only adds speed: a value of 50 gives 0 to 49 percent extra, a factor of 1.00
        // to 1.49.
        const uint32_t extra = static_cast<uint32_t>(ParticleRandom()) % mSpeedVariation;
        p.velocity = p.velocity * (1.0f + static_cast<float>(extra) * 0.01f);
    }
    // Stored before the conversion below, so the start velocity of a world-space system remains in
    // node space.
    p.startVelocity = p.velocity;
    // 12. World-space systems are born into world coordinates.
    if (worldSpace) {
        // The velocity is a direction, so it is turned without the translation that the position
        // needs.
        p.velocity = absolute.rotateVect(p.velocity);
        p.position = absolute.transformVect(p.position);
    }
    // 13. Spread one frame's particles along the node's movement.
    if (mInterpolateEmission && count > 0) {
        // Fills the gap a moving emitter would leave between frames. Four particles get 0, 0.25,
        // 0.5 and 0.75 of the way back to the previous position, so the first sits at the current
        // one and none reaches the old one.
        const float k = static_cast<float>(index) / static_cast<float>(count);
        p.position = p.position + (mPreviousEmitterPosition - EmitterPosition()) * k;
    }
    // 14. The layer comes from the standard generator.
    p.layer = std::rand() % std::max(layerCount, 1);
}

// ---- Buffers and drawing ----

void CParticleSystemSceneNode::CreateBuffers(video::IVideoDriver* driver) {
    if (driver == nullptr) {
        // Without a driver from the caller, the scene manager's is used, so in that case the node
        // needs its manager first.
        scene::CSceneManager* manager = getSceneManager();
        driver = manager != nullptr ? manager->getVideoDriver() : nullptr;
    }
    if (driver == nullptr) {
        return;
    }
    mDriver = driver;
    if (video::CMaterialRendererManager* renderers = driver->getMaterialRendererManager()) {
        mMaterial =
            video::createBuiltInTypeMaterial(*renderers, driver, video::EBMT_UNLIT_TEXTURED_BLEND);
    }
    mStreams = video::CVertexStreams::allocate(1, 1u << video::EVA_COLOR0);
    video::IBuffer::SDescription vertexDescription;
    vertexDescription.type = video::EBT_VERTEX;
    vertexDescription.usage = video::EBU_DYNAMIC_DRAW;
    mVertexBuffer = driver->createBuffer(vertexDescription);
    video::IBuffer::SDescription indexDescription;
    indexDescription.type = video::EBT_INDEX;
    indexDescription.usage = video::EBU_DYNAMIC_DRAW;
    mIndexBuffer = driver->createBuffer(indexDescription);
    if (mStreams != nullptr && mVertexBuffer != nullptr) {
        // The streams share one interleaved buffer: position in bytes 0 to 11, colour in 12 to 15
        // and texture coordinates in 16 to 23. These offsets have to agree with SParticleVertex,
        // which render writes straight into the mapped buffer.
        for (video::SVertexStream& s : *mStreams) {
            s.buffer = mVertexBuffer;
            s.stride = kVertexStride;
            if (s.attribute == video::EVA_POSITION) {
                s.offset = 0;
                s.type = video::EVVT_FLOAT;
                s.count = 3;
            } else if (s.attribute == video::EVA_COLOR0) {
                s.offset = 12;
                s.type = video::EVVT_UBYTE;
                s.count = 4;
            } else if (s.attribute == video::EVA_TEXCOORD0) {
                s.offset = 16;
                s.type = video::EVVT_FLOAT;
                s.count = 2;
            }
        }
    }
    // Starting from zero with one extra block makes the first allocation happen even though the
    // pool may be empty.
    mCapacity = 0;
    ReserveBuffers(1, false);
}

// Makes room for the live particles. Capacity is counted in particles and never shrinks here. A
// rebuild discards the old vertices, which costs nothing because render writes them all again
// before drawing.
void CParticleSystemSceneNode::ReserveBuffers(uint32_t extraBlocks, bool forced) {
    const uint32_t live = mPool.GetCount();
    if (!(mCapacity < live || (extraBlocks & 1u) != 0 || forced)) {
        return;
    }
    mCapacity += kBufferBlock * extraBlocks;
    while (mCapacity < live) {
        mCapacity += kBufferBlock;
    }
    if (mVertexBuffer == nullptr) {
        return;
    }
    // The first particle's kind stands for all of them, so render assigns the kinds before calling
    // this. An empty pool is sized as quads.
    const int32_t kind = live > 0 ? mPool[0].kind : 0;
    const uint32_t vertices = live > 0 ? GetKindVertexCount(kind) : 4u;
    const uint32_t indices = live > 0 ? GetKindIndexCount(kind) : 6u;
    // 64-bit sizes: a buffer the 32-bit size of the driver cannot hold is
    // left as it was rather than wrapped.
    const uint64_t vertexBytes = uint64_t(vertices) * kVertexStride * mCapacity;
    if (vertexBytes > 0xFFFFFFFFull) {
        return;
    }
    mVertexBuffer->reset(static_cast<uint32_t>(vertexBytes),
                         new uint8_t[std::max<uint64_t>(vertexBytes, 1)](), true);
    if (mStreams != nullptr) {
        mStreams->setVertexCount(vertices * mCapacity);
    }
    // Kinds with fewer than 4 vertices are drawn without indices, so the index buffer is left as
    // it is.
    if (vertices >= 4 && mIndexBuffer != nullptr) {
        const uint64_t count = uint64_t(indices) * mCapacity;
        auto* data = new uint16_t[std::max<uint64_t>(count, 1)]();
        // Two triangles that share the edge between corners 0 and 2. The second quad starts at
        // vertex 4 and gets 4, 6, 5, 4, 7, 6.
        static constexpr uint16_t kPattern[6] = {0, 2, 1, 0, 3, 2};
        for (uint64_t i = 0; i < count; ++i) {
            const uint32_t base = QuadIndexBase(static_cast<uint32_t>(i), vertices, indices);
            data[i] = static_cast<uint16_t>(base + kPattern[i % 6]);
        }
        mIndexBuffer->reset(static_cast<uint32_t>(count * sizeof(uint16_t)), data, true);
    }
}

// Tests the real buffer sizes against the kind about to be drawn, not against mCapacity, which
// counts particles and says nothing of how many vertices each had. The products are 64-bit so that
// they cannot wrap and pass by accident.
bool CParticleSystemSceneNode::BuffersHold(uint32_t count) const {
    const uint64_t vertices = uint64_t(GetKindVertexCount(billboardKind)) * count;
    if (mVertexBuffer == nullptr || vertices * kVertexStride > mVertexBuffer->getSize()) {
        return false;
    }
    if (GetKindVertexCount(billboardKind) < 4) {
        return true;
    }
    const uint64_t indices = uint64_t(GetKindIndexCount(billboardKind)) * count;
    return mIndexBuffer != nullptr && indices * sizeof(uint16_t) <= mIndexBuffer->getSize();
}

void CParticleSystemSceneNode::render(uint64_t data) {
    scene::CSceneManager* manager = getSceneManager();
    scene::ICameraSceneNode* camera = manager != nullptr ? manager->getActiveCamera() : nullptr;
    if (camera == nullptr) {
        return;
    }
    video::IVideoDriver* driver = manager->getVideoDriver();
    // The viewport and the combined matrix are refreshed only for systems aligned to motion;
    // without a current render target the last half-viewport stays in use.
    if (alignToMotion && driver != nullptr) {
        if (video::IRenderTarget* target = driver->getCurrentRenderTarget()) {
            const auto& viewport = target->getViewport();
            halfViewport[0] = (viewport.lowerRightCorner.x - viewport.upperLeftCorner.x) / 2;
            halfViewport[1] = (viewport.lowerRightCorner.y - viewport.upperLeftCorner.y) / 2;
        }
        const matrix4 viewProj = camera->getProjectionMatrix() * camera->getViewMatrix();
        std::memcpy(viewProjection, viewProj.pointer(), sizeof viewProjection);
    }
    hasSpinAffector = ComputeHasSpinAffector();
    const matrix4& view = camera->getViewMatrix();
    std::memcpy(cameraView, view.pointer(), sizeof cameraView);
    // These three entries turn world coordinates into view depth, which makes them the camera's
    // viewing axis in world space.
    cameraForward = vector3df(view[2], view[6], view[10]);

    const uint32_t count = mPool.GetCount();
    // The unsigned counter is tested before it is decremented, so a count of 3 visits 2, 1 and 0
    // and then stops without wrapping.
    for (uint32_t i = count; i-- > 0;) {
        SetParticleKind(mPool[i], billboardKind);
    }
    ReserveBuffers(0, false);
    if (mVertexBuffer == nullptr || count == 0) {
        return;
    }
    // The buffers were sized for the kind the first particle had when they
    // last grew; a system whose kind changed since (triangles or meshes to
    // quads) would write and draw past them, so they are rebuilt for the
    // kind every particle has now.
    if (!BuffersHold(count)) {
        ReserveBuffers(0, true);
        // The rebuild leaves a buffer unchanged when the size exceeds 32 bits, so the check is
        // repeated and the frame skipped if there is still no room.
        if (!BuffersHold(count)) {
            return;
        }
    }
    auto* vertices = static_cast<SParticleVertex*>(
        mVertexBuffer->map(video::EBMA_WRITE, 0, mVertexBuffer->getSize(), 0));
    if (vertices == nullptr) {
        return;
    }
    uint32_t offset = 0;
    // Subtracting this share leaves the colour times the fade: a fade of 0.25 gives k = 0.75 and
    // takes a channel of 200 down to 50. Negative fades count as 0, and fades of 1 or more skip
    // the loop below.
    const float k = 1.0f - std::max(mFade, 0.0f);
    for (uint32_t i = count; i-- > 0;) {
        SParticle& p = mPool[i];
        if (mFade < 1.0f) {
            for (uint8_t& c : p.color) {
                const float value = float(c) - float(c) * k;
                c = value <= 0.0f ? 0 : (value >= 255.0f ? 255 : static_cast<uint8_t>(value));
            }
        }
        // Particles are written from the last pool entry to the first, so the last one is also
        // drawn first. The node goes in as the final argument, which is why the camera, viewport
        // and spin state are set before this loop.
        BuildParticleVertices(p, vertices, offset, *this);
        offset += GetParticleVertexCount(p);
    }
    // The buffer is unmapped before the early return below, so a refresh-only call does not leave
    // it mapped.
    mVertexBuffer->unmap();

    if (data == kRefreshOnly || driver == nullptr || mMaterial == nullptr) {
        return;
    }
    // The world transform is the identity, so the vertices have to be in world coordinates
    // already, for node-space systems too.
    driver->setTransform(video::ETS_WORLD, matrix4(), 0);
    const uint8_t shift = mMaterial->getRenderer() != nullptr
                              ? mMaterial->getRenderer()->getTechniqueShift()
                              : uint8_t(0);
    // The index is moved past the renderer's shift: index 1 with a shift of 2 selects 4. A shift
    // of 8 or more would push it out of the byte, so 0 is used.
    mMaterial->setTechnique(static_cast<uint8_t>(shift < 8 ? (mTechniqueIndex << shift) : 0));
    driver->setMaterial(mMaterial);
    const uint32_t perParticle = GetKindVertexCount(billboardKind);
    if (perParticle == 4 && mIndexBuffer != nullptr) {
        video::CPrimitiveStream primitives(mIndexBuffer, video::EIT_16BIT, video::EPT_TRIANGLES);
        // Ten quads use 60 indices and 40 vertices. Any count of vertices per particle other than
        // 4 or 3 draws nothing here.
        primitives.setIndexRange(0, count * 6);
        primitives.setVertexRange(0, count * 4, count * 4);
        driver->drawPrimitives(mStreams.get(), primitives);
    } else if (perParticle == 3) {
        // Triangles pass no index buffer; each run of three vertices in the stream is one
        // particle.
        video::CPrimitiveStream primitives(nullptr, static_cast<video::E_INDEX_TYPE>(0xFF),
                                           video::EPT_TRIANGLES);
        primitives.setIndexRange(0, count * 3);
        primitives.setVertexRange(0, count * 3, count * 3);
        driver->drawPrimitives(mStreams.get(), primitives);
    }
}

// ---- Clone ----

Ref<scene::ISceneNode> CParticleSystemSceneNode::clone() {
    // Built without the default emitter, so a source that has none yields a copy that has none.
    Ref<CParticleSystemSceneNode> copy(new CParticleSystemSceneNode(
        false, getID(), getPosition(), vector3df(0.0f, 0.0f, 0.0f), getScale()));
    copy->setRotation(getRotation());
    if (scene::CSceneManager* manager = getSceneManager()) {
        // The manager is set before CreateBuffers, which falls back on it when the source has no
        // driver.
        copy->setSceneManager(manager);
    }
    copy->CreateBuffers(mDriver);

    copy->alignToMotion = alignToMotion;
    copy->mMinDuration = mMinDuration;
    copy->mMaxDuration = mMaxDuration;
    copy->mMinRepeatPause = mMinRepeatPause;
    copy->mMaxRepeatPause = mMaxRepeatPause;
    copy->mStartDelay = mStartDelay;
    copy->mElapsedEmission = 0;
    copy->mElapsedPause = 0;
    copy->mElapsedDelay = 0;
    // Runs after the bounds are copied so that it draws from them. The copy gets its own duration
    // and pause, which may differ from the source's.
    copy->DrawTimeline();
    copy->copyMembersFrom(this);
    if (mMaterial != nullptr) {
        // Takes the place of the material CreateBuffers made, and being a clone it can change
        // without touching the source. If the source has no material, the built-in one remains.
        copy->mMaterial = mMaterial->clone();
    }
    copy->mMaterialSourcePath = mMaterialSourcePath;
    copy->mTechniqueIndex = mTechniqueIndex;
    copy->direction = direction;
    copy->mSpeedVariation = mSpeedVariation;
    copy->mMinEmitRate = mMinEmitRate;
    copy->mMaxEmitRate = mMaxEmitRate;
    copy->billboardKind = billboardKind;
    copy->billboardAxis = billboardAxis;
    std::memcpy(copy->billboardAngles, billboardAngles, sizeof billboardAngles);
    copy->mWidth = mWidth;
    copy->mHeight = mHeight;
    copy->mSizeVariation = mSizeVariation;
    copy->mMinColor = mMinColor;
    copy->mMaxColor = mMaxColor;
    copy->mMinLifetime = mMinLifetime;
    copy->mMaxLifetime = mMaxLifetime;
    copy->mSpreadZ = mSpreadZ;
    copy->mSpreadX = mSpreadX;
    copy->mSpreadY = mSpreadY;
    copy->mMinStartAngle = mMinStartAngle;
    copy->mMaxStartAngle = mMaxStartAngle;
    copy->renderingLayer_ = renderingLayer_;
    copy->meshFileName = meshFileName;

    // The emitter: a new one of the same shape. A ring's angles are not
    // copied, so a played ring always lies flat.
    if (emitter != nullptr) {
        CParticleEmitter* e = emitter.get();
        switch (e->GetType()) {
            case EPET_POINT:
                copy->emitter = Ref<CParticleEmitter>(new CPointEmitter(e->GetCenter()));
                break;
            case EPET_BOX: {
                vector3df minimum;
                vector3df maximum;
                static_cast<CBoxEmitter*>(e)->GetBox(minimum, maximum);
                copy->emitter = Ref<CParticleEmitter>(new CBoxEmitter(minimum, maximum));
                break;
            }
            case EPET_SPHERE: {
                auto* source = static_cast<CSphereEmitter*>(e);
                auto* sphere = new CSphereEmitter(source->GetCenter());
                sphere->minRadius = source->minRadius;
                sphere->maxRadius = source->maxRadius;
                copy->emitter = Ref<CParticleEmitter>(sphere);
                break;
            }
            case EPET_RING: {
                auto* source = static_cast<CRingEmitter*>(e);
                auto* ring = new CRingEmitter(source->GetCenter());
                ring->minRadius = source->minRadius;
                ring->maxRadius = source->maxRadius;
                copy->emitter = Ref<CParticleEmitter>(ring);
                break;
            }
            case EPET_CYLINDER: {
                auto* source = static_cast<CCylinderEmitter*>(e);
                auto* cylinder = new CCylinderEmitter(source->GetCenter());
                cylinder->minRadius = source->minRadius;
                cylinder->maxRadius = source->maxRadius;
                cylinder->height = source->height;
                copy->emitter = Ref<CParticleEmitter>(cylinder);
                break;
            }
            default:
                // An emitter of another type is not reproduced; the copy then has no emitter, and
                // Update emits nothing for it.
                break;
        }
    }
    if (followTrack != nullptr && copy->followTrack != nullptr) {
        // Copies into the track the constructor made, so source and copy never share one.
        copy->followTrack->CopyFrom(*followTrack);
    }

    // The affectors, rebuilt through the factories in the same order.
    for (const Ref<CParticleAffector>& affector : affectors) {
        switch (affector->GetType()) {
            case EPAT_ATTRACTION: {
                auto* a = static_cast<CAttractionAffector*>(affector.get());
                copy->AddAffector(copy->CreateAttractionAffector(a->GetPoint(), a->GetSpeed(),
                                                                 a->GetAttract(), a->GetAffectX(),
                                                                 a->GetAffectY(), a->GetAffectZ()));
                break;
            }
            case EPAT_FORCE: {
                auto* a = static_cast<CForceAffector*>(affector.get());
                copy->AddAffector(
                    copy->CreateForceAffector(a->GetForce(), a->GetStart(), a->GetEnd()));
                break;
            }
            case EPAT_ORBIT: {
                auto* a = static_cast<COrbitAffector*>(affector.get());
                // An orbit about the source itself becomes an orbit about the copy.
                CParticleSystemState* pivot = a->GetPivotNode();
                if (pivot == this) {
                    pivot = nullptr;
                }
                // Null makes the factory use the copy as the pivot. A foreign pivot is passed on
                // unchanged, so source and copy both circle the same node.
                copy->AddAffector(copy->CreateOrbitAffector(pivot, a->GetMinSpeed(),
                                                            a->GetMaxSpeed(), a->GetPivot(),
                                                            a->GetStart(), a->GetEnd()));
                break;
            }
            case EPAT_SPIN: {
                auto* a = static_cast<CSpinAffector*>(affector.get());
                copy->AddAffector(copy->CreateSpinAffector(a->GetMinSpeed(), a->GetMaxSpeed(),
                                                           a->GetStart(), a->GetEnd()));
                break;
            }
            default:
                break;
        }
    }

    copy->mMaxParticles = mMaxParticles;
    copy->mEmissionScale = mEmissionScale;
    copy->worldSpace = worldSpace;
    // Each track is copied in full, so editing the source's keys later does not reach the copy.
    if (colorTrack != nullptr) {
        copy->colorTrack = std::make_unique<CColorKeyTrack>();
        copy->colorTrack->CopyFrom(*colorTrack);
    }
    if (sizeTrack != nullptr) {
        copy->sizeTrack = std::make_unique<CVector2KeyTrack>();
        copy->sizeTrack->CopyFrom(*sizeTrack);
        copy->sizeAnchored = sizeAnchored;
    }
    if (velocityTrack != nullptr) {
        copy->velocityTrack = std::make_unique<CVector3KeyTrack>();
        copy->velocityTrack->CopyFrom(*velocityTrack);
    }

    // Layers: the coordinates as they are; the atlas region with its second
    // and fourth values exchanged, its last two left at their defaults.
    copy->layerCount = layerCount;
    // Goes through all the layer slots, not just those below layerCount, so raising the count on
    // the copy later finds the source's coordinates.
    for (int32_t layer = 0; layer < kMaxLayers; ++layer) {
        copy->SetLayerCoords(layer, layerCoords[layer]);
        const float* r = mLayerAtlas[layer];
        float* out = copy->mLayerAtlas[layer];
        out[0] = r[0];
        out[1] = r[3];
        out[2] = r[2];
        out[3] = r[1];
    }

    copy->spriteAnimated = spriteAnimated;
    if (copy->spriteAnimated) {
        copy->UpdateFrameRects();
    }
    copy->spriteColumns = spriteColumns;
    copy->spriteRows = spriteRows;
    if (copy->spriteAnimated) {
        // The cells depend on the column and row counts, so they are computed once those are in
        // place. For animated sheets this overwrites the first four coordinates copied above in
        // the layers in use.
        copy->UpdateFrameRects();
    }
    copy->spriteCycle = spriteCycle;

    // copyMembersFrom cloned the children; the attached scene's clone is
    // the one that stands at the attached scene's place among them.
    if (mAttachedScene != nullptr) {
        uint32_t place = 0;
        for (scene::ISceneNode* child : getChildren()) {
            if (child == mAttachedScene.get()) {
                break;
            }
            ++place;
        }
        uint32_t i = 0;
        for (scene::ISceneNode* child : copy->getChildren()) {
            // Relies on the children having been cloned in the same order. If the attached scene
            // is third in the source, the copy's third child becomes its attached scene.
            if (i++ == place) {
                copy->mAttachedScene = Ref<scene::ISceneNode>(child);
                break;
            }
        }
    }
    copy->mCues = mCues;
    return copy;
}
