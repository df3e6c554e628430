/*
 * Draws a textured quad that faces the camera, turns with its distance from the eye and ignores
 * depth. The constructor prepares texture coordinates, colours and one vertex buffer laid over the
 * node's own array; setMaterial and setSize adjust the node afterwards. In a frame, registerItem
 * first lets an optional callback suppress the node and otherwise queues it, and render then
 * recomputes the four corners in world space and submits them. Both steps take the node and eye
 * positions from referencePoints. Without a scene manager, driver or active camera, render draws
 * nothing.
 */
#include "vertix/collada/collada_coronas_scene_node.h"

#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "vertix/collada/collada_database.h"
#include "vertix/collada/root_scene_node.h"
#include "vertix/io/attributes.h"
#include "vertix/scene/camera_scene_node.h"
#include "vertix/scene/scene_culler.h"
#include "vertix/scene/scene_manager.h"
#include "vertix/video/buffer.h"
#include "vertix/video/material.h"
#include "vertix/video/material_renderer.h"
#include "vertix/video/material_vertex_attribute_map.h"
#include "vertix/video/video_driver.h"

#include "facing_math.h"

namespace vertix::collada {

namespace {

// Copied with memcpy because a record field need not be aligned for a float.
float coronasFloat(const uint8_t* field) {
    float v;
    std::memcpy(&v, field, sizeof v);
    return v;
}

// A zero-length vector comes back unchanged, so no division by zero can put NaN into the corners.
core::vector3df coronasNormal(core::vector3df v) {
    const float length = v.getLength();
    return length > 0.0f ? v * (1.0f / length) : v;
}

}  // namespace

// The bounding box starts inverted, FLT_MAX against -FLT_MAX, so it encloses no point. A null
// entry is allowed and skips the name, size and rotation values; a null driver leaves the streams
// without a buffer, and render then stops before drawing.
CCoronasSceneNode::CCoronasSceneNode(CColladaDatabase& db, video::IVideoDriver* driver,
                                     const uint8_t* entry, CRootSceneNode* root)
    : scene::ISceneNode(-1, core::vector3df(0.0f, 0.0f, 0.0f), core::quaternion(),
                        core::vector3df(1.0f, 1.0f, 1.0f)),
      box_(FLT_MAX, FLT_MAX, FLT_MAX, -FLT_MAX, -FLT_MAX, -FLT_MAX),
      root_(root) {
    std::memset(vertices_, 0, sizeof vertices_);
    // Same order as the corners in render: u is 1 on the +a side and v is 0 on the +b side.
    // Changing one order without the other mirrors or twists the image.
    const float uv[4][2] = {{1, 1}, {1, 0}, {0, 1}, {0, 0}};
    for (int i = 0; i < 4; ++i) {
        vertices_[i].u = uv[i][0];
        vertices_[i].v = uv[i][1];
        vertices_[i].color = 0xFFFFFFFFu;
    }
    if (entry != nullptr) {
        const char* name = db.getText(entry + kCoronasName);
        setName(name != nullptr ? name : "");
        width_ = coronasFloat(entry + kCoronasWidth);
        height_ = coronasFloat(entry + kCoronasHeight);
        rotationRate_ = coronasFloat(entry + kCoronasRotationRate);
        baseAngle_ = coronasFloat(entry + kCoronasBaseAngle);
    }

    // The quad is drawn straight from the node's own vertex array.
    streams_ = video::CVertexStreams::allocate(1, 0x18000);
    Ref<video::IBuffer> buffer;
    if (driver != nullptr) {
        video::IBuffer::SDescription description;
        description.type = video::EBT_VERTEX;
        description.usage = video::EBU_NONE;
        description.size = sizeof vertices_;
        description.clientData = vertices_;
        // The array is a member of the node, so the buffer must not free it and is usable only
        // while the node lives.
        description.ownsData = false;
        buffer = driver->createBuffer(description);
    }
    // The attributes are interleaved in one buffer, so they share its stride and differ in offset,
    // type and count.
    for (video::SVertexStream& s : *streams_) {
        s.buffer = buffer;
        s.stride = sizeof(SVertex);
        s.type = video::EVVT_FLOAT;
        if (s.attribute == video::EVA_POSITION) {
            s.offset = offsetof(SVertex, position);
            s.count = 3;
        } else if (s.attribute == video::EVA_TEXCOORD0) {
            s.offset = offsetof(SVertex, u);
            s.count = 2;
        } else if (s.attribute == video::EVA_NORMAL) {
            s.offset = offsetof(SVertex, normal);
            s.count = 3;
        } else if (s.attribute == video::EVA_COLOR0) {
            s.offset = offsetof(SVertex, color);
            // Colour is four bytes packed into 32 bits, so the float type set above is replaced.
            s.type = video::EVVT_UBYTE;
            s.count = 4;
        }
    }
    streams_->setVertexCount(4);
    streams_->updateFlags(false);
}

CCoronasSceneNode::~CCoronasSceneNode() {
    attributeMap_ = nullptr;
    streams_ = nullptr;
    material_ = nullptr;
}

void CCoronasSceneNode::setMaterial(const uint8_t* materialRecord, video::IVideoDriver* driver) {
    // Without a root or a record the current material stays in place.
    if (root_ != nullptr && materialRecord != nullptr) {
        material_ = root_->getMaterial(materialRecord, driver);
    }
}

// Zero becomes 1, since a zero extent would collapse the quad into a line. Negative values are
// kept.
void CCoronasSceneNode::setSize(float width, float height) {
    width_ = width == 0.0f ? 1.0f : width;
    height_ = height == 0.0f ? 1.0f : height;
}

void CCoronasSceneNode::referencePoints(scene::ISceneNode* camera, core::vector3df& node,
                                        core::vector3df& eye) {
    node = facingReferencePoint(this);
    eye = facingReferencePoint(camera);
}

bool CCoronasSceneNode::registerItem(uint32_t item) {
    (void)item;
    scene::CSceneManager* manager = getSceneManager();
    if (manager == nullptr) {
        return true;
    }
    scene::ICameraSceneNode* camera = manager->getActiveCamera();
    // The callback gets six floats, the node position and then the eye position; a true answer
    // keeps the node out of the render pass.
    if (callback_ != nullptr && camera != nullptr) {
        core::vector3df node;
        core::vector3df eye;
        referencePoints(camera, node, eye);
        const float positions[6] = {node.x, node.y, node.z, eye.x, eye.y, eye.z};
        if (callback_(positions, userData_)) {
            return true;
        }
    }
    manager->addToRenderPass(this, nullptr, material_, 1, scene::ESNRP_AUTOMATIC, nullptr,
                             scene::kNodeRenderingLayer);
    return true;
}

void CCoronasSceneNode::render(uint64_t data) {
    scene::CSceneManager* manager = getSceneManager();
    video::IVideoDriver* driver = manager != nullptr ? manager->getVideoDriver() : nullptr;
    scene::ICameraSceneNode* camera = manager != nullptr ? manager->getActiveCamera() : nullptr;
    if (driver == nullptr || camera == nullptr) {
        return;
    }
    const core::matrix4& view = driver->getTransform(video::ETS_VIEW);
    const core::matrix4& projection = driver->getTransform(video::ETS_PROJECTION);
    core::matrix4 viewInverse;
    core::matrix4 projectionInverse;
    // Without both inverses there is no way back to world space, so the quad is neither updated
    // nor drawn.
    if (!view.getInverse(viewInverse) || !projection.getInverse(projectionInverse)) {
        return;
    }
    auto unproject = [&](const core::vector3df& p) {
        return viewInverse.transformVect(projectionInverse.transformVect(p));
    };
    // Subtracting the unprojected origin from an unprojected point removes the translation and
    // leaves a direction: the screen's right and up in world space.
    const core::vector3df origin = unproject({0.0f, 0.0f, 0.0f});
    const core::vector3df right = coronasNormal(unproject({1.0f, 0.0f, 0.0f}) - origin);
    const core::vector3df up = coronasNormal(unproject({0.0f, 1.0f, 0.0f}) - origin);

    core::vector3df position;
    core::vector3df eye;
    referencePoints(camera, position, eye);
    // Points from the camera's target back towards the eye. It serves as the quad's normal, its
    // rotation axis and the direction of its offset.
    const core::vector3df facing = coronasNormal(eye - camera->getTarget());

    const core::vector3df inView = view.transformVect(position);
    const core::vector3df clip = projection.transformVect(inView);
    // A zero z cannot be divided by; the quad is then placed at the middle of the view.
    const float sx = clip.z != 0.0f ? 2.0f * clip.x / clip.z : 0.0f;
    const float sy = clip.z != 0.0f ? 2.0f * clip.y / clip.z : 0.0f;
    // The node's screen position is unprojected at depth 0 and then moved one unit along the
    // viewing direction, away from the eye.
    const core::vector3df centre = unproject({sx, sy, 0.0f}) - facing;

    // With a base angle of 0 and a rate of 1, a distance of 50 gives 0 + 1 * (50 / 50) * pi, which
    // is half a turn.
    const float angle =
        baseAngle_ + rotationRate_ * (position.getDistanceFrom(eye) / 50.0f) * 3.1415927f;
    // A negative angle turns about the reversed axis by itself: by its
    // magnitude about the facing, as a positive one does.
    const core::matrix4 rotation = angle < 0.0f ? facingAxisRotation(facing * -1.0f, angle)
                                                : facingAxisRotation(facing, angle);
    // These reach from the centre to the edges, so a width of 1 gives a quad 4 units wide, from -2
    // to +2.
    const core::vector3df a = rotation.rotateVect(right * (2.0f * width_));
    const core::vector3df b = rotation.rotateVect(up * (2.0f * height_));
    const core::vector3df corners[4] = {centre + a - b, centre + a + b, centre - a - b,
                                        centre - a + b};
    for (int i = 0; i < 4; ++i) {
        vertices_[i].position[0] = corners[i].x;
        vertices_[i].position[1] = corners[i].y;
        vertices_[i].position[2] = corners[i].z;
        vertices_[i].normal[0] = facing.x;
        vertices_[i].normal[1] = facing.y;
        vertices_[i].normal[2] = facing.z;
    }
    // The vertices above are refreshed even when data is 0; only the drawing is skipped.
    if (data == 0 || !streams_ || streams_->getStream(0).buffer == nullptr) {
        return;
    }
    // The corners are already in world space, so the world transform has to be the identity or
    // they would be moved twice.
    driver->setTransform(video::ETS_WORLD, core::matrix4(), 0);
    video::CMaterialRenderer* renderer = material_ ? material_->getRenderer() : nullptr;
    // The map ties one renderer to the streams, so it is allocated again only when the material's
    // renderer differs from the last one used.
    if (renderer != mapRenderer_) {
        attributeMap_ = renderer != nullptr
                            ? video::CMaterialVertexAttributeMap::allocate(
                                  Ref<video::CMaterialRenderer>(renderer), streams_.get())
                            : nullptr;
        mapRenderer_ = renderer;
    }
    Ref<video::CMaterial> material = material_;
    driver->setMaterial(material, attributeMap_.get());
    // Drawn over everything in front of it: the depth test always passes.
    video::SRenderState& state = driver->getRenderState();
    // The driver's state outlives this draw, so the old function is kept and put back afterwards;
    // otherwise later draws would inherit this one's depth test.
    const uint32_t previous = state.getDepthFunc();
    state.setDepthFunc(7);
    driver->setRenderStateDirty();
    video::CPrimitiveStream primitives(nullptr, static_cast<video::E_INDEX_TYPE>(0xFF),
                                       video::EPT_TRIANGLE_STRIP);
    // There is no index buffer: vertices 0, 1, 2 and 1, 2, 3 form the strip's two triangles.
    primitives.setIndexRange(0, 4);
    primitives.setVertexRange(0, 4, 4);
    driver->drawPrimitives(streams_.get(), primitives);
    driver->getRenderState().setDepthFunc(previous);
    driver->setRenderStateDirty();
}

void CCoronasSceneNode::acceptVisitor(scene::ISceneNodeVisitor& visitor) {
    visitor.visit(this, 0);
}

void CCoronasSceneNode::serializeAttributes(io::IAttributes* out,
                                            io::SAttributeReadWriteOptions* options) const {
    (void)options;
    out->addFloat("Width", width_, false);
    out->addFloat("Height", height_, false);
    out->addColor("VColor", video::SColor(vertices_[0].color), false);
}

void CCoronasSceneNode::deserializeAttributes(io::IAttributes* in,
                                              io::SAttributeReadWriteOptions* options) {
    (void)options;
    const float width = in->getFloat("Width");
    const float height = in->getFloat("Height");
    vertices_[0].color = in->getColor("VColor").color;
    // Passing through setSize turns a stored zero into 1.
    setSize(width, height);
}

Ref<video::CMaterial> CCoronasSceneNode::getMaterial(uint32_t index) {
    return index == 0 ? material_ : nullptr;
}

void* CCoronasSceneNode::getObjectOfType(core::STypeId id) {
    static const core::STypeId own = core::registerTypeName("collada::CCoronasSceneNode");
    // The void pointer carries the address of the ISceneNode base, so a receiver must cast it back
    // to that type first.
    return id == own ? static_cast<scene::ISceneNode*>(this)
                     : scene::ISceneNode::getObjectOfType(id);
}

}  // namespace vertix::collada
