// Scene construction: the walk over a file's visual scene that builds one
// node per node record, the objects of its instance entries, and its
// children, under a fresh root; and the hand-over to a resource-loading task
// when the factory refuses to build on the main thread.
#include "vertix/collada/scene_construction.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "construction_scope.h"
#include "kqf/task.h"
#include "kqf/task_manager.h"
#include "kqf/thread.h"
#include "vertix/collada/binary_resource_file_manager.h"
#include "vertix/collada/collada_factory.h"
#include "vertix/collada/collada_lod_mesh_scene_node.h"
#include "vertix/collada/collada_lod_tree.h"
#include "vertix/collada/collada_mesh.h"
#include "vertix/collada/collada_particle_nodes.h"
#include "vertix/collada/collada_particle_system_v3.h"
#include "vertix/collada/root_scene_node.h"
#include "vertix/logger.h"
#include "vertix/scene/mesh.h"
#include "vertix/scene/scene_node_animator.h"
#include "vertix/task_threads.h"
#include "vertix/video/texture.h"

namespace vertix::collada {

namespace {

// Node records being built on this thread, outermost first: a record that
// reaches itself again (through its children or a node reference) would
// otherwise recurse until the stack runs out.
thread_local std::vector<const uint8_t*> t_nodesInProgress;
// Deeper trees than this are cut rather than risking the stack: a scene may
// be built on a loading worker or the update thread (64 KB each), and one
// level takes about 352 bytes of stack in a release build, with the scene's
// later walks (animation, drawing, release) recursing once per level too.
// Our scenes nest a few levels; skeletons a few dozen.
constexpr size_t kMaxConstructionDepth = 64;

// A cut or a loop found deep in a tree is reported once the outermost node
// is built: a formatted line at the bottom of a deep recursion would take the
// stack the bound keeps. The first one of a tree is kept.
struct SPendingCut {
    // kNone marks the slot as free: keepCut writes in that state alone, and reportCut returns to
    // it after logging.
    enum Kind { kNone, kTooDeep, kLoop } kind = kNone;
    // Fixed arrays let a cut be recorded without allocating at the bottom of the recursion.
    char database[96] = {};
    char node[64] = {};
};
thread_local SPendingCut t_pendingCut;

// Copies at most size - 1 characters and ends the text with a zero; null text gives an empty
// string. The size must be at least 1, since the terminator is written in any case.
void copyName(char* out, size_t size, const char* text) {
    size_t i = 0;
    for (; text != nullptr && text[i] != 0 && i + 1 < size; ++i) {
        out[i] = text[i];
    }
    out[i] = 0;
}

// A database's name is its path: one longer than the buffer keeps its end,
// the file's own name, after "...", whatever folder the game runs from.
void copyPathTail(char* out, size_t size, const char* text) {
    // Text that fits is copied whole. A buffer under 8 bytes has no useful room for the dots, so
    // there the start of the text is kept and the end cut off.
    const size_t length = text != nullptr ? std::strlen(text) : 0;
    if (length + 1 <= size || size < 8) {
        copyName(out, size, text);
        return;
    }
    std::memcpy(out, "...", 3);
    // With a buffer of 96 and a path of 120 characters, copying starts at 120 - 92 = 28. The 3
    // dots, the last 92 characters and the terminator then fill the 96 bytes exactly.
    copyName(out + 3, size - 3, text + (length - (size - 4)));
}

// Later cuts are dropped until reportCut frees the slot, so a tree with many loops gives one line
// in the log.
void keepCut(SPendingCut::Kind kind, const CColladaDatabase& db, const char* node) {
    if (t_pendingCut.kind != SPendingCut::kNone) {
        return;
    }
    t_pendingCut.kind = kind;
    // The names are copied and not pointed to, because the database may be a local of
    // constructReferencedTree that is gone by the time the cut is reported.
    copyPathTail(t_pendingCut.database, sizeof(t_pendingCut.database), db.getName());
    copyName(t_pendingCut.node, sizeof(t_pendingCut.node), node);
}

// Does nothing without a recorded cut. Otherwise it logs and frees the slot, so that the next tree
// built on this thread can report its own.
void reportCut() {
    switch (t_pendingCut.kind) {
        case SPendingCut::kNone:
            return;
        case SPendingCut::kTooDeep:
            logf(3, "database %s: node tree deeper than %zu levels; the rest is not built",
                 t_pendingCut.database, kMaxConstructionDepth);
            break;
        case SPendingCut::kLoop:
            logf(3, "database %s: node \"%s\" contains itself; not built again",
                 t_pendingCut.database, t_pendingCut.node);
            break;
    }
    t_pendingCut.kind = SPendingCut::kNone;
}

// Declared ahead because constructNode, which starts the walk, stands before the definition.
Ref<scene::ISceneNode> constructNodeLevel(CColladaDatabase& db, video::IVideoDriver* driver,
                                          const uint8_t* record, CRootSceneNode* root);

// Smallest instance data read for each kind (0: the kind is not built here).
uint32_t sceneInstanceDataSize(int32_t kind) {
    // constructNodeLevel asks the database for this many bytes before any field is read, so each
    // size must cover the furthest field that constructInstance and its helpers read for the kind.
    // A kind added there needs an entry here as well, or its instances are skipped.
    switch (kind) {
        case EIK_CAMERA:
            return 16;
        case EIK_CONTROLLER:
        case EIK_GEOMETRY:
            return kInstanceMeshDataSize;
        case EIK_LIGHT:
            return 20;
        case EIK_PARTICLE_SYSTEM:
            return 40;
        case EIK_NODE_REFERENCE:
            return 16;
        case EIK_CORONAS:
            return 28;
        case EIK_FORCE:
            return 16;
        case EIK_MODULAR_SKINNED_MESH:
            return 20;
        case EIK_COMMAND_NODE:
            return 4;
        case EIK_LOD_MESH:
            return kLODMeshInstanceSize;
        case EIK_LOD_TREE:
            return kLODTreeRecordSize;
        case EIK_PARTICLE_SYSTEM_V3:
            return 28;
        default:
            return 0;
    }
}

// Strips the leading '#' of a local reference: "#cam" and "cam" both give "cam". Null means that
// the text could not be read.
const char* sceneUrlText(const CColladaDatabase& db, const uint8_t* data) {
    const char* url = imageText(db, data + kInstanceUrl);
    if (url == nullptr) {
        return nullptr;
    }
    return url[0] == '#' ? url + 1 : url;
}

// Copies the bytes instead of casting the pointer, so a field may lie at any alignment in the
// image.
template <class T>
T sceneField(const uint8_t* p) {
    T value;
    std::memcpy(&value, p, sizeof(T));
    return value;
}

// The field is passed in because its offset differs by kind: lights and modular skinned meshes
// keep the layer at kInstanceShortLayer, the other callers at kInstanceLayer.
void sceneApplyLayer(scene::ISceneNode* node, const uint8_t* field) {
    node->setRenderingLayer(sceneField<int32_t>(field), false);
}

// The nested root of a node reference, built from this file or another.
Ref<CRootSceneNode> constructReferencedTree(CColladaDatabase& db, video::IVideoDriver* driver,
                                            const uint8_t* data) {
    const char* file = imageText(db, data + kInstanceFile);
    const char* id = sceneUrlText(db, data);
    if (id == nullptr) {
        return nullptr;
    }
    // No file name means the reference stays within this file. The record is tested before
    // constructNodeTree is called, because a null record would yield an empty root instead of
    // null.
    if (file == nullptr) {
        const uint8_t* record = db.findSceneNode(id);
        return record ? constructNodeTree(db, driver, record) : nullptr;
    }
    CBinaryResourceFileManager* manager = CBinaryResourceFileManager::getInstance();
    if (manager == nullptr) {
        return nullptr;
    }
    // The name is taken relative to the folder of the referring file, not to the working
    // directory.
    const std::string path = fileDirectory(db.getName()) + "/" + file;
    Ref<CBinaryResourceFile> loaded = manager->load(path.c_str(), kLoadDefault);
    if (!loaded) {
        return nullptr;
    }
    CConstructionScope scope;
    // The nested database gets the same factory, so the choices of the referring scene also apply
    // to the tree from the other file.
    CColladaDatabase other(loaded.get(), db.getFactory());
    loaded.reset();
    scope.keep(other);
    const uint8_t* record = other.findSceneNode(id);
    Ref<CRootSceneNode> nested = record ? constructNodeTree(other, driver, record) : nullptr;
    // This is reached just for a tree from another file, since references within the same file
    // returned above. The animator comes from that other file too and is added to the nested root.
    if (nested && factoryOf(db).shouldLoadReferencedAnimations()) {
        if (Ref<scene::ISceneNodeAnimator> animator =
                constructAnimatorFromFile(path.c_str(), db.getFactory())) {
            nested->addAnimator(animator.get());
        }
    }
    return nested;
}

// Kind 10: a node tree of this file or of another one, under a root of its
// own. The enclosing root learns of the nested tree's first emitter, so that
// its forces and lookups by name reach it.
Ref<scene::ISceneNode> constructNodeReference(CColladaDatabase& db, video::IVideoDriver* driver,
                                              const uint8_t* data, CRootSceneNode* root) {
    Ref<CRootSceneNode> nested = constructReferencedTree(db, driver, data);
    if (nested && root != nullptr) {
        // A nested tree without emitters passes null, which registerEmitter ignores.
        root->registerEmitter(nested->getFirstEmitter());
    }
    return Ref<scene::ISceneNode>(nested.get());
}

// The object of one instance entry, configured; null when nothing is built.
Ref<scene::ISceneNode> constructInstance(CColladaDatabase& db, video::IVideoDriver* driver,
                                         int32_t kind, const uint8_t* data,
                                         const uint8_t* nodeRecord, CRootSceneNode* root) {
    CColladaFactory& factory = factoryOf(db);
    // The result is not tested here: the factory methods below receive whatever resolve answers,
    // null included.
    const uint8_t* extra = db.resolve(nodeRecord + kNodeExtra, 8);
    switch (kind) {
        case EIK_CAMERA: {
            const uint8_t* record = db.findCamera(sceneUrlText(db, data));
            Ref<scene::ISceneNode> camera =
                record ? factory.createCameraSceneNode(db, record) : nullptr;
            // Registering is what lets finalize connect the camera to its target once all nodes
            // exist.
            if (camera && root != nullptr) {
                root->registerCamera(camera.get());
            }
            return camera;
        }
        case EIK_CONTROLLER: {
            Ref<scene::IMesh> mesh = constructControllerInstance(db, driver, data, root);
            if (!mesh) {
                return nullptr;
            }
            // A mesh that is not an IColladaMesh counts as kind 0 and gets a plain mesh node;
            // kinds 2 and 3 get a skinned one.
            const auto* collada = dynamic_cast<IColladaMesh*>(mesh.get());
            const uint32_t meshKind = collada ? collada->getMeshKind() : 0;
            Ref<scene::ISceneNode> node =
                meshKind == 2 || meshKind == 3
                    ? factory.createSkinnedMeshSceneNode(db, mesh.get(), extra)
                    : factory.createMeshSceneNode(db, mesh.get(), extra);
            if (node) {
                // This sets the visibility of the instance. If the node record is collapsed into
                // this object, constructNodeLevel applies the record's own flag afterwards, and
                // that one wins.
                node->setVisible(sceneField<int32_t>(data + kInstanceVisible) != 0);
                sceneApplyLayer(node.get(), data + kInstanceLayer);
                node->setAutomaticCulling(0, 2);
            }
            return node;
        }
        case EIK_GEOMETRY: {
            // Follows the controller case, except that there is no choice of a skinned node and
            // the culling mode stays as the factory left it.
            Ref<scene::IMesh> mesh = constructGeometryInstance(db, driver, data, root);
            Ref<scene::ISceneNode> node =
                mesh ? factory.createMeshSceneNode(db, mesh.get(), extra) : nullptr;
            if (node) {
                node->setVisible(sceneField<int32_t>(data + kInstanceVisible) != 0);
                sceneApplyLayer(node.get(), data + kInstanceLayer);
            }
            return node;
        }
        case EIK_LIGHT: {
            Ref<scene::ISceneNode> light = constructLight(db, sceneUrlText(db, data), root);
            if (light) {
                sceneApplyLayer(light.get(), data + kInstanceShortLayer);
            }
            return light;
        }
        case EIK_PARTICLE_SYSTEM: {
            Ref<scene::ISceneNode> emitter = constructParticleSystem(db, data, driver, root);
            if (emitter) {
                sceneApplyLayer(emitter.get(), data + kInstanceLayer);
                // The particle system's buffers, as the factory chooses them.
                const auto* binding = reinterpret_cast<const SParticleSystemBinding*>(data + 16);
                IParticleEmitterSceneNode* node = IParticleEmitterSceneNode::from(emitter.get());
                // An emitter of another type keeps its layer but gets no buffer setup.
                if (node != nullptr) {
                    const SBufferCreationParams buffers =
                        factory.getVertexBufferParams(db, binding);
                    node->bindAnimationTracks(factory.isSharingProcessBuffer(db, binding) ? 1 : 0,
                                              buffers.usage, buffers.bindAfterCreate,
                                              static_cast<uint8_t>(buffers.bindFlags));
                }
            }
            return emitter;
        }
        case EIK_NODE_REFERENCE:
            return constructNodeReference(db, driver, data, root);
        case EIK_CORONAS:
            return constructCoronas(db, data, driver, root);
        case EIK_FORCE:
            return constructForce(db, sceneUrlText(db, data));
        case EIK_MODULAR_SKINNED_MESH: {
            Ref<scene::IMesh> mesh = factory.createModularMesh(db, driver, data, root);
            // An unbuilt mesh yields no node, and the null result makes constructNodeLevel skip
            // the entry.
            Ref<scene::ISceneNode> node =
                mesh ? factory.createModularSkinnedMeshSceneNode(db, mesh.get(), extra) : nullptr;
            if (node) {
                sceneApplyLayer(node.get(), data + kInstanceShortLayer);
                node->setAutomaticCulling(0, 2);
            }
            return node;
        }
        case EIK_COMMAND_NODE: {
            const int32_t index = sceneField<int32_t>(data);
            const uint8_t* directory = db.getRoot();
            // The size is computed in 64 bits because index + 1 times the record size could wrap
            // in 32. An index whose table would not fit a 32-bit size is refused.
            if (index < 0 || directory == nullptr ||
                (uint64_t(index) + 1) * kCommandRecordSize > UINT32_MAX) {
                return nullptr;
            }
            const uint8_t* commands =
                db.resolve(directory + kRootCommands, (uint32_t(index) + 1) * kCommandRecordSize);
            return commands ? factory.createCommandSceneNode(db, driver,
                                                             commands + index * kCommandRecordSize)
                            : nullptr;
        }
        case EIK_PARTICLE_SYSTEM_V3:
            return constructParticleSystemV3(db, data, driver, root);
        case EIK_LOD_MESH:
            return constructLODMesh(db, driver, data, nodeRecord, root);
        case EIK_LOD_TREE:
            return constructLODTreeInstance(db, driver, data, nodeRecord, root);
        default:
            // Unknown kinds build nothing.
            return nullptr;
    }
}

// Runs constructScene's work on a resource-loading thread for a main thread
// that waits for it.
class CConstructSceneTask : public kqf::Task {
public:
    CConstructSceneTask(CColladaDatabase& db, video::IVideoDriver* driver, uint32_t flags,
                        Ref<video::ITexture>* imageSlots, Ref<CRootSceneNode>* result)
        : kqf::Task(true),
          db_(db),
          driver_(driver),
          flags_(flags),
          imageSlots_(imageSlots),
          result_(result) {}

    void Run() override;

private:
    // The database, the image slots and the result belong to the caller of constructScene or to
    // its stack frame. They stay valid because constructScene does not return before the task
    // group is finished.
    CColladaDatabase& db_;
    video::IVideoDriver* driver_;
    uint32_t flags_;
    Ref<video::ITexture>* imageSlots_;
    Ref<CRootSceneNode>* result_;
};

// The order matters: images, root, node walk, finalize, light parameters, animator, external
// files. Each later step reads what the earlier ones registered or attached.
Ref<CRootSceneNode> constructSceneHere(CColladaDatabase& db, video::IVideoDriver* driver,
                                       uint32_t flags, Ref<video::ITexture>* imageSlots) {
    CConstructionScope scope;
    CColladaFactory& factory = factoryOf(db);
    std::vector<Ref<video::ITexture>> ownSlots;
    if ((flags & kConstructTexturesFirst) != 0) {
        // Slots from the caller are filled and left to the caller. Otherwise local ones are made,
        // one for each image, with a negative count taken as 0; they hold the textures until the
        // scene is complete.
        if (imageSlots == nullptr) {
            ownSlots.resize(static_cast<size_t>(std::max(db.getImageCount(), 0)));
            imageSlots = ownSlots.data();
        }
        loadImages(db, driver, imageSlots);
    }
    Ref<CRootSceneNode> root = factory.createRootSceneNode(db);
    if (!root) {
        return nullptr;
    }
    // A file may instance several visual scenes. Their nodes all go under the one root, and since
    // each scene sets the root's name, the last one built decides it.
    const STable instances = db.getTable(kRootSceneInstances, kSceneInstanceSize);
    for (int32_t i = 0; i < instances.count; ++i) {
        const uint8_t* entry = instances.at(i);
        if (sceneField<int32_t>(entry) != EIK_VISUAL_SCENE) {
            continue;
        }
        // A failure at any of these steps travels on as null, and constructVisualScene leaves the
        // root unchanged for a null scene.
        const uint8_t* data = db.resolve(entry + 4, 16);
        const char* url = data ? sceneUrlText(db, data) : nullptr;
        const uint8_t* scene = url ? db.findVisualScene(url) : nullptr;
        constructVisualScene(db, driver, scene, root.get());
    }
    root->finalize();
    // Requests for lights were queued while nodes and materials were built. A light may be built
    // after the material that names it, so they are answered after the walk.
    root->resolveLightParameters();
    // The animator has to be in place before the external files are resolved, because
    // resolveExternalBindings synchronizes the first animator of an included scene with the first
    // one of this root.
    if ((flags & kConstructAnimators) != 0) {
        if (Ref<scene::ISceneNodeAnimator> animator = constructAnimator(db)) {
            root->addAnimator(animator.get());
        }
    }
    root->resolveExternalBindings(driver, flags);
    // Textures made only for the construction go now; the texture manager
    // lets go of those nothing else holds.
    ownSlots.clear();
    return root;
}

void CConstructSceneTask::Run() {
    *result_ = constructSceneHere(db_, driver_, flags_, imageSlots_);
}

}  // namespace

// ---- scenes

Ref<CRootSceneNode> constructScene(CColladaDatabase& db, video::IVideoDriver* driver,
                                   uint32_t flags, Ref<video::ITexture>* imageSlots) {
    if (!db.isLoaded()) {
        return nullptr;
    }
    // The hand-over needs both a refusal by the factory and the main thread. On any other thread
    // the scene is built in place, even if the factory refuses.
    if (!factoryOf(db).canConstructOnThisThread(driver, flags, imageSlots) &&
        kqf::Thread::IsMainThread()) {
        Ref<CRootSceneNode> result;
        kqf::TaskGroup group;
        // Push makes the group current, so that JoinCurrentGroup puts the task into it; Pop ends
        // that before the wait begins.
        group.Push();
        auto* task = new CConstructSceneTask(db, driver, flags, imageSlots, &result);
        task->JoinCurrentGroup();
        // Runs at once on this thread when the loading queue takes no tasks.
        kqf::TaskManager::GetInstance<RESOURCE_LOADING_TASK>()->PushTask(task, true);
        kqf::TaskGroup::Pop();
        // The task writes into result on this stack frame, so the group has to be idle before the
        // value is returned.
        waitForTaskGroup(group);
        return result;
    }
    return constructSceneHere(db, driver, flags, imageSlots);
}

Ref<CRootSceneNode> constructSceneFromFileWithFlags(video::IVideoDriver* driver, const char* path,
                                                    uint32_t flags, CColladaFactory* factory,
                                                    Ref<video::ITexture>* imageSlots) {
    CBinaryResourceFileManager* manager = CBinaryResourceFileManager::getInstance();
    // One flag word serves loading and construction. The find-only bit is masked out, so that a
    // file not yet in memory is loaded and not merely looked up.
    Ref<CBinaryResourceFile> file =
        manager && path ? manager->load(path, flags & ~uint32_t(kLoadFindOnly)) : nullptr;
    if (!file) {
        return nullptr;
    }
    CColladaDatabase db(file.get(), factory);
    file.reset();
    Ref<CRootSceneNode> root = constructScene(db, driver, flags, imageSlots);
    // The database is needed just for the building and is destroyed before the root is handed out;
    // root is null if construction failed.
    db.destroy();
    return root;
}

Ref<CRootSceneNode> constructSceneFromFile(video::IVideoDriver* driver, const char* path,
                                           CColladaFactory* factory) {
    return constructSceneFromFileWithFlags(driver, path, kConstructSceneFromFileFlags, factory,
                                           nullptr);
}

Ref<CRootSceneNode> constructVisualScene(CColladaDatabase& db, video::IVideoDriver* driver,
                                         const uint8_t* visualScene, CRootSceneNode* root) {
    // A null scene is accepted, so a failed lookup can be passed straight in; the root comes back
    // without new nodes. A null root gives a null result.
    if (visualScene == nullptr || root == nullptr) {
        return Ref<CRootSceneNode>(root);
    }
    const char* name = imageText(db, visualScene + kVisualSceneName);
    root->setName(name ? name : "");
    const STable nodes = db.getTableAt(visualScene + kVisualSceneNodeCount,
                                       visualScene + kVisualSceneNodes, kNodeRecordSize);
    for (int32_t i = 0; i < nodes.count; ++i) {
        // A node that could not be built is left out, and its siblings are still added.
        if (Ref<scene::ISceneNode> node = constructNode(db, driver, nodes.at(i), root)) {
            root->addChild(node.get());
        }
    }
    return Ref<CRootSceneNode>(root);
}

// Starts the walk for one record. It can run inside another walk, through a node reference;
// t_nodesInProgress is then not empty and the report waits for the outermost call.
Ref<scene::ISceneNode> constructNode(CColladaDatabase& db, video::IVideoDriver* driver,
                                     const uint8_t* record, CRootSceneNode* root) {
    Ref<scene::ISceneNode> node = constructNodeLevel(db, driver, record, root);
    if (t_nodesInProgress.empty()) {
        reportCut();
    }
    return node;
}

namespace {

Ref<scene::ISceneNode> constructNodeLevel(CColladaDatabase& db, video::IVideoDriver* driver,
                                          const uint8_t* record, CRootSceneNode* root) {
    if (record == nullptr) {
        return nullptr;
    }
    // Records are compared by address. If A has a child B that refers to A, the second A yields
    // null and B is built without it. Two siblings may refer to the same record, since the first
    // has left the list by the time the second starts.
    for (const uint8_t* building : t_nodesInProgress) {
        if (building == record) {
            keepCut(SPendingCut::kLoop, db, imageText(db, record + kNodeName));
            return nullptr;
        }
    }
    // The list belongs to the thread, so levels inside referenced trees count too. With 64 records
    // in progress the next one is refused together with its subtree, while shallower siblings are
    // still built.
    if (t_nodesInProgress.size() >= kMaxConstructionDepth) {
        keepCut(SPendingCut::kTooDeep, db, nullptr);
        return nullptr;
    }
    t_nodesInProgress.push_back(record);
    // The destructor takes the record off the list on every return below. The returns above come
    // before the push and must leave the list alone.
    struct SPop {
        ~SPop() { t_nodesInProgress.pop_back(); }
    } pop;

    CColladaFactory& factory = factoryOf(db);
    const STable instances =
        db.getTableAt(record + kNodeInstanceCount, record + kNodeInstances, kInstanceEntrySize);
    bool collapse = false;
    Ref<scene::ISceneNode> node;
    if (sceneField<int32_t>(record + kNodeBillboard) != 0) {
        node = factory.createBillboardSceneNode(db, record);
    } else {
        // Collapsing puts the instance's object in place of the node, so it is considered for at
        // most one instance; with two, the second would replace the first. A billboard is left out
        // because its own node has to stay.
        if (sceneField<int32_t>(record + kNodeInstanceCount) < 2) {
            collapse = factory.shouldCollapseNode(db, record, root);
        }
        // The node is made even if collapsing was chosen. A record without instances, or whose
        // instance fails to build, still needs something to carry its name, transform and
        // children.
        node = factory.createSceneNode(db, record);
    }
    if (!node) {
        return nullptr;
    }

    for (int32_t i = 0; i < instances.count; ++i) {
        const uint8_t* entry = instances.at(i);
        const int32_t kind = sceneField<int32_t>(entry);
        const uint32_t size = sceneInstanceDataSize(kind);
        const uint8_t* data = size != 0 ? db.resolve(entry + 4, size) : nullptr;
        // An unbuilt kind or data outside the image skips this one entry; the node and its other
        // instances are kept.
        if (data == nullptr) {
            continue;
        }
        Ref<scene::ISceneNode> object = constructInstance(db, driver, kind, data, record, root);
        if (!object) {
            continue;
        }
        // Command nodes and version 3 particle systems become children even when collapsing was
        // chosen.
        if (!collapse || kind == EIK_COMMAND_NODE || kind == EIK_PARTICLE_SYSTEM_V3) {
            node->addChild(object.get());
            // A force field acts in the frame of the node that carries it,
            // which it can select only once it is that node's child.
            if (CForceSceneNode* force = CForceSceneNode::from(object.get())) {
                force->setIsAbsolute(force->getIsAbsolute());
            }
        } else {
            if (root != nullptr) {
                // The plain node is about to be dropped, so the record's name is tied to the
                // object that replaces it.
                root->addNodeAlias(imageText(db, record + kNodeName), object.get());
            }
            // From here the object stands for the record: the name, transform, visibility and
            // children below are applied to it, and the plain node is released.
            node = object;
        }
    }

    const char* name = imageText(db, record + kNodeLabel);
    node->setName(name ? name : "");
    // One buffer serves all three fields: 12 bytes for the three floats of position and scale, 16
    // for the four of the rotation.
    float v[4];
    std::memcpy(v, record + kNodePosition, 12);
    node->setPosition(core::vector3df(v[0], v[1], v[2]));
    std::memcpy(v, record + kNodeRotation, 16);
    node->setRotation(core::quaternion(v[0], v[1], v[2], v[3]));
    std::memcpy(v, record + kNodeScale, 12);
    node->setScale(core::vector3df(v[0], v[1], v[2]));
    node->setVisible(sceneField<int32_t>(record + kNodeVisible) != 0);

    // Children come after the instances because node may have been exchanged above; added earlier,
    // they would hang below the dropped node.
    const STable children =
        db.getTableAt(record + kNodeChildCount, record + kNodeChildren, kNodeRecordSize);
    for (int32_t i = 0; i < children.count; ++i) {
        // Recurses directly and not through constructNode, since the record above is still in
        // progress and nothing could be reported yet.
        if (Ref<scene::ISceneNode> child = constructNodeLevel(db, driver, children.at(i), root)) {
            node->addChild(child.get());
        }
    }
    return node;
}

}  // namespace

// Gives the tree a root with registries of its own and finalizes it, so cameras, skins and
// emitters bind within this tree. The light, animator and external-file steps of
// constructSceneHere are not part of this. If the record builds nothing, the result is an empty
// root, not null.
Ref<CRootSceneNode> constructNodeTree(CColladaDatabase& db, video::IVideoDriver* driver,
                                      const uint8_t* nodeRecord) {
    CConstructionScope scope;
    Ref<CRootSceneNode> root = factoryOf(db).createRootSceneNode(db);
    if (!root) {
        return nullptr;
    }
    if (Ref<scene::ISceneNode> node = constructNode(db, driver, nodeRecord, root.get())) {
        root->addChild(node.get());
    }
    root->finalize();
    return root;
}

Ref<IRefCounted> constructAnimationPackage(CColladaDatabase& db, const char* name) {
    const STable packages = db.getTable(kRootAnimationSets, kAnimationSetSize);
    // The first package whose name matches is built. A null name ends the loop before the first
    // comparison and gives null.
    for (int32_t i = 0; i < packages.count && name != nullptr; ++i) {
        if (db.nameMatches(packages.at(i), name)) {
            return factoryOf(db).createAnimationPackage(db, packages.at(i));
        }
    }
    return nullptr;
}

// ---- waiting on the main thread

void waitForTaskGroup(kqf::TaskGroup& group) {
    kqf::TaskManager* graphics = kqf::TaskManager::GetInstance<CPU_GRAPHICS_TASK>();
    kqf::TaskManager* sceneNodes = kqf::TaskManager::GetInstance<SCENE_NODE_TASK>();
    // The waiting thread works instead of merely sleeping: if the awaited group depends on a task
    // in one of these two queues, nothing but sleep here could hold it up.
    while (kqf::TaskGroup::IsBusy(group.Get())) {
        const int64_t t0 = kqf::GetMicroseconds();
        bool found = graphics->RunOne();
        // The first graphics task runs whatever the budget; further ones start while time is left.
        // A running task is not interrupted, so the last one may overrun the budget.
        while (found && kqf::GetMicroseconds() - t0 < kCpuGraphicsTaskBudget) {
            found = graphics->RunOne();
        }
        // The budget ran out while the queue still gave work. The group is checked again and
        // graphics tasks go on, so scene-node tasks get their turn once that queue has run dry.
        if (found) {
            continue;
        }
        const int64_t t1 = kqf::GetMicroseconds();
        bool ran = false;
        while (kqf::GetMicroseconds() - t1 < kSceneNodeTaskBudget && sceneNodes->RunOne()) {
            ran = true;
        }
        // Sleeps just when neither queue had anything to run, which keeps the wait from spinning
        // without delaying queued work.
        if (!ran) {
            kqf::Thread::Sleep(1);
        }
    }
}

}  // namespace vertix::collada
