// A corona: a glow quad drawn in screen space where its node projects, always
// facing the viewer, sized by a width and a height and optionally turning
// with the distance to the camera. An owner may suppress it for a frame
// (its source occluded, say) through a visibility callback.
#pragma once

#include <cstdint>

#include "vertix/scene/scene_node.h"
#include "vertix/video/vertex_streams.h"

namespace vertix::video {
class CMaterial;
class CMaterialRenderer;
class CMaterialVertexAttributeMap;
class IVideoDriver;
}  // namespace vertix::video

namespace vertix::collada {

class CColladaDatabase;
class CRootSceneNode;

inline constexpr uint32_t kTypeColladaCoronas = scene::makeTypeCode('c', 'r', 'n', 's');

// Fields of the 48-byte coronas entry read here.
inline constexpr uint32_t kCoronasName = 8;  // pointer: the node's name
inline constexpr uint32_t kCoronasWidth = 16;
inline constexpr uint32_t kCoronasHeight = 20;
inline constexpr uint32_t kCoronasRotationRate = 24;  // half turns per 50 units
inline constexpr uint32_t kCoronasBaseAngle = 28;     // radians

class CCoronasSceneNode : public scene::ISceneNode {
public:
    // Gets the node position (3 floats) then the camera position (3 floats);
    // true keeps the corona out of this frame.
    using VisibilityCallback = bool (*)(const float* positions, void* userData);

    struct SVertex {
        float position[3];
        float u, v;
        float normal[3];
        uint32_t color;
    };
    static_assert(sizeof(SVertex) == 36);

    // `entry` is a whole 48-byte coronas entry of the database's image.
    CCoronasSceneNode(CColladaDatabase& db, video::IVideoDriver* driver, const uint8_t* entry,
                      CRootSceneNode* root);

    // The root's material for a material record of the same file.
    void setMaterial(const uint8_t* materialRecord, video::IVideoDriver* driver);
    void setMaterial(Ref<video::CMaterial> material) { material_ = std::move(material); }
    // Stores both; a zero becomes 1.
    void setSize(float width, float height);
    void setVisibilityCallback(VisibilityCallback callback, void* userData) {
        callback_ = callback;
        userData_ = userData;
    }

    float getWidth() const { return width_; }
    float getHeight() const { return height_; }
    float getRotationRate() const { return rotationRate_; }
    float getBaseAngle() const { return baseAngle_; }
    const SVertex* getVertices() const { return vertices_; }

    void render(uint64_t data) override;
    bool registerItem(uint32_t item) override;
    const core::aabbox3df& getBoundingBox() const override { return box_; }
    void acceptVisitor(scene::ISceneNodeVisitor& visitor) override;
    uint32_t getType() const override { return kTypeColladaCoronas; }
    void serializeAttributes(io::IAttributes* out,
                             io::SAttributeReadWriteOptions* options) const override;
    void deserializeAttributes(io::IAttributes* in,
                               io::SAttributeReadWriteOptions* options) override;
    Ref<video::CMaterial> getMaterial(uint32_t index) override;
    uint32_t getMaterialCount() const override { return 1; }
    // Coronas are not cloned: null.
    Ref<scene::ISceneNode> clone() override { return nullptr; }
    void* getObjectOfType(core::STypeId id) override;

protected:
    ~CCoronasSceneNode() override;

private:
    // The node's and the camera's reference points.
    void referencePoints(scene::ISceneNode* camera, core::vector3df& node, core::vector3df& eye);

    VisibilityCallback callback_ = nullptr;
    void* userData_ = nullptr;
    float rotationRate_ = 0.0f;
    float baseAngle_ = 0.0f;
    float width_ = 0.0f;
    float height_ = 0.0f;
    core::aabbox3df box_;
    Ref<video::CMaterial> material_;
    SVertex vertices_[4];
    Ref<video::CVertexStreams> streams_;
    // The streams' attribute map for the material's renderer, made at the
    // first draw with that renderer.
    Ref<video::CMaterialVertexAttributeMap> attributeMap_;
    const video::CMaterialRenderer* mapRenderer_ = nullptr;
    CRootSceneNode* root_ = nullptr;
};

}  // namespace vertix::collada
