// The root of every scene built from a binary scene file, and the registry of
// that scene while it is built: the cameras, lights, skins, morphing meshes,
// particle emitters and materials the construction operations make, one
// shared material per material record, the shared controllers by name, the
// material parameters that wait for a light, and the node aliases of the
// animation binding. When construction ends it finalises the scene (skins
// bound, camera targets and emitter sources found, transforms and box
// computed), resolves the queued light parameters and attaches the scenes of
// the file's external files with their node bindings.
//
// A root is built and finalised on one thread; its registries have no lock.
#pragma once

#include <cstdint>
#include <list>
#include <map>
#include <string>
#include <vector>

#include "vertix/collada/collada_scene_node.h"
#include "vertix/video/material.h"
#include "vertix/video/material_renderer.h"

namespace vertix::scene {
class CLightSceneNode;
class IMesh;
}  // namespace vertix::scene

namespace vertix::video {
class IVideoDriver;
}  // namespace vertix::video

namespace vertix::collada {

class CRootSceneNode;

// A skinned mesh as the root sees it: bound to the root once the scene is
// complete (its joints are found below the root).
class IRootBoundMesh : public virtual IRefCounted {
public:
    virtual void setRootNode(CRootSceneNode* root, uint32_t flags) = 0;

protected:
    ~IRootBoundMesh() override = default;
};

// A camera node as the root sees it: its record may name a target node
// ("#" and the node's UID) that the root finds once the scene is complete.
class IRootTargetedCamera {
public:
    virtual ~IRootTargetedCamera() = default;
    // The target text of the camera's record, or null / "" for none.
    virtual const char* getTargetReference() const = 0;
    virtual void setTargetNode(scene::ISceneNode* target) = 0;
};

// Moves a node by the root-motion tracks of an animator: each value a track
// gives is made into a matrix that is applied before the node's relative
// transformation. (The binding that feeds it from an animator's tracks comes
// with the animation runtime.)
class CRootMotionTarget : public IRefCounted {
public:
    explicit CRootMotionTarget(scene::ISceneNode* node);

    // The translation becomes the motion matrix's; the node's relative
    // transformation R becomes motion x R.
    virtual void setPosition(float x, float y, float z);
    // The rotation matrix of the quaternion; R becomes rotation x R.
    virtual void setRotation(float x, float y, float z, float w);

    scene::ISceneNode* getNode() const { return node_.get(); }
    const core::matrix4& getMotionMatrix() const { return motion_; }
    const core::matrix4& getRotationMatrix() const { return rotation_; }

protected:
    ~CRootMotionTarget() override;

private:
    void applyBefore(const core::matrix4& left);

    core::matrix4 motion_;
    core::matrix4 rotation_;
    Ref<scene::ISceneNode> node_;
};

// Who waits for a light: a material (kind 0) or a material renderer (kind 1).
enum ELightParameterOwner : uint32_t {
    ELPO_MATERIAL = 0,
    ELPO_MATERIAL_RENDERER = 1,
};

class CRootSceneNode : public CSceneNode, public video::IMaterialDatabase {
public:
    explicit CRootSceneNode(const CColladaDatabase& database);

    // ---- registries (each registration takes a reference)
    void registerEmitter(scene::ISceneNode* emitter);
    void registerCamera(scene::ISceneNode* camera);
    void registerMorph(scene::IMesh* mesh, const char* name);
    void registerLight(scene::ISceneNode* light);
    // Queued until finalize; bound at once after it.
    void registerSkin(IRootBoundMesh* skin);

    size_t emitterCount() const { return emitters_.size(); }
    // Counts an emitter of the scene that was not made; true for the first.
    bool noteEmitterRefused() { return refusedEmitters_++ == 0; }

    // First registered node whose UID equals `uid` ignoring ASCII case.
    scene::ISceneNode* findEmitter(const char* uid) const;
    // The emitter registered first; null when there is none.
    scene::ISceneNode* getFirstEmitter() const;
    scene::ISceneNode* findCamera(const char* uid) const;
    // First registered light whose UID equals `uid` exactly.
    scene::ISceneNode* findLight(const char* uid) const;
    scene::IMesh* findMorph(const char* name) const;
    void removeMorph(scene::IMesh* mesh);

    // ---- materials: one per material record name
    // Unlinks and releases the entry of `material` (the material detaching
    // from its database).
    void removeMaterial(video::CMaterial* material) override;
    video::CMaterial* findMaterial(const char* name) const;
    // The registered material of a record with the same name; when none and
    // a driver is given, makeMaterial.
    Ref<video::CMaterial> getMaterial(const uint8_t* materialRecord, video::IVideoDriver* driver);
    Ref<video::CMaterial> getMaterialByName(const char* name, video::IVideoDriver* driver);
    // Builds the record's material with this root and registers it.
    Ref<video::CMaterial> makeMaterial(const uint8_t* materialRecord, video::IVideoDriver* driver);
    // Registers an already made material for a record (the construction
    // operations' cache).
    void registerMaterial(const uint8_t* materialRecord, video::CMaterial* material);

    // ---- shared controllers, by name
    void registerSharedController(const char* name, IRefCounted* object);
    IRefCounted* findSharedController(const char* name) const;

    // ---- node aliases (read and emptied by the animation binding)
    struct SNodeAlias {
        std::string id;
        Ref<scene::ISceneNode> node;
    };
    void addNodeAlias(const char* id, scene::ISceneNode* node);
    std::vector<SNodeAlias>& getNodeAliases() { return aliases_; }

    void setRootMotionBinding(IRefCounted* binding) {
        rootMotionBinding_ = Ref<IRefCounted>(binding);
    }
    IRefCounted* getRootMotionBinding() const { return rootMotionBinding_.get(); }

    // ---- light parameters: queued while materials and renderers are made,
    // set once the scene's lights exist (resolveLightParameters)
    void queueLightParameter(const char* reference, video::CMaterial* owner, uint16_t parameterId,
                             uint32_t arrayIndex);
    void queueLightParameter(const char* reference, video::CMaterialRenderer* owner,
                             uint16_t parameterId, uint32_t arrayIndex);
    size_t getQueuedLightParameterCount() const { return lightQueue_.size(); }

    // ---- the end of construction, in this order
    void finalize();
    void resolveLightParameters();
    void resolveExternalBindings(video::IVideoDriver* driver, uint32_t flags);
    bool isFinalized() const { return finalized_; }

    // ---- node behaviour
    uint32_t getType() const override { return kTypeColladaRoot; }
    // The database file's name, "" without a file.
    const char* getUID() const override;
    Ref<video::CMaterial> getMaterial(uint32_t index) override;
    uint32_t getMaterialCount() const override;
    void setAutomaticCulling(uint32_t item, uint32_t mode) override;
    uint32_t getAutomaticCulling(uint32_t item) const override;
    void serializeAttributes(io::IAttributes* out,
                             io::SAttributeReadWriteOptions* options) const override;
    void* getObjectOfType(core::STypeId id) override;
    // Mode 1: the engine's animation while the node is visible; the time is
    // kept for mode 0, where the node animates its subtree itself.
    void advanceAnimation(float timeMs) override;
    // Mode 0: animates and updates the whole subtree at the last animation
    // time before it is registered; otherwise the engine's registration.
    bool registerItem(uint32_t item) override;
    // Mode 0: the visitor sees the root (item 0); otherwise nothing.
    void acceptVisitor(scene::ISceneNodeVisitor& visitor) override;
    Ref<scene::ISceneNode> clone() override;

    uint32_t getMode() const { return mode_; }
    void setMode(uint32_t mode) { mode_ = mode; }

protected:
    ~CRootSceneNode() override;

private:
    struct SMaterialEntry {
        const uint8_t* record;
        // The record's name, read once: lookups compare it.
        std::string name;
        Ref<video::CMaterial> material;
    };
    struct SMorphEntry {
        std::string name;
        Ref<scene::IMesh> mesh;
    };
    struct SLightParameter {
        ELightParameterOwner kind;
        std::string reference;
        Ref<video::CMaterial> material;
        Ref<video::CMaterialRenderer> renderer;
        uint16_t parameterId;
        uint32_t arrayIndex;
    };

    std::list<Ref<scene::ISceneNode>> emitters_;
    int64_t refusedEmitters_ = 0;
    std::list<Ref<IRootBoundMesh>> pendingSkins_;
    std::list<SMorphEntry> morphs_;
    std::list<Ref<scene::ISceneNode>> cameras_;
    std::list<SMaterialEntry> materials_;
    std::list<Ref<scene::ISceneNode>> lights_;
    std::map<std::string, Ref<IRefCounted>> sharedControllers_;
    uint32_t mode_ = 1;
    uint32_t culling_ = 0;
    float lastAnimationTime_ = 0.0f;
    std::list<SLightParameter> lightQueue_;
    Ref<IRefCounted> rootMotionBinding_;
    std::vector<SNodeAlias> aliases_;
    bool finalized_ = false;
};

}  // namespace vertix::collada
