// A terrain made from a grey-scale height map: a square grid of vertices
// split into square patches. Every frame each patch gets a level of detail
// from its distance to the camera (patches outside the camera's frustum box
// are not drawn) and one index buffer is rebuilt that stitches neighbouring
// patches of different detail without cracks: on an edge shared with a
// coarser patch, the finer patch uses only the coarser patch's vertices.
//
// The node's own position, rotation and scale are baked into the vertex
// positions instead of being applied as a world transformation, so the
// scene-node transformation is not used for drawing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "vertix/core/aabbox3d.h"
#include "vertix/core/quaternion.h"
#include "vertix/core/vector3d.h"
#include "vertix/ref_counted.h"
#include "vertix/scene/builtin_node_factory.h"
#include "vertix/scene/mesh.h"
#include "vertix/scene/scene_node.h"
#include "vertix/video/color.h"

namespace vertix::io {
class CFileSystem;
class IReadFile;
}  // namespace vertix::io

namespace vertix::video {
class CImage;
class IVideoDriver;
}  // namespace vertix::video

namespace vertix::scene {

class CTerrainSceneNode : public ISceneNode {
public:
    struct SPatch {
        // -1 while the patch is not drawn.
        int32_t currentLOD = -1;
        core::aabbox3df box;
        core::vector3df center;
        // Above (row - 1), below (row + 1), right (column + 1), left
        // (column - 1); null at the grid's edge.
        SPatch* neighbours[4] = {nullptr, nullptr, nullptr, nullptr};
    };
    enum E_NEIGHBOUR : uint32_t { EN_TOP = 0, EN_BOTTOM = 1, EN_RIGHT = 2, EN_LEFT = 3 };

    // `patchSize` is the number of vertices along a patch side (9, 17, 33,
    // 65 or 129 in use); `attributeMask` chooses the vertex attributes (bit
    // n: attribute n). The position, rotation and scale are the terrain's.
    CTerrainSceneNode(io::CFileSystem* fileSystem, int32_t id, uint32_t attributeMask,
                      int32_t maxLODCount, int32_t patchSize, const core::vector3df& position,
                      const core::quaternion& rotation, const core::vector3df& scale);

    // Builds the grid from the image in `file` (its width is the terrain
    // size; an image smaller than one patch gives no patches). Each vertex
    // gets `vertexColor` where the vertices have colours; `smoothingPasses`
    // times every interior height becomes the mean of its four neighbours.
    // False, with the terrain left as it was, when the file is missing or
    // holds no readable image, or the node has no video driver to make its
    // buffers with.
    bool loadHeightMap(io::IReadFile* file, video::SColor vertexColor = video::SColor(0xFFFFFFFFu),
                       int32_t smoothingPasses = 0);
    // Stores the scales and rewrites the texture coordinates: set 0 spans
    // `scale1` times the terrain, set 1 `scale2` times (set 0's values when
    // `scale2` is 0).
    void scaleTexture(float scale1, float scale2);

    void render(uint64_t data) override;
    // With an active camera: the patch levels and the index buffer are
    // brought up to date and the terrain is registered for drawing.
    bool registerItem(uint32_t item) override;
    const core::aabbox3df& getBoundingBox() const override { return box_; }
    void acceptVisitor(ISceneNodeVisitor& visitor) override;
    Ref<video::CMaterial> getMaterial(uint32_t index) override;
    uint32_t getMaterialCount() const override;
    const core::vector3df& getScale() const override { return terrainScale_; }
    void setScale(const core::vector3df& scale) override;
    const core::quaternion& getRotation() const override { return terrainRotation_; }
    void setRotation(const core::quaternion& rotation) override;
    const core::vector3df& getPosition() const override { return terrainPosition_; }
    void setPosition(const core::vector3df& position) override;
    uint32_t getType() const override { return kTypeTerrain; }
    // The scene-node attributes, then "Heightmap", "TextureScale1" and
    // "TextureScale2".
    void serializeAttributes(io::IAttributes* out,
                             io::SAttributeReadWriteOptions* options) const override;
    void deserializeAttributes(io::IAttributes* in,
                               io::SAttributeReadWriteOptions* options) override;
    Ref<ISceneNode> clone() override;
    void* getObjectOfType(core::STypeId id) override;

    // ---- State, for the owner and for inspection ----
    int32_t getTerrainSize() const { return terrainSize_; }
    int32_t getPatchSize() const { return patchSize_; }
    int32_t getPatchCount() const { return patchCount_; }
    int32_t getMaxLODCount() const { return maxLODCount_; }
    const std::vector<double>& getLODThresholds() const { return lodThresholds_; }
    // Patch (row, column); null outside the grid.
    const SPatch* getPatch(int32_t row, int32_t column) const;
    // Overrides a patch's level until the next level calculation; for tools
    // that choose the levels themselves. Ignored outside the grid.
    void setPatchLOD(int32_t row, int32_t column, int32_t lod);
    // Rebuilds the index buffer from the current patch levels.
    void calculateIndices();
    // The indices of the last index calculation (also in the render buffer).
    const std::vector<uint32_t>& getIndices() const { return indices_; }
    uint32_t getIndicesToRender() const { return indicesToRender_; }
    // The untransformed grid, and the positions drawn (transformed).
    CMesh* getMesh() const { return mesh_.get(); }
    CMeshBuffer* getRenderBuffer() const { return renderBuffer_.get(); }
    const std::vector<core::vector3df>& getGridPositions() const { return grid_; }
    const std::vector<core::vector3df>& getRenderPositions() const { return transformed_; }
    const char* getHeightMapFileName() const { return heightMapFileName_.c_str(); }
    float getTextureScale1() const { return textureScale1_; }
    float getTextureScale2() const { return textureScale2_; }

protected:
    ~CTerrainSceneNode() override;

private:
    bool buildFromImage(const video::CImage& image, video::SColor vertexColor,
                        int32_t smoothingPasses);
    void computeNormals(std::vector<core::vector3df>& normals) const;
    // Writes every attribute of `buffer` from the CPU copies (`positions`
    // for the positions).
    void writeVertices(CMeshBuffer& buffer, const std::vector<core::vector3df>& positions,
                       const std::vector<core::vector3df>& normals, video::SColor color);
    void writePositions(CMeshBuffer& buffer, const std::vector<core::vector3df>& positions);
    void applyTransformation();
    void calculateLODThresholds();
    void calculatePatchData();
    void calculateLOD();
    uint32_t gridIndex(int32_t x, int32_t z, int32_t row, int32_t column,
                       const SPatch& patch) const;
    bool hasGrid() const { return terrainSize_ > 0 && !grid_.empty(); }

    int32_t terrainSize_ = 0;
    core::vector3df terrainPosition_;
    core::quaternion terrainRotation_;
    core::vector3df rotationCenter_;
    core::vector3df terrainScale_;
    core::vector3df gridCenter_;
    int32_t patchSize_;
    int32_t calculatedPatchSize_;
    int32_t patchCount_ = 0;
    int32_t maxLODCount_;
    core::aabbox3df box_;
    std::vector<double> lodThresholds_;
    std::vector<SPatch> patches_;
    Ref<CMesh> mesh_;
    Ref<CMeshBuffer> renderBuffer_;
    uint32_t indicesToRender_ = 0;
    bool forceRecalculation_ = true;
    core::vector3df lastCameraPosition_;
    core::vector3df lastCameraRotation_;
    float lastCameraFov_;
    float cameraMoveThreshold_ = 10.0f;
    float cameraRotationThreshold_ = 1.0f;
    float cameraFovThreshold_ = 0.1f;
    float textureScale1_ = 1.0f;
    float textureScale2_ = 1.0f;
    std::string heightMapFileName_;
    Ref<io::CFileSystem> fileSystem_;
    // The driver the buffers were made with (the scene manager's when the
    // node has one).
    Ref<video::IVideoDriver> driver_;

    // CPU copies of the untransformed and the drawn positions, and of the
    // last indices; the driver's buffers are written from them.
    std::vector<core::vector3df> grid_;
    std::vector<core::vector3df> transformed_;
    std::vector<uint32_t> indices_;
};

}  // namespace vertix::scene
