// The game's own particle system: one scene node that emits particles from
// one emitter shape, moves them with its affectors and keyframe tracks, and
// draws them itself as camera-facing quads or triangles from one dynamic
// vertex buffer (or places one mesh per particle). Templates are loaded from
// the effect pack; every effect the game plays is a clone of one.
//
// The node reports the particle-system type code, so the game culler never
// walks its children (the attached mesh scene and the particle meshes) and
// asks the node itself for its one renderable. Held by the engine's
// intrusive count; the effect node owns its systems.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "particle.h"
#include "particle_pool.h"
#include "vertix/core/aabbox3d.h"
#include "vertix/core/matrix4.h"
#include "vertix/core/vector3d.h"
#include "vertix/ref_counted.h"
#include "vertix/scene/scene_node.h"

class MemStream;
namespace vertix::collada {
class CColladaFactory;
}
namespace vertix::video {
class CMaterial;
class CVertexStreams;
class IBuffer;
class IVideoDriver;
}  // namespace vertix::video

// A cue of the effect pack: kept and copied, never interpreted.
struct SParticleCue {
    std::string name;
    uint8_t flag = 0;
    int32_t values[3] = {0, 0, 0};
    int32_t runtime = -1;
};

// Red, green, blue, alpha.
using ParticleRGBA = std::array<uint8_t, 4>;

// The settings the particle update and the vertex builder read live in the
// CParticleSystemState base; the node adds emission, the timeline, buffers
// and drawing.
class CParticleSystemSceneNode : public vertix::scene::ISceneNode, public CParticleSystemState {
public:
    // Shared with the engine's particle systems: the culler never visits the
    // children of a node of this type.
    static constexpr uint32_t kTypeCode = 0x67656164u;
    // Position (3 floats), colour (4 bytes), texture coordinate (2 floats).
    static constexpr uint32_t kVertexStride = 24;
    // Buffers grow in blocks of this many particles.
    static constexpr uint32_t kBufferBlock = 64;
    static constexpr int32_t kMaxLayers = kParticleMaxLayers;
    // The registration data that draws; render(0) only refreshes the
    // vertices (the effect node passes each system's 1-based place).
    static constexpr uint64_t kRefreshOnly = 0;

    // rotation: radians about X, Y and Z. With `defaultEmitter` the node
    // starts with a box emitter whose six bounds are 0.
    CParticleSystemSceneNode(bool defaultEmitter, int32_t id,
                             const vertix::core::vector3df& position,
                             const vertix::core::vector3df& rotation,
                             const vertix::core::vector3df& scale);

    // ---- Scene-node operations ----
    void render(uint64_t data) override;
    // Registers a truly visible node that holds particles, as pass kind 3
    // (the material's technique chooses the pass).
    bool registerItem(uint32_t item) override;
    // The frame's animation: absolute position, animators, then Update.
    void advanceAnimation(float timeMs) override;
    const vertix::core::aabbox3df& getBoundingBox() const override { return mBox; }
    void acceptVisitor(vertix::scene::ISceneNodeVisitor& visitor) override;
    vertix::Ref<vertix::video::CMaterial> getMaterial(uint32_t index) override;
    uint32_t getMaterialCount() const override { return 1; }
    uint32_t getType() const override { return kTypeCode; }
    vertix::Ref<vertix::scene::ISceneNode> clone() override;
    void* getObjectOfType(vertix::core::STypeId id) override;

    // ---- Emitter, material, affectors ----
    vertix::Ref<CParticleEmitter> GetEmitter() const { return emitter; }
    void SetEmitter(const vertix::Ref<CParticleEmitter>& e) { emitter = e; }
    void SetMaterial(const vertix::Ref<vertix::video::CMaterial>& material);
    vertix::video::CMaterial* GetMaterialPtr() const { return mMaterial.get(); }
    vertix::Ref<CAttractionAffector> CreateAttractionAffector(const vertix::core::vector3df& point,
                                                              float speed, bool attract,
                                                              bool affectX, bool affectY,
                                                              bool affectZ);
    vertix::Ref<CForceAffector> CreateForceAffector(const vertix::core::vector3df& force,
                                                    float start, float end);
    // A null pivot node orbits about this node.
    vertix::Ref<COrbitAffector> CreateOrbitAffector(CParticleSystemState* pivotNode,
                                                    const vertix::core::vector3df& minSpeed,
                                                    const vertix::core::vector3df& maxSpeed,
                                                    const vertix::core::vector3df& pivot,
                                                    float start, float end);
    vertix::Ref<CSpinAffector> CreateSpinAffector(int32_t minSpeed, int32_t maxSpeed, float start,
                                                  float end);
    void AddAffector(const vertix::Ref<CParticleAffector>& affector);
    void ClearAffectors() { affectors.clear(); }
    const std::vector<vertix::Ref<CParticleAffector>>& GetAffectors() const { return affectors; }

    // ---- Settings ----
    bool IsWorldSpace() const { return worldSpace; }
    void SetWorldSpace(bool on) { worldSpace = on; }
    bool IsAlignedToMotion() const { return alignToMotion; }
    void SetAlignedToMotion(bool on) { alignToMotion = on; }
    void SetMinDuration(int32_t ms) { mMinDuration = ms; }
    void SetMaxDuration(int32_t ms) { mMaxDuration = ms; }
    void SetMinRepeatPause(int32_t ms) { mMinRepeatPause = ms; }
    void SetMaxRepeatPause(int32_t ms) { mMaxRepeatPause = ms; }
    void SetStartDelay(int32_t ms) { mStartDelay = ms; }
    void SetScaleWithParent(bool on) { scaleWithParent = on; }
    bool IsScaledWithParent() const { return scaleWithParent; }
    int32_t GetMinDuration() const { return mMinDuration; }
    int32_t GetMaxDuration() const { return mMaxDuration; }
    int32_t GetMinRepeatPause() const { return mMinRepeatPause; }
    int32_t GetMaxRepeatPause() const { return mMaxRepeatPause; }
    int32_t GetStartDelay() const { return mStartDelay; }

    // The layer's first, fourth, third and second texture coordinates.
    std::array<float, 4> GetLayerRect(int32_t layer) const;
    void GetLayerCoords(int32_t layer, float* out) const;
    void SetLayerRect(int32_t layer, const float rect[4]);
    void SetLayerCoords(int32_t layer, const float coords[6]);
    // The six texture coordinates of a layer (clamped to the arrays).
    const float* GetLayerTexCoords(int32_t layer) const { return layerCoords[ClampLayer(layer)]; }
    const float* GetLayerAtlas(int32_t layer) const { return mLayerAtlas[ClampLayer(layer)]; }
    void SetLayerAtlas(int32_t layer, const float atlas[6]);
    int32_t GetLayerCount() const { return layerCount; }
    void SetLayerCount(int32_t count);

    uint32_t GetParticleCount() const { return mPool.GetCount(); }
    void SetReservedValue(int32_t value) { mReservedValue = value; }
    void SetFade(float fade) { mFade = fade; }
    float GetFade() const { return mFade; }
    bool IsFinished() const;
    bool IsOneShot() const;
    void Restart(bool clearParticles);
    void ClearParticles();
    void SetPaused(bool paused);
    bool IsPaused() const { return mPaused; }
    void SetEmissionScale(float scale);
    float GetEmissionScale() const { return mEmissionScale; }
    void SetEmitting(bool on) { mEmitting = on; }
    bool IsEmitting() const { return mEmitting; }

    void SetDirection(const vertix::core::vector3df& d) { direction = d; }
    void SetSpeedVariation(uint32_t percent) { mSpeedVariation = percent; }
    void SetMinEmitRate(uint32_t rate) { mMinEmitRate = rate; }
    void SetMaxEmitRate(uint32_t rate) { mMaxEmitRate = rate; }
    void SetBillboardAxis(int32_t axis) { billboardAxis = axis; }
    void SetWidth(float width) { mWidth = width; }
    void SetHeight(float height) { mHeight = height; }
    void SetBillboardAngleX(float degrees) { billboardAngles[0] = degrees; }
    void SetBillboardAngleY(float degrees) { billboardAngles[1] = degrees; }
    void SetBillboardAngleZ(float degrees) { billboardAngles[2] = degrees; }
    void SetSizeVariation(int32_t percent) { mSizeVariation = percent; }
    // Red, green, blue, alpha in memory order.
    void SetMinColor(const ParticleRGBA& color) { mMinColor = color; }
    void SetMaxColor(const ParticleRGBA& color) { mMaxColor = color; }
    void SetMeshFileName(const std::string& name) { meshFileName = name; }
    const vertix::core::vector3df& GetDirection() const { return direction; }
    uint32_t GetSpeedVariation() const { return mSpeedVariation; }
    uint32_t GetMinEmitRate() const { return mMinEmitRate; }
    uint32_t GetMaxEmitRate() const { return mMaxEmitRate; }
    int32_t GetBillboardAxis() const { return billboardAxis; }
    float GetWidth() const { return mWidth; }
    float GetHeight() const { return mHeight; }
    float GetBillboardAngleX() const { return billboardAngles[0]; }
    float GetBillboardAngleY() const { return billboardAngles[1]; }
    float GetBillboardAngleZ() const { return billboardAngles[2]; }
    int32_t GetSizeVariation() const { return mSizeVariation; }
    const ParticleRGBA& GetMinColor() const { return mMinColor; }
    const ParticleRGBA& GetMaxColor() const { return mMaxColor; }
    void SetMinLifetime(int32_t ms) { mMinLifetime = ms; }
    void SetMaxLifetime(int32_t ms) { mMaxLifetime = ms; }
    void SetSpreadZ(int32_t degrees) { mSpreadZ = degrees; }
    void SetSpreadX(int32_t degrees) { mSpreadX = degrees; }
    void SetSpreadY(int32_t degrees) { mSpreadY = degrees; }
    void SetMinStartAngle(int32_t degrees) { mMinStartAngle = degrees; }
    void SetMaxStartAngle(int32_t degrees) { mMaxStartAngle = degrees; }
    int32_t GetMinLifetime() const { return mMinLifetime; }
    int32_t GetMaxLifetime() const { return mMaxLifetime; }
    int32_t GetSpreadZ() const { return mSpreadZ; }
    int32_t GetSpreadX() const { return mSpreadX; }
    int32_t GetSpreadY() const { return mSpreadY; }
    int32_t GetMinStartAngle() const { return mMinStartAngle; }
    int32_t GetMaxStartAngle() const { return mMaxStartAngle; }
    std::string GetMeshFileName() const { return meshFileName; }
    void ResetEmissionTimer() { mAccumulator = 0.0f; }

    int32_t GetBillboardKind() const { return billboardKind; }
    void SetBillboardKind(int32_t kind) { billboardKind = kind; }
    bool IsInterpolatingEmission() const { return mInterpolateEmission; }
    void SetInterpolateEmission(bool on) { mInterpolateEmission = on; }
    int32_t GetTechniqueIndex() const { return mTechniqueIndex; }
    void SetTechniqueIndex(int32_t index) { mTechniqueIndex = index; }

    // ---- Tracks (owned; null when absent, the follow track always exists) ----
    CColorKeyTrack* GetColorTrack() const { return colorTrack.get(); }
    CVector2KeyTrack* GetSizeTrack() const { return sizeTrack.get(); }
    CVector3KeyTrack* GetVelocityTrack() const { return velocityTrack.get(); }
    CScalar3KeyTrack* GetFollowTrack() const { return followTrack.get(); }
    void SetColorTrack(std::unique_ptr<CColorKeyTrack> track) { colorTrack = std::move(track); }
    // Anchored quads grow from the particle position instead of around it.
    void SetSizeTrack(std::unique_ptr<CVector2KeyTrack> track, bool anchored);
    void SetVelocityTrack(std::unique_ptr<CVector3KeyTrack> track) {
        velocityTrack = std::move(track);
    }
    void SetFollowTrack(std::unique_ptr<CScalar3KeyTrack> track);
    bool IsSizeAnchored() const { return sizeAnchored; }

    // ---- Sprite sheet ----
    void SetSpriteSheet(bool animated, uint8_t columns, uint8_t rows, int32_t cycle);
    bool IsSpriteAnimated() const { return spriteAnimated; }
    uint8_t GetSpriteColumns() const { return spriteColumns; }
    uint8_t GetSpriteRows() const { return spriteRows; }
    int32_t GetSpriteCycle() const { return spriteCycle; }
    // Recomputes the first cell of every layer in use from the atlas region
    // (or, for packs older than the atlas regions, from the grid alone).
    void UpdateFrameRects();
    // The pack version the cells follow (the effect library's).
    static void SetPackVersion(uint32_t version);
    static uint32_t GetPackVersion();

    // ---- The particles ----
    CParticlePool& GetPool() { return mPool; }
    const CParticlePool& GetPool() const { return mPool; }
    int32_t GetMaxParticles() const { return mMaxParticles; }

    // ---- Loading, buffers, timeline ----
    // The material, streams and buffers, made by `driver` (the scene
    // manager's when null; without either the node has none and draws
    // nothing). A clone makes its own with the same driver.
    void CreateBuffers(vertix::video::IVideoDriver* driver = nullptr);
    void ReserveBuffers(uint32_t extraBlocks, bool forced);
    uint32_t GetBufferCapacity() const { return mCapacity; }
    vertix::video::IBuffer* GetVertexBuffer() const { return mVertexBuffer.get(); }
    vertix::video::IBuffer* GetIndexBuffer() const { return mIndexBuffer.get(); }
    // Reads one particle-system record of the effect pack (its reader lives
    // with the record's format).
    bool Load(MemStream& stream, vertix::collada::CColladaFactory* factory);
    void AttachScene(const vertix::Ref<vertix::scene::ISceneNode>& scene,
                     const std::string& fileName);
    vertix::scene::ISceneNode* GetAttachedScene() const { return mAttachedScene.get(); }
    const std::string& GetAttachedSceneName() const { return mAttachedSceneName; }
    void Update(float seconds);
    // Answers the number of particles planned.
    uint32_t Emit(float seconds);

    const std::string& GetMaterialSourcePath() const { return mMaterialSourcePath; }
    void SetMaterialSourcePath(const std::string& path) { mMaterialSourcePath = path; }
    uint32_t GetScreenTextureMask() const { return mScreenTextureMask; }
    void SetScreenTextureMask(uint32_t mask) { mScreenTextureMask = mask; }
    std::vector<SParticleCue>& GetCues() { return mCues; }
    void SetReservedFlag(bool on) { mReservedFlag = on; }
    int32_t GetChosenDuration() const { return mChosenDuration; }
    int32_t GetChosenPause() const { return mChosenPause; }
    int32_t GetElapsedEmission() const { return mElapsedEmission; }
    int32_t GetElapsedPause() const { return mElapsedPause; }
    int32_t GetElapsedDelay() const { return mElapsedDelay; }
    float GetAccumulator() const { return mAccumulator; }
    void SetAnimationStartTime(int32_t ms) { mAnimationStartTime = ms; }

    // Counters to 0, a new duration and pause drawn; then the particle limit
    // from the rate and lifetime (kept when the maximum lifetime is unset).
    void ResetTimelineAndLimit();

protected:
    ~CParticleSystemSceneNode() override;

private:
    static int32_t ClampLayer(int32_t layer) {
        return layer < 0 ? 0 : (layer >= kMaxLayers ? kMaxLayers - 1 : layer);
    }
    void DrawTimeline();
    void ApplyParticleLimit();
    void StartParticle(SParticle& p, uint32_t index, uint32_t count);
    vertix::core::vector3df EmitterPosition();
    void ShowAttachedScene(bool visible);
    void ResetAttachedAnimators();
    void EnableAttachedAnimators(bool enabled);
    // Whether the buffers take `count` particles of the node's kind.
    bool BuffersHold(uint32_t count) const;

    // Emitter, affectors, tracks, particles.
    CParticlePool mPool;
    int32_t mMaxParticles = 30;
    float mEmissionScale = 1.0f;
    float mLayerAtlas[kMaxLayers][6];
    std::vector<SParticleCue> mCues;

    // Emission settings.
    uint32_t mSpeedVariation = 0;
    uint32_t mMinEmitRate = 10;
    uint32_t mMaxEmitRate = 12;
    float mWidth = 1.0f;
    float mHeight = 1.0f;
    int32_t mSizeVariation = 0;
    ParticleRGBA mMinColor{255, 0, 0, 255};
    ParticleRGBA mMaxColor{255, 255, 0, 255};
    int32_t mMinLifetime = 2000;
    int32_t mMaxLifetime = 2500;
    int32_t mSpreadZ = 0;
    int32_t mSpreadX = 0;
    int32_t mSpreadY = 0;
    int32_t mMinStartAngle = 0;
    int32_t mMaxStartAngle = 0;
    bool mInterpolateEmission = false;
    bool mBurstPending = true;
    bool mEmitting = true;
    float mFade = 1.0f;
    int32_t mReservedValue = 0;
    bool mReservedFlag = false;

    // Timeline (ms).
    int32_t mMinDuration = -1;
    int32_t mMaxDuration = -1;
    int32_t mMinRepeatPause = -1;
    int32_t mMaxRepeatPause = -1;
    int32_t mStartDelay = 0;
    int32_t mElapsedEmission = 0;
    int32_t mElapsedPause = 0;
    int32_t mElapsedDelay = 0;
    int32_t mChosenDuration = -1;
    int32_t mChosenPause = -1;
    bool mPaused = false;
    float mAccumulator = 0.0f;

    // Rendering.
    vertix::Ref<vertix::video::CMaterial> mMaterial;
    int32_t mTechniqueIndex = 0;
    std::string mMaterialSourcePath;
    uint32_t mScreenTextureMask = 0;
    vertix::Ref<vertix::video::IBuffer> mVertexBuffer;
    vertix::Ref<vertix::video::IBuffer> mIndexBuffer;
    vertix::Ref<vertix::video::CVertexStreams> mStreams;
    uint32_t mCapacity = 0;
    // The driver that made the buffers; it outlives every node it serves.
    vertix::video::IVideoDriver* mDriver = nullptr;
    vertix::core::vector3df mPreviousEmitterPosition{0.0f, 0.0f, 0.0f};
    vertix::core::aabbox3df mBox;
    vertix::Ref<vertix::scene::ISceneNode> mAttachedScene;
    std::string mAttachedSceneName;
    int32_t mAnimationStartTime = 0;
};
