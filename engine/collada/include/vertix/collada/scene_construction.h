// Scene construction: the operations that turn records of a loaded scene file
// into engine objects through the database's factory, and the walk that
// builds a whole scene (node records, their instances, names, transforms,
// visibility and children) under a fresh root.
//
// Every object is made by the factory of the database, so a game factory can
// put its own classes in. Misses (a missing visual scene, camera, light,
// controller, node reference) build nothing and construction goes on.
//
// Files opened while a scene is built (geometries and materials of other
// files, node references) are held until the outermost construction on the
// thread ends, so that records of those files stay valid while objects are
// made from them.
#pragma once

#include <cstdint>

#include "vertix/collada/collada_database.h"
#include "vertix/ref_counted.h"

namespace kqf {
class TaskGroup;
}

namespace vertix::video {
class CMaterial;
class CMaterialRenderer;
class ITexture;
class IVideoDriver;
}  // namespace vertix::video

namespace vertix::scene {
class IMesh;
class ISceneNode;
class ISceneNodeAnimator;
}  // namespace vertix::scene

namespace vertix::collada {

class CColladaFactory;
class CRootSceneNode;

// Instance kinds of node records.
enum E_INSTANCE_KIND : int32_t {
    EIK_CAMERA = 1,
    EIK_CONTROLLER = 2,
    EIK_GEOMETRY = 3,
    EIK_LIGHT = 4,
    EIK_VISUAL_SCENE = 6,
    EIK_PARTICLE_SYSTEM = 9,
    EIK_NODE_REFERENCE = 10,
    EIK_CORONAS = 11,
    EIK_FORCE = 12,
    EIK_MODULAR_SKINNED_MESH = 13,
    EIK_LOD_MESH = 14,
    EIK_LOD_TREE = 15,
    EIK_COMMAND_NODE = 16,
    EIK_PARTICLE_SYSTEM_V3 = 17,
};

// Construction flags.
enum EConstructFlag : uint32_t {
    // Attach the file's animator to the root.
    kConstructAnimators = 0x40,
    // Make one texture per image record before building.
    kConstructTexturesFirst = 0x80,
};
// The flags of constructSceneFromFile, for the load and the construction.
constexpr uint32_t kConstructSceneFromFileFlags = 0x5C;

// A node record (96 bytes) and an instance entry (8 bytes) of the image.
struct SNodeRecord {
    uint8_t id[8];
    uint8_t name[8];
    uint8_t scopeId[8];
    float position[3];
    float rotation[4];
    float scale[3];
    int32_t visible;
    int32_t childCount;
    int32_t children;
    int32_t instanceCount;
    int32_t instances;
    int32_t extra;
    int32_t billboard;
    uint8_t unused[4];
};
static_assert(sizeof(SNodeRecord) == kNodeRecordSize);

struct SInstanceEntry {
    int32_t kind;
    int32_t data;
};
static_assert(sizeof(SInstanceEntry) == kInstanceEntrySize);

// Fields of instance data.
constexpr uint32_t kInstanceFile = 0;  // pointer: another file, null = this file
constexpr uint32_t kInstanceUrl = 8;   // pointer: '#' and an id
constexpr uint32_t kInstanceMaterialCount = 20;
constexpr uint32_t kInstanceMaterials = 24;
constexpr uint32_t kInstanceLayer = 28;       // geometry, controller, particle system
constexpr uint32_t kInstanceVisible = 32;     // geometry, controller
constexpr uint32_t kInstanceShortLayer = 16;  // light, modular mesh
constexpr uint32_t kInstanceMeshDataSize = 36;
// Bound-material entry.
constexpr uint32_t kBoundMaterialSize = 88;
constexpr uint32_t kBoundMaterialFile = 0;
constexpr uint32_t kBoundMaterialUrl = 8;
constexpr uint32_t kBoundMaterialIndex = 16;
// Node-record fields not named by the database.
constexpr uint32_t kNodeLabel = 8;
constexpr uint32_t kNodeExtra = 84;
constexpr uint32_t kNodeBillboard = 88;
// Visual scene record.
constexpr uint32_t kVisualSceneId = 0;
constexpr uint32_t kVisualSceneName = 8;

// ---- scene construction
// Builds the scene of `db`'s file: null when the database holds no file.
// `imageSlots` is null or one reference slot per image record (used with
// kConstructTexturesFirst). May run on any thread; on the main thread a
// factory that refuses it has the work done by a resource-loading task while
// the main thread keeps running graphics and scene-node tasks.
Ref<CRootSceneNode> constructScene(CColladaDatabase& db, video::IVideoDriver* driver,
                                   uint32_t flags, Ref<video::ITexture>* imageSlots = nullptr);
// Loads `path` (flags without bit 0), builds its scene with `factory` (the
// default factory when null) and `flags`; null when the file cannot be loaded.
Ref<CRootSceneNode> constructSceneFromFileWithFlags(video::IVideoDriver* driver, const char* path,
                                                    uint32_t flags, CColladaFactory* factory,
                                                    Ref<video::ITexture>* imageSlots = nullptr);
Ref<CRootSceneNode> constructSceneFromFile(video::IVideoDriver* driver, const char* path,
                                           CColladaFactory* factory = nullptr);
// Names the root after the record and adds its top-level nodes; with a null
// record only answers the root.
Ref<CRootSceneNode> constructVisualScene(CColladaDatabase& db, video::IVideoDriver* driver,
                                         const uint8_t* visualScene, CRootSceneNode* root);
// The node for a record with its instances and children; null for a null
// record or when the factory builds nothing.
Ref<scene::ISceneNode> constructNode(CColladaDatabase& db, video::IVideoDriver* driver,
                                     const uint8_t* nodeRecord, CRootSceneNode* root);
// A new root from the factory with the record's node under it, finalised.
Ref<CRootSceneNode> constructNodeTree(CColladaDatabase& db, video::IVideoDriver* driver,
                                      const uint8_t* nodeRecord);
// The factory's package for the animation-package entry named `name`.
Ref<IRefCounted> constructAnimationPackage(CColladaDatabase& db, const char* name);

// ---- material renderers, materials and images
Ref<video::CMaterialRenderer> constructMaterialRendererByIndex(CColladaDatabase& db,
                                                               video::IVideoDriver* driver,
                                                               int32_t effectIndex,
                                                               CRootSceneNode* root);
Ref<video::CMaterialRenderer> constructMaterialRendererFromRecord(CColladaDatabase& db,
                                                                  video::IVideoDriver* driver,
                                                                  const uint8_t* effectRecord,
                                                                  CRootSceneNode* root);
// Logs and builds the pink wireframe renderer when the effect is missing.
Ref<video::CMaterialRenderer> constructMaterialRenderer(CColladaDatabase& db,
                                                        video::IVideoDriver* driver,
                                                        const char* effectName,
                                                        CRootSceneNode* root);
Ref<video::CMaterial> constructMaterialByIndex(CColladaDatabase& db, video::IVideoDriver* driver,
                                               int32_t materialIndex, CRootSceneNode* root);
Ref<video::CMaterial> constructMaterial(CColladaDatabase& db, video::IVideoDriver* driver,
                                        const uint8_t* materialRecord, CRootSceneNode* root);
// The texture of an image record: the one cached in its runtime slot, else
// the factory's.
Ref<video::ITexture> getTexture(CColladaDatabase& db, video::IVideoDriver* driver,
                                const uint8_t* imageRecord);
// One texture per image record; with `slots`, slot i holds image i's.
void loadImages(CColladaDatabase& db, video::IVideoDriver* driver, Ref<video::ITexture>* slots);

// ---- lights, geometry, controllers
// The light named `name`, registered with `root` (when given).
Ref<scene::ISceneNode> constructLight(CColladaDatabase& db, const char* name, CRootSceneNode* root);
Ref<scene::IMesh> constructGeometryFromFile(CColladaDatabase& db, video::IVideoDriver* driver,
                                            const char* path, const char* name, uint32_t flags);
Ref<scene::IMesh> constructGeometry(CColladaDatabase& db, video::IVideoDriver* driver,
                                    const char* name);
Ref<scene::IMesh> constructGeometry(CColladaDatabase& db, video::IVideoDriver* driver,
                                    const uint8_t* geometryRecord);
// The mesh of a geometry instance with its bound materials.
Ref<scene::IMesh> constructGeometryInstance(CColladaDatabase& db, video::IVideoDriver* driver,
                                            const uint8_t* instance, CRootSceneNode* root);
Ref<scene::IMesh> constructControllerByName(CColladaDatabase& db, video::IVideoDriver* driver,
                                            const char* name, CRootSceneNode* root);
Ref<scene::IMesh> constructController(CColladaDatabase& db, video::IVideoDriver* driver,
                                      const uint8_t* controllerRecord, CRootSceneNode* root);
Ref<IRefCounted> constructSharedController(CColladaDatabase& db, const uint8_t* controllerRecord,
                                           CRootSceneNode* root);
Ref<scene::IMesh> constructControllerInstance(CColladaDatabase& db, video::IVideoDriver* driver,
                                              const uint8_t* instance, CRootSceneNode* root);

// ---- other node kinds and animators
Ref<scene::ISceneNode> constructCoronas(CColladaDatabase& db, const uint8_t* instance,
                                        video::IVideoDriver* driver, CRootSceneNode* root);
Ref<scene::ISceneNode> constructParticleSystem(CColladaDatabase& db, const uint8_t* instance,
                                               video::IVideoDriver* driver, CRootSceneNode* root);
Ref<scene::ISceneNode> constructForce(CColladaDatabase& db, const char* name);
Ref<scene::ISceneNodeAnimator> constructAnimator(CColladaDatabase& db);
Ref<scene::ISceneNodeAnimator> constructAnimatorFromFile(const char* path,
                                                         CColladaFactory* factory);

// Blocks the calling (main) thread until `group` is done while it runs tasks
// of the CPU_GRAPHICS_TASK and SCENE_NODE_TASK queues itself.
void waitForTaskGroup(kqf::TaskGroup& group);

}  // namespace vertix::collada
