/*
 * Scene nodes that draw a mesh through the scene manager's render passes. registerItem queues
 * entries for each mesh buffer, tagged with the buffer's index plus one, and render reads such a
 * tag as its data argument and draws that one buffer with its material. A second class in the
 * chain keeps itself listed as a driver listener with the manager it currently belongs to. Type
 * queries climb from the derived class to its base until an id matches.
 */
#include "vertix/scene/mesh_scene_node.h"

#include "vertix/scene/scene_culler.h"
#include "vertix/scene/scene_manager.h"
#include "vertix/video/video_driver.h"

namespace vertix::scene {

// ---- IMeshSceneNode ----

void IMeshSceneNode::acceptVisitor(ISceneNodeVisitor& visitor) {
    visitor.visit(this, 0);
}

void IMeshSceneNode::setRendersIntoTargetPasses(bool value) {
    setFlag(ESNF_RENDERS_INTO_TARGETS, value);
}

bool IMeshSceneNode::getRendersIntoTargetPasses() const {
    return (getFlags() & ESNF_RENDERS_INTO_TARGETS) != 0;
}

void* IMeshSceneNode::getObjectOfType(core::STypeId id) {
    static const core::STypeId own = core::registerTypeName("IMeshSceneNode");
    // The void pointer carries the ISceneNode address, which may differ from this under multiple
    // inheritance, so a caller has to cast it back to ISceneNode first.
    return id == own ? static_cast<ISceneNode*>(this) : ISceneNode::getObjectOfType(id);
}

// ---- IRegistrableMeshSceneNode ----

IRegistrableMeshSceneNode::~IRegistrableMeshSceneNode() {
    // The manager holds this node as a listener, so it must be unregistered before the object goes
    // away.
    if (registeredManager_ != nullptr) {
        registeredManager_->unregisterDriverListener(this);
        registeredManager_ = nullptr;
    }
}

void IRegistrableMeshSceneNode::onSceneManagerChanged(CSceneManager* manager) {
    (void)manager;
    // The old manager is released before the new one is stored, because registeredManager_ is the
    // sole record of where this node is listed.
    if (registeredManager_ != nullptr) {
        registeredManager_->unregisterDriverListener(this);
    }
    registeredManager_ = getSceneManager();
    if (registeredManager_ != nullptr) {
        registeredManager_->registerDriverListener(this);
    }
}

void* IRegistrableMeshSceneNode::getObjectOfType(core::STypeId id) {
    static const core::STypeId own = core::registerTypeName("IRegistrableMeshSceneNode");
    return id == own ? static_cast<ISceneNode*>(this) : IMeshSceneNode::getObjectOfType(id);
}

// ---- CMeshSceneNode ----

CMeshSceneNode::CMeshSceneNode(IMesh* mesh, int32_t id, const core::vector3df& position,
                               const core::quaternion& rotation, const core::vector3df& scale)
    : IMeshSceneNode(id, position, rotation, scale), mesh_(mesh) {
    // The class-qualified call names this class's own version; virtual dispatch would not reach a
    // further derived class from a constructor anyway.
    CMeshSceneNode::setAutomaticCulling(0, EAC_FRUSTUM_BOX);
}

void CMeshSceneNode::render(uint64_t data) {
    CSceneManager* manager = getSceneManager();
    video::IVideoDriver* driver = manager != nullptr ? manager->getVideoDriver() : nullptr;
    // Valid data runs from 1 to the buffer count, so zero and anything above the count draw
    // nothing.
    if (driver == nullptr || mesh_ == nullptr || data == 0 || data > mesh_->getBufferCount()) {
        return;
    }
    driver->setTransform(video::ETS_WORLD, getAbsoluteMatrix(), getWorldBoundingBox(), 0);
    // Undoes the plus one from registerItem: data 3 draws buffer 2.
    const uint32_t index = static_cast<uint32_t>(data - 1);
    Ref<CMeshBuffer> buffer = mesh_->getBuffer(index);
    if (buffer == nullptr || buffer->streams == nullptr) {
        return;
    }
    Ref<video::CMaterial> material = mesh_->getMaterial(index);
    Ref<video::CMaterialVertexAttributeMap> map = mesh_->getVertexAttributeMap(index);
    driver->setMaterial(material, map.get());
    const video::CPrimitiveStream primitives = buffer->getPrimitiveStream();
    // A count of zero means plain drawing, not zero instances.
    if (instanceCount_ != 0) {
        driver->drawPrimitivesInstanced(buffer->streams.get(), primitives, instanceCount_);
    } else {
        driver->drawPrimitives(buffer->streams.get(), primitives);
    }
}

bool CMeshSceneNode::registerItem(uint32_t item) {
    (void)item;
    CSceneManager* manager = getSceneManager();
    if (mesh_ == nullptr || manager == nullptr) {
        return true;
    }
    // Entries go to the manager's registration target, which need not be the manager the node
    // belongs to.
    CSceneManager* target = manager->getRegistrationTarget();
    const bool targets = (getFlags() & ESNF_RENDERS_INTO_TARGETS) != 0;
    const uint32_t count = mesh_->getBufferCount();
    for (uint32_t i = 0; i < count; ++i) {
        const Ref<video::CMaterial> material = mesh_->getMaterial(i);
        // The tag i + 1 keeps zero free, since render rejects it; a mesh with three buffers yields
        // tags 1, 2 and 3.
        target->addToRenderPass(this, nullptr, material, i + 1, ESNRP_AUTOMATIC, nullptr,
                                kNodeRenderingLayer);
        // With the flag set, each buffer is queued a second time under the same tag, so render
        // treats both entries alike.
        if (targets) {
            target->addToRenderPass(this, nullptr, material, i + 1, ESNRP_RENDER_TARGET, nullptr,
                                    kNodeRenderingLayer);
        }
    }
    return true;
}

const core::aabbox3df& CMeshSceneNode::getBoundingBox() const {
    // A node without a mesh has nothing to show: an empty box.
    static const core::aabbox3df empty;
    return mesh_ != nullptr ? mesh_->getBoundingBox() : empty;
}

Ref<video::CMaterial> CMeshSceneNode::getMaterial(uint32_t index) {
    return mesh_ != nullptr ? mesh_->getMaterial(index) : nullptr;
}

uint32_t CMeshSceneNode::getMaterialCount() const {
    return mesh_ != nullptr ? mesh_->getBufferCount() : 0;
}

void CMeshSceneNode::setAutomaticCulling(uint32_t item, uint32_t mode) {
    (void)item;
    automaticCulling_ = mode;
}

uint32_t CMeshSceneNode::getAutomaticCulling(uint32_t item) const {
    (void)item;
    return automaticCulling_;
}

// The copy gets a clone of the mesh, or no mesh if there is none here; the constructor takes the
// id and transform, and copyMembersFrom runs last, on the finished object.
Ref<ISceneNode> CMeshSceneNode::clone() {
    Ref<IMesh> mesh = mesh_ != nullptr ? mesh_->clone() : nullptr;
    Ref<CMeshSceneNode> copy(
        new CMeshSceneNode(mesh.get(), getID(), getPosition(), getRotation(), getScale()));
    copy->copyMembersFrom(this);
    return copy;
}

void* CMeshSceneNode::getObjectOfType(core::STypeId id) {
    static const core::STypeId own = core::registerTypeName("CMeshSceneNode");
    return id == own ? static_cast<ISceneNode*>(this) : IMeshSceneNode::getObjectOfType(id);
}

void CMeshSceneNode::setMesh(IMesh* mesh) {
    mesh_ = mesh;
}

}  // namespace vertix::scene
