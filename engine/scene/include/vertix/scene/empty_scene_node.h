// The simplest concrete node: a transform with children and animators and
// nothing to draw. Scenes group nodes under it; the scene manager's root is
// built on it.
#pragma once

#include "vertix/core/type_registry.h"
#include "vertix/scene/scene_node.h"

namespace vertix::scene {

class CEmptySceneNode : public ISceneNode {
public:
    // At the origin, unrotated, unscaled; a unit box around the origin.
    explicit CEmptySceneNode(int32_t id);

    void render(uint64_t data) override { (void)data; }
    const core::aabbox3df& getBoundingBox() const override { return box_; }
    uint32_t getType() const override { return kTypeEmpty; }
    Ref<ISceneNode> clone() override;
    // Answers its own id and the base node's; both are registered on the
    // first cast, so the ids follow registration order and are never fixed.
    void* getObjectOfType(core::STypeId id) override;

    // The id of ("CEmptySceneNode", instanceName): registered when absent
    // and `create` is set, else the invalid id with nothing registered.
    static core::STypeId getTypeId(core::CTypeRegistry* registry, const char* instanceName,
                                   bool create);
    // The pair's id, registering it when absent.
    static core::STypeId registerTypeId(core::CTypeRegistry* registry, const char* instanceName);

protected:
    // For derived classes such as the scene manager's root.
    CEmptySceneNode(int32_t id, const core::vector3df& position, const core::quaternion& rotation,
                    const core::vector3df& scale);

    core::aabbox3df box_{-0.5f, -0.5f, -0.5f, 0.5f, 0.5f, 0.5f};
};

}  // namespace vertix::scene
