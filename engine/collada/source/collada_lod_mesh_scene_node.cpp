/*
 * Draws a mesh node that holds a list of meshes per level of detail and shows one level at a time.
 * Once per frame advanceAnimation asks the selector for the level, using the active camera and the
 * world box; registerItem then queues that level's buffers under keys that pack level, mesh and
 * buffer. The base class works on a single mesh, so a cursor is pointed at the right one before
 * each base call. constructLODMesh builds such a node from an instance record, and
 * getLevelSelector supplies a selector cut down to the levels its mask keeps.
 */
#include "vertix/collada/collada_lod_mesh_scene_node.h"

#include <cfloat>
#include <cstring>
#include <string>

#include "vertix/collada/collada_database.h"
#include "vertix/collada/collada_factory.h"
#include "vertix/collada/collada_mesh.h"
#include "vertix/collada/root_scene_node.h"
#include "vertix/collada/scene_construction.h"
#include "vertix/scene/camera_scene_node.h"
#include "vertix/scene/mesh.h"
#include "vertix/scene/scene_manager.h"
#include "vertix/timer.h"
#include "vertix/video/material.h"
#include "vertix/video/video_driver.h"

namespace vertix::collada {

namespace {

// Both limits come from the draw key, which gives the level and the mesh index eight bits each, so
// 0 to 255 is the range that useKeyedMesh can decode.
constexpr uint32_t kLODMaxMeshesPerLevel = 256;
constexpr uint32_t kLODMaxLevels = 256;

// The box is inverted, minimum above maximum, to stand for "nothing inside".
const core::aabbox3df kLODEmptyBox(FLT_MAX, FLT_MAX, FLT_MAX, -FLT_MAX, -FLT_MAX, -FLT_MAX);

// The first box replaces the inverted start value instead of being merged with it; the flag is
// shared by the calls that build one box.
void lodUnite(core::aabbox3df& box, bool& first, const core::aabbox3df& add) {
    if (first) {
        box = add;
        first = false;
    } else {
        box.addInternalBox(add);
    }
}

}  // namespace

CLODMeshSceneNode::CLODMeshSceneNode(Ref<scene::ILODSelector> selector,
                                     const CColladaDatabase* database, const uint8_t* nodeRecord,
                                     int32_t id, const core::vector3df& position,
                                     const core::quaternion& rotation, const core::vector3df& scale)
    : CMeshSceneNode(nullptr, nullptr, id, position, rotation, scale),
      selector_(std::move(selector)),
      database_(database != nullptr ? *database : CColladaDatabase()),
      record_(nodeRecord),
      localBox_(kLODEmptyBox) {
    // The number of levels is fixed here from the selector. Without a selector there are none, and
    // addMesh then refuses every mesh.
    const uint32_t count = selector_ != nullptr ? selector_->getLODCount() : 0;
    levels_.resize(count < kLODMaxLevels ? count : kLODMaxLevels);
}

CLODMeshSceneNode::~CLODMeshSceneNode() {
    // The cursor is cleared before the levels are, so it does not point at a mesh whose list entry
    // has just been released.
    setMeshCursor(nullptr);
    levels_.clear();
    selector_ = nullptr;
}

// Returns false when the level does not exist or already holds 256 meshes. Adding to the shown
// level marks both cached boxes as outdated.
bool CLODMeshSceneNode::addMesh(uint32_t level, IColladaMesh* mesh) {
    if (level >= levels_.size() || levels_[level].size() >= kLODMaxMeshesPerLevel) {
        return false;
    }
    levels_[level].emplace_back(mesh);
    if (level == currentLevel_) {
        levelChanged_ = true;
        setFlag(scene::ESNF_WORLD_BOX_DIRTY, true);
    }
    return true;
}

const std::vector<Ref<IColladaMesh>>& CLODMeshSceneNode::getLevel(uint32_t level) const {
    // A level out of range yields this shared empty list, so callers can loop over the result
    // without checking the level first.
    static const std::vector<Ref<IColladaMesh>> none;
    return level < levels_.size() ? levels_[level] : none;
}

void CLODMeshSceneNode::selectLevel() {
    const uint32_t frame = CTimer::getFrameCount();
    // The first call in a frame settles the level; later calls in the same frame return here and
    // the level cannot switch halfway through.
    if (frame == frameStamp_) {
        return;
    }
    scene::CSceneManager* manager = getSceneManager();
    scene::ICameraSceneNode* camera = manager != nullptr ? manager->getActiveCamera() : nullptr;
    uint32_t level = currentLevel_;
    if (camera != nullptr && selector_ != nullptr) {
        // The present level is passed along with the world box, so the selector can take it into
        // account. Without a camera or selector the level stays as it is.
        level = selector_->selectLOD(camera, getWorldBoundingBox(), currentLevel_, -1.0f);
    }
    levelChanged_ = level != currentLevel_;
    if (levelChanged_) {
        // The world box was built from the old level's meshes, so it has to be rebuilt for the new
        // one.
        setFlag(scene::ESNF_WORLD_BOX_DIRTY, true);
    }
    currentLevel_ = level;
    frameStamp_ = frame;
}

// The level is chosen first so that the meshes being animated are the ones about to be shown. The
// base class animates the mesh under the cursor, hence one base call per mesh; the cursor is left
// on the last.
void CLODMeshSceneNode::advanceAnimation(float timeMs) {
    selectLevel();
    const std::vector<Ref<IColladaMesh>>& level = getLevel(currentLevel_);
    for (const Ref<IColladaMesh>& mesh : level) {
        setMeshCursor(mesh.get());
        CMeshSceneNode::advanceAnimation(timeMs);
    }
}

// Splits a draw key and moves the cursor to its mesh. Key 0x02010005 means level 2, mesh 1, and
// leaves 5 in the low 16 bits as the buffer number. On false the cursor is unchanged.
bool CLODMeshSceneNode::useKeyedMesh(uint32_t key) {
    const uint32_t level = key >> 24;
    const uint32_t index = (key >> 16) & 0xFFu;
    const std::vector<Ref<IColladaMesh>>& meshes = getLevel(level);
    if (index >= meshes.size() || meshes[index] == nullptr) {
        return false;
    }
    setMeshCursor(meshes[index].get());
    return true;
}

void CLODMeshSceneNode::render(uint64_t data) {
    // Keys are 32 bits wide, so larger data cannot be one of this node's keys and is ignored
    // rather than truncated to a wrong mesh.
    if (data > 0xFFFFFFFFu || !useKeyedMesh(static_cast<uint32_t>(data))) {
        return;
    }
    CMeshSceneNode::render(data & 0xFFFFu);
}

// Queues the buffers of one level. With askMeshes each mesh is asked through beginBuffer whether
// its buffer is to be drawn; without it every non-null buffer counts as drawable and no
// render-target pass is added.
void CLODMeshSceneNode::registerLevel(uint32_t levelIndex, bool askMeshes) {
    scene::CSceneManager* manager = getSceneManager();
    video::IVideoDriver* driver = manager != nullptr ? manager->getVideoDriver() : nullptr;
    if (driver == nullptr) {
        return;
    }
    scene::CSceneManager* target = manager->getRegistrationTarget();
    if (target == nullptr) {
        target = manager;
    }
    const std::vector<Ref<IColladaMesh>>& meshes = getLevel(levelIndex);
    const bool targets = (getFlags() & scene::ESNF_RENDERS_INTO_TARGETS) != 0;
    for (uint32_t k = 0; k < meshes.size(); ++k) {
        IColladaMesh* mesh = meshes[k].get();
        if (mesh == nullptr) {
            continue;
        }
        const uint32_t count = mesh->getBufferCount();
        // The bound keeps the buffer number within the 16 bits that render and getVertexCount take
        // back out of the key.
        for (uint32_t i = 0; i < count && i < 0xFFFFu; ++i) {
            if (mesh->getBuffer(i) == nullptr) {
                continue;
            }
            const Ref<video::CMaterial> material = mesh->getMaterial(i);
            const uint32_t answer =
                askMeshes ? mesh->beginBuffer(EBP_REGISTER, driver, i) : EBB_DRAW;
            if (answer == EBB_DRAW_AND_END || answer == EBB_DRAW) {
                const uint32_t key = makeLODDrawKey(levelIndex, k, i);
                target->addToRenderPass(this, nullptr, material, key, scene::ESNRP_AUTOMATIC,
                                        nullptr, scene::kNodeRenderingLayer);
                // A node that renders into targets is queued a second time under the same key, so
                // render resolves both entries to the same buffer.
                if (targets && askMeshes) {
                    target->addToRenderPass(this, nullptr, material, key,
                                            scene::ESNRP_RENDER_TARGET, nullptr,
                                            scene::kNodeRenderingLayer);
                }
            } else if (answer == EBB_REFRESH_BOX_ONLY) {
                (void)mesh->getBoundingBox();
            }
        }
    }
}

bool CLODMeshSceneNode::registerItem(uint32_t item) {
    (void)item;
    registerLevel(currentLevel_, true);
    return true;
}

// Queues all levels without asking the meshes, independently of which level the selector has
// chosen.
void CLODMeshSceneNode::registerEveryLevel() {
    for (uint32_t level = 0; level < levels_.size(); ++level) {
        registerLevel(level, false);
    }
}

uint32_t CLODMeshSceneNode::getVertexCount(uint32_t key) {
    if (!useKeyedMesh(key)) {
        return 0;
    }
    return CMeshSceneNode::getVertexCount(key & 0xFFFFu);
}

const core::aabbox3df& CLODMeshSceneNode::getBoundingBox() const {
    // The local box is rebuilt here on demand, although the method is const; the flag and the box
    // are a cache that stays valid until the level or its meshes change.
    if (levelChanged_) {
        core::aabbox3df box = kLODEmptyBox;
        bool first = true;
        for (const Ref<IColladaMesh>& mesh : getLevel(currentLevel_)) {
            if (mesh != nullptr) {
                lodUnite(box, first, mesh->getBoundingBox());
            }
        }
        localBox_ = box;
        levelChanged_ = false;
    }
    return localBox_;
}

const core::aabbox3df& CLODMeshSceneNode::getWorldBoundingBox() {
    if ((getFlags() & scene::ESNF_WORLD_BOX_DIRTY) == 0) {
        return lodWorldBox_;
    }
    // The meshes' own boxes are transformed one by one and then united, which can give a tighter
    // result than transforming the united box.
    const core::matrix4& matrix = getAbsoluteMatrix();
    core::aabbox3df box = kLODEmptyBox;
    bool first = true;
    const std::vector<Ref<IColladaMesh>>& meshes = getLevel(currentLevel_);
    for (const Ref<IColladaMesh>& mesh : meshes) {
        if (mesh != nullptr) {
            lodUnite(box, first, scene::transformBoxByMatrix(mesh->getBoundingBox(), matrix));
        }
    }
    // A level without meshes still contributes the node's position as a point, so the box does not
    // stay inverted when there are no children either.
    if (meshes.empty()) {
        lodUnite(box, first, core::aabbox3df(matrix.getTranslation()));
    }
    for (scene::ISceneNode* child : getChildren()) {
        lodUnite(box, first, child->getWorldBoundingBox());
    }
    lodWorldBox_ = box;
    // Cleared after the box is stored, so the next call returns the cached box until something
    // sets the flag again.
    setFlag(scene::ESNF_WORLD_BOX_DIRTY, false);
    return lodWorldBox_;
}

// The record's id wins when there is a record, even if it yields an empty string. Otherwise the
// name comes from the mesh under the cursor, then from the first mesh of the shown level.
const char* CLODMeshSceneNode::getUID() const {
    if (record_ != nullptr) {
        const char* id = database_.getText(record_ + kNodeRecordId);
        return id != nullptr ? id : "";
    }
    if (Ref<IColladaMesh> mesh = getMesh()) {
        return mesh->getName();
    }
    const std::vector<Ref<IColladaMesh>>& meshes = getLevel(currentLevel_);
    if (!meshes.empty() && meshes[0] != nullptr) {
        return meshes[0]->getName();
    }
    return "";
}

Ref<scene::ISceneNode> CLODMeshSceneNode::clone() {
    Ref<CLODMeshSceneNode> copy(new CLODMeshSceneNode(selector_, &database_, record_, getID(),
                                                      getPosition(), getRotation(), getScale()));
    copy->copyMembersFrom(this);
    return copy;
}

void* CLODMeshSceneNode::getObjectOfType(core::STypeId id) {
    static const core::STypeId own = core::registerTypeName("collada::CLODMeshSceneNode");
    return id == own ? static_cast<scene::ISceneNode*>(this) : CMeshSceneNode::getObjectOfType(id);
}

// Returns the root's shared selector itself when the mask keeps every level, otherwise a reduced
// copy that is shared through the root under its own key.
Ref<scene::ILODSelector> getLevelSelector(uint32_t mask, bool flag, const char* id,
                                          CRootSceneNode* root) {
    if (root == nullptr || id == nullptr) {
        return nullptr;
    }
    auto* full = dynamic_cast<scene::ILODSelector*>(root->findSharedController(id));
    if (full == nullptr) {
        return nullptr;
    }
    const uint32_t levels = full->getLODCount();
    // With 3 levels this is 7. A mask of 5 falls short of it and takes the reduced path, while 7
    // or 15 returns the full selector.
    const uint32_t all = (1u << (levels % 32)) - 1u;
    if ((mask & all) >= all) {
        return Ref<scene::ILODSelector>(full);
    }
    // The key carries the id, the kept levels and the flag, for example "lod_5_1", so instances
    // with the same choice share one reduced selector and different choices do not collide.
    const std::string key =
        std::string(id) + "_" + std::to_string(mask & all) + "_" + (flag ? "1" : "0");
    if (auto* shared =
            dynamic_cast<scene::ILODSelector*>(root->findSharedController(key.c_str()))) {
        return Ref<scene::ILODSelector>(shared);
    }
    Ref<scene::ILODSelector> reduced = full->cloneSubset(mask, flag ? 1u : 0u);
    if (reduced) {
        root->registerSharedController(key.c_str(), reduced.get());
    }
    return reduced;
}

Ref<scene::ISceneNode> constructLODMesh(CColladaDatabase& db, video::IVideoDriver* driver,
                                        const uint8_t* instance, const uint8_t* nodeRecord,
                                        CRootSceneNode* root) {
    if (instance == nullptr) {
        return nullptr;
    }
    const char* url = db.getText(instance + kLODMeshController);
    // A reference may be written as "#name"; the controller is looked up without the mark.
    const uint8_t* controller =
        url != nullptr ? db.findController(url[0] == '#' ? url + 1 : url) : nullptr;
    CColladaFactory* factory = db.getFactory();
    const uint64_t word = (factory != nullptr ? *factory : CColladaFactory::getDefault())
                              .getLevelOfDetailMaskOfKind14(db, nodeRecord, instance);
    if (controller == nullptr) {
        return nullptr;
    }
    // This has to come before getLevelSelector, which looks the selector up by name among the
    // root's shared controllers and gives null if it is not there.
    constructController(db, driver, controller, root);
    // The low 32 bits of the word are the level mask and bit 32 is the flag.
    const uint32_t mask = static_cast<uint32_t>(word);
    const bool flag = ((word >> 32) & 1u) != 0;
    Ref<scene::ILODSelector> selector =
        getLevelSelector(mask, flag, db.getText(controller + kControllerName), root);
    if (!selector) {
        return nullptr;
    }
    Ref<CLODMeshSceneNode> node(new CLODMeshSceneNode(selector, &db, nodeRecord));
    const STable entries = db.getTableAt(instance + kLODMeshEntryCount, instance + kLODMeshEntries,
                                         kInstanceEntrySize);
    // Kept entries are numbered without gaps. Mask 5 over three entries puts entry 0 on level 0,
    // skips entry 1 and puts entry 2 on level 1.
    uint32_t level = 0;
    for (int32_t j = 0; j < entries.count; ++j) {
        // A level left out of the mask takes no level number.
        if (j >= 32 || (mask & (1u << j)) == 0) {
            continue;
        }
        const uint8_t* entry = entries.at(j);
        int32_t kind = 0;
        std::memcpy(&kind, entry, sizeof kind);
        const uint8_t* data = db.resolve(entry + 4, kInstanceMeshDataSize);
        Ref<scene::IMesh> mesh;
        if (data != nullptr && kind == EIK_CONTROLLER) {
            mesh = constructControllerInstance(db, driver, data, root);
        } else if (data != nullptr && kind == EIK_GEOMETRY) {
            mesh = constructGeometryInstance(db, driver, data, root);
        }
        if (IColladaMesh* collada = asColladaMesh(mesh.get())) {
            node->addMesh(level, collada);
        }
        // The number advances even if no mesh could be built, so later meshes stay on the levels
        // the reduced selector counts.
        ++level;
    }
    return node;
}

}  // namespace vertix::collada
