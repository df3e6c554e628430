/*
 * Draws a textured cube around the active camera as the scene's background. The constructor
 * prepares one material per face and a single static vertex buffer; registerItem queues the node
 * for the sky pass, and render later draws from that data. With a perspective camera the cube is
 * moved to the eye and drawn face by face, while an orthogonal camera gets one face stretched over
 * the render target as a 2D image. Face numbers tie the parts together: the same index selects a
 * material, its texture and its four vertices.
 */
#include "vertix/scene/sky_box_scene_node.h"

#include <cmath>
#include <cstring>

#include "vertix/core/rect.h"
#include "vertix/scene/camera_scene_node.h"
#include "vertix/scene/scene_culler.h"
#include "vertix/scene/scene_manager.h"
#include "vertix/video/builtin_renderers.h"
#include "vertix/video/texture.h"
#include "vertix/video/video_driver.h"

namespace vertix::scene {

namespace {

// u, v, x, y, z of the 24 cube vertices, four per face, each face seen from
// inside the cube.
constexpr float kSkyVertices[CSkyBoxSceneNode::kVertexCount][5] = {
    // z = -10
    {1, 1, -10, -10, -10},
    {0, 1, 10, -10, -10},
    {0, 0, 10, 10, -10},
    {1, 0, -10, 10, -10},
    // x = +10
    {1, 1, 10, -10, -10},
    {0, 1, 10, -10, 10},
    {0, 0, 10, 10, 10},
    {1, 0, 10, 10, -10},
    // z = +10
    {1, 1, 10, -10, 10},
    {0, 1, -10, -10, 10},
    {0, 0, -10, 10, 10},
    {1, 0, 10, 10, 10},
    // x = -10
    {1, 1, -10, -10, 10},
    {0, 1, -10, -10, -10},
    {0, 0, -10, 10, -10},
    {1, 0, -10, 10, 10},
    // y = +10
    {1, 1, 10, 10, -10},
    {0, 1, 10, 10, 10},
    {0, 0, -10, 10, 10},
    {1, 0, -10, 10, -10},
    // y = -10
    {0, 0, 10, -10, 10},
    {1, 0, 10, -10, -10},
    {1, 1, -10, -10, -10},
    {0, 1, -10, -10, 10},
};

// The camera's place: its world box centre when it sorts by box centre,
// else its absolute translation.
core::vector3df skyCameraPosition(ICameraSceneNode* camera) {
    return camera->getSortPosition();
}

}  // namespace

CSkyBoxSceneNode::CSkyBoxSceneNode(video::IVideoDriver* driver, video::ITexture* top,
                                   video::ITexture* bottom, video::ITexture* right,
                                   video::ITexture* left, video::ITexture* front,
                                   video::ITexture* back, int32_t id)
    : ISceneNode(id, core::vector3df(0.0f, 0.0f, 0.0f), core::quaternion(0.0f, 0.0f, 0.0f, 1.0f),
                 core::vector3df(1.0f, 1.0f, 1.0f)),
      box_(0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f) {
    // Returning here leaves the materials and streams_ null. render checks for both, so a node
    // built without a driver exists but draws nothing.
    if (driver == nullptr || driver->getMaterialRendererManager() == nullptr) {
        return;
    }
    video::CMaterialRendererManager& manager = *driver->getMaterialRendererManager();
    Ref<video::CMaterialRenderer> renderer =
        video::getBuiltInMaterialRenderer(manager, driver, video::EBMT_UNLIT_TEXTURED_ON_FAR);
    uint16_t colorParameterId = 0xFFFF;
    if (renderer != nullptr) {
        textureParameterId_ = renderer->findParameterByKind(video::ESPT_TEXTURE, 0);
        colorParameterId = renderer->findParameterByKind(video::ESPT_DIFFUSE_COLOR, 0);
    }

    // The parameters arrive as top, bottom, right, left, front, back, but faces are numbered in
    // the order of the vertex table. Changing one order without the other puts pictures on the
    // wrong sides.
    video::ITexture* const faceTextures[kFaceCount] = {front, right, back, left, top, bottom};
    for (uint32_t face = 0; face < kFaceCount; ++face) {
        materials_[face] =
            video::createBuiltInTypeMaterial(manager, driver, video::EBMT_UNLIT_TEXTURED_ON_FAR);
        video::ITexture* texture = faceTextures[face];
        if (texture == nullptr || materials_[face] == nullptr) {
            // The face keeps its material but has no texture, which render takes as the sign to
            // leave it out.
            continue;
        }
        for (uint32_t axis = 0; axis < 3; ++axis) {
            // Without clamping, filtering at a face's border would blend in texels from its
            // opposite border and show the cube's edges as seams.
            texture->setWrap(axis, video::ETW_CLAMP_TO_EDGE);
        }
        // A renderer without a texture parameter refuses the value: the face
        // stays without a texture and is not drawn.
        materials_[face]->setParameter(textureParameterId_, 0, texture);
        if (colorParameterId != 0xFFFF) {
            materials_[face]->setParameterCvt(colorParameterId, 0, video::SColor(0xFFFFFFFFu));
        }
    }

    streams_ = video::CVertexStreams::allocate(1, 0);
    video::IBuffer::SDescription description;
    description.type = video::EBT_VERTEX;
    description.usage = video::EBU_STATIC_DRAW;
    Ref<video::IBuffer> buffer = driver->createBuffer(description);
    if (buffer != nullptr) {
        constexpr uint32_t kBytes = kVertexCount * kVertexStride;
        // The table holds 24 vertices of 5 floats, 480 bytes, so the assertion holds only while
        // kVertexStride is 20.
        static_assert(sizeof kSkyVertices == kBytes);
        // The trailing parentheses zero-fill the array, so its bytes are defined even if the map
        // below fails and the vertices are never copied.
        buffer->reset(kBytes, new uint8_t[kBytes](), true);
        void* data = buffer->map(video::EBMA_WRITE, 0, kBytes, 0);
        if (data != nullptr) {
            std::memcpy(data, kSkyVertices, kBytes);
            buffer->unmap();
        }
        buffer->bind(1, 0);
        for (video::SVertexStream& s : *streams_) {
            if (s.attribute == video::EVA_POSITION) {
                s.buffer = buffer;
                // u and v fill the first 8 bytes of a vertex, so the position occupies bytes 8 to
                // 19 of the 20-byte stride.
                s.offset = 8;
                s.type = video::EVVT_FLOAT;
                s.count = 3;
                s.stride = kVertexStride;
            } else if (s.attribute == video::EVA_TEXCOORD0) {
                s.buffer = buffer;
                s.offset = 0;
                s.type = video::EVVT_FLOAT;
                s.count = 2;
                s.stride = kVertexStride;
            }
        }
    }
    streams_->setVertexCount(kVertexCount);
    streams_->updateFlags(false);
    if (renderer != nullptr) {
        // One map serves all six faces, because their materials are created from the same built-in
        // type as this renderer.
        attributeMap_ = video::CMaterialVertexAttributeMap::allocate(renderer, streams_.get());
    }
}

CSkyBoxSceneNode::~CSkyBoxSceneNode() {
    attributeMap_ = nullptr;
    for (uint32_t face = kFaceCount; face-- > 0;) {
        materials_[face] = nullptr;
    }
    streams_ = nullptr;
}

// The component with the largest magnitude picks the axis and its sign picks the face. Ties go to
// x first, then y, and a zero vector yields 2. For example, (0.3, -0.9, 0.1) yields 5.
uint32_t CSkyBoxSceneNode::faceForDirection(const core::vector3df& direction) {
    const float ax = std::fabs(direction.x);
    const float ay = std::fabs(direction.y);
    const float az = std::fabs(direction.z);
    if (ax >= ay && ax >= az) {
        return direction.x > 0.0f ? 0u : 2u;
    }
    if (ay >= ax && ay >= az) {
        return direction.y > 0.0f ? 4u : 5u;
    }
    return direction.z > 0.0f ? 1u : 3u;
}

// Null stands for a bad index, a missing material, an unknown parameter or an unset texture alike;
// render skips drawing in each case.
Ref<video::ITexture> CSkyBoxSceneNode::getFaceTexture(uint32_t face) const {
    Ref<video::ITexture> texture;
    if (face < kFaceCount && materials_[face] != nullptr && textureParameterId_ != 0xFFFF) {
        materials_[face]->getParameter(textureParameterId_, 0, texture);
    }
    return texture;
}

void CSkyBoxSceneNode::render(uint64_t data) {
    (void)data;
    CSceneManager* manager = getSceneManager();
    video::IVideoDriver* driver = manager != nullptr ? manager->getVideoDriver() : nullptr;
    ICameraSceneNode* camera = manager != nullptr ? manager->getActiveCamera() : nullptr;
    if (driver == nullptr || camera == nullptr) {
        return;
    }
    const core::vector3df eye = skyCameraPosition(camera);
    // The view rays of an orthogonal camera are parallel, so they all meet the sky in one
    // direction and a single face is enough.
    if (camera->isOrthogonal()) {
        core::vector3df d = camera->getTarget() - eye;
        const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
        // A camera whose target equals its position keeps the zero vector here instead of dividing
        // by zero; faceForDirection still returns a valid face for it.
        if (length != 0.0f) {
            d = d * (1.0f / length);
        }
        Ref<video::ITexture> texture = getFaceTexture(faceForDirection(d));
        // The image is scaled to the target bound at this moment, so it also fits when the scene
        // is drawn into a texture.
        video::IRenderTarget* target = driver->getCurrentRenderTarget();
        if (texture == nullptr || target == nullptr) {
            return;
        }
        const core::dimension2d<int32_t>& size = target->getSize();
        const core::rect<int32_t> source(0, 0, static_cast<int32_t>(texture->getWidth()),
                                         static_cast<int32_t>(texture->getHeight()));
        const core::rect<int32_t> destination(-1, 0, size.width - 1, size.height);
        // This driver draws 2D images with its 2D transformations only
        // between enter2DMode and leave2DMode, which restores the camera's.
        driver->enter2DMode();
        driver->draw2DTexture(texture.get(), destination, source, nullptr, nullptr, false);
        driver->leave2DMode();
        return;
    }
    if (streams_ == nullptr) {
        return;
    }
    core::matrix4 world = getAbsoluteMatrix();
    // Replacing the translation keeps the eye at the cube's centre however far it travels, so the
    // sky never comes nearer. The node's rotation and scale still count, but its own position does
    // not.
    world.setTranslation(eye);
    driver->setTransform(video::ETS_WORLD, world, 0);
    for (uint32_t face = 0; face < kFaceCount; ++face) {
        if (getFaceTexture(face) == nullptr) {
            continue;
        }
        driver->setMaterial(materials_[face], attributeMap_.get());
        // No index buffer is given: the four vertices of a face form a fan of two triangles, 0-1-2
        // and 0-2-3.
        video::CPrimitiveStream primitives(nullptr, static_cast<video::E_INDEX_TYPE>(0xFF),
                                           video::EPT_TRIANGLE_FAN);
        primitives.setIndexRange(0, 4);
        // Face 2, for example, uses vertices 8 to 11, with 12 as the exclusive end.
        primitives.setVertexRange(face * 4, 4, face * 4 + 4);
        driver->drawPrimitives(streams_.get(), primitives);
    }
}

bool CSkyBoxSceneNode::registerItem(uint32_t item) {
    (void)item;
    if (CSceneManager* manager = getSceneManager()) {
        manager->addToRenderPass(this, nullptr, nullptr, 0, ESNRP_SKY_BOX, nullptr,
                                 kNodeRenderingLayer);
    }
    return true;
}

void CSkyBoxSceneNode::acceptVisitor(ISceneNodeVisitor& visitor) {
    visitor.visit(this, 0);
}

Ref<video::CMaterial> CSkyBoxSceneNode::getMaterial(uint32_t index) {
    return index < kFaceCount ? materials_[index] : nullptr;
}

Ref<ISceneNode> CSkyBoxSceneNode::clone() {
    CSceneManager* manager = getSceneManager();
    video::IVideoDriver* driver = manager != nullptr ? manager->getVideoDriver() : nullptr;
    // The null textures are enough because the loop below replaces the new materials. The copy
    // builds its own vertex streams but shares the material objects, so a texture set through one
    // node's material shows on both.
    Ref<CSkyBoxSceneNode> copy(new CSkyBoxSceneNode(driver, nullptr, nullptr, nullptr, nullptr,
                                                    nullptr, nullptr, getID()));
    copy->copyMembersFrom(this);
    for (uint32_t face = 0; face < kFaceCount; ++face) {
        copy->materials_[face] = materials_[face];
    }
    return copy;
}

void* CSkyBoxSceneNode::getObjectOfType(core::STypeId id) {
    static const core::STypeId own = core::registerTypeName("CSkyBoxSceneNode");
    // The pointer is converted to ISceneNode* before it becomes void*, so a caller has to cast it
    // back to ISceneNode* first and not straight to the derived class.
    return id == own ? static_cast<ISceneNode*>(this) : ISceneNode::getObjectOfType(id);
}

}  // namespace vertix::scene
