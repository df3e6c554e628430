/*
 * Places a collada mesh in the scene and draws it buffer by buffer. registerItem queues each
 * drawable buffer under its index plus one, and render later receives that number, turns it back
 * into an index and brackets the draw with the mesh's beginBuffer and endBuffer. Draws asked for
 * on another thread pass through a task that render waits for. The world box is cached and rebuilt
 * while its dirty flag is set, either by the base class or from the vertices themselves.
 */
#include "vertix/collada/collada_mesh_scene_node.h"

#include <cstdio>
#include <cstring>

#include "kqf/task.h"
#include "kqf/task_manager.h"
#include "kqf/thread.h"
#include "vertix/scene/scene_manager.h"
#include "vertix/task_threads.h"
#include "vertix/video/video_driver.h"

namespace vertix::collada {

namespace {

// A draw asked off the main thread, run by the frame thread's queue.
class CMeshDrawTask : public kqf::Task {
public:
    // The node and driver are held as plain pointers, which works because render keeps the node
    // referenced and does not return before the task has finished.
    CMeshDrawTask(void (*draw)(CMeshSceneNode*, video::IVideoDriver*, uint32_t),
                  CMeshSceneNode* node, video::IVideoDriver* driver, uint32_t buffer)
        : kqf::Task(false), draw_(draw), node_(node), driver_(driver), buffer_(buffer) {}
    void Run() override { draw_(node_, driver_, buffer_); }

private:
    void (*draw_)(CMeshSceneNode*, video::IVideoDriver*, uint32_t);
    CMeshSceneNode* node_;
    video::IVideoDriver* driver_;
    uint32_t buffer_;
};

// Treats p as a point with w = 1: elements 12 to 14 are the translation, and no perspective
// division is done. With m[0] = 2, m[12] = 5 and p = (3, 0, 0), x becomes 5 + 2 * 3 = 11.
core::vector3df transformMeshPoint(const core::matrix4& m, const float* p) {
    float out[3];
    for (int j = 0; j < 3; ++j) {
        out[j] = m[12 + j] + m[j] * p[0] + m[4 + j] * p[1] + m[8 + j] * p[2];
    }
    return core::vector3df(out[0], out[1], out[2]);
}

}  // namespace

CMeshSceneNode::CMeshSceneNode(IColladaMesh* mesh, const char* nameHolder, int32_t id,
                               const core::vector3df& position, const core::quaternion& rotation,
                               const core::vector3df& scale)
    : scene::IMeshSceneNode(id, position, rotation, scale), nameHolder_(nameHolder), mesh_(mesh) {
    CMeshSceneNode::setAutomaticCulling(0, 2);
}

CMeshSceneNode::~CMeshSceneNode() = default;

// Returns true on each path, even when there is no mesh or driver and nothing is queued.
bool CMeshSceneNode::registerItem(uint32_t item) {
    (void)item;
    scene::CSceneManager* manager = getSceneManager();
    video::IVideoDriver* driver = manager != nullptr ? manager->getVideoDriver() : nullptr;
    if (mesh_ == nullptr || driver == nullptr) {
        return true;
    }
    scene::CSceneManager* target = manager->getRegistrationTarget();
    // Without a separate registration target, the items go to the node's own manager.
    if (target == nullptr) {
        target = manager;
    }
    // The state is refreshed before any buffer is asked about, so the beginBuffer answers below
    // come from a mesh that is up to date.
    mesh_->update();
    const uint32_t count = mesh_->getBufferCount();
    const bool targets = (getFlags() & scene::ESNF_RENDERS_INTO_TARGETS) != 0;
    for (uint32_t i = 0; i < count; ++i) {
        if (mesh_->getBuffer(i) == nullptr) {
            continue;
        }
        const Ref<video::CMaterial> material = getMaterial(i);
        const uint32_t answer = mesh_->beginBuffer(EBP_REGISTER, driver, i);
        // Either draw answer queues the buffer; whether endBuffer is due is decided again in
        // render. For EBB_REFRESH_BOX_ONLY the box is fetched for its side effect alone and its
        // value is dropped.
        if (answer == EBB_DRAW_AND_END || answer == EBB_DRAW) {
            // The item number is the index plus one, because render rejects 0. Buffer 0 travels as
            // item 1.
            target->addToRenderPass(this, nullptr, material, i + 1, scene::ESNRP_AUTOMATIC, nullptr,
                                    scene::kNodeRenderingLayer);
            if (targets) {
                target->addToRenderPass(this, nullptr, material, i + 1, scene::ESNRP_RENDER_TARGET,
                                        nullptr, scene::kNodeRenderingLayer);
            }
        } else if (answer == EBB_REFRESH_BOX_ONLY) {
            (void)mesh_->getBoundingBox();
        }
    }
    return true;
}

void CMeshSceneNode::render(uint64_t data) {
    scene::CSceneManager* manager = getSceneManager();
    video::IVideoDriver* driver = manager != nullptr ? manager->getVideoDriver() : nullptr;
    // The upper limit protects the narrowing below: without it, 0x100000001 minus one would be cut
    // down to 0 and draw the wrong buffer.
    if (driver == nullptr || mesh_ == nullptr || data == 0 || data > 0xFFFFFFFFu) {
        return;
    }
    const auto b = static_cast<uint32_t>(data - 1);
    mesh_->setWorldTransform(driver, getAbsoluteMatrix(), getWorldBoundingBox());
    if (mesh_->getBuffer(b) == nullptr) {
        return;
    }
    bool end = false;
    // The range test must come first, since shifting a 64-bit value by 64 or more is undefined. A
    // set bit skips beginBuffer and, as end stays false, endBuffer too. For b = 3 the mask is 8;
    // buffers from 64 on have no bit and are begun here each time.
    if (b >= 64 || (mesh_->getBufferBits() & (uint64_t{1} << b)) == 0) {
        end = (mesh_->beginBuffer(EBP_DRAW, driver, b) & EBB_DRAW_AND_END) != 0;
    }
    if (kqf::Thread::IsMainThread()) {
        drawBuffer(driver, b);
    } else {
        // Every driver call happens on the main thread: hand the draw over
        // and wait for it.
        Ref<CMeshSceneNode> keep(this);
        // The lambda captures nothing, so it converts to the plain function pointer the task
        // stores. Everything it needs arrives as arguments.
        auto* task = new CMeshDrawTask([](CMeshSceneNode* node, video::IVideoDriver* d,
                                          uint32_t buffer) { node->drawBuffer(d, buffer); },
                                       this, driver, b);
        kqf::TaskManager::GetInstance<CPU_GRAPHICS_TASK>()->PushTask(task, true);
        // Waiting keeps the order begin, draw, end intact and makes the delete below possible, as
        // the task is no longer running by then.
        task->Wait(0);
        delete task;
    }
    if (end) {
        mesh_->endBuffer(driver, b);
    }
}

void CMeshSceneNode::drawBuffer(video::IVideoDriver* driver, uint32_t b) {
    Ref<scene::CMeshBuffer> buffer = mesh_->getBuffer(b);
    // The buffer is fetched anew instead of being passed in, so a missing one or one without
    // streams ends the draw before the driver's material is touched.
    if (buffer == nullptr || buffer->streams == nullptr) {
        return;
    }
    Ref<video::CMaterial> material = mesh_->getMaterial(b);
    Ref<video::CMaterialVertexAttributeMap> map = mesh_->getVertexAttributeMap(b);
    // The driver gets a bare pointer to the map; the local reference keeps the map alive through
    // the draw.
    driver->setMaterial(material, map.get());
    // Zero means instancing is off. A count of 1 already takes the instanced call.
    if (instanceCount_ == 0) {
        drawMeshBuffer(driver, *buffer);
    } else {
        driver->drawPrimitivesInstanced(buffer->streams.get(), buffer->getPrimitiveStream(),
                                        instanceCount_);
    }
}

void CMeshSceneNode::drawMeshBuffer(video::IVideoDriver* driver, scene::CMeshBuffer& buffer) {
    if (driver != nullptr) {
        // A temporary reference is made from the plain one, so the buffer must already be
        // reference-owned, as it is when drawBuffer calls this.
        driver->drawMeshBuffer(Ref<scene::CMeshBuffer>(&buffer));
    }
}

void CMeshSceneNode::advanceAnimation(float timeMs) {
    scene::IMeshSceneNode::advanceAnimation(timeMs);
    // The base class always advances; the mesh follows only while kAnimateMeshFlag is set.
    if ((getFlags() & kAnimateMeshFlag) != 0 && mesh_ != nullptr) {
        mesh_->onAnimate(timeMs);
    }
}

uint32_t CMeshSceneNode::getVertexCount(uint32_t item) const {
    if (mesh_ == nullptr || item == 0) {
        return 0;
    }
    // Items are numbered from one, as in registerItem, so item 1 reads buffer 0.
    Ref<scene::CMeshBuffer> buffer = mesh_->getBuffer(item - 1);
    return buffer != nullptr && buffer->streams != nullptr ? buffer->streams->getVertexCount() : 0;
}

const core::aabbox3df& CMeshSceneNode::getBoundingBox() const {
    // Static, because the function returns a reference that must outlive the call.
    static const core::aabbox3df empty;
    return mesh_ != nullptr ? mesh_->getBoundingBox() : empty;
}

// Returns the cached box while it is clean. Otherwise the base class's box is taken, or, with
// kPreciseBoxFlag, one is built from transformed vertices and the children's boxes. The precise
// way maps and walks whole vertex buffers, so it costs far more.
const core::aabbox3df& CMeshSceneNode::getWorldBoundingBox() {
    const uint32_t flags = getFlags();
    if ((flags & scene::ESNF_WORLD_BOX_DIRTY) == 0) {
        return worldBox_;
    }
    if ((flags & kPreciseBoxFlag) == 0) {
        worldBox_ = scene::IMeshSceneNode::getWorldBoundingBox();
        return worldBox_;
    }
    const core::matrix4& matrix = getAbsoluteMatrix();
    core::aabbox3df box;
    // Marks that nothing has been added yet. The first point or child box replaces the contents,
    // so the box's initial values never leak into the result.
    bool first = true;
    auto add = [&](const core::vector3df& p) {
        if (first) {
            box.reset(p);
            first = false;
        } else {
            box.addInternalPoint(p);
        }
    };
    const uint32_t count = mesh_ != nullptr ? mesh_->getBufferCount() : 0;
    for (uint32_t i = 0; i < count; ++i) {
        Ref<scene::CMeshBuffer> buffer = mesh_->getBuffer(i);
        if (buffer == nullptr || buffer->streams == nullptr ||
            buffer->streams->getStreamCount() == 0) {
            continue;
        }
        const video::SVertexStream& position = buffer->streams->getStream(0);
        // Stream 0 is read as positions, which needs floats and at least three components. Other
        // layouts add nothing to the box.
        if (position.buffer == nullptr || position.type != video::EVVT_FLOAT ||
            position.count < 3) {
            continue;
        }
        video::IBuffer& data = *position.buffer;
        const uint32_t size = data.getSize();
        const auto* bytes = static_cast<const uint8_t*>(data.map(video::EBMA_READ, 0, size, 0));
        if (bytes == nullptr) {
            continue;
        }
        for (uint64_t v = buffer->vertexOffset; v < buffer->vertexCount; ++v) {
            // v is 64 bits wide, so the product does not wrap at 32 bits and slip past the size
            // test.
            const uint64_t at = position.offset + v * position.stride;
            // Twelve bytes are three floats. With size 100, offset 0 and stride 12, vertex 7 ends
            // at 96 and is read, while vertex 8 would end at 108 and stops the loop; later
            // vertices lie no lower.
            if (at + 12 > size) {
                break;
            }
            float p[3];
            // Copying the bytes avoids a misaligned float read when the offset or stride is not a
            // multiple of four.
            std::memcpy(p, bytes + at, sizeof p);
            add(transformMeshPoint(matrix, p));
        }
        // Reached after an early break as well, so each successful map is matched by one unmap.
        data.unmap();
    }
    for (scene::ISceneNode* child : getChildren()) {
        // Child boxes are already in world space and are merged without this node's matrix.
        const core::aabbox3df& childBox = child->getWorldBoundingBox();
        if (first) {
            box = childBox;
            first = false;
        } else {
            box.addInternalBox(childBox);
        }
    }
    // With no vertices and no children, the result is a zero-size box at the origin.
    if (first) {
        box.minEdge = core::vector3df(0, 0, 0);
        box.maxEdge = core::vector3df(0, 0, 0);
    }
    worldBox_ = box;
    // The flags are read again instead of reusing the copy from the top, so changes made by the
    // calls in between are kept.
    setFlags(getFlags() & ~uint32_t{scene::ESNF_WORLD_BOX_DIRTY});
    return worldBox_;
}

// An explicit name wins, then the bare mesh name for a node without a parent, then "parent_mesh".
// As the parent's own UID is used, names build up along the chain of ancestors.
const char* CMeshSceneNode::getUID() const {
    if (nameHolder_ != nullptr) {
        return nameHolder_;
    }
    const char* meshName = mesh_ != nullptr ? mesh_->getName() : "";
    scene::ISceneNode* parent = getParent();
    if (parent == nullptr) {
        return meshName;
    }
    if (!composedName_) {
        const char* parentName = parent->getUID();
        // The extra 2 covers the underscore and the terminating zero: "root" and "box" need 4 + 3
        // + 2 = 9 bytes.
        const size_t size = std::strlen(parentName) + std::strlen(meshName) + 2;
        composedName_ = std::make_unique<char[]>(size);
        std::snprintf(composedName_.get(), size, "%s_%s", parentName, meshName);
    }
    return composedName_.get();
}

Ref<video::CMaterial> CMeshSceneNode::getMaterial(uint32_t index) {
    return mesh_ != nullptr ? mesh_->getMaterial(index) : nullptr;
}

uint32_t CMeshSceneNode::getMaterialCount() const {
    // There is one material slot per buffer, so the buffer count serves for both.
    return mesh_ != nullptr ? mesh_->getBufferCount() : 0;
}

void CMeshSceneNode::setAutomaticCulling(uint32_t item, uint32_t mode) {
    (void)item;
    // One mode is kept for the whole node, whichever item is named.
    cullingMode_ = static_cast<int32_t>(mode);
}

uint32_t CMeshSceneNode::getAutomaticCulling(uint32_t item) const {
    (void)item;
    return static_cast<uint32_t>(cullingMode_);
}

Ref<scene::ISceneNode> CMeshSceneNode::clone() {
    return nullptr;
}

void* CMeshSceneNode::getObjectOfType(core::STypeId id) {
    static const core::STypeId own = core::registerTypeName("collada::CMeshSceneNode");
    // The address is converted to ISceneNode before it becomes void*, so the caller must cast it
    // back to ISceneNode first.
    return id == own ? static_cast<scene::ISceneNode*>(this)
                     : scene::IMeshSceneNode::getObjectOfType(id);
}

}  // namespace vertix::collada
