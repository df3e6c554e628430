// The scene database: the handle through which everything reads a loaded
// binary scene file. A database is a small value (a counted reference to the
// file plus the factory that builds objects from it); copies are cheap and
// each holds its own reference. The root directory constants below are the
// one place that names the library tables of a file; every reader and the
// writer's families use them.
//
// Lookups only read the image and may run on any thread once the file is
// prepared. Every table is checked against the image before it is read: a
// table whose entries leave the image reads as empty.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "vertix/collada/binary_resource_file.h"
#include "vertix/ref_counted.h"

namespace vertix::io {
class IReadFile;
}
namespace vertix::scene {
class ISceneNode;
class ISceneNodeAnimator;
}  // namespace vertix::scene
namespace vertix::video {
class CMaterial;
class CMaterialRenderer;
}  // namespace vertix::video

namespace vertix::collada {

class CColladaFactory;
class CRootSceneNode;

// ---- root directory: offsets from its start ("rel" = signed 32-bit offset
// counted from the field itself, 0 = none; tables are (s32 count, rel)).
constexpr uint32_t kRootOwner = 0x08;          // 8: runtime, the CBinaryResourceFile
constexpr uint32_t kRootRuntimeChain = 0x10;   // rel: runtime, chain of runtime records
constexpr uint32_t kRootUpAxis = 0x18;         // u32 up axis (writer's choice)
constexpr uint32_t kRootPrepared = 0x1C;       // u32: runtime, 1 once prepared
constexpr uint32_t kRootAnimationWord = 0x20;  // s32
constexpr uint32_t kRootTimeline = 0x28;       // 24-byte clip-like entry
constexpr uint32_t kRootTimelineStart = 0x30;  // s32 ms
constexpr uint32_t kRootTimelineEnd = 0x34;    // s32 ms
constexpr uint32_t kRootChannels = 0x40;
constexpr uint32_t kRootAnimationRecord = 0x48;  // rel, 0 = none
constexpr uint32_t kRootAnimationBlocks = 0x4C;  // rel to (u32 count, rel entries)
constexpr uint32_t kRootAnimationFlags = 0x50;   // u32
constexpr uint32_t kRootClipLibrary = 0x54;      // 16 bytes: clip count, rel, time count, rel
constexpr uint32_t kRootAnimationSets = 0x64;
constexpr uint32_t kRootCameras = 0x74;
constexpr uint32_t kRootAxisLimitSets = 0x80;  // rel only (no count is read)
constexpr uint32_t kRootLights = 0x84;
constexpr uint32_t kRootImages = 0x8C;
constexpr uint32_t kRootEffects = 0x94;
constexpr uint32_t kRootMaterials = 0x9C;
constexpr uint32_t kRootGeometries = 0xA4;
constexpr uint32_t kRootControllers = 0xAC;
constexpr uint32_t kRootParticleEmitters = 0xB4;
constexpr uint32_t kRootForces = 0xBC;
constexpr uint32_t kRootCoronas = 0xC4;
constexpr uint32_t kRootVisualScenes = 0xCC;
constexpr uint32_t kRootExternalFiles = 0xD4;
constexpr uint32_t kRootBindings = 0xDC;
constexpr uint32_t kRootCommands = 0xE8;  // rel only
constexpr uint32_t kRootParticlePrograms = 0xEC;
constexpr uint32_t kRootParticleSystems = 0xF4;
constexpr uint32_t kRootNodeLinks = 0xFC;
constexpr uint32_t kRootSceneInstances = 0x104;

// Animation flags (kRootAnimationFlags).
constexpr uint32_t kAnimationFlagPlayer = 1u << 0;
constexpr uint32_t kAnimationFlagOnDemand = 1u << 1;

// ---- sizes of the entries of each table
constexpr uint32_t kChannelRecordSize = 40;
constexpr uint32_t kChannelTargetSize = 24;
constexpr uint32_t kClipEntrySize = 24;
constexpr uint32_t kAnimationSetSize = 64;
constexpr uint32_t kAnimationBlockEntrySize = 40;
constexpr uint32_t kCameraRecordSize = 64;
constexpr uint32_t kAxisLimitRecordSize = 24;
constexpr uint32_t kLightRecordSize = 64;
constexpr uint32_t kImageRecordSize = 32;
constexpr uint32_t kEffectRecordSize = 400;
constexpr uint32_t kMaterialRecordSize = 72;
constexpr uint32_t kMaterialParameterSize = 32;
constexpr uint32_t kGeometryRecordSize = 24;
constexpr uint32_t kControllerRecordSize = 24;
constexpr uint32_t kParticleEmitterRecordSize = 480;
constexpr uint32_t kForceRecordSize = 24;
constexpr uint32_t kCoronasRecordSize = 48;
constexpr uint32_t kVisualSceneRecordSize = 24;
constexpr uint32_t kExternalFileSize = 8;
constexpr uint32_t kBindingRecordSize = 16;
constexpr uint32_t kCommandRecordSize = 64;
constexpr uint32_t kParticleProgramSize = 24;
constexpr uint32_t kParticleSystemSize = 48;
constexpr uint32_t kNodeLinkSize = 16;
constexpr uint32_t kNodeLinkEntrySize = 16;
constexpr uint32_t kSceneInstanceSize = 8;
constexpr uint32_t kInstanceEntrySize = 8;
constexpr uint32_t kNodeRecordSize = 96;

// ---- fields the database reads
// Node record.
constexpr uint32_t kNodeName = 0;  // id text
constexpr uint32_t kNodePosition = 24;
constexpr uint32_t kNodeRotation = 36;
constexpr uint32_t kNodeScale = 52;
constexpr uint32_t kNodeVisible = 64;
constexpr uint32_t kNodeChildCount = 68;
constexpr uint32_t kNodeChildren = 72;
constexpr uint32_t kNodeInstanceCount = 76;
constexpr uint32_t kNodeInstances = 80;
// Visual scene record.
constexpr uint32_t kVisualSceneNodeCount = 16;
constexpr uint32_t kVisualSceneNodes = 20;
// Controller record.
constexpr uint32_t kControllerKind = 0;
constexpr uint32_t kControllerName = 8;
constexpr uint32_t kControllerMorphBlock = 16;  // kind 1: rel to the morph SOnDemandBlock
// Geometry record.
constexpr uint32_t kGeometryKind = 16;
constexpr uint32_t kGeometryMeshData = 20;  // rel to the mesh-data SOnDemandBlock
// Image record: the runtime texture slot (a counted video::ITexture*).
constexpr uint32_t kImageTexture = 24;
// Runtime records chained from kRootRuntimeChain: a counted reference at 72,
// a rel to the next record at 80.
constexpr uint32_t kRuntimeRecordObject = 72;
constexpr uint32_t kRuntimeRecordNext = 80;
constexpr uint32_t kRuntimeRecordSize = 84;
// Material record.
constexpr uint32_t kMaterialFileName = 16;
constexpr uint32_t kMaterialEffectUrl = 24;
constexpr uint32_t kMaterialParameterCount = 32;
constexpr uint32_t kMaterialParameters = 36;
constexpr uint32_t kMaterialEffect = 40;  // s32 index in the file, rel once prepared
// Channel record.
constexpr uint32_t kChannelTargetCount = 16;
constexpr uint32_t kChannelTargets = 20;
constexpr uint32_t kChannelHandler = 24;
// Channel target record.
constexpr uint32_t kTargetName = 0;
constexpr uint32_t kTargetType = 8;
constexpr uint32_t kTargetSubIndex = 16;  // byte; for type 123 the parameter name pointer
// Node-link record and its sub-entries.
constexpr uint32_t kNodeLinkFirstName = 0;
constexpr uint32_t kNodeLinkEntryCount = 8;
constexpr uint32_t kNodeLinkEntries = 12;
constexpr uint32_t kNodeLinkSecondName = 0;
constexpr uint32_t kNodeLinkValue = 8;
constexpr uint32_t kNodeLinkFlag = 12;
// Binding record: UID of a node of this file's scene, UID of the node of the
// including scene it is attached to.
constexpr uint32_t kBindingNode = 0;
constexpr uint32_t kBindingTarget = 8;
// Animation-block table entry.
constexpr uint32_t kAnimationBlockKey = 0;
constexpr uint32_t kAnimationBlockDescriptor = 8;

// The on-demand block descriptor at `at`, or null when there is none or it
// is not 8-byte aligned (its data pointer is published atomically; a damaged
// file may place it anywhere).
inline SOnDemandBlock* onDemandBlockAt(uint8_t* at) {
    return (at != nullptr && reinterpret_cast<uintptr_t>(at) % 8 == 0)
               ? reinterpret_cast<SOnDemandBlock*>(at)
               : nullptr;
}

// findEntry's kind mask bits, in the order they are tried.
enum EEntryKind : uint32_t {
    kEntryChannel = 1u << 0,
    kEntryClip = 1u << 1,
    kEntryImage = 1u << 2,
    kEntryEffect = 1u << 3,
    kEntryMaterial = 1u << 4,
    kEntryGeometry = 1u << 5,
    kEntryController = 1u << 6,
    kEntryVisualScene = 1u << 7,
};

// Load flags of the manager and the database constructors.
enum ELoadFlag : uint32_t {
    kLoadFindOnly = 1u << 0,
    kLoadAnimationData = 1u << 1,
    kLoadMeshData = 1u << 2,
    kLoadSkinData = 1u << 3,
    kLoadMorphData = 1u << 4,
    kLoadAnimators = 1u << 6,
    kLoadTexturesFirst = 1u << 7,
    // Every database opened by path, dependencies and external files.
    kLoadDefault = kLoadMeshData | kLoadSkinData | kLoadMorphData,
    // Scenes loaded with their animators.
    kLoadScene = kLoadDefault | kLoadAnimators,
};

// What an animation target is: a name, a target type code, a sub-index byte
// and, for material parameters (type 123), the parameter's name.
struct STargetDescriptor {
    const char* name = nullptr;
    int32_t type = 0;
    uint8_t subIndex = 0;
    const char* parameterName = nullptr;
};

// A library table of the root directory, checked against the image.
struct STable {
    uint8_t* first = nullptr;
    int32_t count = 0;
    uint32_t entrySize = 0;

    uint8_t* at(int32_t i) const {
        return (i >= 0 && i < count) ? first + size_t(i) * entrySize : nullptr;
    }
    bool empty() const { return count <= 0; }
};

class CColladaDatabase {
public:
    CColladaDatabase() = default;
    // Opens `path` through the manager with the default load flags.
    explicit CColladaDatabase(const char* path, CColladaFactory* factory = nullptr);
    // A database over a file that is already loaded.
    explicit CColladaDatabase(CBinaryResourceFile* file, CColladaFactory* factory = nullptr);
    CColladaDatabase(const CColladaDatabase& other);
    CColladaDatabase& operator=(const CColladaDatabase& other);
    ~CColladaDatabase();

    // A view that holds no reference: for code that runs while the file is
    // kept alive otherwise (preparation, the file's own release). Its
    // destruction never unloads anything.
    static CColladaDatabase view(CBinaryResourceFile* file, CColladaFactory* factory = nullptr);

    // Opens `path` with `flags` (the find-only bit is cleared).
    static CColladaDatabase openWithFlags(const char* path, uint32_t flags,
                                          CColladaFactory* factory = nullptr);
    // Opens an open file with the default load flags.
    static CColladaDatabase openFromFile(io::IReadFile* file, CColladaFactory* factory = nullptr);

    // Drops the file (unloading it when only the manager holds it besides this
    // database) and every held object. Run by the destructor.
    void destroy();

    // ---- the file
    CBinaryResourceFile* getFile() const { return file_; }
    bool isLoaded() const { return file_ && file_->isLoaded(); }
    // The file's name, or "" without a file.
    const char* getName() const;
    const SBinaryImage* getImage() const { return file_ ? &file_->getImage() : nullptr; }
    // The root directory, or null.
    uint8_t* getRoot() const;
    // The factory to build with: the given one, else the default factory.
    CColladaFactory* getFactory() const;
    void setFactory(CColladaFactory* factory) { factory_ = factory; }
    // Keeps `object` alive as long as this database.
    void hold(IRefCounted* object);

    // ---- tables and image checks
    // The table at root offset `rootOffset` (count, rel) with entries of
    // `entrySize` bytes; empty when absent or not inside the image.
    STable getTable(uint32_t rootOffset, uint32_t entrySize) const;
    // A table described by (count at `countField`, rel at `relField`) inside
    // a record of the image.
    STable getTableAt(const void* countField, const void* relField, uint32_t entrySize) const;
    // Resolves the self-relative offset at `field` to `size` bytes inside the
    // image; null for 0 or a target that leaves it.
    uint8_t* resolve(const void* field, uint32_t size = 1) const;
    // The same for a link that preparation may have pointed into another
    // file (a material's effect, a level-of-detail selector): the target must
    // lie inside this image or the image of one of this file's dependencies.
    uint8_t* resolveLink(const void* field, uint32_t size = 1) const;
    // The zero-terminated text that the 8-byte pointer field at `field`
    // holds; null when the field is null. Unchecked: see getText.
    static const char* readName(const void* field);
    // The same, checked: null unless the text lies whole (with its zero) in
    // this file's image or in the image of one of its dependencies.
    const char* getText(const void* field) const;
    // Whether the text of the pointer field at `field` equals `name` exactly.
    static bool nameEquals(const void* field, const char* name);
    // nameEquals over getText.
    bool nameMatches(const void* field, const char* name) const;

    // ---- lookups by name (first match; null when absent)
    uint8_t* findChannel(const char* name) const;
    uint8_t* findEffect(const char* name) const;
    uint8_t* findMaterial(const char* name) const;
    uint8_t* findGeometry(const char* name) const;
    uint8_t* findController(const char* name) const;
    uint8_t* findCamera(const char* name) const;
    uint8_t* findLight(const char* name) const;
    uint8_t* findImage(const char* name) const;
    uint8_t* findVisualScene(const char* name) const;
    // A node record of the first visual scene, each top-level node depth first.
    uint8_t* findSceneNode(const char* name) const;
    // `node`, then its children in order, recursively.
    uint8_t* findNode(uint8_t* node, const char* name) const;
    // The first table of `mask` (bit order of EEntryKind) holding `name`;
    // `mask` becomes that table's bit. Null and `mask` unchanged on a miss.
    uint8_t* findEntry(const char* name, uint32_t& mask) const;

    // ---- animation targets
    // Index of the first channel whose first target matches, or -1.
    int32_t findChannelIndex(const char* name, int32_t type,
                             const STargetDescriptor& descriptor) const;
    uint8_t* findChannelForTarget(const STargetDescriptor& descriptor) const;
    // The address inside the image of the current value of an animation
    // target; false (and `out` null) on a miss. See the target type table of
    // the file format.
    bool findByName(const char* name, int32_t type, void*& out,
                    const STargetDescriptor& descriptor) const;
    bool findTargetValue(const STargetDescriptor& descriptor, void*& out) const;

    // ---- accessors (null for an index outside the table)
    int32_t getChannelCount() const;
    uint8_t* getChannel(int32_t i) const;
    int32_t getClipCount() const;
    uint8_t* getClip(int32_t i) const;
    uint8_t* getClipLibrary() const;
    int32_t getCameraCount() const;
    uint8_t* getCamera(int32_t i) const;
    int32_t getLightCount() const;
    uint8_t* getLight(int32_t i) const;
    int32_t getImageCount() const;
    uint8_t* getImageRecord(int32_t i) const;
    int32_t getEffectCount() const;
    uint8_t* getEffect(int32_t i) const;
    int32_t getMaterialCount() const;
    uint8_t* getMaterial(int32_t i) const;
    int32_t getGeometryCount() const;
    uint8_t* getGeometry(int32_t i) const;
    int32_t getControllerCount() const;
    uint8_t* getController(int32_t i) const;
    int32_t getParticleEmitterCount() const;
    uint8_t* getParticleEmitter(int32_t i) const;
    int32_t getVisualSceneCount() const;
    uint8_t* getVisualScene(int32_t i) const;
    int32_t getExternalFileCount() const;
    // The 8-byte external-file entry (a pointer field to a relative path).
    uint8_t* getExternalFile(int32_t i) const;
    int32_t getBindingCount() const;
    uint8_t* getBinding(int32_t i) const;
    int32_t getNodeLinkCount() const;
    uint8_t* getNodeLink(int32_t i) const;
    // The 24-byte records at kRootAxisLimitSets (no count in the file).
    uint8_t* getFactoryRecord(int32_t i) const;
    // In a record with a group count at 16 and a rel at 20 to 8-byte groups
    // (s32 item count, rel to 24-byte items): the item, or null.
    uint8_t* getTableItem(uint8_t* record, int32_t group, int32_t item) const;
    // The animation-block entry with the largest key not above `key`; entry
    // 0 when every key is above it; null for an empty table.
    uint8_t* findAnimationBlock(int32_t key) const;
    // The animation-block table (entries of kAnimationBlockEntrySize bytes).
    STable getAnimationBlockTable() const;
    // Whether the file holds animations.
    bool hasAnimations() const;
    // A new animator over the file's animation library, made by the
    // factory (createAnimator); null when the file holds no animations.
    Ref<scene::ISceneNodeAnimator> constructAnimator();

    // The light node a material's (or a renderer's) light parameter names in
    // the scene under `root`: the factory's light lookups, unchanged.
    Ref<scene::ISceneNode> findLightSceneNode(video::CMaterial* material, uint16_t parameterId,
                                              uint32_t arrayIndex, const char* reference,
                                              CRootSceneNode* root);
    Ref<scene::ISceneNode> findLightSceneNode(video::CMaterialRenderer* renderer,
                                              uint16_t parameterId, uint32_t arrayIndex,
                                              const char* reference, CRootSceneNode* root);

    // Pushes `record` onto the front of the runtime chain (its offset 80 gets
    // a rel to the previous head). Callers serialise it.
    void registerRuntimeRecord(uint8_t* record) const;

private:
    CBinaryResourceFile* file_ = nullptr;
    // Whether this database holds a reference to file_ (not for a view).
    bool counted_ = false;
    CColladaFactory* factory_ = nullptr;
    std::vector<Ref<IRefCounted>> held_;
};

}  // namespace vertix::collada
