/*
 * Keeps what a scene's construction reports to its root and ties up the loose ends once the node
 * walk is over. Builders first fill the registries and queues; finalize then binds skins, camera
 * targets and emitters against the complete tree, resolveLightParameters empties the light queue,
 * and resolveExternalBindings builds and attaches the scenes of other files. Materials are looked
 * up by name before the factory is asked for a new one, and a registered material points back at
 * this root until the root clears that link. A per-thread chain of files stops scenes that include
 * each other. CRootMotionTarget, at the end, turns root motion into changes of a node's relative
 * matrix.
 */
#include "vertix/collada/root_scene_node.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "vertix/collada/collada_factory.h"
#include "vertix/collada/collada_particle_nodes.h"
#include "vertix/collada/scene_construction.h"
#include "vertix/logger.h"
#include "vertix/scene/light_scene_node.h"
#include "vertix/scene/mesh.h"
#include "vertix/scene/scene_culler.h"
#include "vertix/video/light.h"

namespace vertix::collada {

namespace {

// Material records are named by their id text.
constexpr uint32_t kRootMaterialIdField = 0;

// Folds just the ASCII letters A to Z, so the result does not depend on the locale: "Cam01" equals
// "cAM01", while accented letters must match byte for byte. Two null names count as equal, and a
// null name differs from any text, even "".
bool rootNameEqualsIgnoringCase(const char* a, const char* b) {
    if (a == nullptr || b == nullptr) {
        return a == b;
    }
    for (;; ++a, ++b) {
        char ca = *a;
        char cb = *b;
        if (ca >= 'A' && ca <= 'Z') {
            ca = char(ca - 'A' + 'a');
        }
        if (cb >= 'A' && cb <= 'Z') {
            cb = char(cb - 'A' + 'a');
        }
        if (ca != cb) {
            return false;
        }
        if (ca == '\0') {
            return true;
        }
    }
}

// Unlike the comparison above, two null names do not match here, so a null search name finds
// nothing.
bool rootNameEquals(const char* a, const char* b) {
    return a != nullptr && b != nullptr && std::strcmp(a, b) == 0;
}

// The range is half open: the address just past the last image byte is outside. An image without
// data holds no address.
bool rootImageHolds(const SBinaryImage& image, const uint8_t* at) {
    return image.image != nullptr && at >= image.image && at < image.image + image.imageSize();
}

// The name of a material record. A record of this root's file (or of a file
// it depends on) is read through the database's checked texts; a record of
// another file was found by a checked name lookup of that file's database.
const char* rootMaterialName(const CColladaDatabase& db, const uint8_t* record) {
    if (record == nullptr) {
        return nullptr;
    }
    const uint8_t* field = record + kRootMaterialIdField;
    // The address decides how the text is read. A record inside this file's image or the image of
    // a direct dependency goes through getText; a record from elsewhere, or a database without a
    // file, ends in readName below.
    if (CBinaryResourceFile* file = db.getFile()) {
        bool own = rootImageHolds(file->getImage(), field);
        for (const Ref<CBinaryResourceFile>& dependency : file->getDependencies()) {
            own = own || rootImageHolds(dependency->getImage(), field);
        }
        if (own) {
            return db.getText(field);
        }
    }
    return CColladaDatabase::readName(field);
}

// Falls back to the default factory, so that callers can work with a reference and need no null
// test.
CColladaFactory& rootFactoryOf(const CColladaDatabase& db) {
    CColladaFactory* factory = db.getFactory();
    return factory != nullptr ? *factory : CColladaFactory::getDefault();
}

// The folder part of a file name: the text before the last '/' or '\', "."
// when there is none.
std::string rootFolderOf(const char* path) {
    // A null path is treated as empty text. "data/levels/a.bin" gives "data/levels" and "a.bin"
    // gives "."; "/a.bin" gives "", which still forms a rooted path once the caller appends "/"
    // and a name.
    const std::string text = path != nullptr ? path : "";
    const size_t slash = text.find_last_of("/\\");
    return slash == std::string::npos ? std::string(".") : text.substr(0, slash);
}

scene::CLightSceneNode* rootAsLightNode(scene::ISceneNode* node) {
    // The type id is registered once, on the first call, and reused by later ones.
    static const core::STypeId lightId = core::registerTypeName("CLightSceneNode");
    if (node == nullptr) {
        return nullptr;
    }
    // The engine's light node answers its id with its scene-node address.
    return static_cast<scene::CLightSceneNode*>(
        static_cast<scene::ISceneNode*>(node->getObjectOfType(lightId)));
}

// The files whose external scenes this thread is attaching, outermost
// first. A file that names one of them again would build scenes forever.
thread_local std::vector<const CBinaryResourceFile*> t_rootExternalChain;

// Ties the push and the pop to a scope, so that the chain stays balanced whichever return leaves
// resolveExternalBindings. Copying is deleted because a copy would pop an entry it never pushed.
class CRootExternalChainEntry {
public:
    explicit CRootExternalChainEntry(const CBinaryResourceFile* file) {
        t_rootExternalChain.push_back(file);
    }
    ~CRootExternalChainEntry() { t_rootExternalChain.pop_back(); }
    CRootExternalChainEntry(const CRootExternalChainEntry&) = delete;
    CRootExternalChainEntry& operator=(const CRootExternalChainEntry&) = delete;
};

// Compares file objects by address, not by path, so two spellings of a path that lead to the same
// loaded file are recognised as one.
bool rootIsInExternalChain(const CBinaryResourceFile* file) {
    return std::find(t_rootExternalChain.begin(), t_rootExternalChain.end(), file) !=
           t_rootExternalChain.end();
}

}  // namespace

CRootSceneNode::CRootSceneNode(const CColladaDatabase& database) : CSceneNode(database, nullptr) {}

CRootSceneNode::~CRootSceneNode() {
    // The registries still hold their references during this call, so a registered camera, light
    // or emitter is not freed by leaving the tree.
    removeAll();
    // Materials outlive their root in meshes elsewhere: they must not call
    // back into a dead registry.
    for (SMaterialEntry& entry : materials_) {
        // The link is cleared just when it leads here. registerMaterial overwrites it, so a
        // material that another root listed later belongs to that root and must keep its link.
        if (entry.material != nullptr && entry.material->getDatabase() == this) {
            entry.material->setDatabase(nullptr);
        }
    }
    materials_.clear();
    aliases_.clear();
    rootMotionBinding_ = nullptr;
    lightQueue_.clear();
    sharedControllers_.clear();
}

// ---- registries

void CRootSceneNode::registerEmitter(scene::ISceneNode* emitter) {
    // Null is dropped on entry here and in the camera and light registries, which lets the find
    // methods call getUID on each entry without a test.
    if (emitter != nullptr) {
        emitters_.emplace_back(emitter);
    }
}

void CRootSceneNode::registerCamera(scene::ISceneNode* camera) {
    if (camera != nullptr) {
        cameras_.emplace_back(camera);
    }
}

void CRootSceneNode::registerMorph(scene::IMesh* mesh, const char* name) {
    if (mesh != nullptr) {
        // The name is copied and the mesh is held by reference, so neither has to outlive the call
        // on the caller's side. A null name is stored as "", which findMorph("") would then match.
        morphs_.push_back(SMorphEntry{name != nullptr ? name : "", Ref<scene::IMesh>(mesh)});
    }
}

void CRootSceneNode::registerLight(scene::ISceneNode* light) {
    if (light != nullptr) {
        lights_.emplace_back(light);
    }
}

// Before finalize the tree is incomplete, so the skin waits in pendingSkins_. Afterwards nothing
// in the construction sequence walks that list again, which is why a late skin is bound at once.
void CRootSceneNode::registerSkin(IRootBoundMesh* skin) {
    if (skin == nullptr) {
        return;
    }
    if (finalized_) {
        skin->setRootNode(this, 0);
    } else {
        pendingSkins_.emplace_back(skin);
    }
}

// First means first registered. Node references use this to pass a nested tree's emitter on to the
// enclosing root.
scene::ISceneNode* CRootSceneNode::getFirstEmitter() const {
    return emitters_.empty() ? nullptr : emitters_.front().get();
}

// Case is ignored and the earliest registered match wins. Since two null names compare equal, a
// null uid finds an emitter whose own UID is null.
scene::ISceneNode* CRootSceneNode::findEmitter(const char* uid) const {
    for (const Ref<scene::ISceneNode>& node : emitters_) {
        if (rootNameEqualsIgnoringCase(node->getUID(), uid)) {
            return node.get();
        }
    }
    return nullptr;
}

scene::ISceneNode* CRootSceneNode::findCamera(const char* uid) const {
    for (const Ref<scene::ISceneNode>& node : cameras_) {
        if (rootNameEqualsIgnoringCase(node->getUID(), uid)) {
            return node.get();
        }
    }
    return nullptr;
}

// Light names are case sensitive, unlike those of emitters and cameras: "Sun" does not find "sun".
scene::ISceneNode* CRootSceneNode::findLight(const char* uid) const {
    for (const Ref<scene::ISceneNode>& node : lights_) {
        if (rootNameEquals(node->getUID(), uid)) {
            return node.get();
        }
    }
    return nullptr;
}

scene::IMesh* CRootSceneNode::findMorph(const char* name) const {
    for (const SMorphEntry& entry : morphs_) {
        if (rootNameEquals(entry.name.c_str(), name)) {
            return entry.mesh.get();
        }
    }
    return nullptr;
}

// Removes the first entry that holds the mesh. A mesh registered under two names stays reachable
// through the second one until this is called again.
void CRootSceneNode::removeMorph(scene::IMesh* mesh) {
    const auto it = std::find_if(morphs_.begin(), morphs_.end(),
                                 [mesh](const SMorphEntry& e) { return e.mesh.get() == mesh; });
    if (it != morphs_.end()) {
        morphs_.erase(it);
    }
}

// ---- materials

void CRootSceneNode::removeMaterial(video::CMaterial* material) {
    const auto it =
        std::find_if(materials_.begin(), materials_.end(),
                     [material](const SMaterialEntry& e) { return e.material.get() == material; });
    if (it == materials_.end()) {
        return;
    }
    // Erasing may free the material: keep it alive until its link is cleared.
    Ref<video::CMaterial> hold = it->material;
    materials_.erase(it);
    // As in the destructor, a link that another root has since taken over is left alone.
    if (hold->getDatabase() == this) {
        hold->setDatabase(nullptr);
    }
}

// A null name finds nothing, and unnamed materials, stored under "", are found by "" alone. With
// duplicate names the earliest registered material is returned.
video::CMaterial* CRootSceneNode::findMaterial(const char* name) const {
    for (const SMaterialEntry& entry : materials_) {
        if (name != nullptr && entry.name == name) {
            return entry.material.get();
        }
    }
    return nullptr;
}

// The search goes by the record's name, not its address, so two records with the same name share
// the material registered first. With a null driver this is a pure lookup: it returns null instead
// of making a material.
Ref<video::CMaterial> CRootSceneNode::getMaterial(const uint8_t* materialRecord,
                                                  video::IVideoDriver* driver) {
    if (materialRecord == nullptr) {
        return nullptr;
    }
    if (video::CMaterial* material = findMaterial(rootMaterialName(database_, materialRecord))) {
        return Ref<video::CMaterial>(material);
    }
    return driver != nullptr ? makeMaterial(materialRecord, driver) : nullptr;
}

Ref<video::CMaterial> CRootSceneNode::getMaterialByName(const char* name,
                                                        video::IVideoDriver* driver) {
    // The registry comes first, so a material already made, or registered from another file, is
    // preferred to a record of the same name in this database. Without a driver or a name the
    // search ends here.
    if (video::CMaterial* material = findMaterial(name)) {
        return Ref<video::CMaterial>(material);
    }
    if (driver == nullptr || name == nullptr) {
        return nullptr;
    }
    uint32_t mask = kEntryMaterial;
    const uint8_t* record = database_.findEntry(name, mask);
    return record != nullptr ? makeMaterial(record, driver) : nullptr;
}

// Registers the factory's answer under the record's name, so that the next getMaterial for a
// readable name finds it. The registry and the caller each hold a reference; a null answer is
// passed on and not listed.
Ref<video::CMaterial> CRootSceneNode::makeMaterial(const uint8_t* materialRecord,
                                                   video::IVideoDriver* driver) {
    if (materialRecord == nullptr) {
        return nullptr;
    }
    Ref<video::CMaterial> material =
        rootFactoryOf(database_).createMaterial(database_, driver, materialRecord, this);
    if (material != nullptr) {
        registerMaterial(materialRecord, material.get());
    }
    return material;
}

void CRootSceneNode::registerMaterial(const uint8_t* materialRecord, video::CMaterial* material) {
    if (material == nullptr) {
        return;
    }
    // A factory may answer a material this root already lists (its cache).
    for (const SMaterialEntry& entry : materials_) {
        if (entry.material.get() == material) {
            return;
        }
    }
    // The list keeps the name as its own copy, so lookups do not read the record again. An
    // unreadable name becomes "".
    const char* name = rootMaterialName(database_, materialRecord);
    materials_.push_back(SMaterialEntry{materialRecord, name != nullptr ? name : "",
                                        Ref<video::CMaterial>(material)});
    material->setDatabase(this);
}

// ---- shared controllers and aliases

void CRootSceneNode::registerSharedController(const char* name, IRefCounted* object) {
    // A second object under the same name replaces the first and drops its reference. All null
    // names share the "" slot, and a null object is stored but looks the same as a missing one to
    // findSharedController.
    sharedControllers_[name != nullptr ? name : ""] = Ref<IRefCounted>(object);
}

// Returns a borrowed pointer; the map keeps the reference, so a caller that outlives the entry
// needs its own.
IRefCounted* CRootSceneNode::findSharedController(const char* name) const {
    const auto it = sharedControllers_.find(name != nullptr ? name : "");
    return it != sharedControllers_.end() ? it->second.get() : nullptr;
}

// Called when a collapsed node record is replaced by the object of its instance: the record's name
// is kept here, together with the object that took its place. Duplicates are appended, not merged.
void CRootSceneNode::addNodeAlias(const char* id, scene::ISceneNode* node) {
    aliases_.push_back(SNodeAlias{id != nullptr ? id : "", Ref<scene::ISceneNode>(node)});
}

// ---- light parameters

void CRootSceneNode::queueLightParameter(const char* reference, video::CMaterial* owner,
                                         uint16_t parameterId, uint32_t arrayIndex) {
    // Lights may not exist yet when a material asks for one, so the request waits. The reference
    // text is copied and the owner held, so both are still there when resolveLightParameters runs.
    // One of the two owner fields is left null, and the kind tells which factory call applies.
    SLightParameter entry{ELPO_MATERIAL,
                          reference != nullptr ? reference : "",
                          Ref<video::CMaterial>(owner),
                          nullptr,
                          parameterId,
                          arrayIndex};
    lightQueue_.push_back(std::move(entry));
}

// Shares the queue with the material overload, so requests of both kinds are resolved in the order
// they came in.
void CRootSceneNode::queueLightParameter(const char* reference, video::CMaterialRenderer* owner,
                                         uint16_t parameterId, uint32_t arrayIndex) {
    SLightParameter entry{ELPO_MATERIAL_RENDERER,
                          reference != nullptr ? reference : "",
                          nullptr,
                          Ref<video::CMaterialRenderer>(owner),
                          parameterId,
                          arrayIndex};
    lightQueue_.push_back(std::move(entry));
}

// Meant for the time after the node walk, when the lights of the scene have been registered. Each
// request tries this root's lights first and the factory second.
void CRootSceneNode::resolveLightParameters() {
    CColladaFactory& factory = rootFactoryOf(database_);
    for (SLightParameter& entry : lightQueue_) {
        Ref<scene::ISceneNode> node;
        // A reference needs '#' and at least one more character to name a light here: "#sun" looks
        // up "sun", whereas "#", "sun" and "" go straight to the factory.
        if (entry.reference.size() > 1 && entry.reference[0] == '#') {
            node = Ref<scene::ISceneNode>(findLight(entry.reference.c_str() + 1));
        }
        if (node == nullptr) {
            node = entry.kind == ELPO_MATERIAL
                       ? factory.resolveMaterialLight(database_, entry.material.get(),
                                                      entry.parameterId, entry.arrayIndex,
                                                      entry.reference.c_str(), this)
                       : factory.resolveMaterialRendererLight(database_, entry.renderer.get(),
                                                              entry.parameterId, entry.arrayIndex,
                                                              entry.reference.c_str(), this);
        }
        scene::CLightSceneNode* lightNode = rootAsLightNode(node.get());
        // A failed request is logged and skipped so that the others still get their light. The
        // queue is cleared below either way, so it is not tried again.
        if (lightNode == nullptr) {
            log("failed to resolve light parameter", ELL_ERROR);
            continue;
        }
        // A light without a parent is not yet part of a tree. It is attached to this root and
        // registered, so that later requests naming its UID find it through findLight instead of
        // asking the factory again.
        if (node->getParent() == nullptr) {
            addChild(node.get());
            registerLight(node.get());
        }
        const Ref<video::CLight> light(lightNode->getLight());
        if (entry.material != nullptr) {
            entry.material->setParameter(entry.parameterId, entry.arrayIndex, light);
        } else if (entry.renderer != nullptr) {
            entry.renderer->setParameter(entry.parameterId, entry.arrayIndex, light);
        }
    }
    lightQueue_.clear();
}

// ---- end of construction

void CRootSceneNode::finalize() {
    // The walk is over, so each waiting skin can be given its root. The list is emptied
    // afterwards, which also drops the references it held.
    for (const Ref<IRootBoundMesh>& skin : pendingSkins_) {
        skin->setRootNode(this, 0);
    }
    pendingSkins_.clear();

    static const core::STypeId targetedCamera =
        core::registerTypeName("collada::IRootTargetedCamera");
    // Targets are resolved now and not when the camera is built, because the target node may come
    // later in the file than the camera.
    for (const Ref<scene::ISceneNode>& node : cameras_) {
        auto* camera = static_cast<IRootTargetedCamera*>(node->getObjectOfType(targetedCamera));
        if (camera == nullptr) {
            continue;
        }
        const char* target = camera->getTargetReference();
        // Empty text is refused before the step over '#', since target + 1 would otherwise point
        // past the terminator. A camera whose target is not found is left as it was.
        if (target == nullptr || target[0] == '\0') {
            continue;
        }
        // The text is '#' and the target node's UID.
        const Ref<scene::ISceneNode> found = scene::findNodeByUID(this, target + 1);
        if (found != nullptr) {
            camera->setTargetNode(found.get());
        }
    }

    // Emitters take the forces their instances name, and emitters of
    // the mesh shape the mesh of the node they emit from.
    for (const Ref<scene::ISceneNode>& node : emitters_) {
        // The registry takes any scene node, so an entry that is not a particle emitter yields
        // null here and is passed over.
        IParticleEmitterSceneNode* emitter = IParticleEmitterSceneNode::from(node.get());
        if (emitter != nullptr) {
            emitter->bindForces(this);
            emitter->bindMeshSource(this);
        }
    }

    // Transforms are refreshed before the box is recalculated, so that the box does not rest on
    // stale positions; the world box is then marked for renewal.
    recomputeAbsoluteTransform(true, true);
    recalculateBoundingBox();
    setFlag(scene::ESNF_WORLD_BOX_DIRTY, true);
    // From here on registerSkin binds directly instead of queueing.
    finalized_ = true;
}

// Opens each listed file, lists it as a dependency, builds its scene, moves the bound nodes across
// and hangs the remainder, hidden, below this root. Building the other scene can resolve that
// scene's own external files in turn. A path that cannot be read or opened ends the whole loop,
// while a circular file or a scene that fails to build skips just itself.
void CRootSceneNode::resolveExternalBindings(video::IVideoDriver* driver, uint32_t flags) {
    CColladaFactory& factory = rootFactoryOf(database_);
    if (!factory.shouldResolveExternalFiles(database_, flags)) {
        return;
    }
    const int32_t count = database_.getExternalFileCount();
    // The entry lives until the method returns, so scenes built in the loop below on this thread
    // see this file as being in progress.
    const CRootExternalChainEntry chainEntry(database_.getFile());
    for (int32_t i = 0; i < count; ++i) {
        const uint8_t* entry = database_.getExternalFile(i);
        const char* path = entry != nullptr ? database_.getText(entry) : nullptr;
        if (path == nullptr) {
            // A path the image does not hold can't be opened either.
            logf(ELL_ERROR, "External file [%s] not found", "");
            return;
        }
        const uint32_t fileFlags = factory.getExternalFileFlags(database_, path, flags);
        // The path is tried as written, then beside this database. With a database named
        // "data/level.bin", the path "props.bin" is tried first as "props.bin" and then as
        // "data/props.bin".
        CColladaDatabase other = CColladaDatabase::openWithFlags(path, fileFlags, &factory);
        if (!other.isLoaded()) {
            const std::string beside = rootFolderOf(database_.getName()) + "/" + path;
            other = CColladaDatabase::openWithFlags(beside.c_str(), fileFlags, &factory);
        }
        if (!other.isLoaded()) {
            logf(ELL_ERROR, "External file [%s] not found", path);
            return;
        }
        // Checked before the file is listed as a dependency: listing a file
        // that includes this one would make the two hold each other.
        if (rootIsInExternalChain(other.getFile())) {
            logf(ELL_ERROR, "External file [%s] includes the scene that includes it", path);
            continue;
        }
        // The database opened here goes away at the end of the iteration. The dependency list
        // keeps its file loaded, and rootMaterialName searches the same list, so records of that
        // image stay readable. A file already listed is not added twice.
        if (CBinaryResourceFile* own = database_.getFile()) {
            std::vector<Ref<CBinaryResourceFile>>& dependencies = own->getDependencies();
            const bool listed = std::any_of(
                dependencies.begin(), dependencies.end(),
                [&](const Ref<CBinaryResourceFile>& f) { return f == other.getFile(); });
            if (!listed) {
                dependencies.emplace_back(other.getFile());
            }
        }
        const uint32_t sceneFlags = factory.getExternalSceneFlags(database_, other, flags);
        const Ref<CRootSceneNode> otherRoot = constructScene(other, driver, sceneFlags);
        if (otherRoot == nullptr) {
            continue;
        }
        const int32_t bindings = other.getBindingCount();
        for (int32_t b = 0; b < bindings; ++b) {
            const uint8_t* binding = other.getBinding(b);
            if (binding == nullptr) {
                continue;
            }
            // The two names belong to different scenes: the first is searched in the included
            // scene, the second below this root. Scenes attached by earlier iterations are already
            // children here, so a target may lie in one of them.
            const char* from = other.getText(binding + kBindingNode);
            const char* to = other.getText(binding + kBindingTarget);
            const Ref<scene::ISceneNode> node =
                from != nullptr ? scene::findNodeByUID(otherRoot.get(), from) : nullptr;
            const Ref<scene::ISceneNode> target =
                to != nullptr ? scene::findNodeByUID(this, to) : nullptr;
            if (node == nullptr || target == nullptr) {
                logf(ELL_ERROR, "Binding [%s] to [%s] failed, one of those 2 nodes was not found.",
                     from != nullptr ? from : "", to != nullptr ? to : "");
                continue;
            }
            // addChild takes the node from its parent in the other scene.
            target->addChild(node.get());
        }
        // Both scenes built with their animators: the included scene's
        // first animator follows this scene's first animator.
        if ((flags & sceneFlags & kConstructAnimators) != 0 && !getAnimators().empty() &&
            !otherRoot->getAnimators().empty()) {
            // Without an installed synchronizer the two animators simply run unlinked.
            if (CColladaFactory::AnimatorSynchronizer synchronize =
                    CColladaFactory::getAnimatorSynchronizer()) {
                synchronize(getAnimators().front().get(), otherRoot->getAnimators().front().get());
            }
        }
        // What no binding claimed is hidden along with its root. The moved nodes hang below nodes
        // of this scene by now, so hiding the other root does not reach them.
        otherRoot->setVisible(false);
        otherRoot->setFlag(scene::ESNF_SKIP_WHEN_HIDDEN, false);
        addChild(otherRoot.get());
    }
}

// ---- node behaviour

const char* CRootSceneNode::getUID() const {
    // Without a file the root has no name; "" keeps UID searches safe.
    return database_.getFile() != nullptr ? database_.getName() : "";
}

// Counts the index down while walking the list: index 2 passes two entries and stops at the third.
// An index past the end gives null, and removeMaterial shifts the later indices down by one.
Ref<video::CMaterial> CRootSceneNode::getMaterial(uint32_t index) {
    for (const SMaterialEntry& entry : materials_) {
        if (index-- == 0) {
            return entry.material;
        }
    }
    return nullptr;
}

uint32_t CRootSceneNode::getMaterialCount() const {
    return static_cast<uint32_t>(materials_.size());
}

// One mode serves the whole root, so the item index is ignored when setting and when reading.
void CRootSceneNode::setAutomaticCulling(uint32_t item, uint32_t mode) {
    (void)item;
    culling_ = mode;
}

uint32_t CRootSceneNode::getAutomaticCulling(uint32_t item) const {
    (void)item;
    return culling_;
}

void CRootSceneNode::serializeAttributes(io::IAttributes* out,
                                         io::SAttributeReadWriteOptions* options) const {
    CSceneNode::serializeAttributes(out, options);
    if (out != nullptr) {
        out->addString("Source", database_.getName(), false);
    }
}

// The answer is the address of the scene-node base, handed out as void*. A caller has to cast it
// back to ISceneNode first and down from there, as rootAsLightNode does; a direct cast to a
// derived class could yield a wrong address.
void* CRootSceneNode::getObjectOfType(core::STypeId id) {
    static const core::STypeId own = core::registerTypeName("collada::CRootSceneNode");
    static const core::STypeId node = core::registerTypeName("collada::CSceneNode");
    if (id == own || id == node) {
        return static_cast<scene::ISceneNode*>(this);
    }
    return scene::ISceneNode::getObjectOfType(id);
}

// In mode 1 the subtree is animated here, provided its parent is visible. The time is recorded in
// every mode, because registerItem in mode 0 animates with it later.
void CRootSceneNode::advanceAnimation(float timeMs) {
    if (mode_ == 1 && (getFlags() & scene::ESNF_PARENT_VISIBLE) != 0) {
        CSceneNode::advanceAnimation(timeMs);
    }
    lastAnimationTime_ = timeMs;
}

// In mode 0 animation is put off until the root is registered, using the time stored by
// advanceAnimation. That path returns without calling the base class.
bool CRootSceneNode::registerItem(uint32_t item) {
    if (mode_ == 0) {
        animateSubtree(lastAnimationTime_, true);
        return true;
    }
    return CSceneNode::registerItem(item);
}

// In mode 0 the visitor sees this root alone and is not led to the children from here; in other
// modes it sees nothing.
void CRootSceneNode::acceptVisitor(scene::ISceneNodeVisitor& visitor) {
    if (mode_ == 0) {
        visitor.visit(this, 0);
    }
}

Ref<scene::ISceneNode> CRootSceneNode::clone() {
    // A copy of the scene below a new root; the registries belong to the
    // construction of the original and are not copied.
    Ref<CRootSceneNode> copy(new CRootSceneNode(database_));
    copy->copyMembersFrom(this);
    // The box and the two modes are carried over one by one. lastAnimationTime_ and finalized_ are
    // not, so the copy has the values its constructor gave them.
    copy->box_ = box_;
    copy->mode_ = mode_;
    copy->culling_ = culling_;
    return copy;
}

// ---- root motion

CRootMotionTarget::CRootMotionTarget(scene::ISceneNode* node) : node_(node) {}

CRootMotionTarget::~CRootMotionTarget() = default;

// Translation sits in row 3, the row-vector layout. The rest of motion_ keeps what it holds, and
// the matrix is applied to the node at once.
void CRootMotionTarget::setPosition(float x, float y, float z) {
    motion_(3, 0) = x;
    motion_(3, 1) = y;
    motion_(3, 2) = z;
    applyBefore(motion_);
}

// Expands a quaternion into a row-vector rotation matrix; the formula holds for unit length. A
// quarter turn about z has z = w = 0.7071, so b(0, 0) = 1 - 2 * 0.5 = 0, b(0, 1) = 2 * 0.5 = 1 and
// b(1, 0) = -1: the x axis turns onto y.
void CRootMotionTarget::setRotation(float x, float y, float z, float w) {
    core::matrix4& b = rotation_;
    b(0, 0) = 1 - 2 * y * y - 2 * z * z;
    b(0, 1) = 2 * x * y + 2 * z * w;
    b(0, 2) = 2 * x * z - 2 * y * w;
    b(0, 3) = 0;
    b(1, 0) = 2 * x * y - 2 * z * w;
    b(1, 1) = 1 - 2 * x * x - 2 * z * z;
    b(1, 2) = 2 * y * z + 2 * x * w;
    b(1, 3) = 0;
    b(2, 0) = 2 * x * z + 2 * y * w;
    b(2, 1) = 2 * y * z - 2 * x * w;
    b(2, 2) = 1 - 2 * x * x - 2 * y * y;
    b(2, 3) = 0;
    // Elements (3, 0) and (3, 2) keep what they hold.
    b(3, 1) = 0;
    b(3, 3) = 1;
    applyBefore(rotation_);
}

// Sets the node's matrix to left times its present matrix; with row vectors, left therefore acts
// before the node's own transform. The effect accumulates: two calls with a pure translation of
// (1, 0, 0) move the node by 2 along its own x axis. Without a node nothing happens.
void CRootMotionTarget::applyBefore(const core::matrix4& left) {
    if (node_ == nullptr) {
        return;
    }
    const core::matrix4 r = node_->getRelativeMatrix();
    core::matrix4 out;
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            float sum = 0.0f;
            for (int k = 0; k < 4; ++k) {
                sum += left(i, k) * r(k, j);
            }
            out(i, j) = sum;
        }
    }
    node_->setRelativeMatrix(out);
}

}  // namespace vertix::collada
