// Camera-facing ribbon trails: the streak behind a bullet, a muzzle-to-target
// line, a finger's scratch across the screen. Each trail samples a tracer
// every frame, turns the points into a textured triangle ribbon and draws it
// through its own scene node. How a kind of trail looks is one group of the
// trail table ("BC.xml").
//
// CBCManager is the one owner of every live trail (one per process, made by
// the game's manager construction); everything runs on the frame's thread.
#pragma once

#include <cfloat>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "bc_tracer.h"
#include "param_block.h"
#include "vertix/core/aabbox3d.h"
#include "vertix/core/vector3d.h"
#include "vertix/scene/empty_scene_node.h"

class CParamGroupSet;
namespace vertix::scene {
class CSceneManager;
}
namespace vertix::video {
class CMaterial;
class CVertexStreams;
class IBuffer;
}  // namespace vertix::video

// The keys of a trail group, built once.
struct SBCKeys {
    FixedString128 width{"BCP_Width"};
    FixedString128 length{"BCP_Length"};
    FixedString128 material{"BCP_Material"};
    FixedString128 materialParamDesc{"BCP_MaterialParamDesc"};
    FixedString128 textureAtlasInfo{"BCP_TextureAtlasInfo"};
    FixedString128 textureAnimSpeed{"BCP_TextureAnimSpeed"};
    FixedString128 textureStretchOnUCoord{"BCP_TextureStretchOnUCoord"};
    FixedString128 maxPointCount{"BCP_MaxPointCount"};
    FixedString128 fixedSize{"BCP_FixedSize"};
    FixedString128 multiPointTrace{"BCP_MultiPointTrace"};
    FixedString128 onScreen{"BCP_OnScreen"};
    FixedString128 textureRange{"BCP_TextureRange"};
    FixedString128 interpolated{"BCP_Interpolated"};
    FixedString128 tiling{"BCP_Tiling"};
    FixedString128 widthScale{"BCP_WidthScale"};
    FixedString128 alphaScale{"BCP_AlphaScale"};
    FixedString128 alphaScaleInterpolateStartPoint{"BCP_AlphaScaleInterpolateStartPoint"};
    FixedString128 renderLayer{"BCP_RenderLayer"};
    FixedString128 encodeAdvanceVecToColor{"BCP_EncodeAdvanceVecToColor"};
    FixedString128 isFadingOutAtStopping{"BCP_IsFadingOutAtStopping"};
    // Defined with the others; nothing reads them.
    FixedString128 minVisibleLength{"BCP_MinVisibleLength"};
    FixedString128 minDistanceWithDir{"BCP_MinDistanceWithDir"};
    FixedString128 volume{"BCP_Volume"};
};
const SBCKeys& BCKeys();

// One ribbon vertex: the vertex-stream layout 0x10003.
struct SBCVertex {
    float position[3];
    float uv[2];
    uint8_t color[4];  // red, green, blue, alpha
};
static_assert(sizeof(SBCVertex) == 24);
constexpr uint32_t kBCVertexFormat = 0x10003;
// The rendering layer trails register with: negative as a signed value, so
// trails sort after everything else of their layer.
constexpr uint32_t kBCRenderingLayer = 0x80000001u;

// A polyline point: position (world, or screen pixels and 0) and the width
// factor of a fixed-size trail.
struct SBCPoint {
    float x, y, z, w;
};

// What the geometry reads of the active camera.
struct SBCCamera {
    vertix::core::vector3df position;
    // View matrix, sixteen floats, translation in elements 12 to 14.
    float view[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    float nearValue = 1.0f;
};

class CBCTrail;
class CBCSceneNode;

// A number truncated toward zero as an int, clamped to the int range (not a
// number gives 0): table values and their products may be anything.
inline int32_t BCTruncToInt(double value) {
    if (!(value == value)) {
        return 0;
    }
    if (value >= 2147483647.0) {
        return INT32_MAX;
    }
    if (value <= -2147483648.0) {
        return INT32_MIN;
    }
    return static_cast<int32_t>(value);
}

// Applies a trail group to a trail once, in the order geometry, trace mode,
// material, material parameters.
class CBCParams {
public:
    static constexpr uint32_t kPendingMaterial = 1u << 0;
    static constexpr uint32_t kPendingMaterialParams = 1u << 1;
    static constexpr uint32_t kPendingTraceMode = 1u << 2;
    static constexpr uint32_t kPendingGeometry = 1u << 3;

    CBCParams(const CParamBlock* group, CParamGroupSet* textReader,
              vertix::scene::CSceneManager* scene)
        : mGroup(group), mTextReader(textReader), mScene(scene) {}
    virtual ~CBCParams() = default;
    // False when the group cannot make a drawable trail (the reason is
    // logged); the trail is then not kept.
    virtual bool Apply(CBCTrail& trail);
    virtual bool IsOneShot() const { return true; }
    // The material parameters parsed from the group's text.
    const CParamBlock& ParsedParams() const { return mParams; }

    uint32_t pending =
        kPendingMaterial | kPendingMaterialParams | kPendingTraceMode | kPendingGeometry;

private:
    const CParamBlock* mGroup;
    CParamGroupSet* mTextReader;
    CParamBlock mParams;
    vertix::scene::CSceneManager* mScene;
};

// One live trail. Its vertex and index arrays are sized by the vertex budget
// once and rewritten in place every frame.
class CBCTrail {
public:
    enum class ETrace { Single, Multi };

    explicit CBCTrail(uint32_t vertexBudget);
    ~CBCTrail();
    CBCTrail(const CBCTrail&) = delete;
    CBCTrail& operator=(const CBCTrail&) = delete;

    // Points a trail of this budget can hold (budget / 3).
    uint32_t MaxPoints() const { return vertexBudget / 3; }
    uint32_t IndexCapacity() const { return MaxPoints() > 0 ? (MaxPoints() - 1) * 12 : 0; }
    // Clamps the point count to the budget and sizes the ring; false (with an
    // error) for a count below 1, which leaves no room for a point.
    bool SetPointCapacity();
    // Hand the arrays to buffers that then own them (as byte arrays).
    void ReleaseVertices() { (void)mOwnedVertices.release(); }
    void ReleaseIndices() { (void)mOwnedIndices.release(); }

    SBCVertex* vertices = nullptr;
    uint16_t* indices = nullptr;

    const uint32_t vertexBudget;
    std::string name;
    vertix::Ref<CTracer> tracer;
    float width = 0.0f;
    float length = 0.0f;
    int32_t fixedSize = 0;
    int32_t onScreen = 0;
    int32_t maxPointCount = 32;
    uint16_t pointCapacity = 0;
    uint16_t head = 0;
    uint16_t tail = 0;
    uint16_t vertexCount = 0;
    uint16_t indexCount = 0;
    std::vector<vertix::core::vector3df> ring;
    vertix::core::aabbox3df box{FLT_MAX, FLT_MAX, FLT_MAX, -FLT_MAX, -FLT_MAX, -FLT_MAX};
    std::shared_ptr<CBCParams> params;
    vertix::Ref<vertix::video::CMaterial> material;
    int32_t textureStretchOnU = 1;
    int32_t atlasColumns = 1;
    int32_t atlasRows = 1;
    int32_t atlasAnimSpeed = 0;
    float atlasFrame = 0.0f;
    vertix::Ref<CBCSceneNode> node;
    float textureRange[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    uint8_t hasTextureRange = 0;
    uint8_t baseAlpha = 255;
    int32_t interpolated = 0;
    int32_t tiling[2] = {1, 1};
    float widthScale[2] = {1.0f, 1.0f};
    float alphaScale[2] = {1.0f, 1.0f};
    int32_t alphaStartPoint = 0;
    uint32_t renderLayerMask = 64;
    bool encodeAdvanceVecToColor = false;
    bool fadeOutAtStopping = true;
    ETrace trace = ETrace::Single;

private:
    // Byte arrays, as the buffers that take them over free them.
    std::unique_ptr<uint8_t[]> mOwnedVertices;
    std::unique_ptr<uint8_t[]> mOwnedIndices;
};

// The scene node that registers and draws one trail's ribbon. The trail owns
// the node; the node's pointer to the trail is cleared when the trail goes.
class CBCSceneNode : public vertix::scene::CEmptySceneNode {
public:
    explicit CBCSceneNode(CBCTrail* trail);
    ~CBCSceneNode() override;

    // Makes the streams and buffers over the trail's arrays; false without a
    // driver or when the driver refuses a buffer (the trail then keeps its
    // arrays and is never drawn).
    bool CreateBuffers(vertix::video::IVideoDriver* driver);

    using CEmptySceneNode::getWorldBoundingBox;

    void render(uint64_t data) override;
    bool registerItem(uint32_t item) override;
    const vertix::core::aabbox3df& getWorldBoundingBox() override;
    void acceptVisitor(vertix::scene::ISceneNodeVisitor& visitor) override;
    uint32_t getAutomaticCulling(uint32_t item) const override;
    int32_t getRenderingLayer() const override { return static_cast<int32_t>(kBCRenderingLayer); }

    void DetachTrail() { mTrail = nullptr; }
    uint16_t IndexCountToDraw() const { return mIndexCount; }
    vertix::video::CVertexStreams* Streams() const { return mStreams.get(); }

private:
    vertix::Ref<vertix::video::CVertexStreams> mStreams;
    vertix::Ref<vertix::video::IBuffer> mVertexBuffer;
    vertix::Ref<vertix::video::IBuffer> mIndexBuffer;
    uint16_t mIndexCount = 0;
    CBCTrail* mTrail;
};

class CBCManager {
public:
    CBCManager(vertix::scene::CSceneManager* scene, uint32_t vertexBudget);
    ~CBCManager();
    CBCManager(const CBCManager&) = delete;
    CBCManager& operator=(const CBCManager&) = delete;

    static CBCManager* GetInstance();

    // Builds a trail of the group on the tracer and adds its node to the
    // scene. Null (logged) when the group cannot make a trail.
    CBCTrail* CreateTrail(const std::string& name, CTracer* tracer, const CParamBlock& group);
    // Once a frame, in milliseconds, after the scene has been animated.
    void Update(float frameTimeMs);

    uint32_t VertexBudget() const { return mVertexBudget; }
    int32_t Capacity() const { return static_cast<int32_t>(mVertexBudget); }
    vertix::scene::CSceneManager* GetSceneManager() const { return mScene; }
    const std::vector<std::shared_ptr<CBCTrail>>& Trails() const { return mTrails; }

    // ---- Geometry (a null camera: no active camera this frame) ----
    static void UpdateSingleTrace(CBCTrail& trail, const SBCCamera* camera);
    static void UpdateMultiTrace(CBCTrail& trail, const SBCCamera* camera);
    static void BuildRibbon(CBCTrail& trail, const SBCPoint* points, uint32_t count,
                            const vertix::core::vector3df& cameraPosition, float pathLength,
                            float fade);
    // Advances the tracer's stop time and the atlas animation.
    static void AdvanceTrail(CBCTrail& trail, float frameTimeMs);
    // The active camera of the scene as the geometry reads it; false when
    // there is none.
    static bool ReadCamera(vertix::scene::CSceneManager* scene, SBCCamera& camera);

private:
    uint32_t mVertexBudget;
    std::vector<std::shared_ptr<CBCTrail>> mTrails;
    vertix::Ref<vertix::video::CMaterial> mDefaultMaterial;
    vertix::scene::CSceneManager* mScene;
    std::unique_ptr<CParamGroupSet> mTextReader;
};
