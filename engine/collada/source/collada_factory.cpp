/*
 * Turns the records of a loaded scene file into engine objects such as textures, materials,
 * meshes, scene nodes, level-of-detail selectors and axis limits. Records arrive as raw byte
 * pointers, and the database follows their references within bounds, so a creator that finds a
 * required block missing gives null instead of a half-built object. Small policy methods sit
 * beside the creators and are asked on the way: createMesh, for example, asks for buffer
 * parameters and process-buffer sharing before it builds. Animators, animation sets, particle
 * emitters and force nodes are built by functions other modules install in process-wide atomic
 * pointers, and until one is installed the matching creator gives null.
 */
#include "vertix/collada/collada_factory.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>
#include <utility>

#include "vertix/collada/collada_billboard_scene_node.h"
#include "vertix/collada/collada_camera_scene_node.h"
#include "vertix/collada/collada_command_scene_node.h"
#include "vertix/collada/collada_coronas_scene_node.h"
#include "vertix/collada/collada_database.h"
#include "vertix/collada/collada_effect_renderer.h"
#include "vertix/collada/collada_light_scene_node.h"
#include "vertix/collada/collada_material.h"
#include "vertix/collada/collada_mesh.h"
#include "vertix/collada/collada_mesh_scene_node.h"
#include "vertix/collada/collada_modular_skinned_mesh.h"
#include "vertix/collada/collada_morphing_mesh.h"
#include "vertix/collada/collada_particle_nodes.h"
#include "vertix/collada/collada_skinned_mesh.h"
#include "vertix/collada/root_scene_node.h"
#include "vertix/io/file_system.h"
#include "vertix/scene/axis_limit_set.h"
#include "vertix/scene/light_scene_node.h"
#include "vertix/scene/lod_selector.h"
#include "vertix/scene/mesh.h"
#include "vertix/scene/scene_node.h"
#include "vertix/scene/scene_node_animator.h"
#include "vertix/video/material.h"
#include "vertix/video/material_renderer.h"
#include "vertix/video/material_vertex_attribute_map.h"
#include "vertix/video/texture.h"
#include "vertix/video/texture_manager.h"
#include "vertix/video/video_driver.h"

namespace vertix::collada {

namespace {

// Static geometry gives no usage hint of its own (9); the vertices that are
// rewritten every frame (skins, morphs, modular meshes, particles) stream (6)
// and their buffers are bound once when they are made.
constexpr SBufferCreationParams kFactoryGeometryBuffers{9, 0, 6};
constexpr SBufferCreationParams kFactoryStreamedVertexBuffers{6, 2, 0};
// Controller indices keep the first value of static geometry, 9, while the other two values match
// those of the streamed vertices they are drawn with.
constexpr SBufferCreationParams kFactoryControllerIndexBuffers{9, 2, 0};

// Image record fields.
constexpr uint32_t kFactoryImageId = 0;
// These constants are byte offsets from the start of the record, not indices; text fields are
// passed to getText by address, so the offset must point at the reference and not at the
// characters.
constexpr uint32_t kFactoryImageFileName = 16;
// Material record fields.
constexpr uint32_t kFactoryMaterialIdField = 0;

// Technique-map fields (inside an effect profile).
constexpr uint32_t kFactoryMapLevelCount = 0;
// Level names and target names are both arrays of 8-byte text entries, which is why their readers
// step by 8 and resolve count x 8 bytes.
constexpr uint32_t kFactoryMapLevelNames = 4;
constexpr uint32_t kFactoryMapTargetCount = 8;
constexpr uint32_t kFactoryMapTargetNames = 12;
constexpr uint32_t kFactoryMapPresent = 16;
// The table holds one byte for each pair of level and target, laid out level after level, so a
// level's row starts at level x target count.
constexpr uint32_t kFactoryMapTable = 20;

// Controller entry and level-of-detail controller fields.
constexpr uint32_t kFactoryControllerData = 16;
// The kind and data offsets count from the controller block, while the level count, thresholds and
// margins count from the data block it refers to. That is why two of these constants are both 0.
constexpr uint32_t kFactorySelectorKind = 0;
constexpr uint32_t kFactorySelectorData = 8;
constexpr uint32_t kFactorySelectorLevelCount = 0;
constexpr uint32_t kFactorySelectorThresholds = 4;
constexpr uint32_t kFactorySelectorMargins = 12;

// Axis-limit records.
constexpr uint32_t kFactoryLimitMustBeZero = 16;
constexpr uint32_t kFactoryLimitDescriptor = 20;
constexpr uint32_t kFactoryLimitDescriptorSize = 20;
// The axis record, entry count, entries and name block are offsets inside the descriptor; only the
// two constants above the descriptor size are offsets in the limit-set record itself.
constexpr uint32_t kFactoryLimitAxisRecord = 4;
constexpr uint32_t kFactoryLimitEntryCount = 8;
constexpr uint32_t kFactoryLimitEntries = 12;
constexpr uint32_t kFactoryLimitNameBlock = 16;
constexpr uint32_t kFactoryLimitNameBlockSize = 16;
// An entry is four single bytes (enabled, flag, group, axis) followed by two floats at 4 and 8,
// the minimum and the maximum, which makes 12 bytes.
constexpr uint32_t kFactoryLimitEntrySize = 12;
constexpr float kFactoryLimitPi = 3.14159274f;

// Counts read from the image are bounded so that count x size stays a 32-bit
// byte count the database can check against the image.
constexpr uint32_t kFactoryMaxCountedEntries = 1u << 24;

// T must be trivially copyable, since its bytes are copied straight from the image. No bounds are
// checked here: the caller must already hold sizeof(T) readable bytes at the address.
template <class T>
T factoryReadField(const uint8_t* field) {
    // Copying through memcpy keeps the read valid at any alignment; dereferencing a cast pointer
    // would need the field to be aligned for T.
    T value;
    std::memcpy(&value, field, sizeof value);
    return value;
}

// The file system that opens the scene files' neighbours.
io::CFileSystem* factoryFileSystemOf(video::IVideoDriver* driver) {
    if (driver == nullptr || driver->getTextureManager() == nullptr) {
        return nullptr;
    }
    return driver->getTextureManager()->getFileSystem();
}

// The folder part of a file name, "" when it has none.
std::string factoryFolderPart(const char* path) {
    // A null path is treated as an empty one, because building a std::string from a null pointer
    // is undefined.
    const std::string text = path != nullptr ? path : "";
    const size_t slash = text.find_last_of("/\\");
    // The separator itself is left out: "maps/one/a.bin" gives "maps/one", so callers add their
    // own slash. A name with its only slash at the front, such as "/a.bin", gives "" just like a
    // name without a folder.
    return slash == std::string::npos ? std::string() : text.substr(0, slash);
}

// The light node named `reference` ("#name" or "name") below `root`.
Ref<scene::ISceneNode> factoryFindLightBelow(CRootSceneNode* root, const char* reference) {
    if (root == nullptr || reference == nullptr) {
        return nullptr;
    }
    // The name starts after the first '#', so "#lamp" and "lamp" both search for "lamp", and
    // anything written before the '#' is ignored.
    const char* hash = std::strchr(reference, '#');
    const char* name = hash != nullptr ? hash + 1 : reference;
    Ref<scene::ISceneNode> node = scene::findNodeByName(root, name);
    // The lookup goes by name alone and may hit a node of another type; such a node is refused so
    // that callers can rely on getting a light.
    if (node == nullptr || node->getType() != scene::kTypeLight) {
        return nullptr;
    }
    return node;
}

// The file `db` depends on whose image holds `record`, viewed with `db`'s
// factory; an empty database when `db`'s own image or none holds it.
CColladaDatabase materialEffectHolder(const CColladaDatabase& db, const uint8_t* record) {
    CBinaryResourceFile* file = db.getFile();
    if (file == nullptr || record == nullptr) {
        return CColladaDatabase();
    }
    // The image is a half-open range: a record at its first byte belongs to it, one at the address
    // just past its end does not. A file without an image holds nothing.
    const auto holds = [record](CBinaryResourceFile* f) {
        const SBinaryImage& image = f->getImage();
        return image.image != nullptr && record >= image.image &&
               record < image.image + image.imageSize();
    };
    if (holds(file)) {
        // Empty here means "no other file": createMaterial then goes on with the database it
        // already has.
        return CColladaDatabase();
    }
    for (const Ref<CBinaryResourceFile>& dependency : file->getDependencies()) {
        if (dependency && holds(dependency.get())) {
            // The view carries the factory of db, so what is built from the other file still goes
            // through the same factory and its overrides.
            return CColladaDatabase::view(dependency.get(), db.getFactory());
        }
    }
    return CColladaDatabase();
}

// The effect a material names in another file, looked up by that file's name
// and the effect's id among the files `db` depends on. Preparation links it
// with a 32-bit offset, which cannot reach an image loaded more than 2 GiB
// away; the file is loaded and kept all the same, so the effect is found by
// name instead.
uint8_t* materialEffectByName(const CColladaDatabase& db, const char* fileName,
                              const char* effectName) {
    CBinaryResourceFile* file = db.getFile();
    if (file == nullptr || fileName == nullptr || fileName[0] == '\0' || effectName == nullptr ||
        effectName[0] == '\0') {
        // An empty effect name must stop here because createMaterial passes "" when the material
        // has no effect URL.
        return nullptr;
    }
    const std::string wanted(fileName);
    for (const Ref<CBinaryResourceFile>& dependency : file->getDependencies()) {
        if (!dependency) {
            continue;
        }
        const std::string& name = dependency->getName();
        // This wraps round when the dependency's name is the shorter one. That does no harm, since
        // the offset is used only after the size test below has shown the name to be longer.
        const size_t at = name.size() - wanted.size();
        // A match is the whole name or a tail that starts right after a separator. For wanted
        // "b.dat", the name "x/b.dat" gives at = 2 and a '/' at index 1, so it matches; "xb.dat"
        // gives at = 1 with 'x' before it and does not. The strict size test also guarantees that
        // index at - 1 exists.
        const bool same = name == wanted || (name.size() > wanted.size() &&
                                             name.compare(at, wanted.size(), wanted) == 0 &&
                                             (name[at - 1] == '/' || name[at - 1] == '\\'));
        if (same) {
            // The first file with a matching name settles the search: if it lacks the effect,
            // later dependencies are not tried. This view needs no factory, as it serves only the
            // lookup by id.
            return CColladaDatabase::view(dependency.get()).findEffect(effectName);
        }
    }
    return nullptr;
}

}  // namespace

CColladaFactory::~CColladaFactory() = default;

// The language runs the initialisation of a function-local static once, even if several threads
// make the first call together, so all callers share one instance.
CColladaFactory& CColladaFactory::getDefault() {
    // Never destroyed: databases opened late in shutdown still reach it.
    static CColladaFactory* const instance = new CColladaFactory();
    return *instance;
}

Ref<IRefCounted> CColladaFactory::reservedHook2() {
    return nullptr;
}

namespace {
// These pointers belong to the process and not to a factory object, so installing a creator
// affects each factory at once. They start null, which the creators below read as "not installed".
std::atomic<CColladaFactory::AnimatorCreator> g_animatorCreator{nullptr};
std::atomic<CColladaFactory::AnimatorOfKindCreator> g_animatorOfKindCreator{nullptr};
std::atomic<CColladaFactory::ParticleEmitterCreator> g_particleEmitterCreator{nullptr};
std::atomic<CColladaFactory::ForceNodeCreator> g_forceNodeCreator{nullptr};
std::atomic<CColladaFactory::AnimatorSynchronizer> g_animatorSynchronizer{nullptr};
}  // namespace

void CColladaFactory::setAnimatorSynchronizer(AnimatorSynchronizer synchronizer) {
    // The release store pairs with the acquire load in the getter: a thread that sees the new
    // pointer also sees what the installing thread wrote before it. The other setter and getter
    // pairs rely on the same rule.
    g_animatorSynchronizer.store(synchronizer, std::memory_order_release);
}

CColladaFactory::AnimatorSynchronizer CColladaFactory::getAnimatorSynchronizer() {
    // The factory itself does not call the synchronizer; it only keeps it for whoever asks, so a
    // caller must be ready for null.
    return g_animatorSynchronizer.load(std::memory_order_acquire);
}

// Both creators are replaced together, so passing null for one of them uninstalls it rather than
// leaving the earlier one in place.
void CColladaFactory::setAnimatorCreators(AnimatorCreator fromLibrary,
                                          AnimatorOfKindCreator ofKind) {
    g_animatorCreator.store(fromLibrary, std::memory_order_release);
    g_animatorOfKindCreator.store(ofKind, std::memory_order_release);
}

void CColladaFactory::setParticleEmitterCreator(ParticleEmitterCreator creator) {
    g_particleEmitterCreator.store(creator, std::memory_order_release);
}

CColladaFactory::ParticleEmitterCreator CColladaFactory::getParticleEmitterCreator() {
    return g_particleEmitterCreator.load(std::memory_order_acquire);
}

void CColladaFactory::setForceNodeCreator(ForceNodeCreator creator) {
    g_forceNodeCreator.store(creator, std::memory_order_release);
}

CColladaFactory::ForceNodeCreator CColladaFactory::getForceNodeCreator() {
    return g_forceNodeCreator.load(std::memory_order_acquire);
}

namespace {

Ref<scene::ISceneNode> createInstalledForceNode(CColladaDatabase& db, const uint8_t* record) {
    // The pointer is loaded once into a local, so the null test and the call use the same function
    // even if another thread installs a different one in between. The creator is not told which of
    // the four force methods called, so only the record can tell it what to build.
    const CColladaFactory::ForceNodeCreator creator = CColladaFactory::getForceNodeCreator();
    return record != nullptr && creator != nullptr ? creator(db, record) : nullptr;
}

}  // namespace

CColladaFactory::AnimatorCreator CColladaFactory::getAnimatorCreator() {
    return g_animatorCreator.load(std::memory_order_acquire);
}

CColladaFactory::AnimatorOfKindCreator CColladaFactory::getAnimatorOfKindCreator() {
    return g_animatorOfKindCreator.load(std::memory_order_acquire);
}

Ref<scene::ISceneNodeAnimator> CColladaFactory::createAnimator(CColladaDatabase& db) {
    // The animator player belongs to the animation runtime, which installs
    // how it is built.
    AnimatorCreator creator = getAnimatorCreator();
    // Before the animation runtime has installed its creator the result is null, which callers
    // have to accept as "no animator".
    return creator != nullptr ? creator(db) : nullptr;
}

Ref<scene::ISceneNodeAnimator> CColladaFactory::createAnimatorOfKind(
    IRefCounted* animationSet, const SAnimatorDescription& description) {
    AnimatorOfKindCreator creator = getAnimatorOfKindCreator();
    // Kinds 0 to 6 are passed on and others end here, so an installed creator never sees a kind
    // outside that range through this method. The check matters because createAnimatorFromRecord
    // fills the kind straight from file data.
    if (creator == nullptr || description.kind < 0 || description.kind > 6) {
        return nullptr;
    }
    // Of the description only the kind reaches the creator.
    return creator(animationSet, description.kind);
}

Ref<scene::ISceneNode> CColladaFactory::createLightSceneNode(CColladaDatabase& db,
                                                             const uint8_t* lightRecord) {
    if (lightRecord == nullptr) {
        return nullptr;
    }
    return Ref<scene::ISceneNode>(new CLightSceneNode(db, lightRecord));
}

bool CColladaFactory::useImageIdAsTextureName(CColladaDatabase&, const uint8_t*) {
    // With false, createTexture hands the texture manager no alternative name; an override that
    // returns true makes it pass the image's id as well.
    return false;
}

Ref<video::ITexture> CColladaFactory::createTexture(CColladaDatabase& db,
                                                    video::IVideoDriver* driver,
                                                    const uint8_t* imageRecord) {
    // The texture manager is checked up front because both the lookup of the file system and the
    // final request go through it.
    if (imageRecord == nullptr || driver == nullptr || driver->getTextureManager() == nullptr) {
        return nullptr;
    }
    const char* fileName = db.getText(imageRecord + kFactoryImageFileName);
    if (fileName == nullptr) {
        return nullptr;
    }
    const char* alternativeName = useImageIdAsTextureName(db, imageRecord)
                                      ? db.getText(imageRecord + kFactoryImageId)
                                      : nullptr;
    // A texture lies beside its scene file or where the file systems finds
    // its name. The folder is tried by path rather than added to the file
    // system's search list, which other constructions share.
    std::string path = fileName;
    const std::string folder = factoryFolderPart(db.getName());
    io::CFileSystem* fileSystem = factoryFileSystemOf(driver);
    // Without a folder in the scene file's name, or without a file system to ask, the name from
    // the record is used unchanged.
    if (!folder.empty() && fileSystem != nullptr) {
        // For a scene "maps/one/a.bin" and an image "wall.tga" this tries "maps/one/wall.tga".
        // Only if that opens does it replace the plain name, so a texture found elsewhere is still
        // requested under the name in the record.
        const std::string beside = folder + "/" + fileName;
        // Asked by opening: a file system may serve names its archives do
        // not list (the game's opens by base name).
        if (fileSystem->createAndOpenFile(beside.c_str()) != nullptr) {
            path = beside;
        }
    }
    // The record's runtime word is left alone: the engine has no weak
    // texture handles, and the texture manager already finds the texture
    // again by its name.
    return driver->getTextureManager()->getTexture(path.c_str(), alternativeName);
}

// Nothing is added by default, so the list stays as the caller passed it.
void CColladaFactory::collectEffects(CColladaDatabase&, const uint8_t*, SEffectList&) {}

std::string CColladaFactory::getMaterialRendererName(CColladaDatabase&, const char* effectName,
                                                     const char*) {
    // The renderer takes the effect's name, and a null name becomes an empty string because
    // std::string cannot be built from null.
    return effectName != nullptr ? std::string(effectName) : std::string();
}

void CColladaFactory::adjustTextureSampler(CColladaDatabase&, video::ITexture*, SSamplerSettings&) {
}

// Answers the index of the level named exactly "LowEnd", or 0 if there is none. With the names
// "HighEnd" and "LowEnd" the answer is 1. Since 0 also stands for an unreadable map, the caller
// has to check the map itself, as getTechniqueMap does.
uint32_t CColladaFactory::chooseTechniqueLevel(CColladaDatabase& db, const uint8_t*,
                                               const uint8_t* techniqueMapRecord) {
    if (techniqueMapRecord == nullptr) {
        return 0;
    }
    const uint32_t levels = factoryReadField<uint32_t>(techniqueMapRecord + kFactoryMapLevelCount);
    // The bound comes before the multiplication below: at most 2^24 levels of 8 bytes make 2^27
    // bytes, which fits in 32 bits. An unbounded count could wrap to a small size that passes the
    // image check while the loop still ran over the full count.
    if (levels == 0 || levels > kFactoryMaxCountedEntries) {
        return 0;
    }
    const uint8_t* names = db.resolve(techniqueMapRecord + kFactoryMapLevelNames, levels * 8);
    if (names == nullptr) {
        return 0;
    }
    for (uint32_t level = 0; level < levels; ++level) {
        const char* name = db.getText(names + size_t(level) * 8);
        // The comparison is exact, including case, and the first match wins. A level whose name
        // cannot be read is skipped and does not end the search.
        if (name != nullptr && std::strcmp(name, "LowEnd") == 0) {
            return level;
        }
    }
    return 0;
}

// Fills out with one level's row of the technique table, or leaves it exactly as it was when the
// map is absent or does not hold together. Callers therefore see either a complete choice or their
// own initial values.
void CColladaFactory::getTechniqueMap(CColladaDatabase& db, const uint8_t* effectRecord,
                                      const uint8_t* techniqueMapRecord, STechniqueMapChoice& out) {
    if (techniqueMapRecord == nullptr ||
        factoryReadField<uint32_t>(techniqueMapRecord + kFactoryMapPresent) == 0) {
        return;
    }
    const uint32_t level = chooseTechniqueLevel(db, effectRecord, techniqueMapRecord);
    const uint32_t levels = factoryReadField<uint32_t>(techniqueMapRecord + kFactoryMapLevelCount);
    const uint32_t targets =
        factoryReadField<uint32_t>(techniqueMapRecord + kFactoryMapTargetCount);
    // An override may answer any level; a level or a table the image does
    // not hold leaves the map unused rather than reading past it.
    if (targets == 0 || targets > kFactoryMaxCountedEntries || levels > kFactoryMaxCountedEntries ||
        level >= levels || uint64_t(levels) * targets > kFactoryMaxCountedEntries) {
        return;
    }
    // After the checks above both sizes fit in 32 bits. The product was tested in 64 bits because
    // two counts that each pass the 2^24 limit can still multiply to 2^48.
    const uint8_t* names = db.resolve(techniqueMapRecord + kFactoryMapTargetNames, targets * 8);
    const uint8_t* table = db.resolve(techniqueMapRecord + kFactoryMapTable, levels * targets);
    if (names == nullptr || table == nullptr) {
        return;
    }
    // Names are gathered in a local list first and moved to out only when each one could be read,
    // so the early return inside the loop cannot leave out half filled.
    std::vector<const char*> targetNames(targets);
    for (uint32_t t = 0; t < targets; ++t) {
        targetNames[t] = db.getText(names + size_t(t) * 8);
        if (targetNames[t] == nullptr) {
            // A target without a readable name can't be matched: the map is
            // not used.
            return;
        }
    }
    out.targetNames = std::move(targetNames);
    // Picks the row of the chosen level: with 4 targets and level 2 it starts at byte 8, and
    // target t uses the byte at 8 + t. The pointer goes into the image and nothing is copied, so
    // it is good only while that image stays loaded.
    out.techniques = table + size_t(level) * targets;
    out.count = targets;
}

Ref<IRefCounted> CColladaFactory::reservedHook12() {
    return nullptr;
}

Ref<video::CMaterialRenderer> CColladaFactory::createMaterialRenderer(
    CColladaDatabase& db, video::IVideoDriver* driver, const uint8_t* effectRecord,
    const char* effectName, const char* fileName, CRootSceneNode* root) {
    return createMaterialRendererFromEffect(db, driver, effectRecord, effectName, fileName, root);
}

Ref<video::CMaterial> CColladaFactory::createMaterial(CColladaDatabase& db,
                                                      video::IVideoDriver* driver,
                                                      const uint8_t* materialRecord,
                                                      CRootSceneNode* root) {
    if (materialRecord == nullptr) {
        return nullptr;
    }
    // Without a root there is nowhere to look for a finished material, so each such call builds a
    // new one. With a root, the material's id is looked up first, and a hit saves the search for
    // the effect and the making of the renderer.
    if (root != nullptr) {
        if (video::CMaterial* cached =
                root->findMaterial(db.getText(materialRecord + kFactoryMaterialIdField))) {
            return Ref<video::CMaterial>(cached);
        }
    }
    // The effect URL is '#' and the effect's id.
    const char* url = db.getText(materialRecord + kMaterialEffectUrl);
    // Skips the leading '#', so "#wood" becomes "wood". The test for an empty string is needed
    // because stepping past its terminator would point outside the text.
    const char* effectName = url != nullptr && url[0] != '\0' ? url + 1 : "";
    const char* fileName = db.getText(materialRecord + kMaterialFileName);
    // The effect lies in this file or in one it depends on; without a link
    // (another file's image out of a 32-bit offset's reach) it is looked up
    // by name. The renderer is built with the database of the effect's file.
    const uint8_t* effect = db.resolveLink(materialRecord + kMaterialEffect, kEffectRecordSize);
    // The search by name is only a fallback, and it too may give null. The null effect is still
    // handed to createMaterialRenderer together with its name, and it is the renderer's absence
    // that ends the build.
    if (effect == nullptr) {
        effect = materialEffectByName(db, fileName, effectName);
    }
    // The holder must stay a named local: effectDb may refer to it, so it has to live until the
    // renderer has been made.
    CColladaDatabase holder = materialEffectHolder(db, effect);
    CColladaDatabase& effectDb = holder.getFile() != nullptr ? holder : db;
    const Ref<video::CMaterialRenderer> renderer = createMaterialRenderer(
        effectDb, driver, effect, effectName, fileName != nullptr ? fileName : "", root);
    if (renderer == nullptr) {
        return nullptr;
    }
    // The material record lies in the file of db, so this step goes back to db even if the
    // renderer was built with another file's database.
    return createMaterialFromRenderer(db, driver, renderer.get(), materialRecord, root);
}

Ref<video::CMaterial> CColladaFactory::createMaterialFromRenderer(
    CColladaDatabase& db, video::IVideoDriver* driver, video::CMaterialRenderer* renderer,
    const uint8_t* materialRecord, CRootSceneNode* root) {
    // The namespace qualifier is required. Inside the class the bare name finds this member first,
    // and the call would recurse without end. The two vertex-attribute methods below are qualified
    // for the same reason.
    return collada::createMaterialFromRenderer(db, driver, renderer, materialRecord, root);
}

Ref<video::CMaterialVertexAttributeMap> CColladaFactory::getVertexAttributeMap(
    CColladaDatabase& db, const uint8_t* boundMaterialRecord, scene::IMesh* mesh,
    video::CMaterial* material, uint32_t groupIndex, bool rebuild) {
    return collada::getVertexAttributeMap(db, boundMaterialRecord, mesh, material, groupIndex,
                                          rebuild);
}

uint32_t CColladaFactory::getUsedVertexAttributes(CColladaDatabase& db,
                                                  const uint8_t* boundMaterialRecord,
                                                  video::CMaterial* material) {
    return collada::getUsedVertexAttributes(db, boundMaterialRecord, material);
}

// The buffer and sharing questions are overloaded on the record type, so callers cast their raw
// pointer to the right type to select the answer. Here the record's contents play no part:
// geometry gets the same parameters for vertices and indices.
SBufferCreationParams CColladaFactory::getVertexBufferParams(CColladaDatabase&,
                                                             const SGeometryRecord*) {
    return kFactoryGeometryBuffers;
}

SBufferCreationParams CColladaFactory::getIndexBufferParams(CColladaDatabase&,
                                                            const SGeometryRecord*) {
    return kFactoryGeometryBuffers;
}

// Controllers, modular meshes and particle systems share one set of vertex parameters; only
// controllers have separate index parameters here.
SBufferCreationParams CColladaFactory::getVertexBufferParams(CColladaDatabase&,
                                                             const SControllerRecord*) {
    return kFactoryStreamedVertexBuffers;
}

SBufferCreationParams CColladaFactory::getIndexBufferParams(CColladaDatabase&,
                                                            const SControllerRecord*) {
    return kFactoryControllerIndexBuffers;
}

SBufferCreationParams CColladaFactory::getVertexBufferParams(CColladaDatabase&,
                                                             const SModularMeshData*) {
    return kFactoryStreamedVertexBuffers;
}

SBufferCreationParams CColladaFactory::getVertexBufferParams(CColladaDatabase&,
                                                             const SParticleSystemBinding*) {
    return kFactoryStreamedVertexBuffers;
}

uint64_t CColladaFactory::getLevelOfDetailMask(CColladaDatabase&, const uint8_t*, const uint8_t*) {
    return kAllLevelsOfDetail;
}

uint64_t CColladaFactory::getLevelOfDetailMaskOfKind14(CColladaDatabase&, const uint8_t*,
                                                       const uint8_t*) {
    return kAllLevelsOfDetail;
}

bool CColladaFactory::shouldResolveExternalFiles(CColladaDatabase&, uint32_t) {
    return true;
}

uint32_t CColladaFactory::getExternalFileFlags(CColladaDatabase&, const char*, uint32_t flags) {
    // The requested flags come back unchanged; an override can alter them for each file name.
    return flags;
}

uint32_t CColladaFactory::getExternalSceneFlags(CColladaDatabase&, CColladaDatabase&,
                                                uint32_t flags) {
    // Adds one bit and keeps the others, so 0x03 becomes 0x43, and a value that already has the
    // bit stays the same.
    return flags | 0x40;
}

bool CColladaFactory::isSharingProcessBuffer(CColladaDatabase&, const SGeometryRecord*) {
    return true;
}

bool CColladaFactory::isSharingProcessBuffer(CColladaDatabase&, const SControllerRecord*) {
    return true;
}

bool CColladaFactory::isSharingProcessBuffer(CColladaDatabase&, const SModularMeshData*) {
    return true;
}

bool CColladaFactory::isSharingProcessBuffer(CColladaDatabase&, const SParticleSystemBinding*) {
    return true;
}

bool CColladaFactory::shouldCollapseNode(CColladaDatabase&, const uint8_t*, CRootSceneNode*) {
    return false;
}

Ref<IRefCounted> CColladaFactory::reservedHook34() {
    return nullptr;
}

Ref<IRefCounted> CColladaFactory::reservedHook35() {
    return nullptr;
}

// Builds a mesh from a geometry record after asking this factory for its buffer parameters and
// sharing, so a derived factory can change those without replacing the whole method.
Ref<scene::IMesh> CColladaFactory::createMesh(CColladaDatabase& db, video::IVideoDriver* driver,
                                              const uint8_t* geometryRecord) {
    if (geometryRecord == nullptr || db.getFile() == nullptr) {
        return nullptr;
    }
    // The typed pointer also selects the geometry overloads of the policy methods called below;
    // the raw byte pointer would not fit them.
    const auto* geometry = reinterpret_cast<const SGeometryRecord*>(geometryRecord);
    // Blocks are read again, once the last mesh freed them, through the file
    // system the scene file came from: the resource-file manager's.
    SGeometrySource source = getGeometrySource(db);
    // A source without its own file system falls back to the one textures are opened with, which
    // may itself be null when there is no driver or texture manager.
    if (source.fileSystem == nullptr) {
        source.fileSystem = factoryFileSystemOf(driver);
    }
    return createColladaMesh(source, driver, geometry, getVertexBufferParams(db, geometry),
                             getIndexBufferParams(db, geometry),
                             isSharingProcessBuffer(db, geometry), 0);
}

Ref<scene::IMesh> CColladaFactory::createMorphingMesh(CColladaDatabase& db,
                                                      video::IVideoDriver* driver,
                                                      const uint8_t* controllerRecord,
                                                      CRootSceneNode* root) {
    // The constructor cannot report failure by a return value, so the mesh is built first and then
    // asked. Holding it in a Ref from the start means a refused mesh is released on return.
    Ref<CColladaMorphingMesh> mesh(new CColladaMorphingMesh(db, driver, controllerRecord, root));
    return mesh->isValid() ? Ref<scene::IMesh>(mesh.get()) : nullptr;
}

Ref<scene::ISceneNode> CColladaFactory::createSceneNode(CColladaDatabase& db,
                                                        const uint8_t* nodeRecord) {
    return Ref<scene::ISceneNode>(new CSceneNode(db, nodeRecord));
}

Ref<scene::ISceneNode> CColladaFactory::createBillboardSceneNode(CColladaDatabase& db,
                                                                 const uint8_t* nodeRecord) {
    // Billboard data that does not lie whole in the image is refused.
    SBillboardSettings settings;
    // The settings read here are only a test and are then dropped; the node is given the record
    // and not this copy.
    if (!CBillboardSceneNode::readSettings(db, nodeRecord, settings)) {
        return nullptr;
    }
    return Ref<scene::ISceneNode>(new CBillboardSceneNode(db, nodeRecord));
}

Ref<scene::ISceneNode> CColladaFactory::createCameraSceneNode(CColladaDatabase& db,
                                                              const uint8_t* cameraRecord) {
    if (cameraRecord == nullptr) {
        return nullptr;
    }
    return Ref<scene::ISceneNode>(new CCameraFreeSceneNode(db, cameraRecord));
}

Ref<scene::ISceneNode> CColladaFactory::createMeshSceneNode(CColladaDatabase&, scene::IMesh* mesh,
                                                            const uint8_t*) {
    // A mesh another factory made need not be a collada mesh: the node then
    // shows nothing rather than reading it as one.
    return Ref<scene::ISceneNode>(new CMeshSceneNode(asColladaMesh(mesh)));
}

Ref<scene::ISceneNode> CColladaFactory::createSkinnedMeshSceneNode(CColladaDatabase&,
                                                                   scene::IMesh* mesh,
                                                                   const uint8_t*) {
    // The type id is registered once, on the first call, and kept in a static. The name must match
    // the one the mesh class answers to in cast, or each skin would be refused.
    static const core::STypeId skinned = core::registerTypeName("collada::ISkinnedMesh");
    // cast hands back an untyped result for the id, so the static_cast must name the very type
    // registered under it. A null mesh and a mesh of another type both end as null, and no node is
    // made.
    auto* skin = mesh != nullptr ? static_cast<ISkinnedMesh*>(mesh->cast(skinned)) : nullptr;
    if (skin == nullptr) {
        return nullptr;
    }
    return Ref<scene::ISceneNode>(new CSkinnedMeshSceneNode(skin));
}

Ref<scene::ISceneNode> CColladaFactory::createModularSkinnedMeshSceneNode(CColladaDatabase&,
                                                                          scene::IMesh* mesh,
                                                                          const uint8_t*) {
    static const core::STypeId modular = core::registerTypeName("CColladaModularSkinnedMesh");
    // The same pattern as for skins, but with the id and the class of modular meshes; id and cast
    // target have to be changed together.
    auto* parts =
        mesh != nullptr ? static_cast<CColladaModularSkinnedMesh*>(mesh->cast(modular)) : nullptr;
    if (parts == nullptr) {
        return nullptr;
    }
    return Ref<scene::ISceneNode>(new CModularSkinnedMeshSceneNode(parts));
}

Ref<CRootSceneNode> CColladaFactory::createRootSceneNode(CColladaDatabase& db) {
    return Ref<CRootSceneNode>(new CRootSceneNode(db));
}

Ref<scene::IMesh> CColladaFactory::createSkinnedMesh(CColladaDatabase& db,
                                                     video::IVideoDriver* driver,
                                                     const uint8_t* skinControllerRecord,
                                                     CRootSceneNode* root) {
    Ref<CColladaSkinnedMesh> mesh(new CColladaSkinnedMesh(db, driver, skinControllerRecord, root));
    // A skin without its source mesh is not usable.
    return mesh->isValid() ? Ref<scene::IMesh>(mesh.get()) : nullptr;
}

// Builds the level-of-detail selector a controller record describes: kind 0 selects by distance,
// kind 1 by projected area. It follows two references, first to the controller block and then to
// its data, and gives null as soon as one cannot be resolved.
Ref<IRefCounted> CColladaFactory::createSharedController(CColladaDatabase& db,
                                                         const uint8_t* controllerRecord,
                                                         CRootSceneNode*) {
    if (controllerRecord == nullptr) {
        return nullptr;
    }
    const uint8_t* controller = db.resolve(controllerRecord + kFactoryControllerData, 12);
    if (controller == nullptr) {
        return nullptr;
    }
    const uint32_t kind = factoryReadField<uint32_t>(controller + kFactorySelectorKind);
    // Tested before any data is read, so the choice at the end needs to tell only 1 from 0.
    if (kind > 1) {
        return nullptr;
    }
    const uint8_t* data = db.resolve(controller + kFactorySelectorData, 16);
    if (data == nullptr) {
        return nullptr;
    }
    const uint32_t levels = factoryReadField<uint32_t>(data + kFactorySelectorLevelCount);
    // Bounds the count before it sizes the two vectors and the byte lengths: at most 2^24 levels
    // of 4 bytes are 64 MiB for each array, which cannot wrap in 32 bits.
    if (levels > kFactoryMaxCountedEntries) {
        return nullptr;
    }
    std::vector<float> thresholds(levels);
    std::vector<float> margins(levels);
    // Zero levels is accepted and gives a selector with empty arrays; the references are then not
    // resolved at all, so they may be empty too.
    if (levels > 0) {
        // Thresholds and margins are parallel arrays of floats with one value per level, so both
        // must be present in full. They are copied into vectors because the bytes in the image
        // need not be aligned for floats.
        const uint8_t* t = db.resolve(data + kFactorySelectorThresholds, levels * 4);
        const uint8_t* m = db.resolve(data + kFactorySelectorMargins, levels * 4);
        if (t == nullptr || m == nullptr) {
            return nullptr;
        }
        std::memcpy(thresholds.data(), t, levels * 4);
        std::memcpy(margins.data(), m, levels * 4);
    }
    if (kind == 1) {
        return Ref<IRefCounted>(
            new scene::CProjectedAreaLODSelector(thresholds.data(), margins.data(), levels));
    }
    return Ref<IRefCounted>(
        new scene::CDistanceLODSelector(thresholds.data(), margins.data(), levels));
}

Ref<IRefCounted> CColladaFactory::reservedHook47() {
    return nullptr;
}

Ref<scene::IMesh> CColladaFactory::createModularMesh(CColladaDatabase& db,
                                                     video::IVideoDriver* driver,
                                                     const uint8_t* modularMeshData,
                                                     CRootSceneNode* root) {
    if (modularMeshData == nullptr) {
        return nullptr;
    }
    // As in createMesh, the typed pointer is there to select the modular-mesh overloads; the mesh
    // itself is given the raw record.
    const auto* data = reinterpret_cast<const SModularMeshData*>(modularMeshData);
    return Ref<scene::IMesh>(new CColladaModularSkinnedMesh(db, driver, modularMeshData, root,
                                                            isSharingProcessBuffer(db, data),
                                                            getVertexBufferParams(db, data)));
}

Ref<scene::ISceneNode> CColladaFactory::createCoronasSceneNode(CColladaDatabase& db,
                                                               video::IVideoDriver* driver,
                                                               const uint8_t* coronasRecord,
                                                               CRootSceneNode* root) {
    if (coronasRecord == nullptr) {
        return nullptr;
    }
    return Ref<scene::ISceneNode>(new CCoronasSceneNode(db, driver, coronasRecord, root));
}

Ref<scene::ISceneNode> CColladaFactory::createCommandSceneNode(CColladaDatabase& db,
                                                               video::IVideoDriver* driver,
                                                               const uint8_t* commandRecord) {
    return CCommandSceneNode::create(db, driver, commandRecord);
}

namespace {
// Follows the same rules as the creator pointers near the top: process-wide, null until installed,
// stored with release and loaded with acquire.
std::atomic<CColladaFactory::AnimationSetCreator> g_animationSetCreator{nullptr};
}  // namespace

void CColladaFactory::setAnimationSetCreator(AnimationSetCreator creator) {
    g_animationSetCreator.store(creator, std::memory_order_release);
}

CColladaFactory::AnimationSetCreator CColladaFactory::getAnimationSetCreator() {
    return g_animationSetCreator.load(std::memory_order_acquire);
}

Ref<IRefCounted> CColladaFactory::createAnimationSet(CColladaDatabase& db,
                                                     const uint8_t* animationSetData) {
    // Animation sets belong to the animation runtime, which installs how
    // they are built.
    AnimationSetCreator creator = getAnimationSetCreator();
    // Both the creator and the data are needed, so a creator is never called with null data from
    // here.
    if (creator == nullptr || animationSetData == nullptr) {
        return nullptr;
    }
    return creator(db, animationSetData);
}

Ref<scene::ISceneNodeAnimator> CColladaFactory::createAnimatorFromRecord(
    CColladaDatabase&, IRefCounted* animationPackage, const uint8_t* animatorRecord) {
    // The record's kind word chooses the animator as createAnimatorOfKind
    // does; the package stands for its animation set.
    if (animatorRecord == nullptr) {
        return nullptr;
    }
    SAnimatorDescription description;
    // The kind is the 32-bit word at byte 8 of the record. It is not checked here, because
    // createAnimatorOfKind refuses values outside 0 to 6.
    std::memcpy(&description.kind, animatorRecord + 8, sizeof(description.kind));
    return createAnimatorOfKind(animationPackage, description);
}

Ref<IRefCounted> CColladaFactory::createAnimationPackage(CColladaDatabase&, const uint8_t*) {
    // No package is built by default, so callers get null whatever the record holds.
    return nullptr;
}

// Reads a limit set in three steps: the record leads to a descriptor, the descriptor to a name
// block, an axes record and a list of entries. A wrong marker word or an unresolved descriptor or
// name block gives null, while missing entries only leave the list empty.
Ref<scene::CAxisLimitSet> CColladaFactory::createAxisLimitSet(CColladaDatabase& db,
                                                              const uint8_t* limitSetRecord) {
    if (limitSetRecord == nullptr ||
        factoryReadField<uint32_t>(limitSetRecord + kFactoryLimitMustBeZero) != 0) {
        return nullptr;
    }
    const uint8_t* descriptor =
        db.resolve(limitSetRecord + kFactoryLimitDescriptor, kFactoryLimitDescriptorSize);
    if (descriptor == nullptr || factoryReadField<uint32_t>(descriptor) != 1) {
        return nullptr;
    }
    const uint8_t* nameBlock =
        db.resolve(descriptor + kFactoryLimitNameBlock, kFactoryLimitNameBlockSize);
    if (nameBlock == nullptr || factoryReadField<uint32_t>(nameBlock) != 1) {
        return nullptr;
    }
    scene::SAxisLimitRecord record;
    // The name is optional: if it cannot be read, the record keeps its default name and the set is
    // still built.
    if (const char* name = db.getText(nameBlock + 8)) {
        record.name = name;
    }
    const int32_t axisIndex = factoryReadField<int32_t>(descriptor + kFactoryLimitAxisRecord);
    // The axes record is found by index and not by a reference, and it is needed twice: without it
    // no entries are read, and the lookup below takes each axis from it.
    uint8_t* axisRecord = db.getFactoryRecord(axisIndex);
    const int32_t count = factoryReadField<int32_t>(descriptor + kFactoryLimitEntryCount);
    // The count is signed in the file, so it is tested above zero before the cast; -1 would
    // otherwise turn into a huge unsigned number. With the upper bound, count x 12 is at most
    // 201326592 and fits in 32 bits.
    const uint8_t* entries =
        axisRecord != nullptr && count > 0 && uint32_t(count) <= kFactoryMaxCountedEntries
            ? db.resolve(descriptor + kFactoryLimitEntries,
                         uint32_t(count) * kFactoryLimitEntrySize)
            : nullptr;
    // The null test sits in the loop condition, so a count without readable entries runs no pass
    // and the set is built from an empty list.
    for (int32_t i = 0; entries != nullptr && i < count; ++i) {
        const uint8_t* entry = entries + size_t(i) * kFactoryLimitEntrySize;
        scene::SAxisLimitEntry limit;
        limit.enabled = entry[0] != 0;
        limit.flag = entry[1] != 0 ? 1 : 0;
        limit.group = entry[2];
        limit.axis = entry[3];
        // Limits are held to one half turn either way: a minimum of -4.0 becomes -3.14159274, and
        // a maximum of 1.5 stays as it is.
        limit.minimum = std::max(factoryReadField<float>(entry + 4), -kFactoryLimitPi);
        limit.maximum = std::min(factoryReadField<float>(entry + 8), kFactoryLimitPi);
        // Files describe one row of three axes.
        if (limit.enabled && limit.group == 0 && limit.axis <= 2) {
            record.entries.push_back(limit);
        }
    }
    // The axes record describes each (row, axis): its kind and direction.
    scene::SAxisDescription description;
    // The lambda captures by reference, so it may be used only while this call is running.
    const scene::AxisDescriptionLookup lookup =
        [&](uint32_t group, uint32_t axis) -> const scene::SAxisDescription* {
        // An item holds the kind at byte 0 and the three direction floats at 4, 8 and 12. A row or
        // axis the table does not have is answered with null.
        const uint8_t* item = db.getTableItem(axisRecord, int32_t(group), int32_t(axis));
        if (item == nullptr) {
            return nullptr;
        }
        description.kind = factoryReadField<int32_t>(item);
        description.direction =
            core::vector3df(factoryReadField<float>(item + 4), factoryReadField<float>(item + 8),
                            factoryReadField<float>(item + 12));
        return &description;
    };
    return scene::buildAxisLimitSet(record, lookup);
}

Ref<scene::ISceneNode> CColladaFactory::createParticleSystemEmitterSceneNode(
    CColladaDatabase& db, video::IVideoDriver* driver, const uint8_t* particleSystemRecord,
    const uint8_t* forceNames, CRootSceneNode* root) {
    const ParticleEmitterCreator creator = getParticleEmitterCreator();
    // Only the record and the creator are required; the driver, the force names and the root are
    // passed on unchecked, so the creator has to deal with null in them.
    if (particleSystemRecord == nullptr || creator == nullptr) {
        return nullptr;
    }
    return creator(db, driver, particleSystemRecord, forceNames, root);
}

Ref<scene::ISceneNode> CColladaFactory::createGravityForceSceneNode(CColladaDatabase& db,
                                                                    const uint8_t* forceRecord) {
    // The four force methods end in the same installed creator. They stay separate so that an
    // override can replace one kind of force without touching the others.
    return createInstalledForceNode(db, forceRecord);
}

Ref<scene::ISceneNode> CColladaFactory::createWindForceSceneNode(CColladaDatabase& db,
                                                                 const uint8_t* forceRecord) {
    return createInstalledForceNode(db, forceRecord);
}

Ref<scene::ISceneNode> CColladaFactory::createDeflectorForceSceneNode(CColladaDatabase& db,
                                                                      const uint8_t* forceRecord) {
    return createInstalledForceNode(db, forceRecord);
}

Ref<scene::ISceneNode> CColladaFactory::createVortexForceSceneNode(CColladaDatabase& db,
                                                                   const uint8_t* forceRecord) {
    return createInstalledForceNode(db, forceRecord);
}

Ref<scene::ISceneNode> CColladaFactory::resolveMaterialLight(CColladaDatabase&, video::CMaterial*,
                                                             uint16_t, uint32_t,
                                                             const char* reference,
                                                             CRootSceneNode* root) {
    // The light is found by its reference alone; the material and the two numbers have no effect
    // here and are there for overrides. A missing root, an unknown name or a node that is not a
    // light gives null.
    return factoryFindLightBelow(root, reference);
}

Ref<scene::ISceneNode> CColladaFactory::resolveMaterialRendererLight(CColladaDatabase&,
                                                                     video::CMaterialRenderer*,
                                                                     uint16_t, uint32_t,
                                                                     const char* reference,
                                                                     CRootSceneNode* root) {
    return factoryFindLightBelow(root, reference);
}

// Does nothing by default; it gives an override a place to act on a pass.
void CColladaFactory::onPassCreated(CColladaDatabase&, const uint8_t*, const uint8_t*,
                                    const uint8_t*, void*) {}

Ref<IRefCounted> CColladaFactory::reservedHook63() {
    return nullptr;
}

bool CColladaFactory::shouldLoadReferencedAnimations() {
    return true;
}

bool CColladaFactory::canConstructOnThisThread(video::IVideoDriver*, uint32_t,
                                               Ref<video::ITexture>*) {
    // The answer is yes for any driver, and the texture reference is left untouched, so a caller
    // cannot expect it to be filled.
    return true;
}

}  // namespace vertix::collada
