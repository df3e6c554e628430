// Places a dynamic light in the scene graph. The node owns its light and lends
// it the node's absolute transformation, so the light moves with the node. It
// gives the light a box and a culling mode from its type and radius,
// registers itself in the scene manager's light pass when the culler lets it
// through, and adds its light to the video driver's dynamic lights when that
// pass is drawn.
#pragma once

#include <cstdint>

#include "vertix/scene/scene_node.h"
#include "vertix/video/light.h"

namespace vertix::scene {

inline constexpr uint32_t kTypeLight = makeTypeCode('l', 'g', 'h', 't');

class CLightSceneNode : public ISceneNode {
public:
    // Id -1 at the origin, with a new light of default values.
    CLightSceneNode();

    video::CLight* getLight() const { return light_.get(); }

    // Box and culling from the light's current type and radius.
    void updateLightBoundingBox();

    // Adds the light to the driver's dynamic lights.
    void render(uint64_t data) override;
    // One entry in the light pass. Always true.
    bool registerItem(uint32_t item) override;
    // Recomputed first when the light's type changed since the last time.
    const core::aabbox3df& getBoundingBox() const override;
    void acceptVisitor(ISceneNodeVisitor& visitor) override;
    void setAutomaticCulling(uint32_t item, uint32_t mode) override;
    uint32_t getAutomaticCulling(uint32_t item) const override;
    uint32_t getType() const override { return kTypeLight; }
    // The node's attributes, then the group "Light" with the light's.
    void serializeAttributes(io::IAttributes* out,
                             io::SAttributeReadWriteOptions* options) const override;
    void deserializeAttributes(io::IAttributes* in,
                               io::SAttributeReadWriteOptions* options) override;
    Ref<ISceneNode> clone() override;
    void* getObjectOfType(core::STypeId id) override;

protected:
    // For derived nodes that supply their own construction data.
    CLightSceneNode(int32_t id, const core::vector3df& position, const core::quaternion& rotation,
                    const core::vector3df& scale);
    // The copy behind clone(): a copy of the light bound to the new node.
    explicit CLightSceneNode(CLightSceneNode& source);
    // A light still held elsewhere keeps the node's last placement.
    ~CLightSceneNode() override;

private:
    void bindLight(Ref<video::CLight> light, core::CMatrix4<float>** slot);

    Ref<video::CLight> light_;
    // The light's pointer to its matrix, aimed at our absolute transformation.
    core::CMatrix4<float>** lightMatrix_ = nullptr;
    int32_t cachedLightType_ = -1;
    core::aabbox3df box_;
    uint32_t automaticCulling_ = 0;
};

}  // namespace vertix::scene
