/*
 * Gathers scene nodes into per-layer lists during the cull and then draws the layers in index
 * order, with shadows before them and an optional compositing step after them. A registration
 * enters at addToRenderPass, goes through registerNodeForRendering and registerNodeInLayer into
 * mLayers, and is drawn by renderLayer through sorted static and skinned lists. The lists,
 * counters and caster bounds have no lock, so a call on a culling worker is posted to the frame
 * thread instead. The layer file is loaded before drawing and supplies targets, clear values,
 * technique maps and the links that let one layer draw into another's target. CGameSceneManager
 * puts the compose hooks, a first clear and the compositor around the layered frame.
 */
#include "game_scene_manager.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "compositor.h"
#include "culler_tasks.h"
#include "game_scene_culler.h"
#include "kqf/task.h"
#include "material_updater.h"
#include "pipeline_param_types.h"
#include "render_target_manager.h"
#include "render_target_provider.h"
#include "render_utils.h"
#include "sun_occlusion.h"
#include "vertix/io/read_file.h"
#include "vertix/logger.h"
#include "vertix/scene/camera_scene_node.h"
#include "vertix/video/global_material_parameter_manager.h"
#include "vertix/video/material.h"
#include "vertix/video/material_renderer.h"
#include "vertix/video/material_renderer_manager.h"
#include "vertix/video/render_target.h"
#include "vertix/video/video_driver.h"

namespace scene = vertix::scene;
namespace video = vertix::video;
using vertix::Ref;
using vertix::core::aabbox3df;
using vertix::core::matrix4;
using vertix::core::vector3df;

namespace {

// A registration asked for on a culling worker, made later on the frame
// thread with copies of what the caller passed.
class CPostedRegistration : public kqf::TaskFunctor {
public:
    // The position is copied by value because the caller's pointer may be gone when the task runs;
    // mHasPosition keeps "none given" apart from a real position at the origin.
    CPostedRegistration(CLayeredSceneManager* manager, scene::ISceneNode* node, void* context,
                        const Ref<video::CMaterial>& material, uint64_t data, int32_t pass,
                        const vector3df* position, int32_t layer)
        : mManager(manager),
          mNode(node),
          mContext(context),
          mMaterial(material),
          mData(data),
          mPass(pass),
          mHasPosition(position != nullptr),
          mPosition(position != nullptr ? *position : vector3df(0.0f, 0.0f, 0.0f)),
          mLayer(layer) {}
    // Calls registerNodeForRendering directly, since the thread test in addToRenderPass has
    // already been made. The result is dropped: the caller on the worker was told true long
    // before.
    void Invoke() override {
        mManager->registerNodeForRendering(mNode, mContext, mMaterial, mData, mPass,
                                           mHasPosition ? &mPosition : nullptr, mLayer);
    }

private:
    CLayeredSceneManager* mManager;
    // Plain pointer, as is the context: both must stay alive until the posted registration has
    // run.
    scene::ISceneNode* mNode;
    void* mContext;
    // A counted reference, so the material lives at least as long as the task.
    Ref<video::CMaterial> mMaterial;
    uint64_t mData;
    int32_t mPass;
    bool mHasPosition;
    vector3df mPosition;
    int32_t mLayer;
};

// Indexed by layer number, so the order must follow the ESNL_ values. The same strings are the
// group names that loadLayerSettings looks up, so changing one here disconnects that layer from
// its settings.
const char* const kSceneLayerNames[ESNL_COUNT] = {
    "ESNL_REFLECTION", "ESNL_REFRACTION", "ESNL_MASK_0",  "ESNL_MASK_1",
    "ESNL_MASK_2",     "ESNL_MASK_3",     "ESNL_GENERIC", "ESNL_UI",
};

// Each key is built on first use and then shared, so it does not depend on the order of static
// initialisation, and lookups made every frame do not build it again.
const FixedString128& KeyRT() {
    static const FixedString128 key("RT");
    return key;
}
const FixedString128& KeyTechMap() {
    static const FixedString128 key("TechMap");
    return key;
}
const FixedString128& KeyClearColor() {
    static const FixedString128 key("ClearColor");
    return key;
}
const FixedString128& KeyClearDepth() {
    static const FixedString128 key("ClearDepth");
    return key;
}
const FixedString128& KeyForceClear() {
    static const FixedString128 key("ForceClear");
    return key;
}
const FixedString128& KeyLinkLayer() {
    static const FixedString128 key("LinkLayer");
    return key;
}

// Whether the material's technique blends: its first pass has blending on.
bool TechniqueIsTransparent(video::CMaterial* material, int32_t techniqueMap) {
    const video::CMaterialRenderer* renderer = material->getRenderer();
    // Without a renderer there is no pass to ask, and the material counts as opaque.
    if (renderer == nullptr) {
        return false;
    }
    const uint8_t technique = material->getTechnique(techniqueMap);
    const uint8_t shift = renderer->getTechniqueShift();
    // The technique index sits above the low shift bits: technique 0x2C with shift 4 gives index
    // 2. A shift of 8 or more would leave nothing of a byte, so the index is 0 without shifting.
    const uint8_t index = shift < 8 ? static_cast<uint8_t>(technique >> shift) : uint8_t(0);
    const video::SRenderPass* pass = renderer->getPass(index, 0);
    return pass != nullptr && pass->renderState.getBlend();
}

// Either sign is enough: a node of another type still goes to the skinned lists when its
// material's updater group has bone matrices.
bool IsSkinned(scene::ISceneNode* node, video::CMaterial* material) {
    if (node->getType() == kSkinnedMeshNodeType) {
        return true;
    }
    const CCustomMaterialUpdater* updater = GetMaterialUpdater(material);
    return updater != nullptr && updater->Group().hasBoneMatrices;
}

// Switches a driver option to `on` for a scope, through setOption only when
// it differs, and puts it back the same way.
class CScopedDriverOption {
public:
    // A null driver leaves mChanged false, so the destructor does nothing either.
    CScopedDriverOption(video::IVideoDriver* driver, uint32_t bit, bool on)
        : mDriver(driver), mBit(bit) {
        if (mDriver != nullptr) {
            mWas = mDriver->hasOption(bit);
            if (mWas != on) {
                mDriver->setOption(bit, on);
                mChanged = true;
            }
        }
    }
    // Restores only what the constructor changed. Nested scopes on the same bit therefore unwind
    // correctly as long as they end in reverse order, which block scope ensures.
    ~CScopedDriverOption() {
        if (mChanged) {
            mDriver->setOption(mBit, mWas);
        }
    }
    // A copy would put the option back a second time, at the end of its own scope.
    CScopedDriverOption(const CScopedDriverOption&) = delete;
    CScopedDriverOption& operator=(const CScopedDriverOption&) = delete;

private:
    video::IVideoDriver* mDriver;
    uint32_t mBit;
    bool mWas = false;
    bool mChanged = false;
};

// A colour component in 0..1 as a byte, truncated. Values outside the range
// (or NaN) from a hand-edited file are clamped instead of converted out of
// range.
uint32_t ComponentByte(float value) {
    // Written as a negated comparison so that NaN, which compares false with everything, ends up
    // here as 0.
    if (!(value > 0.0f)) {
        return 0;
    }
    if (value >= 1.0f) {
        return 255;
    }
    // 0.5 gives 127.5 and so 127; only values from 1.0 up reach 255 by the branch above, and the
    // product here stays below 255.
    return static_cast<uint32_t>(value * 255.0f);
}

// Material setter for the active camera's clip distances, with the manager as its user pointer.
// Only the first argument is read; an unknown name, or no active camera, leaves the parameter as
// it was.
void CameraParamSetter(video::CMaterial* material, uint16_t parameter,
                       const FixedString128* arguments, void* user) {
    auto* manager = static_cast<CLayeredSceneManager*>(user);
    scene::ICameraSceneNode* camera = manager != nullptr ? manager->getActiveCamera() : nullptr;
    if (camera == nullptr || material == nullptr || arguments == nullptr) {
        return;
    }
    static const FixedString128 nearKey("NearValue");
    static const FixedString128 farKey("FarValue");
    float value = 0.0f;
    if (arguments[0] == nearKey) {
        value = camera->getZNear();
    } else if (arguments[0] == farKey) {
        value = camera->getZFar();
    } else {
        return;
    }
    material->setParameter(parameter, 0, value);
}

// The id of a 4x4 float global parameter, added when absent.
uint16_t ResolveMatrixParameter(video::CGlobalMaterialParameterManager& globals, const char* name) {
    const uint16_t id = globals.getId(name);
    if (id != kGlobalParamUnavailable) {
        return id;
    }
    // addParameter reports failure as 0xFFFF, which is turned into the id the callers test for.
    // They store that result as well, so a failed add is not tried again each frame.
    const uint32_t added = globals.addParameter(name, 0, video::ESPVT_FLOAT4X4, 1);
    return added == 0xFFFFu ? kGlobalParamUnavailable : static_cast<uint16_t>(added & 0xFFFFu);
}

}  // namespace

// An index out of range gives an empty string, not null, so the result can always be used as a C
// string.
const char* layerName(uint32_t layer) {
    return layer < ESNL_COUNT ? kSceneLayerNames[layer] : "";
}

// ---- Construction ----

CLayeredSceneManager::CLayeredSceneManager(video::IVideoDriver* driver,
                                           vertix::io::CFileSystem* fileSystem,
                                           scene::ISceneGraphCuller* culler)
    : scene::CSceneManager(driver, fileSystem, culler), mEngineCuller(culler), mCuller(culler) {
    // The manager's own occlusion member is the default; drawAll reaches it through mOcclusion,
    // which may also be null.
    occlusion.setOwner(this);
    mOcclusion = &occlusion;
}

// Defined in this file because sun_occlusion.h is included here: destroying a unique_ptr needs the
// complete CSunOcclusion type.
CLayeredSceneManager::~CLayeredSceneManager() = default;

void CLayeredSceneManager::AttachSunOcclusion(std::unique_ptr<CSunOcclusion> sun) {
    mSunOcclusion = std::move(sun);
}

// Swaps the culler both in mCuller and in the engine base, which must agree because the base runs
// the cull while the settings are sent through mCuller. Null or the current culler changes
// nothing.
void CLayeredSceneManager::setGameCuller(scene::ISceneGraphCuller* culler) {
    if (culler == nullptr || culler == mCuller.get()) {
        return;
    }
    mCuller = Ref<scene::ISceneGraphCuller>(culler);
    replaceSceneCuller(culler);
    // Settings made before this culler was installed are passed on now, otherwise it would run
    // with its own defaults.
    if (auto* game = dynamic_cast<CGameSceneCuller*>(culler)) {
        game->setAnimationCulling(mAnimationCulling, mAnimationCullingRadius);
    }
}

// The values are remembered even when the current culler is of another type, so that setGameCuller
// can hand them to a later one.
void CLayeredSceneManager::setAnimationCulling(bool enabled, float radius) {
    mAnimationCulling = enabled;
    mAnimationCullingRadius = radius;
    if (auto* game = dynamic_cast<CGameSceneCuller*>(mCuller.get())) {
        game->setAnimationCulling(enabled, radius);
    }
}

// A null node gives the origin. drawAll relies on this when there is no active camera.
vector3df CLayeredSceneManager::NodePosition(scene::ISceneNode* node) {
    return node != nullptr ? node->getSortPosition() : vector3df(0.0f, 0.0f, 0.0f);
}

// ---- Registration ----

bool CLayeredSceneManager::addToRenderPass(scene::ISceneNode* node, void* context,
                                           const Ref<video::CMaterial>& material, uint64_t data,
                                           int32_t pass, const vector3df* position, int32_t layer) {
    if (node != nullptr && IsCullerWorkerThread()) {
        // The lists belong to the frame thread, which runs the registration
        // before the cull returns; a node that registers from its own
        // visitor on the worker is taken at its word that it was accepted.
        auto* task = new kqf::Task(true, new CPostedRegistration(this, node, context, material,
                                                                 data, pass, position, layer));
        task->JoinCurrentGroup();
        PostRegisterTask(task, true);
        // True means queued, not accepted: registerNodeForRendering may still refuse the node
        // later, for instance a shadow caster that is too far away.
        return true;
    }
    return registerNodeForRendering(node, context, material, data, pass, position, layer);
}

// Sends camera and shadow-caster registrations to the engine's lists and everything else to the
// layers chosen by the node's layer info. It writes mLayers and mCasterBounds without a lock and
// so must run on the frame thread.
bool CLayeredSceneManager::registerNodeForRendering(scene::ISceneNode* node, void* context,
                                                    const Ref<video::CMaterial>& material,
                                                    uint64_t data, int32_t pass,
                                                    const vector3df* position, int32_t layer) {
    // The object that owns the material sets its values for this draw.
    RunMaterialUpdater(material.get());
    // Tested only after the material updater has run, so a call with a null node still updates the
    // material's values but registers nothing.
    if (node == nullptr) {
        return false;
    }
    if (pass == scene::ESNRP_CAMERA) {
        // The camera registers itself in the engine's camera pass.
        return scene::CSceneManager::addToRenderPass(node, context, material, data, pass, position,
                                                     layer);
    }
    if (pass == scene::ESNRP_RENDER_TARGET) {
        const vector3df p = NodePosition(node);
        // A caster at exactly the limit is refused too. Leaving before the bounds grow matters:
        // one distant caster would stretch the boxes that drawAll hands to the shadow techniques.
        if (p.getDistanceFrom(getCameraPosition()) >= mShadowCasterDistance) {
            return false;
        }
        aabbox3df box;
        node->getWorldBoundingBox(static_cast<uint32_t>(data), box);
        // Collects the world boxes of this frame's accepted casters; drawAll empties the bounds
        // before the cull and reads them after it.
        mCasterBounds.addInternalBox(box);
        return scene::CSceneManager::addToRenderPass(node, context, material, data, pass, position,
                                                     layer);
    }
    const SRenderLayerInfo* info = node->getRenderLayerInfo();
    // A node without layer info draws in the generic layer, in view 0.
    if (info == nullptr) {
        return registerNodeInLayer(ESNL_GENERIC, node, material.get(), data, pass, position, layer,
                                   0);
    }
    // The mask only decides whether the node is shown at all; which views take it comes from
    // viewBits alone. With viewBits 3 and viewMask 1 both views are asked, with viewBits 2 and
    // viewMask 1 neither is.
    const bool shared = (info->viewBits & info->viewMask) != 0;
    const bool view0 = shared && (info->viewBits & 1u) != 0;
    const bool view1 = shared && (info->viewBits & 2u) != 0;
    auto intoLayer = [&](uint32_t i) {
        bool accepted = false;
        if (view0) {
            accepted |=
                registerNodeInLayer(i, node, material.get(), data, pass, position, layer, 0);
        }
        if (view1) {
            accepted |=
                registerNodeInLayer(i, node, material.get(), data, pass, position, layer, 1);
        }
        return accepted;
    };
    bool accepted = false;
    // A node may enter several layers: layerBits 5 registers it in layers 0 and 2, with one entry
    // in each.
    for (uint32_t i = 0; i < ESNL_COUNT; ++i) {
        if ((info->layerBits & (1u << i)) != 0) {
            accepted |= intoLayer(i);
        }
    }
    // The generic layer is the fallback when no named layer accepted the node, for example when
    // layerBits is 0. A registration taken for view 1 counts as accepted and prevents the
    // fallback, though it adds no entry.
    return accepted || intoLayer(ESNL_GENERIC);
}

bool CLayeredSceneManager::registerNodeInLayer(uint32_t layer, scene::ISceneNode* node,
                                               video::CMaterial* material, uint64_t data,
                                               int32_t pass, const vector3df* position,
                                               int32_t renderingLayer, uint32_t view) {
    if (layer >= ESNL_COUNT || node == nullptr) {
        return false;
    }
    if (view != 0) {
        // One view is drawn: a second view's registration is taken and
        // dropped.
        return true;
    }
    SLayerRenderLists& lists = mLayers[layer];
    const bool skinned = IsSkinned(node, material);
    video::IVideoDriver* driver = getVideoDriver();
    // An automatic registration is settled here, by the technique map current at registration and
    // not the one set when the layer draws. Without a material the node is solid.
    if (pass == scene::ESNRP_AUTOMATIC) {
        const int32_t map = driver != nullptr ? driver->getCurrentTechniqueMap() : -1;
        pass = material != nullptr && TechniqueIsTransparent(material, map)
                   ? scene::ESNRP_TRANSPARENT
                   : scene::ESNRP_SOLID;
    }
    // The sentinel is replaced now so that the entry carries a real rendering layer.
    if (renderingLayer == scene::kNodeRenderingLayer) {
        renderingLayer = node->getRenderingLayer();
    }
    const vector3df camera = getCameraPosition();
    switch (pass) {
        // The key is the squared distance to the camera less half the squared box diagonal, so a
        // larger light gets a lower key than a small one at the same place. At distance 10 with a
        // 4 x 4 x 4 box it is 100 - 0.5 * 48 = 76. The differences are taken in double to keep
        // precision far from the origin.
        case scene::ESNRP_LIGHT: {
            const vector3df p = NodePosition(node);
            const double dx = static_cast<double>(p.x) - camera.x;
            const double dy = static_cast<double>(p.y) - camera.y;
            const double dz = static_cast<double>(p.z) - camera.z;
            const aabbox3df& box = node->getBoundingBox();
            const double ex = static_cast<double>(box.maxEdge.x) - box.minEdge.x;
            const double ey = static_cast<double>(box.maxEdge.y) - box.minEdge.y;
            const double ez = static_cast<double>(box.maxEdge.z) - box.minEdge.z;
            lists.lights.push_back(
                {node, data, (dx * dx + dy * dy + dz * dz) - 0.5 * (ex * ex + ey * ey + ez * ez)});
            return true;
        }
        // Solid entries carry a distance key of 0; only transparent ones are given a real one.
        case scene::ESNRP_SOLID:
            (skinned ? lists.solidSkinned : lists.solidStatic)
                .push_back({node, data, material, renderingLayer, 0.0f});
            return true;
        case scene::ESNRP_LATE_SOLID:
            (skinned ? lists.pass5Skinned : lists.pass5Static)
                .push_back({node, data, material, renderingLayer, 0.0f});
            return true;
        case scene::ESNRP_TRANSPARENT: {
            // A position passed by the caller replaces the node's sort position, which lets
            // several renderables of one node sort apart.
            const vector3df q = position != nullptr ? *position : NodePosition(node);
            // The camera offset is added to a squared distance, so its effect shrinks with range:
            // an offset of 44 at distance 10 gives 144, the key of distance 12, but at distance
            // 100 it moves the node by only about 0.2.
            const float key = node->getCameraOffset() + q.getDistanceFromSQ(camera);
            (skinned ? lists.transparentSkinned : lists.transparentStatic)
                .push_back({node, data, material, renderingLayer, key});
            return true;
        }
        // Passes without a list in the layers are refused, which tells the caller that nothing was
        // registered.
        default:
            return false;
    }
}

// ---- Drawing one layer ----

template <class Entry>
void CLayeredSceneManager::drawEntries(std::vector<Entry>& list, int32_t pass, bool clearAfter) {
    setCurrentPass(pass);
    // Taken before the zero entry is appended, so that the loop never draws it.
    const size_t count = list.size();
    // Turns either kind of list entry into the engine's form. Light entries have no renderingLayer
    // field, so for them the node is asked; the zero entry has no node and gets 0.
    auto window = [](const Entry& entry) {
        scene::SRenderEntry shown;
        shown.node = entry.node;
        shown.data = entry.data;
        if constexpr (requires { entry.renderingLayer; }) {
            shown.layer = entry.renderingLayer;
        } else {
            shown.layer = entry.node != nullptr ? entry.node->getRenderingLayer() : 0;
        }
        return shown;
    };
    // The zero entry is what the window shows as next while the last entry
    // draws.
    list.push_back(Entry{});
    // With the zero entry in place, list[0] exists even for an empty list, and list[i + 1] is in
    // range for the last i: three entries make a list of four, read up to index 3.
    scene::SRenderEntry next = window(list[0]);
    for (size_t i = 0; i < count; ++i) {
        const scene::SRenderEntry current = next;
        next = window(list[i + 1]);
        // Set before each draw, so that a render delegate can see which entry is drawing and which
        // comes next.
        setDrawWindow(current, next);
        if (current.node != nullptr) {
            current.node->getRenderDelegate()->render(current.data);
        }
    }
    setDrawWindow(scene::SRenderEntry(), scene::SRenderEntry());
    if (clearAfter) {
        list.clear();
    } else {
        // Takes the zero entry off again, so that a kept list holds just its real entries for the
        // next use.
        list.pop_back();
    }
}

// Draws one pass of a layer, first the static list and then the skinned one, each sorted on its
// own. The order between the two is therefore fixed: a transparent skinned entry draws after every
// static one, whatever their distances.
void CLayeredSceneManager::drawLayerPhase(std::vector<SRenderEntry>& staticList,
                                          std::vector<SRenderEntry>& skinnedList, int32_t pass,
                                          int32_t& count, bool transparent, bool clearAfter) {
    video::IVideoDriver* driver = getVideoDriver();
    const int32_t map = driver != nullptr ? driver->getCurrentTechniqueMap() : -1;
    selectView(0);
    if (transparent) {
        SortTransparentEntries(staticList, map);
        SortTransparentEntries(skinnedList, map);
    } else {
        SortSolidEntries(staticList, map);
        SortSolidEntries(skinnedList, map);
    }
    // Counted before drawing, because drawEntries empties the lists when clearAfter is set. The
    // totals add up over all layers of a frame.
    count += static_cast<int32_t>(staticList.size() + skinnedList.size());
    skinnedCount += static_cast<int32_t>(skinnedList.size());
    if (transparent) {
        // Transparent static entries draw with the option on, solid ones with whatever it already
        // was. The inner scope puts it back before the skinned list switches it off.
        CScopedDriverOption on(driver, kSkinnedDriverOption, true);
        drawEntries(staticList, pass, clearAfter);
    } else {
        drawEntries(staticList, pass, clearAfter);
    }
    CScopedDriverOption off(driver, kSkinnedDriverOption, false);
    drawEntries(skinnedList, pass, clearAfter);
}

void CLayeredSceneManager::renderLayerLists(SLayerRenderLists& lists, video::IVideoDriver* driver,
                                            bool clearAfter) {
    if (driver != nullptr) {
        driver->resetDynamicLights();
        video::CGlobalMaterialParameterManager* globals = driver->getGlobalParameters();
        const uint16_t ambient = driver->getSceneAmbientLightParameter();
        // 0xFFFF means that the driver has no ambient parameter.
        if (globals != nullptr && ambient != 0xFFFF) {
            globals->setParameter(ambient, 0, &getAmbientLight(), sizeof(video::SColorf));
        }
    }
    selectView(0);
    SortLightEntries(lists.lights);
    const size_t lightLimit = driver != nullptr ? driver->getLimits().dynamicLightCount : 0u;
    // Cut after the sort, so the lights that remain are those the sort put first. With no driver
    // the limit is 0 and no light is drawn.
    if (lists.lights.size() > lightLimit) {
        lists.lights.resize(lightLimit);
    }
    drawEntries(lists.lights, scene::ESNRP_LIGHT, clearAfter);
    // Solid entries draw before transparent ones, which have to blend over what is already in the
    // target.
    drawLayerPhase(lists.solidStatic, lists.solidSkinned, scene::ESNRP_SOLID, solidCount, false,
                   clearAfter);
    drawLayerPhase(lists.pass5Static, lists.pass5Skinned, scene::ESNRP_LATE_SOLID, pass5Count,
                   false, clearAfter);
    drawLayerPhase(lists.transparentStatic, lists.transparentSkinned, scene::ESNRP_TRANSPARENT,
                   transparentCount, true, clearAfter);
    flushRemovalQueue();
    setCurrentPass(scene::ESNRP_NONE);
}

// Makes the active camera current again by rendering it through its delegate. It is repeated
// before each phase, and without a camera it does nothing. The view number has no effect, since
// one view is drawn.
void CLayeredSceneManager::selectView(uint32_t view) {
    (void)view;
    if (scene::ICameraSceneNode* camera = getActiveCamera()) {
        camera->getRenderDelegate()->render(0);
    }
}

// Clears the bound target with the layer's own depth and colour. The layer must be below
// ESNL_COUNT, which renderLayer has already checked, and the target must be pushed before the
// call.
void CLayeredSceneManager::clearLayerTarget(uint32_t layer) {
    video::IVideoDriver* driver = getVideoDriver();
    if (driver == nullptr) {
        return;
    }
    // The far depth is used for a layer that has no settings group.
    float depth = 1.0f;
    if (const CParamBlock* group = mLayerSettings[layer]) {
        group->GetFloat(KeyClearDepth(), depth);
    }
    const std::array<float, 4> colour = getLayerClearColor(layer);
    const video::SColor clear(ComponentByte(colour[0]), ComponentByte(colour[1]),
                              ComponentByte(colour[2]), ComponentByte(colour[3]));
    video::SFramebufferState& state = driver->getFramebufferState();
    if (state.clearDepth != depth || state.clearColor != clear.color) {
        // A pending batch was drawn under the old values.
        driver->flush(1);
    }
    if (state.clearDepth != depth) {
        // The depth is written straight into the state, so the driver has to be told that it
        // changed; the colour goes through setClearColor below.
        state.clearDepth = depth;
        driver->setFramebufferStateDirty();
    }
    driver->setClearColor(clear);
    driver->clearBuffers(0xFFFFFFFFu);
    flushRecordedClear();
}

// Draws one layer and, after it, the layers linked to it, into the same target. The lists are used
// up: they are empty once the layer has drawn.
void CLayeredSceneManager::renderLayer(uint32_t layer, bool force) {
    if (layer >= ESNL_COUNT) {
        return;
    }
    SLayerRenderLists& lists = mLayers[layer];
    // A linked layer is drawn by its parent, with force set; the loop in drawAll passes over it
    // here, so it does not draw twice.
    if (lists.parent != kNoParentLayer && !force) {
        return;
    }
    video::IVideoDriver* driver = getVideoDriver();
    const bool top = lists.parent == kNoParentLayer;
    // A layer with no entries of its own still runs when a directly linked one has some, because
    // it provides the target and the clear for them.
    bool empty = lists.IsEmpty();
    for (uint32_t linked : lists.linked) {
        empty = empty && mLayers[linked].IsEmpty();
    }
    bool pushed = false;
    auto pushTarget = [&] {
        Ref<video::IRenderTarget> target = getLayerRenderTarget(layer);
        // Only a layer without a parent binds a target; a linked one keeps drawing into its
        // parent's. pushed is set only with a driver present, so the pops below need no null test.
        if (top && target && driver != nullptr) {
            driver->pushRenderTarget(target.get());
            pushed = true;
        }
    };
    // An empty layer leaves its target untouched, old contents included, unless its settings ask
    // for the clear with ForceClear.
    if (empty) {
        bool forceClear = false;
        if (const CParamBlock* group = mLayerSettings[layer]) {
            group->GetBool(KeyForceClear(), forceClear);
        }
        if (forceClear) {
            pushTarget();
            clearLayerTarget(layer);
            if (pushed) {
                driver->popRenderTarget();
            }
        }
        return;
    }
    pushTarget();
    // Clearing for a linked layer would wipe what the layer above has just drawn.
    if (!mRenderingLinked) {
        clearLayerTarget(layer);
    }
    const int32_t map = getLayerTechniqueMap(layer);
    if (driver != nullptr && map != -1) {
        driver->setCurrentTechniqueMap(map);
    }
    renderLayerLists(lists, driver, true);
    // Reset before the linked layers draw, so that one without a TechMap of its own does not
    // inherit this layer's map.
    if (driver != nullptr) {
        driver->setCurrentTechniqueMap(-1);
    }
    if (!lists.linked.empty()) {
        // A linked layer may have links of its own: its siblings after it
        // still draw into the target of the layer above, uncleared.
        const bool outerLinked = mRenderingLinked;
        mRenderingLinked = true;
        for (uint32_t linked : lists.linked) {
            renderLayer(linked, true);
        }
        mRenderingLinked = outerLinked;
    }
    if (pushed) {
        driver->popRenderTarget();
    }
    lists.Clear();
}

void CLayeredSceneManager::flushRecordedClear() {
    FlushRecordedClear(getVideoDriver());
}

// ---- Frame ----

void CLayeredSceneManager::drawFrame(scene::ISceneNode* root, bool skipCulling, bool clearLists) {
    (void)clearLists;
    // Bit 0 of the flags stands for skipCulling.
    drawAll(root, skipCulling ? 1u : 0u);
}

// Runs one frame in a fixed order: cull, caster boxes, shadow passes, layers, then the
// view-projection globals. Each step reads what an earlier one left, so the order cannot be
// changed freely.
void CLayeredSceneManager::drawAll(scene::ISceneNode* root, uint32_t flags) {
    video::IVideoDriver* driver = getVideoDriver();
    setVideoDriver(driver);
    // Emptied before any registration can extend it, and also when the cull is skipped, so that
    // boxes of the last frame do not linger.
    mCasterBounds.makeEmpty();
    onBeforeCulling();
    if ((flags & 1u) == 0) {
        // The engine's camera pass registers the camera and stores its
        // position; the camera is made current here instead of from a list.
        prepareCamera();
        clearRenderLists();
        selectView(0);
        // Updated once the camera is current and before the cull, which asks the occluders about
        // boxes.
        if (mOcclusion != nullptr) {
            mOcclusion->update();
        }
        // Reset only together with the cull, since the layers add to these counters while they
        // draw.
        solidCount = 0;
        transparentCount = 0;
        pass5Count = 0;
        skinnedCount = 0;
        cull(root);
    }
    onAfterCulling();
    const vector3df p = NodePosition(getActiveCamera());
    const aabbox3df& casters = mCasterBounds;
    // The caster bounds widened to contain the camera: casters from x 10 to 20 with the camera at
    // x 4 give 4 to 20.
    const aabbox3df focus(
        vector3df(std::fmin(casters.minEdge.x, p.x), std::fmin(casters.minEdge.y, p.y),
                  std::fmin(casters.minEdge.z, p.z)),
        vector3df(std::fmax(casters.maxEdge.x, p.x), std::fmax(casters.maxEdge.y, p.y),
                  std::fmax(casters.maxEdge.z, p.z)));
    const vector3df c = (casters.minEdge + casters.maxEdge) * 0.5f;
    const vector3df s = casters.maxEdge - casters.minEdge;
    // Same centre as the casters but twice the size, because the full extent is taken to each
    // side: 10 to 20 has centre 15 and extent 10, which gives 5 to 25.
    const aabbox3df sceneBox(c - s, c + s);
    auto giveBoxes = [&](IShadowCasterBoundsReceiver* receiver) {
        if (receiver != nullptr && receiver->getShadowTechniqueKind() == 3) {
            receiver->setCasterBoxes(focus, sceneBox);
        }
    };
    for (IGameShadowTechnique* technique : mShadowTechniques) {
        giveBoxes(technique);
    }
    for (const Ref<scene::IRenderTargetPass>& pass : getRenderTargetPasses()) {
        // Passes that do not take caster boxes give null from the cast, which giveBoxes ignores.
        giveBoxes(dynamic_cast<IShadowCasterBoundsReceiver*>(pass.get()));
    }
    // Comes after the boxes have been handed out, as the techniques render their casters here.
    renderShadowPass();
    for (uint32_t i = 0; i < ESNL_COUNT; ++i) {
        renderLayer(i, false);
    }
    clearRenderTargetList();
    // Set after the layers have drawn, so the new values serve later draws, such as the
    // compositor's.
    updateViewProjParameters();
    // Lists of layers that did not draw (linked only through layers that
    // drew nothing, or in a cycle of links) would grow from frame to frame.
    for (SLayerRenderLists& lists : mLayers) {
        lists.Clear();
    }
}

void CLayeredSceneManager::renderShadowPass() {
    video::IVideoDriver* driver = getVideoDriver();
    // Holds for the game's techniques and the engine's passes alike, and is put back on return.
    CScopedDriverOption off(driver, kSkinnedDriverOption, false);
    // The game's techniques first: the engine's passes empty the caster list
    // after their last view.
    if (getRenderListSize(scene::ESNRP_RENDER_TARGET) > 0) {
        for (IGameShadowTechnique* technique : mShadowTechniques) {
            technique->renderCasters(*this, driver);
        }
    }
    renderTargetPasses();
}

// The pointer is not owned: a technique must be removed before it is destroyed, because every
// frame calls it. Adding it twice has no effect, which keeps it from rendering its casters twice.
void CLayeredSceneManager::addShadowTechnique(IGameShadowTechnique* technique) {
    if (technique != nullptr && std::find(mShadowTechniques.begin(), mShadowTechniques.end(),
                                          technique) == mShadowTechniques.end()) {
        mShadowTechniques.push_back(technique);
    }
}

// A technique that was never added is ignored, and the others keep their order.
void CLayeredSceneManager::removeShadowTechnique(IGameShadowTechnique* technique) {
    mShadowTechniques.erase(
        std::remove(mShadowTechniques.begin(), mShadowTechniques.end(), technique),
        mShadowTechniques.end());
}

void CLayeredSceneManager::updateViewProjParameters() {
    video::IVideoDriver* driver = getVideoDriver();
    video::CGlobalMaterialParameterManager* globals =
        driver != nullptr ? driver->getGlobalParameters() : nullptr;
    if (globals == nullptr) {
        return;
    }
    // The lookup happens on the first call with a driver. An unavailable id is stored too, and
    // differs from the not-looked-up value, so the search is not repeated.
    if (mCurViewProjInvId == kGlobalParamNotLookedUp) {
        mCurViewProjInvId = ResolveMatrixParameter(*globals, "CurViewProjInv");
    }
    if (mPrevViewProjId == kGlobalParamNotLookedUp) {
        mPrevViewProjId = ResolveMatrixParameter(*globals, "PrevViewProj");
    }
    // Must come before mPrevViewProj is overwritten below: at this point it still holds the matrix
    // of the previous call.
    if (mPrevViewProjId != kGlobalParamUnavailable) {
        globals->setParameter(mPrevViewProjId, 0, mPrevViewProj.pointer(), sizeof(float) * 16);
    }
    if (mCurViewProjInvId == kGlobalParamUnavailable) {
        return;
    }
    matrix4 viewProj;
    if (scene::ICameraSceneNode* camera = getActiveCamera()) {
        viewProj = camera->getProjectionMatrix() * camera->getViewMatrix();
    }
    mPrevViewProj = viewProj;
    matrix4 inverse;
    // A matrix that cannot be inverted is stored as it is, so that the parameter still receives
    // defined values.
    if (!viewProj.getInverse(inverse)) {
        inverse = viewProj;
    }
    globals->setParameter(mCurViewProjInvId, 0, inverse.pointer(), sizeof(float) * 16);
}

// ---- Layer file ----

void CLayeredSceneManager::loadLayerSettings(IRenderTargetProvider* renderTargets,
                                             vertix::io::IReadFile* file) {
    mRenderTargets = renderTargets;
    // The types are registered before the file is loaded, so that values of these kinds can be
    // read from it.
    mSettings.RegisterType(new CParamType_RenderTargetObject(), true);
    mSettings.RegisterType(new CParamType_StrTokens(), true);
    mSettings.LoadFromXml(file);
    // Links of an earlier load are dropped, otherwise a second load would add to them.
    for (SLayerRenderLists& lists : mLayers) {
        lists.parent = kNoParentLayer;
        lists.linked.clear();
    }
    for (uint32_t i = 0; i < ESNL_COUNT; ++i) {
        // Points into mSettings, so it has to be looked up again after each load. It is null for a
        // layer without a group, which the getters below treat as defaults.
        mLayerSettings[i] = mSettings.FindGroup(kSceneLayerNames[i]);
    }
    for (uint32_t i = 0; i < ESNL_COUNT; ++i) {
        const CParamBlock* group = mLayerSettings[i];
        if (group == nullptr) {
            continue;
        }
        std::vector<std::string> tokens;
        if (!ReadTokens(*group, group->FindOffset(KeyLinkLayer()), tokens)) {
            continue;
        }
        for (const std::string& token : tokens) {
            const uint32_t j = layerIndexFromName(token.c_str());
            // Names that match no layer are skipped; the rest of the token list still counts.
            if (j >= ESNL_COUNT) {
                continue;
            }
            // The last group that names a layer takes it.
            if (mLayers[j].parent != kNoParentLayer) {
                // Takes the layer out of its former parent's list: if layers 0 and 2 both name
                // layer 5, it ends up under 2 only. A name repeated within one group is likewise
                // removed and added again, so it stays single.
                std::vector<uint32_t>& old = mLayers[mLayers[j].parent].linked;
                for (auto it = old.begin(); it != old.end(); ++it) {
                    if (*it == j) {
                        old.erase(it);
                        break;
                    }
                }
            }
            // parent and linked must change together. As each layer has at most one parent, a walk
            // down from a layer without a parent can never enter a cycle, which is what ends the
            // recursion in renderLayer.
            mLayers[j].parent = static_cast<int32_t>(i);
            mLayers[i].linked.push_back(j);
        }
    }
}

// Opaque black is returned for an index out of range, a layer without a group, a missing key or a
// value of another type.
std::array<float, 4> CLayeredSceneManager::getLayerClearColor(uint32_t layer) const {
    std::array<float, 4> colour = {0.0f, 0.0f, 0.0f, 1.0f};
    const CParamBlock* group = layer < ESNL_COUNT ? mLayerSettings[layer] : nullptr;
    if (group == nullptr) {
        return colour;
    }
    const int32_t offset = group->FindOffset(KeyClearColor());
    if (offset < 0) {
        return colour;
    }
    // The value is read as the type it was written with: a packed colour
    // holds four bytes, not four floats.
    const uint8_t* payload = group->PayloadAt(offset);
    switch (group->TypeAt(offset)) {
        case kParamVector4d:
            // memcpy is used because the payload is raw bytes, with no promise of float alignment.
            std::memcpy(colour.data(), payload, sizeof(float) * 4);
            break;
        case kParamColor: {
            uint32_t packed = 0;
            std::memcpy(&packed, payload, 4);
            for (int k = 0; k < 4; ++k) {
                // Component 0 is the lowest byte: 0xFF000080 gives 128 / 255, about 0.502, then 0,
                // 0 and 1.
                colour[k] = static_cast<float>((packed >> (8 * k)) & 0xFFu) / 255.0f;
            }
            break;
        }
        default:
            break;
    }
    return colour;
}

// Keeps the type that the key already has, so getLayerClearColor can read the value back. A layer
// without a settings group ignores the call.
void CLayeredSceneManager::setLayerClearColor(uint32_t layer, const std::array<float, 4>& colour) {
    CParamBlock* group = layer < ESNL_COUNT ? mLayerSettings[layer] : nullptr;
    if (group == nullptr) {
        return;
    }
    const int32_t offset = group->FindOffset(KeyClearColor());
    if (offset >= 0 && group->TypeAt(offset) == kParamColor) {
        // Packed in the byte order the getter unpacks, with a loss of precision: 0.5 is stored as
        // 127 and read back as about 0.498.
        const uint32_t packed = ComponentByte(colour[0]) | (ComponentByte(colour[1]) << 8) |
                                (ComponentByte(colour[2]) << 16) | (ComponentByte(colour[3]) << 24);
        group->SetColor(KeyClearColor(), packed);
        return;
    }
    // In place (its change counter raised) when the key holds four floats,
    // else a new four-float value.
    group->SetFloats(KeyClearColor(), kParamVector4d, colour.data(), 4);
}

// Null means that the layer names no target; renderLayer then pushes nothing and draws into
// whatever is bound.
Ref<video::IRenderTarget> CLayeredSceneManager::getLayerRenderTarget(uint32_t layer) {
    const CParamBlock* group = layer < ESNL_COUNT ? mLayerSettings[layer] : nullptr;
    if (group == nullptr || mRenderTargets == nullptr) {
        return nullptr;
    }
    const int32_t offset = group->FindOffset(KeyRT());
    // The type is checked before the payload is read as a render target description.
    if (offset < 0 || group->TypeAt(offset) != kParamRenderTargetObject) {
        return nullptr;
    }
    const SRenderTargetObjectDesc target = ReadRenderTargetObject(*group, offset);
    // A target described by its size has no name to look up.
    if (target.key.First() == 0) {
        return nullptr;
    }
    return mRenderTargets->GetRenderTarget(target.key);
}

// -1 stands for no map of its own, in which case renderLayer leaves the driver's current map
// alone.
int32_t CLayeredSceneManager::getLayerTechniqueMap(uint32_t layer) const {
    const CParamBlock* group = layer < ESNL_COUNT ? mLayerSettings[layer] : nullptr;
    video::IVideoDriver* driver = getVideoDriver();
    if (group == nullptr || driver == nullptr || driver->getMaterialRendererManager() == nullptr) {
        return -1;
    }
    const std::string& name = group->GetString(KeyTechMap());
    if (name.empty()) {
        return -1;
    }
    return driver->getMaterialRendererManager()->getTechniqueMapId(name.c_str());
}

void CLayeredSceneManager::RegisterSetters(IMaterialSetterRegistry& registry) {
    // The setter casts the user pointer back to CLayeredSceneManager, so exactly that type must be
    // passed. The registry gets a plain pointer: the setter must not be called after the manager
    // is gone.
    registry.RegisterSetter("ScnMgr_getActiveCameraParam", &CameraParamSetter, this);
}

// ---- The frame bracket ----

CGameSceneManager::CGameSceneManager(video::IVideoDriver* driver,
                                     vertix::io::CFileSystem* fileSystem,
                                     scene::ISceneGraphCuller* culler)
    : CLayeredSceneManager(driver, fileSystem, culler) {
    // The local reference keeps the new culler alive until setGameCuller has taken its own. The
    // culler passed in remains in mEngineCuller.
    const Ref<CGameSceneCuller> gameCuller = Ref<CGameSceneCuller>(new CGameSceneCuller());
    setGameCuller(gameCuller.get());
}

void CGameSceneManager::drawAll(scene::ISceneNode* root, uint32_t flags) {
    // Without a camera the whole frame is skipped, hooks and clear included, so begin never runs
    // without its end.
    if (getActiveCamera() == nullptr) {
        return;
    }
    video::IVideoDriver* driver = getVideoDriver();
    // Taken once: a hook may change the hooks.
    const SComposeHooks compose = mCompose;
    // Copied along with the hooks: if begin switches composing off, the end hook and the
    // compositor still run for this frame.
    const bool composeOn = mComposeOn;
    if (composeOn && compose.begin != nullptr) {
        compose.begin(driver, compose.user);
    }
    if (driver != nullptr) {
        // Runs after the begin hook, so it clears whatever target that hook may have bound, before
        // any layer draws.
        driver->clearBuffers(0xFFFFFFu);
        flushRecordedClear();
    }
    CLayeredSceneManager::drawAll(root, flags);
    if (!composeOn) {
        return;
    }
    if (compose.end != nullptr) {
        compose.end(driver, compose.user);
    }
    // Runs after the end hook, once all the layers have been drawn. With no chain hook the normal
    // chain is used.
    if (CCompositor* compositor = CCompositor::GetInstance()) {
        const FixedString128 chain = compose.chain != nullptr ? compose.chain(compose.user)
                                                              : FixedString128("Compose_Normal");
        compositor->Run(driver, chain);
    }
    // Comes last because the compositor's chain may still use temporary targets; releasing them
    // earlier would take them away from it.
    if (CRenderTargetManager* targets = CRenderTargetManager::GetInstance()) {
        targets->ReleaseAllTemporaryRenderTargets();
    }
}

// Called by drawAll between the cull and the first draw, also in frames that skip the cull. The
// callback therefore starts when the frame's registrations are complete.
void CGameSceneManager::onAfterCulling() {
    if (mCollisionStart != nullptr) {
        mCollisionStart(mCollisionUser);
    }
}

Ref<scene::CSceneManager> MakeGameSceneManager(video::IVideoDriver* driver,
                                               vertix::io::CFileSystem* fileSystem,
                                               scene::ISceneGraphCuller* culler) {
    return Ref<scene::CSceneManager>(new CGameSceneManager(driver, fileSystem, culler));
}

// Parents the node directly to the scene root. A null manager, node or root makes the call do
// nothing, and the caller is not told.
void AddChildToOwnerNode(scene::CSceneManager* manager, scene::ISceneNode* node) {
    if (manager != nullptr && node != nullptr && manager->getRootSceneNode() != nullptr) {
        manager->getRootSceneNode()->addChild(node);
    }
}
