// A sky drawn as six textured squares of a cube that stays centred on the
// camera, so the sky never comes nearer however the camera moves. Each face
// has its own material of the built-in "Unlit Textured On Far" renderer;
// a face without a texture is not drawn. With an orthographic camera the
// face the camera looks at fills the render target as a 2D image instead.
#pragma once

#include <cstdint>

#include "vertix/core/aabbox3d.h"
#include "vertix/ref_counted.h"
#include "vertix/scene/builtin_node_factory.h"
#include "vertix/scene/scene_node.h"
#include "vertix/video/material.h"
#include "vertix/video/material_vertex_attribute_map.h"
#include "vertix/video/vertex_streams.h"

namespace vertix::video {
class IVideoDriver;
class ITexture;
}  // namespace vertix::video

namespace vertix::scene {

class CSkyBoxSceneNode : public ISceneNode {
public:
    static constexpr uint32_t kFaceCount = 6;
    static constexpr uint32_t kVertexCount = 24;
    // u, v, then x, y, z: 20 bytes.
    static constexpr uint32_t kVertexStride = 20;

    // Textures 1 to 6 go to the faces on y = +10, y = -10, x = +10, x = -10,
    // z = -10 and z = +10 (faces 4, 5, 1, 3, 0, 2); any may be null. A null
    // driver leaves the node without materials and geometry.
    CSkyBoxSceneNode(video::IVideoDriver* driver, video::ITexture* top, video::ITexture* bottom,
                     video::ITexture* right, video::ITexture* left, video::ITexture* front,
                     video::ITexture* back, int32_t id);

    // Draws in the sky-box pass: the cube around the camera, or the looked-at
    // face over the render target for an orthographic camera.
    void render(uint64_t data) override;
    // Registers the node for the sky-box pass. Always true.
    bool registerItem(uint32_t item) override;
    // The all-zero box: the sky takes no room.
    const core::aabbox3df& getBoundingBox() const override { return box_; }
    void acceptVisitor(ISceneNodeVisitor& visitor) override;
    Ref<video::CMaterial> getMaterial(uint32_t index) override;
    uint32_t getMaterialCount() const override { return kFaceCount; }
    uint32_t getType() const override { return kTypeSkyBox; }
    // A sky box over the same six materials (shared, not copied).
    Ref<ISceneNode> clone() override;
    void* getObjectOfType(core::STypeId id) override;

    video::CVertexStreams* getVertexStreams() const { return streams_.get(); }
    video::CMaterialVertexAttributeMap* getVertexAttributeMap() const {
        return attributeMap_.get();
    }
    // The renderer's first texture parameter, 0xFFFF when it has none.
    uint16_t getTextureParameterId() const { return textureParameterId_; }
    // The face an orthographic camera looking along `direction` shows.
    static uint32_t faceForDirection(const core::vector3df& direction);

protected:
    ~CSkyBoxSceneNode() override;

private:
    // The face material's texture; null when it has none.
    Ref<video::ITexture> getFaceTexture(uint32_t face) const;

    core::aabbox3df box_;
    Ref<video::CVertexStreams> streams_;
    Ref<video::CMaterial> materials_[kFaceCount];
    Ref<video::CMaterialVertexAttributeMap> attributeMap_;
    uint16_t textureParameterId_ = 0xFFFF;
};

}  // namespace vertix::scene
