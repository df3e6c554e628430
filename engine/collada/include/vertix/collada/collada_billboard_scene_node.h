// A collada node that turns its content towards the active camera: either
// about one fixed axis (axial) or by aligning a whole local frame with the
// camera (full facing). It draws nothing itself; its children are drawn with
// the turned transformation. Its boxes ignore the camera: the local box is
// widened to cover every turn, and the world box uses the parent's matrix.
#pragma once

#include <cstdint>

#include "vertix/collada/collada_scene_node.h"

namespace vertix::collada {

// The billboard data a node record's +88 offset leads to (the part read).
inline constexpr uint32_t kBillboardDataSize = 32;
inline constexpr int32_t kBillboardAxial = 2;
inline constexpr int32_t kBillboardFaceCameraAxes = 2;

struct SBillboardSettings {
    // 2 = turn about the up axis; anything else = full facing.
    int32_t mode = 0;
    // 2 = face the camera's view plane; anything else = face its position.
    int32_t facing = 0;
    // The local direction turned towards the camera, in the parent's space.
    core::vector3df front{0.0f, 0.0f, 1.0f};
    // The axis of the axial mode, in the parent's space.
    core::vector3df up{0.0f, 1.0f, 0.0f};
};

class CBillboardSceneNode : public CSceneNode {
public:
    // `nodeRecord` must carry billboard data the database can resolve (the
    // factory checks); without it the node keeps the default settings.
    CBillboardSceneNode(const CColladaDatabase& database, const uint8_t* nodeRecord);

    // Reads the billboard data of a node record; false when the record has
    // none or it does not lie whole in the image.
    static bool readSettings(const CColladaDatabase& database, const uint8_t* nodeRecord,
                             SBillboardSettings& out);

    const SBillboardSettings& getSettings() const { return settings_; }

    // The camera-facing transform; the plain node's without a parent, scene
    // manager or active camera. Always true otherwise (the camera may move).
    bool recomputeAbsoluteTransform() override;
    // The local box moved by the parent's transformation only.
    const core::aabbox3df& getWorldBoundingBox() override;
    uint32_t getType() const override { return kTypeColladaBillboard; }
    void* getObjectOfType(core::STypeId id) override;
    void recalculateBoundingBox() override;

    // The facing rotation (3x3 in a 4x4) for a billboard at `position` whose
    // parent has matrix `parent`, seen from `eye` through `view`.
    static core::matrix4 computeRotation(const SBillboardSettings& settings,
                                         const core::matrix4& parent,
                                         const core::vector3df& position,
                                         const core::vector3df& eye, const core::matrix4& view);

protected:
    ~CBillboardSceneNode() override;

private:
    SBillboardSettings settings_;
};

}  // namespace vertix::collada
