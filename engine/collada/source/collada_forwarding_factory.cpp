/*
 * Passes each COLLADA factory call on to another factory held in wrapped_, with the same arguments
 * in the same order, and hands back whatever that factory returns. The methods defined here make
 * no decisions and keep no results, so a class built on this one can replace a few steps of scene
 * building and leave the rest to the wrapped object. Control goes one way: calls the wrapped
 * factory makes on itself stay inside it and do not come back through this layer. wrapped_ is the
 * only state used, and it is dereferenced without a check, so it has to be set before the first
 * call.
 */
#include "vertix/collada/collada_forwarding_factory.h"

#include "vertix/collada/root_scene_node.h"
#include "vertix/scene/axis_limit_set.h"
#include "vertix/scene/mesh.h"
#include "vertix/scene/scene_node.h"
#include "vertix/scene/scene_node_animator.h"
#include "vertix/video/material.h"
#include "vertix/video/material_renderer.h"
#include "vertix/video/material_vertex_attribute_map.h"
#include "vertix/video/texture.h"

namespace vertix::collada {

// The returned Ref goes straight to the caller and no copy is kept here, so this layer does not
// extend the animator's lifetime. An empty Ref would also pass through unchanged, with no fallback
// tried.
Ref<scene::ISceneNodeAnimator> CForwardingColladaFactory::createAnimator(CColladaDatabase& db) {
    return wrapped_->createAnimator(db);
}

// The record is a bare byte pointer that is neither read nor checked here. Its layout is a matter
// between the caller and the wrapped factory, and the same holds for the other uint8_t records in
// this class.
Ref<scene::ISceneNode> CForwardingColladaFactory::createLightSceneNode(CColladaDatabase& db,
                                                                       const uint8_t* lightRecord) {
    return wrapped_->createLightSceneNode(db, lightRecord);
}

bool CForwardingColladaFactory::useImageIdAsTextureName(CColladaDatabase& db,
                                                        const uint8_t* imageRecord) {
    return wrapped_->useImageIdAsTextureName(db, imageRecord);
}

// There is no lookup by image before the call, so two requests for the same imageRecord reach the
// wrapped factory twice. Any sharing of textures has to happen there or in the caller.
Ref<video::ITexture> CForwardingColladaFactory::createTexture(CColladaDatabase& db,
                                                              video::IVideoDriver* driver,
                                                              const uint8_t* imageRecord) {
    return wrapped_->createTexture(db, driver, imageRecord);
}

// effects is the caller's own list, passed by reference. It is not cleared first, so whether
// entries already in it survive depends on the wrapped factory.
void CForwardingColladaFactory::collectEffects(CColladaDatabase& db, const uint8_t* effectRecord,
                                               SEffectList& effects) {
    wrapped_->collectEffects(db, effectRecord, effects);
}

// Both names are const char*, so swapping effectName and fileName would still compile. Keep their
// order when editing this call.
std::string CForwardingColladaFactory::getMaterialRendererName(CColladaDatabase& db,
                                                               const char* effectName,
                                                               const char* fileName) {
    return wrapped_->getMaterialRendererName(db, effectName, fileName);
}

// The settings are changed in place, if at all. A derived class that wants to alter the wrapped
// factory's choice should call this method first and then edit settings, since edits made earlier
// may be overwritten.
void CForwardingColladaFactory::adjustTextureSampler(CColladaDatabase& db, video::ITexture* texture,
                                                     SSamplerSettings& settings) {
    wrapped_->adjustTextureSampler(db, texture, settings);
}

// The level comes back exactly as chosen, with no clamping against the technique map. The two
// records have the same pointer type, so the compiler cannot tell them apart and only their order
// does.
uint32_t CForwardingColladaFactory::chooseTechniqueLevel(CColladaDatabase& db,
                                                         const uint8_t* effectRecord,
                                                         const uint8_t* techniqueMapRecord) {
    return wrapped_->chooseTechniqueLevel(db, effectRecord, techniqueMapRecord);
}

// The result arrives through out, which is not reset here. If the wrapped factory leaves a field
// alone, the caller sees the value it had before the call, so out should be initialised
// beforehand.
void CForwardingColladaFactory::getTechniqueMap(CColladaDatabase& db, const uint8_t* effectRecord,
                                                const uint8_t* techniqueMapRecord,
                                                STechniqueMapChoice& out) {
    wrapped_->getTechniqueMap(db, effectRecord, techniqueMapRecord, out);
}

Ref<video::CMaterialRenderer> CForwardingColladaFactory::createMaterialRenderer(
    CColladaDatabase& db, video::IVideoDriver* driver, const uint8_t* effectRecord,
    const char* effectName, const char* fileName, CRootSceneNode* root) {
    return wrapped_->createMaterialRenderer(db, driver, effectRecord, effectName, fileName, root);
}

// This does not go through createMaterialFromRenderer on this object. If the wrapped factory
// builds materials by calling its own version of that method, an override in a class derived from
// this one is not used, and both methods may need overriding.
Ref<video::CMaterial> CForwardingColladaFactory::createMaterial(CColladaDatabase& db,
                                                                video::IVideoDriver* driver,
                                                                const uint8_t* materialRecord,
                                                                CRootSceneNode* root) {
    return wrapped_->createMaterial(db, driver, materialRecord, root);
}

Ref<video::CMaterial> CForwardingColladaFactory::createMaterialFromRenderer(
    CColladaDatabase& db, video::IVideoDriver* driver, video::CMaterialRenderer* renderer,
    const uint8_t* materialRecord, CRootSceneNode* root) {
    return wrapped_->createMaterialFromRenderer(db, driver, renderer, materialRecord, root);
}

// rebuild is only passed along. Since no map is stored in this layer, a call with rebuild set to
// false still reaches the wrapped factory each time.
Ref<video::CMaterialVertexAttributeMap> CForwardingColladaFactory::getVertexAttributeMap(
    CColladaDatabase& db, const uint8_t* boundMaterialRecord, scene::IMesh* mesh,
    video::CMaterial* material, uint32_t groupIndex, bool rebuild) {
    return wrapped_->getVertexAttributeMap(db, boundMaterialRecord, mesh, material, groupIndex,
                                           rebuild);
}

// The overloads of this name are picked by the static type of the last argument, and forwarding
// the pointer with its type intact selects the matching overload on the wrapped factory. A derived
// class that declares just one of them hides the others by C++ name lookup unless it adds a using
// declaration.
SBufferCreationParams CForwardingColladaFactory::getVertexBufferParams(
    CColladaDatabase& db, const SGeometryRecord* geometry) {
    return wrapped_->getVertexBufferParams(db, geometry);
}

SBufferCreationParams CForwardingColladaFactory::getIndexBufferParams(
    CColladaDatabase& db, const SGeometryRecord* geometry) {
    return wrapped_->getIndexBufferParams(db, geometry);
}

SBufferCreationParams CForwardingColladaFactory::getVertexBufferParams(
    CColladaDatabase& db, const SControllerRecord* controller) {
    return wrapped_->getVertexBufferParams(db, controller);
}

SBufferCreationParams CForwardingColladaFactory::getVertexBufferParams(
    CColladaDatabase& db, const SModularMeshData* modularMesh) {
    return wrapped_->getVertexBufferParams(db, modularMesh);
}

SBufferCreationParams CForwardingColladaFactory::getVertexBufferParams(
    CColladaDatabase& db, const SParticleSystemBinding* particleSystem) {
    return wrapped_->getVertexBufferParams(db, particleSystem);
}

bool CForwardingColladaFactory::shouldResolveExternalFiles(CColladaDatabase& db, uint32_t flags) {
    return wrapped_->shouldResolveExternalFiles(db, flags);
}

// db and other have the same type, so their order is what separates the two databases. The
// returned value replaces flags rather than being merged with it here: if flags is 5 and the
// wrapped factory returns 4, the caller gets 4.
uint32_t CForwardingColladaFactory::getExternalSceneFlags(CColladaDatabase& db,
                                                          CColladaDatabase& other, uint32_t flags) {
    return wrapped_->getExternalSceneFlags(db, other, flags);
}

// As with the buffer parameters, the pointer type selects the overload. The answer is not compared
// with what getVertexBufferParams returns, so a derived class that changes one should check that
// the other still agrees.
bool CForwardingColladaFactory::isSharingProcessBuffer(CColladaDatabase& db,
                                                       const SGeometryRecord* geometry) {
    return wrapped_->isSharingProcessBuffer(db, geometry);
}

bool CForwardingColladaFactory::isSharingProcessBuffer(CColladaDatabase& db,
                                                       const SControllerRecord* controller) {
    return wrapped_->isSharingProcessBuffer(db, controller);
}

bool CForwardingColladaFactory::isSharingProcessBuffer(CColladaDatabase& db,
                                                       const SModularMeshData* modularMesh) {
    return wrapped_->isSharingProcessBuffer(db, modularMesh);
}

bool CForwardingColladaFactory::isSharingProcessBuffer(
    CColladaDatabase& db, const SParticleSystemBinding* particleSystem) {
    return wrapped_->isSharingProcessBuffer(db, particleSystem);
}

bool CForwardingColladaFactory::shouldCollapseNode(CColladaDatabase& db, const uint8_t* nodeRecord,
                                                   CRootSceneNode* root) {
    return wrapped_->shouldCollapseNode(db, nodeRecord, root);
}

Ref<scene::IMesh> CForwardingColladaFactory::createMesh(CColladaDatabase& db,
                                                        video::IVideoDriver* driver,
                                                        const uint8_t* geometryRecord) {
    return wrapped_->createMesh(db, driver, geometryRecord);
}

Ref<scene::IMesh> CForwardingColladaFactory::createMorphingMesh(
    CColladaDatabase& db, video::IVideoDriver* driver, const uint8_t* morphControllerRecord,
    CRootSceneNode* root) {
    return wrapped_->createMorphingMesh(db, driver, morphControllerRecord, root);
}

Ref<scene::ISceneNode> CForwardingColladaFactory::createSceneNode(CColladaDatabase& db,
                                                                  const uint8_t* nodeRecord) {
    return wrapped_->createSceneNode(db, nodeRecord);
}

Ref<scene::ISceneNode> CForwardingColladaFactory::createBillboardSceneNode(
    CColladaDatabase& db, const uint8_t* nodeRecord) {
    return wrapped_->createBillboardSceneNode(db, nodeRecord);
}

Ref<scene::ISceneNode> CForwardingColladaFactory::createCameraSceneNode(
    CColladaDatabase& db, const uint8_t* cameraRecord) {
    return wrapped_->createCameraSceneNode(db, cameraRecord);
}

// mesh is a raw pointer and no reference is taken on it here, so the caller must keep the mesh
// alive for the whole call. The skinned and modular variants below have the same signature, which
// means a forward to the wrong one would compile.
Ref<scene::ISceneNode> CForwardingColladaFactory::createMeshSceneNode(
    CColladaDatabase& db, scene::IMesh* mesh, const uint8_t* nodeExtraRecord) {
    return wrapped_->createMeshSceneNode(db, mesh, nodeExtraRecord);
}

Ref<scene::ISceneNode> CForwardingColladaFactory::createSkinnedMeshSceneNode(
    CColladaDatabase& db, scene::IMesh* mesh, const uint8_t* nodeExtraRecord) {
    return wrapped_->createSkinnedMeshSceneNode(db, mesh, nodeExtraRecord);
}

Ref<scene::ISceneNode> CForwardingColladaFactory::createModularSkinnedMeshSceneNode(
    CColladaDatabase& db, scene::IMesh* mesh, const uint8_t* nodeExtraRecord) {
    return wrapped_->createModularSkinnedMeshSceneNode(db, mesh, nodeExtraRecord);
}

// Returns the concrete root type rather than ISceneNode, matching the CRootSceneNode pointer that
// many of the other methods accept.
Ref<CRootSceneNode> CForwardingColladaFactory::createRootSceneNode(CColladaDatabase& db) {
    return wrapped_->createRootSceneNode(db);
}

Ref<scene::IMesh> CForwardingColladaFactory::createSkinnedMesh(CColladaDatabase& db,
                                                               video::IVideoDriver* driver,
                                                               const uint8_t* skinControllerRecord,
                                                               CRootSceneNode* root) {
    return wrapped_->createSkinnedMesh(db, driver, skinControllerRecord, root);
}

// The result is typed only as IRefCounted, so the caller has to know which concrete class the
// wrapped factory produces before casting it.
Ref<IRefCounted> CForwardingColladaFactory::createSharedController(CColladaDatabase& db,
                                                                   const uint8_t* controllerRecord,
                                                                   CRootSceneNode* root) {
    return wrapped_->createSharedController(db, controllerRecord, root);
}

// modularMeshData is raw bytes here, while the buffer overloads take a typed SModularMeshData
// pointer. The two do not convert implicitly.
Ref<scene::IMesh> CForwardingColladaFactory::createModularMesh(CColladaDatabase& db,
                                                               video::IVideoDriver* driver,
                                                               const uint8_t* modularMeshData,
                                                               CRootSceneNode* root) {
    return wrapped_->createModularMesh(db, driver, modularMeshData, root);
}

Ref<scene::ISceneNode> CForwardingColladaFactory::createCoronasSceneNode(
    CColladaDatabase& db, video::IVideoDriver* driver, const uint8_t* coronasRecord,
    CRootSceneNode* root) {
    return wrapped_->createCoronasSceneNode(db, driver, coronasRecord, root);
}

Ref<IRefCounted> CForwardingColladaFactory::createAnimationSet(CColladaDatabase& db,
                                                               const uint8_t* animationSetData) {
    return wrapped_->createAnimationSet(db, animationSetData);
}

// animationPackage is a plain IRefCounted, so the compiler would equally accept an animation set.
// The object passed must be of the kind the wrapped factory expects.
Ref<scene::ISceneNodeAnimator> CForwardingColladaFactory::createAnimatorFromRecord(
    CColladaDatabase& db, IRefCounted* animationPackage, const uint8_t* animatorRecord) {
    return wrapped_->createAnimatorFromRecord(db, animationPackage, animatorRecord);
}

Ref<IRefCounted> CForwardingColladaFactory::createAnimationPackage(CColladaDatabase& db,
                                                                   const uint8_t* packageEntry) {
    return wrapped_->createAnimationPackage(db, packageEntry);
}

Ref<scene::CAxisLimitSet> CForwardingColladaFactory::createAxisLimitSet(
    CColladaDatabase& db, const uint8_t* limitSetRecord) {
    return wrapped_->createAxisLimitSet(db, limitSetRecord);
}

// particleSystemRecord and forceNames are both byte pointers, so only their position tells the
// record from the names.
Ref<scene::ISceneNode> CForwardingColladaFactory::createParticleSystemEmitterSceneNode(
    CColladaDatabase& db, video::IVideoDriver* driver, const uint8_t* particleSystemRecord,
    const uint8_t* forceNames, CRootSceneNode* root) {
    return wrapped_->createParticleSystemEmitterSceneNode(db, driver, particleSystemRecord,
                                                          forceNames, root);
}

// The four force methods share one signature and differ only by name. When adding or copying one,
// make sure the name after wrapped_ matches, because a mismatch would build without an error and
// create the wrong kind of node.
Ref<scene::ISceneNode> CForwardingColladaFactory::createGravityForceSceneNode(
    CColladaDatabase& db, const uint8_t* forceRecord) {
    return wrapped_->createGravityForceSceneNode(db, forceRecord);
}

Ref<scene::ISceneNode> CForwardingColladaFactory::createWindForceSceneNode(
    CColladaDatabase& db, const uint8_t* forceRecord) {
    return wrapped_->createWindForceSceneNode(db, forceRecord);
}

Ref<scene::ISceneNode> CForwardingColladaFactory::createDeflectorForceSceneNode(
    CColladaDatabase& db, const uint8_t* forceRecord) {
    return wrapped_->createDeflectorForceSceneNode(db, forceRecord);
}

Ref<scene::ISceneNode> CForwardingColladaFactory::createVortexForceSceneNode(
    CColladaDatabase& db, const uint8_t* forceRecord) {
    return wrapped_->createVortexForceSceneNode(db, forceRecord);
}

// parameterId is 16 bits wide and arrayIndex 32. Swapping them would compile but cut the index
// down: 70000 would arrive as 4464, which is 70000 minus 65536.
Ref<scene::ISceneNode> CForwardingColladaFactory::resolveMaterialLight(
    CColladaDatabase& db, video::CMaterial* material, uint16_t parameterId, uint32_t arrayIndex,
    const char* reference, CRootSceneNode* root) {
    return wrapped_->resolveMaterialLight(db, material, parameterId, arrayIndex, reference, root);
}

Ref<scene::ISceneNode> CForwardingColladaFactory::resolveMaterialRendererLight(
    CColladaDatabase& db, video::CMaterialRenderer* renderer, uint16_t parameterId,
    uint32_t arrayIndex, const char* reference, CRootSceneNode* root) {
    return wrapped_->resolveMaterialRendererLight(db, renderer, parameterId, arrayIndex, reference,
                                                  root);
}

// passDescription is an untyped, writable pointer, so its real type is an agreement between the
// caller and the wrapped factory. An override that still wants the wrapped factory notified has to
// call this version itself.
void CForwardingColladaFactory::onPassCreated(CColladaDatabase& db, const uint8_t* effectRecord,
                                              const uint8_t* techniqueRecord,
                                              const uint8_t* passRecord, void* passDescription) {
    wrapped_->onPassCreated(db, effectRecord, techniqueRecord, passRecord, passDescription);
}

bool CForwardingColladaFactory::shouldLoadReferencedAnimations() {
    return wrapped_->shouldLoadReferencedAnimations();
}

// Takes no database, so everything needed must come from animationSet and description. description
// is passed by const reference and is not copied in this layer.
Ref<scene::ISceneNodeAnimator> CForwardingColladaFactory::createAnimatorOfKind(
    IRefCounted* animationSet, const SAnimatorDescription& description) {
    return wrapped_->createAnimatorOfKind(animationSet, description);
}

}  // namespace vertix::collada
