// The scene-node factory: the one place through which everything built from a
// scene database comes into being (textures, material renderers, materials,
// meshes, scene nodes, animators, lights, particle systems and forces), and
// the policy questions that construction asks (technique level, buffer
// creation, process-buffer sharing, the constructing thread).
//
// The engine's default factory is one process-lifetime instance whose
// operations build the engine's own classes; a game derives its own factory
// and overrides single operations, keeping the defaults for the rest. The
// factory keeps no state: everything it builds belongs to the caller's
// counted references, and a null result means nothing was built.
//
// Records are passed as pointers into the relocated image of the database's
// file; their layouts belong to the readers of each record family.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "vertix/collada/collada_geometry.h"
#include "vertix/ref_counted.h"

namespace vertix::video {
class CMaterial;
class CMaterialRenderer;
class CMaterialVertexAttributeMap;
class ITexture;
class IVideoDriver;
}  // namespace vertix::video

namespace vertix::scene {
class CAxisLimitSet;
class IMesh;
class ISceneNode;
class ISceneNodeAnimator;
}  // namespace vertix::scene

namespace vertix::collada {

class CColladaDatabase;
class CRootSceneNode;
// The list of effects a material renderer is built from; see appendEffects.
struct SEffectList;

// Records of the families whose buffer operations mirror the geometry's
// (SGeometryRecord). They are views of bytes in the image (reinterpret a
// record's address); the distinct types select the overload.
struct SControllerRecord;
struct SModularMeshData;
struct SParticleSystemBinding;

// The sampler settings of one texture a material parameter receives; 255 in
// a field leaves that setting of the texture unchanged (and marks the axes a
// sampler kind lacks).
struct SSamplerSettings {
    uint32_t wrapU = 255;
    uint32_t wrapV = 255;
    uint32_t wrapW = 255;
    uint32_t mipFilter = 255;
    uint32_t minFilter = 255;
};

// The technique map chosen for one effect: for each target technique name,
// the effect's technique index at the chosen level. Empty (count 0) when the
// effect's map is not used.
struct STechniqueMapChoice {
    // Target names; they point into the scene file's image.
    std::vector<const char*> targetNames;
    // One byte per target: the effect technique index. Points into the image.
    const uint8_t* techniques = nullptr;
    uint32_t count = 0;
};

// The level-of-detail mask word: bits 0-31 the levels shown (bit n = level
// n), bit 32 the reduce flag.
inline constexpr uint64_t kAllLevelsOfDetail = 0xFFFFFFFFull;

// What createAnimatorOfKind is asked for.
struct SAnimatorDescription {
    // 0 to 6 (see createAnimatorOfKind); other codes make no animator.
    int32_t kind = 0;
};

class CColladaFactory {
public:
    CColladaFactory() = default;
    virtual ~CColladaFactory();

    // The engine's default factory: it lives for the whole process.
    static CColladaFactory& getDefault();

    // What createAnimationSet builds: animation sets live in a library that
    // builds on this one, which installs its creator here (null: none).
    using AnimationSetCreator = Ref<IRefCounted> (*)(CColladaDatabase& db,
                                                     const uint8_t* animationSetData);
    static void setAnimationSetCreator(AnimationSetCreator creator);
    static AnimationSetCreator getAnimationSetCreator();

    // What createAnimator and createAnimatorOfKind build: the animators live
    // in the animation library too, which installs its creators here (null:
    // none, and the operations answer null).
    using AnimatorCreator = Ref<scene::ISceneNodeAnimator> (*)(CColladaDatabase& db);
    using AnimatorOfKindCreator = Ref<scene::ISceneNodeAnimator> (*)(IRefCounted* animationSet,
                                                                     int32_t kind);
    static void setAnimatorCreators(AnimatorCreator fromLibrary, AnimatorOfKindCreator ofKind);
    static AnimatorCreator getAnimatorCreator();
    static AnimatorOfKindCreator getAnimatorOfKindCreator();
    // What createParticleSystemEmitterSceneNode builds: emitter nodes live in
    // the particle library, which installs its creator here.
    using ParticleEmitterCreator = Ref<scene::ISceneNode> (*)(CColladaDatabase& db,
                                                              video::IVideoDriver* driver,
                                                              const uint8_t* particleSystemRecord,
                                                              const uint8_t* forceNames,
                                                              CRootSceneNode* root);
    static void setParticleEmitterCreator(ParticleEmitterCreator creator);
    static ParticleEmitterCreator getParticleEmitterCreator();
    // What the four force-node operations build, by the record's kind: force
    // nodes live in the particle library too (null: none).
    using ForceNodeCreator = Ref<scene::ISceneNode> (*)(CColladaDatabase& db,
                                                        const uint8_t* forceRecord);
    static void setForceNodeCreator(ForceNodeCreator creator);
    static ForceNodeCreator getForceNodeCreator();
    // Keeps `follower` in step with `leader` (an external scene's animator
    // with the scene that includes it): installed by the animation library
    // with its creators; null leaves the two independent.
    using AnimatorSynchronizer = void (*)(scene::ISceneNodeAnimator* leader,
                                          scene::ISceneNodeAnimator* follower);
    static void setAnimatorSynchronizer(AnimatorSynchronizer synchronizer);
    static AnimatorSynchronizer getAnimatorSynchronizer();

    // A hook with no caller; answers null.
    virtual Ref<IRefCounted> reservedHook2();
    // An animator player over the database's animation library (null until
    // the animation runtime installed its creators).
    virtual Ref<scene::ISceneNodeAnimator> createAnimator(CColladaDatabase& db);
    // A light node over a 64-byte light record.
    virtual Ref<scene::ISceneNode> createLightSceneNode(CColladaDatabase& db,
                                                        const uint8_t* lightRecord);
    // Whether the image id becomes the texture's alternative name.
    virtual bool useImageIdAsTextureName(CColladaDatabase& db, const uint8_t* imageRecord);
    virtual Ref<video::ITexture> createTexture(CColladaDatabase& db, video::IVideoDriver* driver,
                                               const uint8_t* imageRecord);
    // May append further (database, effect) pairs to `effects`.
    virtual void collectEffects(CColladaDatabase& db, const uint8_t* effectRecord,
                                SEffectList& effects);
    virtual std::string getMaterialRendererName(CColladaDatabase& db, const char* effectName,
                                                const char* fileName);
    // Called for every texture a material parameter receives, before its
    // sampler settings are applied; an override may change either.
    virtual void adjustTextureSampler(CColladaDatabase& db, video::ITexture* texture,
                                      SSamplerSettings& settings);
    // The level of the technique map to use: the one named "LowEnd", else 0.
    virtual uint32_t chooseTechniqueLevel(CColladaDatabase& db, const uint8_t* effectRecord,
                                          const uint8_t* techniqueMapRecord);
    virtual void getTechniqueMap(CColladaDatabase& db, const uint8_t* effectRecord,
                                 const uint8_t* techniqueMapRecord, STechniqueMapChoice& out);
    // A hook with no caller; answers null.
    virtual Ref<IRefCounted> reservedHook12();
    virtual Ref<video::CMaterialRenderer> createMaterialRenderer(
        CColladaDatabase& db, video::IVideoDriver* driver, const uint8_t* effectRecord,
        const char* effectName, const char* fileName, CRootSceneNode* root);
    virtual Ref<video::CMaterial> createMaterial(CColladaDatabase& db, video::IVideoDriver* driver,
                                                 const uint8_t* materialRecord,
                                                 CRootSceneNode* root);
    virtual Ref<video::CMaterial> createMaterialFromRenderer(CColladaDatabase& db,
                                                             video::IVideoDriver* driver,
                                                             video::CMaterialRenderer* renderer,
                                                             const uint8_t* materialRecord,
                                                             CRootSceneNode* root);
    virtual Ref<video::CMaterialVertexAttributeMap> getVertexAttributeMap(
        CColladaDatabase& db, const uint8_t* boundMaterialRecord, scene::IMesh* mesh,
        video::CMaterial* material, uint32_t groupIndex, bool rebuild);
    virtual uint32_t getUsedVertexAttributes(CColladaDatabase& db,
                                             const uint8_t* boundMaterialRecord,
                                             video::CMaterial* material);

    // Buffer creation and process-buffer sharing, by record family.
    virtual SBufferCreationParams getVertexBufferParams(CColladaDatabase& db,
                                                        const SGeometryRecord* geometry);
    virtual SBufferCreationParams getIndexBufferParams(CColladaDatabase& db,
                                                       const SGeometryRecord* geometry);
    virtual SBufferCreationParams getVertexBufferParams(CColladaDatabase& db,
                                                        const SControllerRecord* controller);
    virtual SBufferCreationParams getIndexBufferParams(CColladaDatabase& db,
                                                       const SControllerRecord* controller);
    virtual SBufferCreationParams getVertexBufferParams(CColladaDatabase& db,
                                                        const SModularMeshData* modularMesh);
    virtual SBufferCreationParams getVertexBufferParams(
        CColladaDatabase& db, const SParticleSystemBinding* particleSystem);
    // Level-of-detail masks of instance kinds 15 and 14 (see kAllLevelsOfDetail).
    virtual uint64_t getLevelOfDetailMask(CColladaDatabase& db, const uint8_t* nodeRecord,
                                          const uint8_t* instanceData);
    virtual uint64_t getLevelOfDetailMaskOfKind14(CColladaDatabase& db, const uint8_t* nodeRecord,
                                                  const uint8_t* instanceData);
    // False leaves the external files of a scene unresolved.
    virtual bool shouldResolveExternalFiles(CColladaDatabase& db, uint32_t flags);
    // The load flags of one external file.
    virtual uint32_t getExternalFileFlags(CColladaDatabase& db, const char* path, uint32_t flags);
    // The construction flags of an external scene.
    virtual uint32_t getExternalSceneFlags(CColladaDatabase& db, CColladaDatabase& other,
                                           uint32_t flags);
    virtual bool isSharingProcessBuffer(CColladaDatabase& db, const SGeometryRecord* geometry);
    virtual bool isSharingProcessBuffer(CColladaDatabase& db, const SControllerRecord* controller);
    virtual bool isSharingProcessBuffer(CColladaDatabase& db, const SModularMeshData* modularMesh);
    virtual bool isSharingProcessBuffer(CColladaDatabase& db,
                                        const SParticleSystemBinding* particleSystem);
    virtual bool shouldCollapseNode(CColladaDatabase& db, const uint8_t* nodeRecord,
                                    CRootSceneNode* root);
    // Hooks with no caller; they answer null.
    virtual Ref<IRefCounted> reservedHook34();
    virtual Ref<IRefCounted> reservedHook35();

    virtual Ref<scene::IMesh> createMesh(CColladaDatabase& db, video::IVideoDriver* driver,
                                         const uint8_t* geometryRecord);
    virtual Ref<scene::IMesh> createMorphingMesh(CColladaDatabase& db, video::IVideoDriver* driver,
                                                 const uint8_t* morphControllerRecord,
                                                 CRootSceneNode* root);
    virtual Ref<scene::ISceneNode> createSceneNode(CColladaDatabase& db, const uint8_t* nodeRecord);
    virtual Ref<scene::ISceneNode> createBillboardSceneNode(CColladaDatabase& db,
                                                            const uint8_t* nodeRecord);
    virtual Ref<scene::ISceneNode> createCameraSceneNode(CColladaDatabase& db,
                                                         const uint8_t* cameraRecord);
    virtual Ref<scene::ISceneNode> createMeshSceneNode(CColladaDatabase& db, scene::IMesh* mesh,
                                                       const uint8_t* nodeExtraRecord);
    virtual Ref<scene::ISceneNode> createSkinnedMeshSceneNode(CColladaDatabase& db,
                                                              scene::IMesh* mesh,
                                                              const uint8_t* nodeExtraRecord);
    virtual Ref<scene::ISceneNode> createModularSkinnedMeshSceneNode(
        CColladaDatabase& db, scene::IMesh* mesh, const uint8_t* nodeExtraRecord);
    virtual Ref<CRootSceneNode> createRootSceneNode(CColladaDatabase& db);
    virtual Ref<scene::IMesh> createSkinnedMesh(CColladaDatabase& db, video::IVideoDriver* driver,
                                                const uint8_t* skinControllerRecord,
                                                CRootSceneNode* root);
    // A level-of-detail selector from a controller's selector data.
    virtual Ref<IRefCounted> createSharedController(CColladaDatabase& db,
                                                    const uint8_t* controllerRecord,
                                                    CRootSceneNode* root);
    // A hook with no caller; answers null.
    virtual Ref<IRefCounted> reservedHook47();
    virtual Ref<scene::IMesh> createModularMesh(CColladaDatabase& db, video::IVideoDriver* driver,
                                                const uint8_t* modularMeshData,
                                                CRootSceneNode* root);
    virtual Ref<scene::ISceneNode> createCoronasSceneNode(CColladaDatabase& db,
                                                          video::IVideoDriver* driver,
                                                          const uint8_t* coronasRecord,
                                                          CRootSceneNode* root);
    virtual Ref<scene::ISceneNode> createCommandSceneNode(CColladaDatabase& db,
                                                          video::IVideoDriver* driver,
                                                          const uint8_t* commandRecord);
    virtual Ref<IRefCounted> createAnimationSet(CColladaDatabase& db,
                                                const uint8_t* animationSetData);
    // The animator of the record's kind word (offset 8) over the package's
    // animation set: createAnimatorOfKind.
    virtual Ref<scene::ISceneNodeAnimator> createAnimatorFromRecord(CColladaDatabase& db,
                                                                    IRefCounted* animationPackage,
                                                                    const uint8_t* animatorRecord);
    virtual Ref<IRefCounted> createAnimationPackage(CColladaDatabase& db,
                                                    const uint8_t* packageEntry);
    virtual Ref<scene::CAxisLimitSet> createAxisLimitSet(CColladaDatabase& db,
                                                         const uint8_t* limitSetRecord);
    // The emitter node of a particle-system instance: `forceNames` is the
    // instance's force-name list. Built by the creator the particle library
    // installs (setParticleEmitterCreator); null without one.
    virtual Ref<scene::ISceneNode> createParticleSystemEmitterSceneNode(
        CColladaDatabase& db, video::IVideoDriver* driver, const uint8_t* particleSystemRecord,
        const uint8_t* forceNames, CRootSceneNode* root);
    virtual Ref<scene::ISceneNode> createGravityForceSceneNode(CColladaDatabase& db,
                                                               const uint8_t* forceRecord);
    virtual Ref<scene::ISceneNode> createWindForceSceneNode(CColladaDatabase& db,
                                                            const uint8_t* forceRecord);
    virtual Ref<scene::ISceneNode> createDeflectorForceSceneNode(CColladaDatabase& db,
                                                                 const uint8_t* forceRecord);
    virtual Ref<scene::ISceneNode> createVortexForceSceneNode(CColladaDatabase& db,
                                                              const uint8_t* forceRecord);
    // The light node a material parameter's light reference names ("#" and
    // a node name, or the bare name) in the scene under `root`, the scene
    // being built; null when no node there has that name or it is not a
    // light, and without a root.
    virtual Ref<scene::ISceneNode> resolveMaterialLight(CColladaDatabase& db,
                                                        video::CMaterial* material,
                                                        uint16_t parameterId, uint32_t arrayIndex,
                                                        const char* reference,
                                                        CRootSceneNode* root);
    virtual Ref<scene::ISceneNode> resolveMaterialRendererLight(
        CColladaDatabase& db, video::CMaterialRenderer* renderer, uint16_t parameterId,
        uint32_t arrayIndex, const char* reference, CRootSceneNode* root);
    // Called for every programmable pass once its description is complete,
    // before the pass is created; `passDescription` is the renderer builder's.
    virtual void onPassCreated(CColladaDatabase& db, const uint8_t* effectRecord,
                               const uint8_t* techniqueRecord, const uint8_t* passRecord,
                               void* passDescription);
    // A hook with no caller; answers null.
    virtual Ref<IRefCounted> reservedHook63();
    // Whether node references into other files bring their animators.
    virtual bool shouldLoadReferencedAnimations();
    // False makes a main-thread construction run as a resource-loading task.
    virtual bool canConstructOnThisThread(video::IVideoDriver* driver, uint32_t flags,
                                          Ref<video::ITexture>* imageSlots);
    // A new animator of the description's kind over `animationSet` (an
    // animation set of the animation library): 0 a player sharing the set, 1
    // an animator cache, 2 an animator set, 3, 5 and 6 a synchronized
    // blender, 4 a track blender; null for any other kind.
    virtual Ref<scene::ISceneNodeAnimator> createAnimatorOfKind(
        IRefCounted* animationSet, const SAnimatorDescription& description);

protected:
    CColladaFactory(const CColladaFactory&) = default;
    CColladaFactory& operator=(const CColladaFactory&) = default;
};

}  // namespace vertix::collada
