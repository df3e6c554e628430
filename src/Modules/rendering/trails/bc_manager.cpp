/*
 * Creates trails from parameter groups, ages them each frame and draws them through scene nodes.
 * CreateTrail has CBCParams copy the group's values into a CBCTrail, sizes its point ring and
 * gives it a node whose buffers wrap the trail's own vertex and index arrays. Update then drops
 * trails whose tracer has ended, advances the others and has their geometry rewritten in those
 * arrays. The scene calls the node's registerItem and render, which read the counts left by that
 * rewrite. Trail and node refer to each other, so the order in which they are detached and
 * released matters.
 */
#include "bc_manager.h"

#include <algorithm>
#include <cmath>

#include "material_params_manager.h"
#include "param_group_set.h"
#include "pipeline_param_types.h"
#include "render_layer.h"
#include "render_target_manager.h"
#include "render_utils.h"
#include "tex_param_type.h"
#include "vertix/logger.h"
#include "vertix/scene/camera_scene_node.h"
#include "vertix/scene/scene_culler.h"
#include "vertix/scene/scene_manager.h"
#include "vertix/video/buffer.h"
#include "vertix/video/material.h"
#include "vertix/video/material_renderer_manager.h"
#include "vertix/video/vertex_streams.h"
#include "vertix/video/video_driver.h"

namespace video = vertix::video;
namespace scene = vertix::scene;
namespace core = vertix::core;

namespace {

// Holds the most recently constructed manager. The destructor clears it only if it still points at
// the manager being destroyed, so a newer one is not lost.
CBCManager* gBCManager = nullptr;

// Two floats of a vector value, or false when the key is absent or of
// another kind.
bool ReadTwoFloats(const CParamBlock& group, const FixedString128& key, float out[2]) {
    // Vectors of three or four components are accepted too, and their first two values are used.
    // On failure out is left alone, so a caller that ignores the result keeps the values it had.
    const int32_t offset = group.FindOffset(key);
    if (offset < 0) {
        return false;
    }
    const uint32_t type = group.TypeAt(offset);
    if (type != kParamVector2d && type != kParamVector3d && type != kParamVector4d) {
        return false;
    }
    const auto* values = reinterpret_cast<const float*>(group.PayloadAt(offset));
    out[0] = values[0];
    out[1] = values[1];
    return true;
}

// Takes nothing but a four-component vector, as a shorter one would be read past its end. On
// failure out keeps its values.
bool ReadFourFloats(const CParamBlock& group, const FixedString128& key, float out[4]) {
    const int32_t offset = group.FindOffset(key);
    if (offset < 0 || group.TypeAt(offset) != kParamVector4d) {
        return false;
    }
    const auto* values = reinterpret_cast<const float*>(group.PayloadAt(offset));
    std::copy(values, values + 4, out);
    return true;
}

// An int flag written as an int (or a bool, as hand-written tables do).
bool ReadIntFlag(const CParamBlock& group, const FixedString128& key, int32_t& out) {
    const int32_t offset = group.FindOffset(key);
    if (offset < 0) {
        return false;
    }
    // A bool is read as a single byte and becomes 0 or 1, while an int is passed on unchanged. Any
    // other type counts as absent.
    if (group.TypeAt(offset) == kParamBool) {
        out = *group.PayloadAt(offset) != 0 ? 1 : 0;
        return true;
    }
    return group.TypeAt(offset) == kParamInt && group.GetInt(key, out);
}

}  // namespace

const SBCKeys& BCKeys() {
    // Built on the first call and shared from then on, so the keys are not made again for each
    // trail.
    static const SBCKeys keys;
    return keys;
}

// ---- CBCTrail ----

CBCTrail::CBCTrail(uint32_t budget)
    : vertexBudget(budget),
      mOwnedVertices(new uint8_t[static_cast<size_t>(budget) * sizeof(SBCVertex)]()),
      mOwnedIndices(new uint8_t[std::max<size_t>(IndexCapacity(), 1) * sizeof(uint16_t)]()) {
    // These pointers alias the owned bytes, which start zeroed. The geometry code writes through
    // them, also after CreateBuffers has passed ownership to the node's buffers.
    vertices = reinterpret_cast<SBCVertex*>(mOwnedVertices.get());
    indices = reinterpret_cast<uint16_t*>(mOwnedIndices.get());
}

// The scene may hold its own reference to the node, which can therefore outlive the trail. The
// node has just a raw pointer back, so it is told before the trail goes.
CBCTrail::~CBCTrail() {
    if (node) {
        node->DetachTrail();
    }
}

// Fixes how many points the trail may hold and empties its ring. It must run after Apply, which
// sets maxPointCount, and before the first geometry update.
bool CBCTrail::SetPointCapacity() {
    // The budget is unsigned and the maximum signed: the division is
    // unsigned, the comparison signed.
    const int32_t byBudget = static_cast<int32_t>(vertexBudget / 3);
    // Each point takes three vertices, so a budget of 90 allows 30 points even if the group asks
    // for 50. A zero or negative request ends in the error below.
    const int32_t capacity = std::min(byBudget, maxPointCount);
    if (capacity < 1) {
        vertix::logf(vertix::ELL_ERROR,
                     "trail %s: a point count of %d leaves no room for a point; no trail",
                     name.c_str(), maxPointCount);
        return false;
    }
    maxPointCount = capacity;
    pointCapacity = static_cast<uint16_t>(capacity);
    // Equal head and tail mark the ring as empty. Starting at the last slot lets head step
    // downwards from there.
    head = tail = static_cast<uint16_t>(capacity - 1);
    vertexCount = 0;
    indexCount = 0;
    ring.assign(static_cast<size_t>(capacity), core::vector3df());
    return true;
}

// ---- CBCParams ----

bool CBCParams::Apply(CBCTrail& trail) {
    const SBCKeys& k = BCKeys();
    // An absent group is read as an empty one, so the lookups below need no null checks and simply
    // find nothing.
    static const CParamBlock kEmpty;
    const CParamBlock& g = mGroup != nullptr ? *mGroup : kEmpty;
    if ((pending & kPendingGeometry) != 0) {
        // A group is expected to give both; a missing one is 0, never an
        // unset value.
        if (!g.GetFloat(k.width, trail.width)) {
            trail.width = 0.0f;
            vertix::logf(vertix::ELL_WARNING, "trail %s: no BCP_Width, width 0",
                         trail.name.c_str());
        }
        if (!g.GetFloat(k.length, trail.length)) {
            trail.length = 0.0f;
            vertix::logf(vertix::ELL_WARNING, "trail %s: no BCP_Length, length 0",
                         trail.name.c_str());
        }
        g.GetInt(k.maxPointCount, trail.maxPointCount);
        float atlas[2];
        if (ReadTwoFloats(g, k.textureAtlasInfo, atlas)) {
            trail.atlasColumns = BCTruncToInt(atlas[0]);
            trail.atlasRows = BCTruncToInt(atlas[1]);
        } else {
            // Without atlas information the whole texture is one cell. This is set explicitly so
            // that an earlier atlas does not survive a second Apply.
            trail.atlasColumns = 1;
            trail.atlasRows = 1;
        }
        g.GetInt(k.textureAnimSpeed, trail.atlasAnimSpeed);
        ReadIntFlag(g, k.textureStretchOnUCoord, trail.textureStretchOnU);
        ReadIntFlag(g, k.fixedSize, trail.fixedSize);
        ReadIntFlag(g, k.onScreen, trail.onScreen);
        ReadIntFlag(g, k.interpolated, trail.interpolated);
        trail.renderLayerMask = 64;
        bool found = false;
        const std::string& layer = g.GetString(k.renderLayer, &found);
        if (found) {
            // The layer's index becomes a single bit, so index 3 gives mask 8. The value 64 set
            // above stands when the group names no layer.
            trail.renderLayerMask = 1u << layerIndexFromName(layer.c_str());
        }
        g.GetBool(k.encodeAdvanceVecToColor, trail.encodeAdvanceVecToColor);
        g.GetBool(k.isFadingOutAtStopping, trail.fadeOutAtStopping);
        // The flag is raised only when all four values were read; BuildRibbon then takes its
        // texture coordinates from the range and ignores the tiling.
        if (ReadFourFloats(g, k.textureRange, trail.textureRange)) {
            trail.hasTextureRange = 1;
        }
        float two[2];
        if (ReadTwoFloats(g, k.tiling, two)) {
            trail.tiling[0] = BCTruncToInt(two[0]);
            trail.tiling[1] = BCTruncToInt(two[1]);
        }
        ReadTwoFloats(g, k.widthScale, trail.widthScale);
        ReadTwoFloats(g, k.alphaScale, trail.alphaScale);
        g.GetInt(k.alphaScaleInterpolateStartPoint, trail.alphaStartPoint);
    }
    if ((pending & kPendingTraceMode) != 0) {
        int32_t multi = 0;
        ReadIntFlag(g, k.multiPointTrace, multi);
        trail.trace = multi != 0 ? CBCTrail::ETrace::Multi : CBCTrail::ETrace::Single;
    }
    if ((pending & kPendingMaterial) != 0) {
        const int32_t offset = g.FindOffset(k.material);
        video::CMaterial* material = offset >= 0 ? PeekMaterial(g, offset) : nullptr;
        // This replaces the default material set by CreateTrail even when the key is absent, so a
        // group without a material leads to the error at the end and not to the default.
        trail.material = vertix::Ref<video::CMaterial>(material);
        // Parameters belong to the material they were written to, so a new material needs them
        // applied again. Setting the bit here makes the next block run in the same call.
        pending |= kPendingMaterialParams;
    }
    if ((pending & kPendingMaterialParams) != 0 && trail.material) {
        bool found = false;
        std::string text = g.GetString(k.materialParamDesc, &found);
        if (!found) {
            // If the description is not stored as a string, it is tried as a parameter name before
            // it counts as absent.
            const int32_t offset = g.FindOffset(k.materialParamDesc);
            found = offset >= 0 && ReadParamName(g, offset, text);
        }
        if (found && mTextReader != nullptr) {
            // The table's own syntax keeps ':' for the value's type, so the
            // parameter text writes '|' in its place.
            std::replace(text.begin(), text.end(), '|', ':');
            // mParams is a member that lasts between calls, so its earlier values are released
            // before the new text is parsed into it.
            mParams.ReleaseValues();
            mTextReader->ParseGroupText(mParams, text);
            if (const CMaterialParamsManager* params = CMaterialParamsManager::GetInstance()) {
                ApplyParamsToMaterial(trail.material.get(), mParams, *params);
            }
        }
    }
    // The bits are cleared even when the call goes on to fail; a repeated call does no copying
    // until some are set again.
    pending = 0;
    (void)mScene;
    if (!trail.material) {
        vertix::logf(vertix::ELL_ERROR, "trail %s: the group gives no BCP_Material; no trail",
                     trail.name.c_str());
        return false;
    }
    return true;
}

// ---- CBCSceneNode ----

CBCSceneNode::CBCSceneNode(CBCTrail* trail) : CEmptySceneNode(-1), mTrail(trail) {}

CBCSceneNode::~CBCSceneNode() = default;

// Wraps the trail's arrays in driver buffers. The streams are set last, so after any failure
// mStreams stays empty and both registerItem and render decline to draw.
bool CBCSceneNode::CreateBuffers(video::IVideoDriver* driver) {
    if (driver == nullptr || mTrail == nullptr) {
        return false;
    }
    video::IBuffer::SDescription vd;
    vd.type = video::EBT_VERTEX;
    vd.usage = video::EBU_NONE;
    vd.size = mTrail->vertexBudget * static_cast<uint32_t>(sizeof(SBCVertex));
    vd.clientData = mTrail->vertices;
    vd.ownsData = true;
    video::IBuffer::SDescription id;
    id.type = video::EBT_INDEX;
    id.usage = video::EBU_NONE;
    // Two bytes an index, with the same minimum of one element that the trail's constructor
    // allocates, so the size matches the array.
    id.size = std::max<uint32_t>(mTrail->IndexCapacity(), 1) * 2u;
    id.clientData = mTrail->indices;
    id.ownsData = true;
    // Each buffer takes its array over as soon as it exists; the node keeps
    // both, so an array never goes while the trail still writes it.
    mVertexBuffer = driver->createBuffer(vd);
    if (!mVertexBuffer) {
        return false;
    }
    // Ownership is given up only once the buffer exists. If creating it fails, the trail still
    // owns the array and frees it; released earlier it would leak, and released later it would
    // have two owners.
    mTrail->ReleaseVertices();
    mIndexBuffer = driver->createBuffer(id);
    if (!mIndexBuffer) {
        return false;
    }
    mTrail->ReleaseIndices();
    mStreams = video::CVertexStreams::allocateFromMask(kBCVertexFormat);
    mStreams->setBuffer(mVertexBuffer, kBCVertexFormat, false, false);
    return true;
}

bool CBCSceneNode::registerItem(uint32_t) {
    // Six vertices are two points, the least that makes a segment. A trail with fewer adds nothing
    // to the render pass.
    if (mTrail == nullptr || mTrail->vertexCount < 6 || !mStreams || !mTrail->material) {
        return false;
    }
    // The index count is stored here and render draws with it, so the node must be registered
    // again after the geometry changes.
    mIndexCount = mTrail->indexCount;
    mStreams->setVertexCount(mTrail->vertexCount);
    if (scene::CSceneManager* manager = getSceneManager()) {
        manager->addToRenderPass(this, nullptr, mTrail->material, 0, 3, nullptr,
                                 static_cast<int32_t>(kBCRenderingLayer));
    }
    return true;
}

// Draws the registered ribbon. It checks the trail and material again because either may have gone
// since registration.
void CBCSceneNode::render(uint64_t) {
    scene::CSceneManager* manager = getSceneManager();
    video::IVideoDriver* driver = manager != nullptr ? manager->getVideoDriver() : nullptr;
    if (driver == nullptr || mTrail == nullptr || !mStreams || !mTrail->material) {
        return;
    }
    const core::matrix4& a = getAbsoluteMatrix();
    core::matrix4 world;
    for (int axis = 0; axis < 3; ++axis) {
        const core::vector3df v(a[axis * 4], a[axis * 4 + 1], a[axis * 4 + 2]);
        // Only the length of each axis is kept, on the diagonal at 0, 5 and 10. The vertices are
        // built from the tracer's positions, so applying the node's rotation and translation as
        // well would move them twice.
        world[axis * 5] = v.getLength();
    }
    driver->setTransform(video::ETS_WORLD, world, 0);
    // Entering 2D mode is matched by the leave after the draw call; there must be no return
    // between them, or the mode would stay on for whatever is drawn next.
    if (mTrail->onScreen != 0) {
        driver->enter2DMode();
    }
    driver->setMaterial(mTrail->material.get());
    video::CPrimitiveStream primitives(mIndexBuffer, video::EIT_16BIT, video::EPT_TRIANGLES);
    primitives.setIndexRange(0, mIndexCount);
    primitives.setVertexRange(0, mTrail->vertexCount, mTrail->vertexCount);
    driver->drawVertexPrimitiveList(mStreams.get(), primitives, 0);
    if (mTrail->onScreen != 0) {
        driver->leave2DMode();
    }
}

// Returns the box BuildRibbon fitted to the last ribbon, or the node's own once no trail is
// attached.
const core::aabbox3df& CBCSceneNode::getWorldBoundingBox() {
    return mTrail != nullptr ? mTrail->box : box_;
}

void CBCSceneNode::acceptVisitor(scene::ISceneNodeVisitor& visitor) {
    visitor.visit(this, 0);
}

uint32_t CBCSceneNode::getAutomaticCulling(uint32_t) const {
    return 0;
}

// ---- CBCManager ----

CBCManager::CBCManager(scene::CSceneManager* sceneManager, uint32_t vertexBudget)
    : mVertexBudget(vertexBudget), mScene(sceneManager), mTextReader(new CParamGroupSet()) {
    // Without a scene or driver the default material stays empty, and trails then depend on their
    // group for one.
    video::IVideoDriver* driver = mScene != nullptr ? mScene->getVideoDriver() : nullptr;
    if (driver != nullptr) {
        if (video::CMaterialRendererManager* renderers = driver->getMaterialRendererManager()) {
            mDefaultMaterial = renderers->getMaterialInstance(0, true);
        }
    }
    mTextReader->RegisterType(new CTexParamType(driver), true);
    gBCManager = this;
}

CBCManager::~CBCManager() {
    mTextReader.reset();
    mDefaultMaterial = nullptr;
    for (const std::shared_ptr<CBCTrail>& trail : mTrails) {
        // Nodes leave the scene while their trails still exist; clearing the list afterwards runs
        // each trail's destructor, which detaches its node.
        if (trail->node) {
            trail->node->remove();
        }
    }
    mTrails.clear();
    if (gBCManager == this) {
        gBCManager = nullptr;
    }
}

CBCManager* CBCManager::GetInstance() {
    return gBCManager;
}

// Returns null, with nothing added to the scene or the list, if the parameters or the point count
// are unusable. Otherwise mTrails owns the trail and the pointer holds until Update drops it or
// the manager goes; growth of the list does not move it, as the list stores shared pointers.
CBCTrail* CBCManager::CreateTrail(const std::string& name, CTracer* tracer,
                                  const CParamBlock& group) {
    auto params = std::make_shared<CBCParams>(&group, mTextReader.get(), mScene);
    auto trail = std::make_shared<CBCTrail>(mVertexBudget);
    trail->name = name;
    trail->tracer = vertix::Ref<CTracer>(tracer);
    trail->material = mDefaultMaterial;
    trail->params = params;
    const bool applied = params->Apply(*trail);
    // The parameters hold the address of the caller's group, which need not outlive this call, so
    // the trail must not keep them.
    trail->params.reset();
    // Apply has to succeed first because SetPointCapacity works on the maxPointCount it read.
    if (!applied || !trail->SetPointCapacity()) {
        return nullptr;
    }
    trail->node = vertix::Ref<CBCSceneNode>(new CBCSceneNode(trail.get()));
    // The random suffix tells apart the nodes of trails created with the same name.
    trail->node->setName("ch_" + name + "_" + RandomAlphanumericString(5));
    vertix::Ref<SRenderLayerInfo> layer(new SRenderLayerInfo());
    layer->layerBits = trail->renderLayerMask;
    trail->node->setRenderLayerInfo(layer.get());
    video::IVideoDriver* driver = mScene != nullptr ? mScene->getVideoDriver() : nullptr;
    trail->node->CreateBuffers(driver);
    if (mScene != nullptr) {
        mScene->getRootSceneNode()->addChild(trail->node.get());
    }
    mTrails.push_back(trail);
    return trail.get();
}

// Counts down the stop time, updates the tracer and moves the atlas animation on. It runs before
// the geometry is rebuilt, so fade and atlas cell belong to the current frame. The tracer must not
// be null.
void CBCManager::AdvanceTrail(CBCTrail& trail, float frameTimeMs) {
    CTracer& tracer = *trail.tracer;
    if (tracer.stopping) {
        tracer.remainingStopTimeMs -= frameTimeMs;
        // Written as a negated test so that a NaN ends the stop too. With 30 ms left and a frame
        // of 40 ms the time is held at 0 and the tracer becomes inactive; its trail is then built
        // with a fade of 0.
        if (!(tracer.remainingStopTimeMs > 0.0f)) {
            tracer.remainingStopTimeMs = 0.0f;
            tracer.active = false;
            tracer.stopping = false;
        }
    }
    tracer.Update(frameTimeMs);
    // The speed is in cells a second and the frame time in milliseconds: speed 10 over 50 ms adds
    // 0.5. The fraction is kept between frames, so slow animations still advance.
    const double frame = static_cast<double>(trail.atlasFrame) +
                         static_cast<double>(frameTimeMs) * 0.001 * trail.atlasAnimSpeed;
    trail.atlasFrame = static_cast<float>(frame);
    // An atlas of 0 columns or rows is one cell, as it is drawn.
    const float cells = static_cast<float>(std::max(trail.atlasColumns, 1)) *
                        static_cast<float>(std::max(trail.atlasRows, 1));
    // Wraps back to the first cell: with 8 cells, 8.25 becomes 0.25.
    if (trail.atlasFrame >= cells) {
        trail.atlasFrame -= cells;
    }
}

// Copies what the geometry needs from the active camera. On false the struct is left unfilled and
// must not be read, so Update passes a null pointer in its place.
bool CBCManager::ReadCamera(scene::CSceneManager* sceneManager, SBCCamera& camera) {
    scene::ICameraSceneNode* active =
        sceneManager != nullptr ? sceneManager->getActiveCamera() : nullptr;
    if (active == nullptr) {
        return false;
    }
    camera.position = active->getSortPosition();
    const core::matrix4& view = active->getViewMatrix();
    for (int i = 0; i < 16; ++i) {
        camera.view[i] = view[i];
    }
    camera.nearValue = active->getZNear();
    return true;
}

void CBCManager::Update(float frameTimeMs) {
    SBCCamera camera;
    const bool hasCamera = ReadCamera(mScene, camera);
    for (size_t i = 0; i < mTrails.size();) {
        CBCTrail& trail = *mTrails[i];
        // The test comes before the trail is advanced, so a tracer that ends during this call has
        // its trail removed on the next one.
        if (!trail.tracer || !trail.tracer->active) {
            if (trail.node) {
                trail.node->remove();
                trail.node = nullptr;
            }
            // Erasing moves the next trail into slot i, so the index is not raised here; doing so
            // would skip that trail for a frame.
            mTrails.erase(mTrails.begin() + static_cast<std::ptrdiff_t>(i));
            continue;
        }
        // This runs without a camera as well, so stop times and animations keep going while no
        // geometry is rebuilt.
        AdvanceTrail(trail, frameTimeMs);
        if (trail.trace == CBCTrail::ETrace::Multi) {
            UpdateMultiTrace(trail, hasCamera ? &camera : nullptr);
        } else {
            UpdateSingleTrace(trail, hasCamera ? &camera : nullptr);
        }
        ++i;
    }
}
