// Cameras placed by scene files. `CCameraSceneNode` is a target-tracking
// camera set up once from a 64-byte camera record (projection, planes and the
// file's up axis); `CCameraFreeSceneNode`, the default factory's camera, also
// re-aims itself every frame along the record's local look and up directions
// as its node moves. Both hold their database, so the file stays loaded as
// long as the camera lives.
#pragma once

#include <cstdint>

#include "vertix/collada/collada_database.h"
#include "vertix/collada/collada_scene_node.h"
#include "vertix/collada/root_scene_node.h"
#include "vertix/scene/camera_scene_node.h"

namespace vertix::collada {

// Camera record fields.
constexpr uint32_t kCameraId = 0;
constexpr uint32_t kCameraProjection = 8;  // 0 perspective, else orthographic
constexpr uint32_t kCameraFovOrHalfHeight = 12;
constexpr uint32_t kCameraAspect = 16;
constexpr uint32_t kCameraNear = 20;
constexpr uint32_t kCameraFar = 24;
constexpr uint32_t kCameraUp = 28;
constexpr uint32_t kCameraLook = 40;
// Pointer to the text naming the camera's target node ('#' and its UID).
constexpr uint32_t kCameraTarget = 56;

class CCameraSceneNode : public scene::CCameraTargetTrackerSceneNode, public IRootTargetedCamera {
public:
    CCameraSceneNode(const CColladaDatabase& db, const uint8_t* record);

    const uint8_t* getRecord() const { return record_; }
    const CColladaDatabase& getDatabase() const { return database_; }
    // The object the camera owns (none after construction); derived cameras
    // keep what they need here.
    IRefCounted* getOwnedObject() const { return owned_.get(); }
    void setOwnedObject(IRefCounted* object) { owned_ = Ref<IRefCounted>(object); }

    // The record's id text.
    const char* getUID() const override;
    uint32_t getType() const override { return kTypeColladaCamera; }
    // The record's target text ('#' and a node UID), or null.
    const char* getTargetReference() const override;
    // Held as the tracked node.
    void setTargetNode(scene::ISceneNode* target) override;
    void* getObjectOfType(core::STypeId id) override;

protected:
    ~CCameraSceneNode() override;

private:
    Ref<IRefCounted> owned_;
    const char* uid_;
    CColladaDatabase database_;
    const uint8_t* record_;
};

class CCameraFreeSceneNode : public CCameraSceneNode {
public:
    CCameraFreeSceneNode(const CColladaDatabase& db, const uint8_t* record);

    // Points the up vector and the target along the record's local
    // directions under the node's absolute transformation, then registers
    // the camera for the camera pass.
    bool registerItem(uint32_t item) override;
    uint32_t getType() const override { return kTypeColladaFreeCamera; }
    void* getObjectOfType(core::STypeId id) override;

protected:
    ~CCameraFreeSceneNode() override;
};

}  // namespace vertix::collada
