// A factory that passes construction on to another factory. Code that must
// change a few construction decisions for one construction derives from it,
// overrides just those operations and builds a database view over the
// wrapper; every other decision stays the wrapped factory's (which may be a
// game's own factory).
//
// A handful of operations are deliberately not forwarded and keep the base
// factory's behaviour, run on the wrapper (so any factory operation they ask
// in turn is forwarded): the hooks with no caller, the used vertex
// attributes, the controllers' index-buffer parameters, both
// level-of-detail masks, the external file flags, command nodes and the
// constructing-thread question.
//
// The wrapped factory is not counted and must outlive the wrapper.
#pragma once

#include "vertix/collada/collada_factory.h"

namespace vertix::collada {

// Holds one factory pointer and answers construction questions by handing the same arguments to
// it, so a subclass changes a decision by overriding that operation alone. Control enters through
// a virtual call on the wrapper, moves to the wrapped object and returns with its result. A call
// the wrapped factory then makes on its own `this` stays inside it and misses the wrapper's
// overrides; only calls made through the wrapper reach them. A virtual operation newly added to
// the base is not forwarded until it is declared here, and no compile error reports that.
class CForwardingColladaFactory : public CColladaFactory {
public:
    // `wrapped` must not be null, since forwarded operations call through it. `explicit` keeps a
    // plain factory pointer from silently turning into a wrapper.
    explicit CForwardingColladaFactory(CColladaFactory* wrapped) : wrapped_(wrapped) {}
    ~CForwardingColladaFactory() override = default;

    // Gives the immediate target only: with wrapper A around wrapper B around factory C, A answers
    // B. The caller receives no reference count with the pointer.
    CColladaFactory* getWrapped() const { return wrapped_; }

    // The overloads left to the base stay visible.
    using CColladaFactory::getIndexBufferParams;

    Ref<scene::ISceneNodeAnimator> createAnimator(CColladaDatabase& db) override;
    // The module's CLightSceneNode keeps the record pointer, not a copy, and holds its database so
    // that the image stays loaded. An override returning another node class that retains
    // `lightRecord` needs a similar hold.
    Ref<scene::ISceneNode> createLightSceneNode(CColladaDatabase& db,
                                                const uint8_t* lightRecord) override;
    bool useImageIdAsTextureName(CColladaDatabase& db, const uint8_t* imageRecord) override;
    Ref<video::ITexture> createTexture(CColladaDatabase& db, video::IVideoDriver* driver,
                                       const uint8_t* imageRecord) override;
    void collectEffects(CColladaDatabase& db, const uint8_t* effectRecord,
                        SEffectList& effects) override;
    std::string getMaterialRendererName(CColladaDatabase& db, const char* effectName,
                                        const char* fileName) override;
    // The result travels through `settings`. An override that only tweaks it should call this
    // version first and edit afterwards, otherwise the wrapped factory's adjustments are lost.
    void adjustTextureSampler(CColladaDatabase& db, video::ITexture* texture,
                              SSamplerSettings& settings) override;
    uint32_t chooseTechniqueLevel(CColladaDatabase& db, const uint8_t* effectRecord,
                                  const uint8_t* techniqueMapRecord) override;
    void getTechniqueMap(CColladaDatabase& db, const uint8_t* effectRecord,
                         const uint8_t* techniqueMapRecord, STechniqueMapChoice& out) override;
    Ref<video::CMaterialRenderer> createMaterialRenderer(
        CColladaDatabase& db, video::IVideoDriver* driver, const uint8_t* effectRecord,
        const char* effectName, const char* fileName, CRootSceneNode* root) override;
    // Overriding createMaterialRenderer does not by itself change the materials made here: if the
    // wrapped factory builds the renderer by a call on itself, the wrapper's override is not
    // involved.
    Ref<video::CMaterial> createMaterial(CColladaDatabase& db, video::IVideoDriver* driver,
                                         const uint8_t* materialRecord,
                                         CRootSceneNode* root) override;
    Ref<video::CMaterial> createMaterialFromRenderer(CColladaDatabase& db,
                                                     video::IVideoDriver* driver,
                                                     video::CMaterialRenderer* renderer,
                                                     const uint8_t* materialRecord,
                                                     CRootSceneNode* root) override;
    Ref<video::CMaterialVertexAttributeMap> getVertexAttributeMap(
        CColladaDatabase& db, const uint8_t* boundMaterialRecord, scene::IMesh* mesh,
        video::CMaterial* material, uint32_t groupIndex, bool rebuild) override;

    // The argument's pointer type picks the overload, so a bare `nullptr` is ambiguous and does
    // not compile. A default-constructed answer has usage 9 (none), bindAfterCreate 0 and
    // bindFlags 6; the flags matter only once bindAfterCreate is not 0, so setting that to 1 alone
    // gives one bind with flags 6.
    SBufferCreationParams getVertexBufferParams(CColladaDatabase& db,
                                                const SGeometryRecord* geometry) override;
    SBufferCreationParams getIndexBufferParams(CColladaDatabase& db,
                                               const SGeometryRecord* geometry) override;
    SBufferCreationParams getVertexBufferParams(CColladaDatabase& db,
                                                const SControllerRecord* controller) override;
    SBufferCreationParams getVertexBufferParams(CColladaDatabase& db,
                                                const SModularMeshData* modularMesh) override;
    SBufferCreationParams getVertexBufferParams(
        CColladaDatabase& db, const SParticleSystemBinding* particleSystem) override;
    bool shouldResolveExternalFiles(CColladaDatabase& db, uint32_t flags) override;
    // `db` and `other` share a type, so a swapped pair compiles; keep the declared order when
    // passing them on.
    uint32_t getExternalSceneFlags(CColladaDatabase& db, CColladaDatabase& other,
                                   uint32_t flags) override;
    // Each of the four overloads forwards separately, so changing the answer for geometries leaves
    // controllers, modular meshes and particle systems with the wrapped factory's answer.
    bool isSharingProcessBuffer(CColladaDatabase& db, const SGeometryRecord* geometry) override;
    bool isSharingProcessBuffer(CColladaDatabase& db, const SControllerRecord* controller) override;
    bool isSharingProcessBuffer(CColladaDatabase& db, const SModularMeshData* modularMesh) override;
    bool isSharingProcessBuffer(CColladaDatabase& db,
                                const SParticleSystemBinding* particleSystem) override;
    bool shouldCollapseNode(CColladaDatabase& db, const uint8_t* nodeRecord,
                            CRootSceneNode* root) override;

    // Records arrive as raw bytes here and in the operations below, so the compiler cannot tell a
    // geometry record from a controller record. Passing the wrong kind compiles and is then read
    // with the wrong layout.
    Ref<scene::IMesh> createMesh(CColladaDatabase& db, video::IVideoDriver* driver,
                                 const uint8_t* geometryRecord) override;
    Ref<scene::IMesh> createMorphingMesh(CColladaDatabase& db, video::IVideoDriver* driver,
                                         const uint8_t* morphControllerRecord,
                                         CRootSceneNode* root) override;
    Ref<scene::ISceneNode> createSceneNode(CColladaDatabase& db,
                                           const uint8_t* nodeRecord) override;
    Ref<scene::ISceneNode> createBillboardSceneNode(CColladaDatabase& db,
                                                    const uint8_t* nodeRecord) override;
    Ref<scene::ISceneNode> createCameraSceneNode(CColladaDatabase& db,
                                                 const uint8_t* cameraRecord) override;
    Ref<scene::ISceneNode> createMeshSceneNode(CColladaDatabase& db, scene::IMesh* mesh,
                                               const uint8_t* nodeExtraRecord) override;
    Ref<scene::ISceneNode> createSkinnedMeshSceneNode(CColladaDatabase& db, scene::IMesh* mesh,
                                                      const uint8_t* nodeExtraRecord) override;
    Ref<scene::ISceneNode> createModularSkinnedMeshSceneNode(
        CColladaDatabase& db, scene::IMesh* mesh, const uint8_t* nodeExtraRecord) override;
    // The return type is the concrete root class, so a replacement root must derive from
    // CRootSceneNode.
    Ref<CRootSceneNode> createRootSceneNode(CColladaDatabase& db) override;
    Ref<scene::IMesh> createSkinnedMesh(CColladaDatabase& db, video::IVideoDriver* driver,
                                        const uint8_t* skinControllerRecord,
                                        CRootSceneNode* root) override;
    Ref<IRefCounted> createSharedController(CColladaDatabase& db, const uint8_t* controllerRecord,
                                            CRootSceneNode* root) override;
    Ref<scene::IMesh> createModularMesh(CColladaDatabase& db, video::IVideoDriver* driver,
                                        const uint8_t* modularMeshData,
                                        CRootSceneNode* root) override;
    Ref<scene::ISceneNode> createCoronasSceneNode(CColladaDatabase& db, video::IVideoDriver* driver,
                                                  const uint8_t* coronasRecord,
                                                  CRootSceneNode* root) override;
    Ref<IRefCounted> createAnimationSet(CColladaDatabase& db,
                                        const uint8_t* animationSetData) override;
    // The package comes in as a plain IRefCounted, the type createAnimationPackage returns. An
    // override that substitutes its own package class usually has to override this too, or the
    // wrapped factory is handed an object it did not make.
    Ref<scene::ISceneNodeAnimator> createAnimatorFromRecord(CColladaDatabase& db,
                                                            IRefCounted* animationPackage,
                                                            const uint8_t* animatorRecord) override;
    Ref<IRefCounted> createAnimationPackage(CColladaDatabase& db,
                                            const uint8_t* packageEntry) override;
    Ref<scene::CAxisLimitSet> createAxisLimitSet(CColladaDatabase& db,
                                                 const uint8_t* limitSetRecord) override;
    Ref<scene::ISceneNode> createParticleSystemEmitterSceneNode(CColladaDatabase& db,
                                                                video::IVideoDriver* driver,
                                                                const uint8_t* particleSystemRecord,
                                                                const uint8_t* forceNames,
                                                                CRootSceneNode* root) override;
    Ref<scene::ISceneNode> createGravityForceSceneNode(CColladaDatabase& db,
                                                       const uint8_t* forceRecord) override;
    Ref<scene::ISceneNode> createWindForceSceneNode(CColladaDatabase& db,
                                                    const uint8_t* forceRecord) override;
    Ref<scene::ISceneNode> createDeflectorForceSceneNode(CColladaDatabase& db,
                                                         const uint8_t* forceRecord) override;
    Ref<scene::ISceneNode> createVortexForceSceneNode(CColladaDatabase& db,
                                                      const uint8_t* forceRecord) override;
    // Lights referenced by a material and by a material renderer are resolved by two separate
    // operations; redirecting lights for both takes two overrides.
    Ref<scene::ISceneNode> resolveMaterialLight(CColladaDatabase& db, video::CMaterial* material,
                                                uint16_t parameterId, uint32_t arrayIndex,
                                                const char* reference,
                                                CRootSceneNode* root) override;
    Ref<scene::ISceneNode> resolveMaterialRendererLight(CColladaDatabase& db,
                                                        video::CMaterialRenderer* renderer,
                                                        uint16_t parameterId, uint32_t arrayIndex,
                                                        const char* reference,
                                                        CRootSceneNode* root) override;
    // `passDescription` is untyped, so an override must cast it to exactly the type the caller
    // passed. An override that skips this version keeps the wrapped factory from hearing of the
    // pass.
    void onPassCreated(CColladaDatabase& db, const uint8_t* effectRecord,
                       const uint8_t* techniqueRecord, const uint8_t* passRecord,
                       void* passDescription) override;
    // Takes no database, so one wrapper cannot vary its answer by the file being built from the
    // arguments alone.
    bool shouldLoadReferencedAnimations() override;
    Ref<scene::ISceneNodeAnimator> createAnimatorOfKind(
        IRefCounted* animationSet, const SAnimatorDescription& description) override;

private:
    // Set by the constructor and not replaced by any member here; the defaulted destructor leaves
    // the object alone.
    CColladaFactory* wrapped_;
};

}  // namespace vertix::collada
