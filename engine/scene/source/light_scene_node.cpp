/*
 * Places a light in the scene graph and hands it to the video driver in the light pass. The light
 * reads its placement straight from the node's absolute transformation through a pointer slot, so
 * a moved node needs no copying step. Bounding box and culling mode follow from the light's type
 * and radius and are refreshed when a changed type is noticed. The destructor has to cut the link
 * again, since the light is reference counted and may live longer than the node.
 */
#include "vertix/scene/light_scene_node.h"

#include <limits>

#include "vertix/scene/scene_culler.h"
#include "vertix/scene/scene_manager.h"
#include "vertix/video/material.h"
#include "vertix/video/video_driver.h"

namespace vertix::scene {

CLightSceneNode::CLightSceneNode()
    : CLightSceneNode(-1, core::vector3df(0.0f, 0.0f, 0.0f), core::quaternion(),
                      core::vector3df(1.0f, 1.0f, 1.0f)) {}

CLightSceneNode::CLightSceneNode(int32_t id, const core::vector3df& position,
                                 const core::quaternion& rotation, const core::vector3df& scale)
    : ISceneNode(id, position, rotation, scale) {
    core::CMatrix4<float>** slot = nullptr;
    Ref<video::CLight> light = video::CLight::create(&slot);
    bindLight(std::move(light), slot);
    updateLightBoundingBox();
}

CLightSceneNode::CLightSceneNode(CLightSceneNode& source)
    : ISceneNode(source.getID(), source.getPosition(), source.getRotation(), source.getScale()) {
    core::CMatrix4<float>** slot = nullptr;
    // The light is cloned, not shared, because its slot can point to one node's matrix at a time.
    Ref<video::CLight> light = source.light_->clone(&slot);
    bindLight(std::move(light), slot);
    cachedLightType_ = source.cachedLightType_;
    box_ = source.box_;
    automaticCulling_ = source.automaticCulling_;
    copyMembersFrom(&source);
}

CLightSceneNode::~CLightSceneNode() {
    // A light that outlives the node (a material or the driver holds it)
    // must not keep pointing into the node: it gets its own copy of the last
    // placement.
    if (light_->getReferenceCount() > 1 && light_->isBorrowed()) {
        light_->adoptTransformation(absoluteTransformation_);
    } else if (lightMatrix_ != nullptr) {
        *lightMatrix_ = nullptr;
    }
    // light_ is released only after this body, so the slot could still be written through above.
    lightMatrix_ = nullptr;
}

void CLightSceneNode::bindLight(Ref<video::CLight> light, core::CMatrix4<float>** slot) {
    light_ = std::move(light);
    // The slot is written again by the destructor, so light_ must keep the matching light until
    // then; replace the two together.
    lightMatrix_ = slot;
    if (lightMatrix_ != nullptr) {
        *lightMatrix_ = &absoluteTransformation_;
    }
}

void CLightSceneNode::updateLightBoundingBox() {
    const int32_t type = light_->type;
    if (type == video::ELT_POINT || type == video::ELT_SPOT) {
        const float r = light_->radius;
        // The largest float marks an unlimited reach. It is tested first because squaring it would
        // overflow to infinity; the old box stays, but culling no longer uses it.
        if (r == std::numeric_limits<float>::max()) {
            setAutomaticCulling(0, EAC_OFF);
        } else {
            // Half-extent r squared over two, as the light's reach is measured.
            const float h = r * r / 2.0f;
            // A radius of 4 gives h = 8, so the box runs from -8 to 8 on each axis around the
            // node's origin.
            box_ = core::aabbox3df(-h, -h, -h, h, h, h);
            setAutomaticCulling(0, EAC_BOX);
        }
    } else if (type == video::ELT_DIRECTIONAL) {
        // A directional light reaches everywhere and has no extent of its own, so culling must be
        // off or the empty box could hide it.
        box_ = core::aabbox3df(0, 0, 0, 0, 0, 0);
        setAutomaticCulling(0, EAC_OFF);
    }
    // Recorded for types without a branch above too, otherwise getBoundingBox would call this
    // again on each query.
    cachedLightType_ = type;
}

void CLightSceneNode::render(uint64_t data) {
    (void)data;
    CSceneManager* manager = getSceneManager();
    video::IVideoDriver* driver = manager != nullptr ? manager->getVideoDriver() : nullptr;
    if (driver != nullptr) {
        driver->addDynamicLight(light_.get());
    }
}

bool CLightSceneNode::registerItem(uint32_t item) {
    (void)item;
    CSceneManager* manager = getSceneManager();
    if (manager != nullptr) {
        // Registration only queues the node; the light reaches the driver when render is called
        // for it.
        manager->getRegistrationTarget()->addToRenderPass(this, nullptr, nullptr, 0, ESNRP_LIGHT,
                                                          nullptr, kNodeRenderingLayer);
    }
    return true;
}

const core::aabbox3df& CLightSceneNode::getBoundingBox() const {
    if (light_->type != cachedLightType_) {
        // The box follows the light's type lazily; the culling mode with it.
        const_cast<CLightSceneNode*>(this)->updateLightBoundingBox();
    }
    return box_;
}

void CLightSceneNode::acceptVisitor(ISceneNodeVisitor& visitor) {
    visitor.visit(this, 0);
}

void CLightSceneNode::setAutomaticCulling(uint32_t item, uint32_t mode) {
    (void)item;
    automaticCulling_ = mode;
}

uint32_t CLightSceneNode::getAutomaticCulling(uint32_t item) const {
    (void)item;
    return automaticCulling_;
}

void CLightSceneNode::serializeAttributes(io::IAttributes* out,
                                          io::SAttributeReadWriteOptions* options) const {
    if (out == nullptr) {
        return;
    }
    ISceneNode::serializeAttributes(out, options);
    out->beginGroup("Light");
    light_->serializeAttributes(out, options);
    out->endGroup();
}

void CLightSceneNode::deserializeAttributes(io::IAttributes* in,
                                            io::SAttributeReadWriteOptions* options) {
    if (in == nullptr) {
        return;
    }
    ISceneNode::deserializeAttributes(in, options);
    in->beginGroup("Light");
    // If this changes the light's type, the next getBoundingBox call notices the mismatch and
    // rebuilds the box.
    light_->deserializeAttributes(in, options);
    in->endGroup();
}

Ref<ISceneNode> CLightSceneNode::clone() {
    return Ref<ISceneNode>(new CLightSceneNode(*this));
}

void* CLightSceneNode::getObjectOfType(core::STypeId id) {
    static const core::STypeId own = core::registerTypeName("CLightSceneNode");
    // The address is that of the ISceneNode base, so a caller must cast the void pointer back to
    // ISceneNode first.
    return id == own ? static_cast<ISceneNode*>(this) : ISceneNode::getObjectOfType(id);
}

}  // namespace vertix::scene
