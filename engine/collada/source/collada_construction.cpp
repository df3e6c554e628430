// The database's construction operations: records handed to the right
// factory operation, results wired into the root under construction.
#include <cstring>
#include <string>
#include <vector>

#include "construction_scope.h"
#include "vertix/collada/binary_resource_file_manager.h"
#include "vertix/collada/collada_coronas_scene_node.h"
#include "vertix/collada/collada_factory.h"
#include "vertix/collada/collada_mesh.h"
#include "vertix/collada/collada_particle_nodes.h"
#include "vertix/collada/root_scene_node.h"
#include "vertix/collada/scene_construction.h"
#include "vertix/logger.h"
#include "vertix/scene/mesh.h"
#include "vertix/scene/scene_node_animator.h"
#include "vertix/video/material.h"
#include "vertix/video/material_renderer.h"
#include "vertix/video/texture.h"

namespace vertix::collada {

namespace {

// Controller kinds.
constexpr uint32_t kConstructSkin = 0;
constexpr uint32_t kConstructMorph = 1;
// Leads to an object kept by the root and not to a mesh, so constructController returns null for
// this kind even when it succeeds.
constexpr uint32_t kConstructShared = 3;
// Force record: the type byte.
constexpr uint32_t kConstructForceType = 16;
// The buffer parameters of a morph's index buffer.
constexpr SBufferCreationParams kMorphIndexParams{9, 2, 0};

// The text after the first character of a URL ('#'); the text itself when
// it does not start with '#'.
const char* constructionUrlId(const char* url) {
    // "#body" gives "body" and "body" stays as it is. The result points into the given text, so it
    // is valid only as long as that text is.
    if (url == nullptr) {
        return nullptr;
    }
    return url[0] == '#' ? url + 1 : url;
}

// Record fields are read through memcpy, so their alignment does not matter. The caller has to
// make sure that four bytes are there.
uint32_t constructionU32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, sizeof(v));
    return v;
}

int32_t constructionI32(const uint8_t* p) {
    int32_t v;
    std::memcpy(&v, p, sizeof(v));
    return v;
}

// The root's material for a bound-material entry: the local record at the
// entry's index, or the named record of another file. A record of another
// file is made into a material through that file's own database (its
// offsets are checked against its own image), and the file is held for the
// rest of the construction.
Ref<video::CMaterial> boundMaterial(CColladaDatabase& db, video::IVideoDriver* driver,
                                    const uint8_t* entry, CRootSceneNode* root,
                                    CConstructionScope& scope) {
    // The root is where materials are looked up and registered, so without one no material can be
    // bound.
    if (root == nullptr) {
        return nullptr;
    }
    const char* file = imageText(db, entry + kBoundMaterialFile);
    if (file == nullptr) {
        const uint8_t* record = db.getMaterial(constructionI32(entry + kBoundMaterialIndex));
        return record ? root->getMaterial(record, driver) : nullptr;
    }
    // Without a file manager a material of another file cannot be reached, and the entry yields no
    // material.
    CBinaryResourceFileManager* manager = CBinaryResourceFileManager::getInstance();
    if (manager == nullptr) {
        return nullptr;
    }
    Ref<CBinaryResourceFile> other = manager->loadRelative(db, file, kLoadDefault);
    if (!other) {
        return nullptr;
    }
    // From here on the file is used through this database, and the local reference to it is no
    // longer needed.
    CColladaDatabase otherDb(other.get(), db.getFactory());
    other.reset();
    // The URL text is read from the instance's own database, but the name is searched for in the
    // other file.
    const uint8_t* record =
        otherDb.findMaterial(constructionUrlId(imageText(db, entry + kBoundMaterialUrl)));
    if (record == nullptr) {
        return nullptr;
    }
    // Has to happen before this function returns: otherDb is a local object, and both the record
    // pointer used as the key below and the material made from it refer to the other file.
    scope.keep(otherDb);
    // The root is asked first, without a driver, so that several entries naming the same record
    // share one material. Only when it has none is one built through otherDb.
    if (Ref<video::CMaterial> shared = root->getMaterial(record, nullptr)) {
        return shared;
    }
    Ref<video::CMaterial> material = constructMaterial(otherDb, driver, record, root);
    if (material) {
        // Registered under the address of the record, the same key as in the lookup above.
        root->registerMaterial(record, material.get());
    }
    return material;
}

STable constructionBoundMaterials(const CColladaDatabase& db, const uint8_t* instance) {
    // The instance stores the number of bound materials and the reference to them in separate
    // fields, and both are needed to get a checked table.
    return db.getTableAt(instance + kInstanceMaterialCount, instance + kInstanceMaterials,
                         kBoundMaterialSize);
}

}  // namespace

// Construction here goes through this choice, so a factory attached to the database replaces the
// default one for every kind of object it makes.
CColladaFactory& factoryOf(const CColladaDatabase& db) {
    CColladaFactory* factory = db.getFactory();
    return factory != nullptr ? *factory : CColladaFactory::getDefault();
}

// ---- material renderers and materials

Ref<video::CMaterialRenderer> constructMaterialRendererByIndex(CColladaDatabase& db,
                                                               video::IVideoDriver* driver,
                                                               int32_t effectIndex,
                                                               CRootSceneNode* root) {
    // An index without an effect is not an error at this point: the factory is called with a null
    // record and an empty name and decides what to return.
    const uint8_t* effect = db.getEffect(effectIndex);
    const char* name = effect ? imageText(db, effect) : nullptr;
    return factoryOf(db).createMaterialRenderer(db, driver, effect, name ? name : "", db.getName(),
                                                root);
}

Ref<video::CMaterialRenderer> constructMaterialRendererFromRecord(CColladaDatabase& db,
                                                                  video::IVideoDriver* driver,
                                                                  const uint8_t* effectRecord,
                                                                  CRootSceneNode* root) {
    // Does the same as the version by index for a caller that already has the record. The effect's
    // name is read from the start of that record.
    const char* name = effectRecord ? imageText(db, effectRecord) : nullptr;
    return factoryOf(db).createMaterialRenderer(db, driver, effectRecord, name ? name : "",
                                                db.getName(), root);
}

Ref<video::CMaterialRenderer> constructMaterialRenderer(CColladaDatabase& db,
                                                        video::IVideoDriver* driver,
                                                        const char* effectName,
                                                        CRootSceneNode* root) {
    // A missing name and an unknown name are treated alike: both are logged, and the factory is
    // then asked for a renderer with a null effect, so the caller still gets whatever it makes for
    // that case.
    const uint8_t* effect = effectName ? db.findEffect(effectName) : nullptr;
    if (effect == nullptr) {
        logf(3, "Effect \"%s\" not found in databease \"%s\", using pink wireframe.",
             effectName ? effectName : "", db.getName());
        return factoryOf(db).createMaterialRenderer(db, driver, nullptr, "", db.getName(), root);
    }
    return factoryOf(db).createMaterialRenderer(db, driver, effect, effectName, db.getName(), root);
}

Ref<video::CMaterial> constructMaterialByIndex(CColladaDatabase& db, video::IVideoDriver* driver,
                                               int32_t materialIndex, CRootSceneNode* root) {
    return constructMaterial(db, driver, db.getMaterial(materialIndex), root);
}

Ref<video::CMaterial> constructMaterial(CColladaDatabase& db, video::IVideoDriver* driver,
                                        const uint8_t* materialRecord, CRootSceneNode* root) {
    // Covers an index that constructMaterialByIndex could not resolve, so the factory is not
    // called with a null material record.
    if (materialRecord == nullptr) {
        return nullptr;
    }
    return factoryOf(db).createMaterial(db, driver, materialRecord, root);
}

// ---- images

Ref<video::ITexture> getTexture(CColladaDatabase& db, video::IVideoDriver* driver,
                                const uint8_t* imageRecord) {
    if (imageRecord == nullptr) {
        return nullptr;
    }
    // The texture manager keeps the textures by name, so a texture made
    // earlier from this record comes back from it.
    return factoryOf(db).createTexture(db, driver, imageRecord);
}

// With null slots the images are only created, which leaves them to the texture manager. Otherwise
// the array must have room for getImageCount() entries.
void loadImages(CColladaDatabase& db, video::IVideoDriver* driver, Ref<video::ITexture>* slots) {
    const int32_t count = db.getImageCount();
    for (int32_t i = 0; i < count; ++i) {
        Ref<video::ITexture> texture = getTexture(db, driver, db.getImageRecord(i));
        if (slots != nullptr) {
            // A failed image still fills its slot, with null, so slot numbers and image numbers
            // stay the same.
            slots[i] = texture;
        }
    }
}

// ---- lights and geometry

Ref<scene::ISceneNode> constructLight(CColladaDatabase& db, const char* name,
                                      CRootSceneNode* root) {
    const uint8_t* record = name ? db.findLight(name) : nullptr;
    if (record == nullptr) {
        return nullptr;
    }
    Ref<scene::ISceneNode> light = factoryOf(db).createLightSceneNode(db, record);
    // The root learns of the light only after the factory has made one, so a null is not
    // registered.
    if (light && root != nullptr) {
        root->registerLight(light.get());
    }
    return light;
}

Ref<scene::IMesh> constructGeometry(CColladaDatabase& db, video::IVideoDriver* driver,
                                    const uint8_t* geometryRecord) {
    // Only geometry of kind 0 can become a mesh. Any other kind gives null, just like a missing
    // record.
    if (geometryRecord == nullptr || constructionU32(geometryRecord + kGeometryKind) != 0) {
        return nullptr;
    }
    return factoryOf(db).createMesh(db, driver, geometryRecord);
}

Ref<scene::IMesh> constructGeometry(CColladaDatabase& db, video::IVideoDriver* driver,
                                    const char* name) {
    return constructGeometry(db, driver, name ? db.findGeometry(name) : nullptr);
}

Ref<scene::IMesh> constructGeometryFromFile(CColladaDatabase& db, video::IVideoDriver* driver,
                                            const char* path, const char* name, uint32_t flags) {
    CBinaryResourceFileManager* manager = CBinaryResourceFileManager::getInstance();
    // A missing manager, a null path and a failed load all end in the same message and a null
    // result. The path is resolved relative to the file of `db`.
    Ref<CBinaryResourceFile> file =
        manager && path ? manager->loadRelative(db, path, flags) : nullptr;
    if (!file) {
        logf(3, "database %s: geometry file not found: %s", db.getName(), path ? path : "");
        return nullptr;
    }
    // Declared before the other database, so it is destroyed after it.
    CConstructionScope scope;
    CColladaDatabase other(file.get(), db.getFactory());
    file.reset();
    Ref<scene::IMesh> mesh =
        constructGeometry(other, driver, name ? other.findGeometry(name) : nullptr);
    // Reached when the name is null or unknown, when the geometry is of another kind, or when the
    // factory made nothing. The file is then not handed to the scope.
    if (!mesh) {
        log("Geometry not found", 3);
        log(path, 3);
        log(name ? name : "", 3);
        return nullptr;
    }
    // Only a mesh that was really made needs its file for the rest of the construction.
    scope.keep(other);
    return mesh;
}

Ref<scene::IMesh> constructGeometryInstance(CColladaDatabase& db, video::IVideoDriver* driver,
                                            const uint8_t* instance, CRootSceneNode* root) {
    if (instance == nullptr) {
        return nullptr;
    }
    // Spans the whole function, so files opened for bound materials further down remain available
    // while the mesh is being completed.
    CConstructionScope scope;
    const char* file = imageText(db, instance + kInstanceFile);
    const char* name = constructionUrlId(imageText(db, instance + kInstanceUrl));
    // A file name in the instance sends the search to that file; otherwise the name is looked up
    // in this database.
    Ref<scene::IMesh> mesh = file ? constructGeometryFromFile(db, driver, file, name, 0)
                                  : constructGeometry(db, driver, name);
    if (!mesh) {
        return nullptr;
    }
    const STable materials = constructionBoundMaterials(db, instance);
    // Entry j belongs to mesh buffer j. With five entries and three buffers all five are resolved,
    // but only the first three are set on the mesh.
    for (int32_t j = 0; j < materials.count; ++j) {
        const uint8_t* entry = materials.at(j);
        Ref<video::CMaterial> material = boundMaterial(db, driver, entry, root, scope);
        Ref<video::CMaterialVertexAttributeMap> map = factoryOf(db).getVertexAttributeMap(
            db, entry, mesh.get(), material.get(), static_cast<uint32_t>(j), false);
        if (static_cast<uint32_t>(j) < mesh->getBufferCount()) {
            mesh->setMaterial(static_cast<uint32_t>(j), material, map);
        }
    }
    return mesh;
}

// ---- controllers

Ref<scene::IMesh> constructControllerByName(CColladaDatabase& db, video::IVideoDriver* driver,
                                            const char* name, CRootSceneNode* root) {
    const uint8_t* record = name ? db.findController(name) : nullptr;
    return record ? constructController(db, driver, record, root) : nullptr;
}

Ref<IRefCounted> constructSharedController(CColladaDatabase& db, const uint8_t* controllerRecord,
                                           CRootSceneNode* root) {
    if (controllerRecord == nullptr) {
        return nullptr;
    }
    // The name is the key for sharing. Without a root or a name nothing can be looked up or
    // registered, and every call makes a new object.
    const char* name = imageText(db, controllerRecord + kControllerName);
    if (root != nullptr && name != nullptr) {
        // Looked up before anything is made, so several controllers can use one object. The
        // pointer from the root is wrapped in a reference for the caller.
        if (IRefCounted* shared = root->findSharedController(name)) {
            return Ref<IRefCounted>(shared);
        }
    }
    Ref<IRefCounted> object = factoryOf(db).createSharedController(db, controllerRecord, root);
    // Registration is what lets the next call with this name find the object above.
    if (object && root != nullptr && name != nullptr) {
        root->registerSharedController(name, object.get());
    }
    return object;
}

Ref<scene::IMesh> constructController(CColladaDatabase& db, video::IVideoDriver* driver,
                                      const uint8_t* controllerRecord, CRootSceneNode* root) {
    if (controllerRecord == nullptr) {
        return nullptr;
    }
    switch (constructionU32(controllerRecord + kControllerKind)) {
        case kConstructSkin: {
            Ref<scene::IMesh> skin =
                factoryOf(db).createSkinnedMesh(db, driver, controllerRecord, root);
            // The cast gives null both for a mesh of another type and when the factory returned
            // nothing, so this one test covers both cases.
            auto* bound = dynamic_cast<IRootBoundMesh*>(skin.get());
            if (bound == nullptr) {
                // A skin without its source mesh is not usable.
                return nullptr;
            }
            if (root != nullptr) {
                // The bound interface is registered and not the plain mesh, because the root deals
                // with skins through IRootBoundMesh.
                root->registerSkin(bound);
            }
            return skin;
        }
        case kConstructMorph: {
            Ref<scene::IMesh> morph =
                factoryOf(db).createMorphingMesh(db, driver, controllerRecord, root);
            // A morph without a name is registered as well, under an empty text.
            if (morph && root != nullptr) {
                const char* name = imageText(db, controllerRecord + kControllerName);
                root->registerMorph(morph.get(), name ? name : "");
            }
            return morph;
        }
        case kConstructShared:
            // The root keeps the object; nothing is placed in the scene.
            constructSharedController(db, controllerRecord, root);
            return nullptr;
        // An unknown kind looks to the caller like a controller that was not found.
        default:
            return nullptr;
    }
}

Ref<scene::IMesh> constructControllerInstance(CColladaDatabase& db, video::IVideoDriver* driver,
                                              const uint8_t* instance, CRootSceneNode* root) {
    if (instance == nullptr) {
        return nullptr;
    }
    CConstructionScope scope;
    // The controller is looked up in this database only; the instance's file field, which geometry
    // instances use, is not read here.
    const uint8_t* record =
        db.findController(constructionUrlId(imageText(db, instance + kInstanceUrl)));
    Ref<scene::IMesh> object = record ? constructController(db, driver, record, root) : nullptr;
    if (!object) {
        return nullptr;
    }
    const STable materials = constructionBoundMaterials(db, instance);
    const uint32_t bufferCount = object->getBufferCount();
    // First pass: materials are set without attribute maps, because the buffers are prepared only
    // afterwards. The double limit handles an instance with more entries than the mesh has buffers
    // as well as one with fewer.
    for (int32_t j = 0; j < materials.count && static_cast<uint32_t>(j) < bufferCount; ++j) {
        Ref<video::CMaterial> material = boundMaterial(db, driver, materials.at(j), root, scope);
        object->setMaterial(static_cast<uint32_t>(j), material, nullptr);
    }
    CColladaFactory& factory = factoryOf(db);
    // The factory's queries take the record as a typed structure. It is the same memory, so the
    // pointer is valid only while the database's image is.
    const auto* controller = reinterpret_cast<const SControllerRecord*>(record);
    const SBufferCreationParams vertexParams = factory.getVertexBufferParams(db, controller);
    const SBufferCreationParams indexParams = factory.getIndexBufferParams(db, controller);
    const bool sharing = factory.isSharingProcessBuffer(db, controller);
    const uint32_t kind = constructionU32(record + kControllerKind);
    // A mesh from the factory that does not implement IColladaMesh skips the preparation and still
    // gets its attribute maps.
    if (auto* mesh = dynamic_cast<IColladaMesh*>(object.get())) {
        if (kind == kConstructSkin || kind == 2) {
            mesh->prepareBuffers(driver, sharing, vertexParams, indexParams);
        } else if (kind == kConstructMorph) {
            // A morph uses the fixed index parameters defined above and ignores those the factory
            // returned; its vertex parameters still come from the factory.
            mesh->prepareBuffers(driver, sharing, vertexParams, kMorphIndexParams);
        }
    }
    // Second pass: the attribute maps are requested only now, after prepareBuffers, so that the
    // factory sees the mesh with its buffers in place. Moving this into the first loop would ask
    // for them too early.
    for (int32_t j = 0; j < materials.count && static_cast<uint32_t>(j) < bufferCount; ++j) {
        // Read back from the mesh, so boundMaterial does not have to resolve the entry, and
        // possibly open another file, a second time.
        Ref<video::CMaterial> material = object->getMaterial(static_cast<uint32_t>(j));
        Ref<video::CMaterialVertexAttributeMap> map = factory.getVertexAttributeMap(
            db, materials.at(j), object.get(), material.get(), static_cast<uint32_t>(j), false);
        object->setMaterial(static_cast<uint32_t>(j), material, map);
    }
    return object;
}

// ---- other node kinds

Ref<scene::ISceneNode> constructCoronas(CColladaDatabase& db, const uint8_t* instance,
                                        video::IVideoDriver* driver, CRootSceneNode* root) {
    if (instance == nullptr) {
        return nullptr;
    }
    const char* name = constructionUrlId(imageText(db, instance + kInstanceUrl));
    const STable coronas = db.getTable(kRootCoronas, kCoronasRecordSize);
    // Searches in table order, and the first record with the name decides. A null name ends the
    // loop before its first pass.
    for (int32_t i = 0; i < coronas.count && name != nullptr; ++i) {
        if (!db.nameMatches(coronas.at(i), name)) {
            continue;
        }
        Ref<scene::ISceneNode> node =
            factoryOf(db).createCoronasSceneNode(db, driver, coronas.at(i), root);
        // One material per bound material: the last one wins.
        auto* corona = node ? static_cast<CCoronasSceneNode*>(node->getObjectOfType(
                                  core::registerTypeName("collada::CCoronasSceneNode")))
                            : nullptr;
        const STable materials = constructionBoundMaterials(db, instance);
        // If the factory returned nothing or a node of another type, `corona` is null and the loop
        // is skipped, but the node is still returned.
        for (int32_t j = 0; corona != nullptr && j < materials.count; ++j) {
            // Only the local index is read from each entry, so these materials come from this
            // database, whereas boundMaterial also follows a file name.
            const uint8_t* record =
                db.getMaterial(constructionI32(materials.at(j) + kBoundMaterialIndex));
            corona->setMaterial(record, driver);
        }
        return node;
    }
    return nullptr;
}

Ref<scene::ISceneNode> constructParticleSystem(CColladaDatabase& db, const uint8_t* instance,
                                               video::IVideoDriver* driver, CRootSceneNode* root) {
    if (instance == nullptr) {
        return nullptr;
    }
    const char* name = constructionUrlId(imageText(db, instance + kInstanceUrl));
    const STable emitters = db.getTable(kRootParticleEmitters, kParticleEmitterRecordSize);
    // The lookup works as for coronas: the first emitter with the name is used, and a null name
    // finds none.
    for (int32_t i = 0; i < emitters.count && name != nullptr; ++i) {
        if (db.nameMatches(emitters.at(i), name)) {
            // The instance's force-name list sits where other mesh instances
            // keep their visible word.
            Ref<scene::ISceneNode> node = factoryOf(db).createParticleSystemEmitterSceneNode(
                db, driver, emitters.at(i), instance + kEmitterInstanceForceNames, root);
            // Each bound material gets a material of its own (the last one
            // stays): a particle system changes its material's parameters.
            IParticleEmitterSceneNode* emitter = IParticleEmitterSceneNode::from(node.get());
            const STable materials = constructionBoundMaterials(db, instance);
            // The root makes the materials, so without one the emitter keeps what the factory gave
            // it.
            for (int32_t j = 0; emitter != nullptr && root != nullptr && j < materials.count; ++j) {
                const int32_t index = constructionI32(materials.at(j) + kBoundMaterialIndex);
                // An index of -1 stands for no material. The entry is skipped, and a material set
                // by an earlier entry stays.
                const uint8_t* record = index != -1 ? db.getMaterial(index) : nullptr;
                if (record != nullptr) {
                    // makeMaterial is used here and not getMaterial, which would be the shared
                    // one. The reference it returns ends with this statement.
                    emitter->setEmitterMaterial(root->makeMaterial(record, driver).get());
                }
            }
            return node;
        }
    }
    return nullptr;
}

Ref<scene::ISceneNode> constructForce(CColladaDatabase& db, const char* name) {
    const STable forces = db.getTable(kRootForces, kForceRecordSize);
    for (int32_t i = 0; i < forces.count && name != nullptr; ++i) {
        const uint8_t* record = forces.at(i);
        if (!db.nameMatches(record, name)) {
            continue;
        }
        CColladaFactory& factory = factoryOf(db);
        // The type is a single byte, not a 32-bit word like the controller and geometry kinds. An
        // unknown type returns null at once, without looking for a later record of the same name.
        switch (record[kConstructForceType]) {
            case 0:
                return factory.createGravityForceSceneNode(db, record);
            case 1:
                return factory.createWindForceSceneNode(db, record);
            case 2:
                return factory.createDeflectorForceSceneNode(db, record);
            case 3:
                return factory.createVortexForceSceneNode(db, record);
            default:
                return nullptr;
        }
    }
    return nullptr;
}

// ---- animators

Ref<scene::ISceneNodeAnimator> constructAnimator(CColladaDatabase& db) {
    return db.constructAnimator();
}

Ref<scene::ISceneNodeAnimator> constructAnimatorFromFile(const char* path,
                                                         CColladaFactory* factory) {
    CBinaryResourceFileManager* manager = CBinaryResourceFileManager::getInstance();
    // The path is passed to load() as it is, since there is no database here whose file it could
    // be relative to.
    Ref<CBinaryResourceFile> file = manager && path ? manager->load(path, kLoadDefault) : nullptr;
    if (!file) {
        return nullptr;
    }
    // This database exists only for the length of the call, so the animator is handed back after
    // the local object is gone.
    CColladaDatabase db(file.get(), factory);
    file.reset();
    return constructAnimator(db);
}

}  // namespace vertix::collada
