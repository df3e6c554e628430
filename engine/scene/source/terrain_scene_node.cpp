/*
 * Turns the brightness of an image into a square height field and draws it as patches whose
 * triangle density falls with distance from the camera. Loading fills grid_ with unscaled heights,
 * derives normals and writes two vertex buffers: the one in mesh_ keeps grid coordinates, while
 * renderBuffer_ holds scaled, placed and rotated positions. Setting scale, rotation or position
 * goes through applyTransformation, which refreshes positions, distance thresholds and patch boxes
 * together. For a frame, registerItem first picks a level per patch and then rebuilds the indices
 * that render draws. Code that resets patch levels must also raise forceRecalculation_, or a still
 * camera would keep the reset levels.
 */
#include "vertix/scene/terrain_scene_node.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "vertix/io/attributes.h"
#include "vertix/io/file_system.h"
#include "vertix/io/read_file.h"
#include "vertix/logger.h"
#include "vertix/scene/camera_scene_node.h"
#include "vertix/scene/scene_culler.h"
#include "vertix/scene/scene_manager.h"
#include "vertix/timer.h"
#include "vertix/video/image.h"
#include "vertix/video/texture_manager.h"
#include "vertix/video/video_driver.h"

namespace vertix::scene {

namespace {

constexpr float kTerrainPi = 3.14159265358979323846f;
// Steps of 2^30 vertices are far past any grid; larger levels are treated
// as this one so that no shift overflows.
constexpr int32_t kTerrainMaxLODShift = 30;

// Builds a buffer with its attribute layout but no vertices yet. The render buffer gets its real
// index type in buildFromImage, once the vertex count is known.
Ref<CMeshBuffer> makeTerrainBuffer(uint32_t attributeMask) {
    Ref<CMeshBuffer> buffer(new CMeshBuffer);
    buffer->streams = video::CVertexStreams::allocateFromMask(attributeMask);
    buffer->indexType = 255;
    buffer->primitiveType = video::EPT_TRIANGLES;
    return buffer;
}

// One attribute's place in a mapped interleaved vertex block.
struct STerrainStream {
    uint8_t* data = nullptr;
    uint32_t stride = 0;
};

// Returns an empty STerrainStream when the attribute is absent, so callers can ask for any
// attribute and let terrainPutFloats skip the ones the mask left out.
STerrainStream terrainStream(uint8_t* base, const video::CVertexStreams& streams,
                             uint32_t attribute) {
    const video::SVertexStream* s = streams.findStream(attribute, streams.begin());
    if (base == nullptr || s == streams.end() || s->buffer == nullptr) {
        return {};
    }
    return {base + s->offset, s->stride};
}

// The vertex buffer behind the position stream; null without one.
video::IBuffer* terrainVertexBuffer(const CMeshBuffer& buffer) {
    const video::CVertexStreams* streams = buffer.streams.get();
    if (streams == nullptr) {
        return nullptr;
    }
    const video::SVertexStream* s = streams->findStream(video::EVA_POSITION, streams->begin());
    return s != streams->end() ? s->buffer.get() : nullptr;
}

// Byte copying avoids any alignment demand on the interleaved block, and widening the vertex
// number to size_t keeps the byte offset from overflowing 32 bits on large grids.
void terrainPutFloats(const STerrainStream& s, uint32_t vertex, const float* values, size_t count) {
    if (s.data != nullptr) {
        std::memcpy(s.data + static_cast<size_t>(vertex) * s.stride, values, count * sizeof(float));
    }
}

// fmod keeps the sign of its input, so negative angles need one more turn added: -90 becomes 270,
// and 450 becomes 90.
float terrainWrapDegrees(float degrees) {
    float d = std::fmod(degrees, 360.0f);
    if (d < 0.0f) {
        d += 360.0f;
    }
    return d;
}

// Takes the cross product of two edges and scales it to unit length. On a flat cell, corners
// (0,0,0), (0,0,1), (1,0,1) give (0,1,0) directly, while (0,0,0), (1,0,0), (1,0,1) give (0,-1,0)
// and are flipped. A degenerate triangle returns a zero vector instead of dividing by zero.
core::vector3df terrainTriangleNormal(const core::vector3df& p, const core::vector3df& q,
                                      const core::vector3df& s) {
    const core::vector3df a = q - p;
    const core::vector3df b = s - p;
    core::vector3df n(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
    // Half of the listed corner orders wind the other way; over a height
    // field every surface faces up, so each triangle's normal is turned up
    // (otherwise a flat grid's corners would sum to a zero normal).
    if (n.y < 0.0f) {
        n = -n;
    }
    const float length = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
    return length != 0.0f ? n * (1.0f / length) : n;
}

}  // namespace

// patchSize counts vertices along a patch side and calculatedPatchSize_ counts the cells between
// them, so 17 vertices give 16 cells and adjoining patches share their edge vertices. The extreme
// last-camera values differ from any ordinary camera state, which makes the first calculateLOD do
// its full work.
CTerrainSceneNode::CTerrainSceneNode(io::CFileSystem* fileSystem, int32_t id,
                                     uint32_t attributeMask, int32_t maxLODCount, int32_t patchSize,
                                     const core::vector3df& position,
                                     const core::quaternion& rotation, const core::vector3df& scale)
    : ISceneNode(id, position, rotation, scale),
      terrainPosition_(position),
      terrainRotation_(rotation),
      rotationCenter_(0.0f, 0.0f, 0.0f),
      terrainScale_(scale),
      patchSize_(patchSize),
      calculatedPatchSize_(patchSize - 1),
      maxLODCount_(maxLODCount),
      box_(99999.9f, 99999.9f, 99999.9f, -99999.9f, -99999.9f, -99999.9f),
      lastCameraPosition_(-99999.9f, -99999.9f, -99999.9f),
      lastCameraRotation_(-99999.9f, -99999.9f, 0.0f),
      lastCameraFov_(-99999.9f),
      fileSystem_(fileSystem) {
    mesh_ = Ref<CMesh>(new CMesh);
    mesh_->addMeshBuffer(makeTerrainBuffer(attributeMask), nullptr, nullptr);
    renderBuffer_ = makeTerrainBuffer(attributeMask);
}

CTerrainSceneNode::~CTerrainSceneNode() = default;

// Reads the image, then leaves the geometry to buildFromImage. Returns false for a null file, an
// undecodable image, a missing driver or a failed build.
bool CTerrainSceneNode::loadHeightMap(io::IReadFile* file, video::SColor vertexColor,
                                      int32_t smoothingPasses) {
    if (file == nullptr) {
        return false;
    }
    const uint64_t start = CTimer::getRealTime();
    CSceneManager* manager = getSceneManager();
    video::IVideoDriver* driver = manager != nullptr ? manager->getVideoDriver() : nullptr;
    // Without a scene manager the driver kept from an earlier load, or handed over by clone, is
    // used instead.
    if (driver == nullptr) {
        driver = driver_.get();
    }
    video::CTextureManager* textures = driver != nullptr ? driver->getTextureManager() : nullptr;
    Ref<video::CImage> image = textures != nullptr ? textures->readImageFile(file) : nullptr;
    // A grid needs two vertices a side; anything smaller is no height map.
    if (image == nullptr || image->getDimension().width < 2) {
        logf(ELL_INFORMATION, "Unable to load heightmap.");
        return false;
    }
    // Must be stored before buildFromImage, which creates its vertex and index buffers through
    // driver_.
    driver_ = Ref<video::IVideoDriver>(driver);
    heightMapFileName_ = file->getFileName() != nullptr ? file->getFileName() : "";
    if (!buildFromImage(*image, vertexColor, smoothingPasses)) {
        logf(ELL_INFORMATION, "Unable to load heightmap.");
        return false;
    }
    const double seconds = static_cast<double>(CTimer::getRealTime() - start) / 1000.0;
    logf(ELL_INFORMATION, "Generated terrain data (%dx%d) in %.4f seconds", terrainSize_,
         terrainSize_, seconds);
    return true;
}

// Builds everything that depends on the height map, in dependency order: buffers, heights,
// smoothing, normals, transformed positions, patches and index storage. It needs driver_ set and a
// width of at least 2, both of which loadHeightMap ensures.
bool CTerrainSceneNode::buildFromImage(const video::CImage& image, video::SColor vertexColor,
                                       int32_t smoothingPasses) {
    // The grid is square and takes its side from the image width.
    const int32_t size = static_cast<int32_t>(image.getDimension().width);
    const uint32_t vertexCount = static_cast<uint32_t>(size) * static_cast<uint32_t>(size);
    CMeshBuffer* source = mesh_->getBuffer(0).get();
    if (source == nullptr || source->streams == nullptr || renderBuffer_->streams == nullptr) {
        return false;
    }

    // The number of levels a patch can take: each level halves the vertices
    // along a side.
    static constexpr int32_t kCaps[][2] = {{9, 3}, {17, 4}, {33, 5}, {65, 6}, {129, 7}};
    // The cap applies only to the listed patch sizes. A 17-vertex patch asked for 6 levels is cut
    // to 4, so its coarsest step is 8 cells and each side still has two quads; a request for 3
    // levels stays at 3.
    for (const auto& cap : kCaps) {
        if (patchSize_ == cap[0] && maxLODCount_ >= cap[1] + 1) {
            maxLODCount_ = cap[1];
        }
    }

    // Both buffers get client data for the whole grid.
    const uint32_t stride =
        source->streams->setBuffer(nullptr, source->streams->getAttributeMask(), false, false);
    // The product is formed in 64 bits so that an oversized grid is refused here instead of
    // wrapping to a small allocation.
    const uint64_t bytes64 = static_cast<uint64_t>(vertexCount) * stride;
    if (bytes64 > 0x7FFFFFFFu) {
        return false;
    }
    const uint32_t bytes = static_cast<uint32_t>(bytes64);
    for (CMeshBuffer* buffer : {source, renderBuffer_.get()}) {
        Ref<video::IBuffer> vertices(terrainVertexBuffer(*buffer));
        if (vertices == nullptr) {
            video::IBuffer::SDescription d;
            d.type = video::EBT_VERTEX;
            d.usage = video::EBU_STATIC_DRAW;
            vertices = driver_->createBuffer(d);
            if (vertices == nullptr) {
                return false;
            }
            buffer->streams->setBuffer(vertices, buffer->streams->getAttributeMask(), false, false);
        }
        vertices->reset(bytes, new uint8_t[bytes](), true);
        buffer->streams->setVertexCount(vertexCount);
        buffer->streams->updateFlags(false);
        buffer->vertexCount = vertexCount;
    }
    if (renderBuffer_->indexBuffer == nullptr) {
        video::IBuffer::SDescription d;
        d.type = video::EBT_INDEX;
        // Dynamic usage suits this buffer, since calculateIndices rewrites it as the patch levels
        // change.
        d.usage = video::EBU_DYNAMIC_DRAW;
        renderBuffer_->indexBuffer = driver_->createBuffer(d);
        if (renderBuffer_->indexBuffer == nullptr) {
            return false;
        }
    }
    renderBuffer_->indexOffset = 0;
    renderBuffer_->vertexOffset = 0;
    renderBuffer_->indexType = video::EIT_16BIT;
    renderBuffer_->primitiveType = video::EPT_TRIANGLES;

    terrainSize_ = size;
    grid_.assign(vertexCount, core::vector3df(0.0f, 0.0f, 0.0f));
    for (int32_t i = 0; i < size; ++i) {
        for (int32_t k = 0; k < size; ++k) {
            // Rows run against the image's x axis, columns along its y axis.
            const video::SColor pixel =
                image.getPixel(static_cast<uint32_t>(size - 1 - i), static_cast<uint32_t>(k));
            // The weights add up to 1, so heights stay within the 0 to 255 range of the colour
            // channels before scaling. Pure green, for example, gives 0.59 * 255 = 150.45.
            const float h = 0.3f * static_cast<float>(pixel.getRed()) +
                            0.59f * static_cast<float>(pixel.getGreen()) +
                            0.11f * static_cast<float>(pixel.getBlue());
            grid_[static_cast<size_t>(i * size + k)] =
                core::vector3df(static_cast<float>(i), h, static_cast<float>(k));
        }
    }
    // Each pass replaces an inner height by the mean of its four direct neighbours, dropping its
    // own value: a lone peak of 8 among zeros becomes 0. The work is done in place, so a vertex
    // sees already smoothed values from the previous row and column. Border vertices keep their
    // heights.
    for (int32_t pass = 0; pass < smoothingPasses; ++pass) {
        for (int32_t i = 1; i < size - 1; ++i) {
            for (int32_t k = 1; k < size - 1; ++k) {
                const float sum = grid_[static_cast<size_t>((i - 1) * size + k)].y +
                                  grid_[static_cast<size_t>((i + 1) * size + k)].y +
                                  grid_[static_cast<size_t>(i * size + k - 1)].y +
                                  grid_[static_cast<size_t>(i * size + k + 1)].y;
                grid_[static_cast<size_t>(i * size + k)].y = sum / 4.0f;
            }
        }
    }
    std::vector<core::vector3df> normals;
    // Normals come after smoothing so that they match the final heights.
    computeNormals(normals);

    transformed_.resize(grid_.size());
    // A first placement without rotation. calculatePatchData below needs these positions to find
    // the centre that the rotation then turns about.
    for (size_t v = 0; v < grid_.size(); ++v) {
        transformed_[v] = grid_[v] * terrainScale_ + terrainPosition_;
    }
    writeVertices(*source, grid_, normals, vertexColor);
    writeVertices(*renderBuffer_, transformed_, normals, vertexColor);

    calculateLODThresholds();
    // Integer division keeps only whole patches. A 257-wide grid with 16-cell patches gives 16
    // patches a side, while a 256-wide one gives 15, and its last 15 rows and columns of cells
    // belong to no patch.
    patchCount_ = calculatedPatchSize_ > 0 ? (size - 1) / calculatedPatchSize_ : 0;
    patches_.assign(static_cast<size_t>(patchCount_) * static_cast<size_t>(patchCount_), SPatch());
    calculatePatchData();
    rotationCenter_ = gridCenter_;
    // Reapplies the stored rotation through the normal path, which rewrites the render positions
    // about the new centre, rebuilds the patch data and raises forceRecalculation_ for the new
    // patches.
    setRotation(terrainRotation_);

    // Room for every patch at the finest level.
    const uint64_t maxIndices = static_cast<uint64_t>(patchCount_) * patchCount_ *
                                static_cast<uint64_t>(std::max(calculatedPatchSize_, 0)) *
                                static_cast<uint64_t>(std::max(calculatedPatchSize_, 0)) * 6u;
    // Decides the index width from the vertex count: a side of 255 gives 65025 vertices and 16-bit
    // indices, a side of 256 gives 65536 and needs 32 bits.
    const bool small = vertexCount < 0xFFFFu;
    const uint64_t indexBytes = maxIndices * (small ? 2u : 4u);
    if (indexBytes > 0x7FFFFFFFu) {
        return false;
    }
    // The minimum of 4 bytes keeps the allocation from being empty when the grid is too small for
    // a single patch.
    const uint32_t indexBufferBytes = std::max<uint32_t>(static_cast<uint32_t>(indexBytes), 4u);
    renderBuffer_->indexBuffer->reset(indexBufferBytes, new uint8_t[indexBufferBytes](), true);
    renderBuffer_->indexType = small ? video::EIT_16BIT : video::EIT_32BIT;
    renderBuffer_->indexCount = static_cast<uint32_t>(maxIndices);
    renderBuffer_->vertexCount = vertexCount;
    indices_.clear();
    // Nothing is drawn from the zeroed index storage, because render stops at a zero count until
    // calculateIndices has run.
    indicesToRender_ = 0;
    return true;
}

// Gives every vertex the normalized sum of triangle normals from the cells around it. Each
// triangle adds a unit vector, so they weigh the same whatever their area. A grid corner has one
// neighbouring cell, an edge vertex two and an inner vertex four, each adding two triangles.
void CTerrainSceneNode::computeNormals(std::vector<core::vector3df>& normals) const {
    const int32_t n = terrainSize_;
    normals.assign(grid_.size(), core::vector3df(0.0f, 1.0f, 0.0f));
    auto v = [&](int32_t i, int32_t k) -> const core::vector3df& {
        return grid_[static_cast<size_t>(i * n + k)];
    };
    for (int32_t i = 0; i < n; ++i) {
        for (int32_t k = 0; k < n; ++k) {
            core::vector3df sum(0.0f, 0.0f, 0.0f);
            bool any = false;
            if (i > 0 && k > 0) {
                sum = sum + terrainTriangleNormal(v(i - 1, k - 1), v(i - 1, k), v(i, k));
                sum = sum + terrainTriangleNormal(v(i - 1, k - 1), v(i, k - 1), v(i, k));
                any = true;
            }
            if (i > 0 && k < n - 1) {
                sum = sum + terrainTriangleNormal(v(i - 1, k), v(i - 1, k + 1), v(i, k + 1));
                sum = sum + terrainTriangleNormal(v(i - 1, k), v(i, k + 1), v(i, k));
                any = true;
            }
            if (i < n - 1 && k < n - 1) {
                sum = sum + terrainTriangleNormal(v(i, k + 1), v(i, k), v(i + 1, k + 1));
                sum = sum + terrainTriangleNormal(v(i, k + 1), v(i + 1, k + 1), v(i + 1, k));
                any = true;
            }
            if (i < n - 1 && k > 0) {
                sum = sum + terrainTriangleNormal(v(i, k - 1), v(i, k), v(i + 1, k));
                sum = sum + terrainTriangleNormal(v(i, k - 1), v(i + 1, k), v(i + 1, k - 1));
                any = true;
            }
            if (any) {
                const float length = std::sqrt(sum.x * sum.x + sum.y * sum.y + sum.z * sum.z);
                normals[static_cast<size_t>(i * n + k)] =
                    length != 0.0f ? sum * (1.0f / length) : sum;
            }
        }
    }
}

// Fills a whole buffer from positions and normals, both indexed as row * side + column, the
// numbering gridIndex also produces. Attributes missing from the layout are skipped, and a buffer
// that can't be mapped is left as it was.
void CTerrainSceneNode::writeVertices(CMeshBuffer& buffer,
                                      const std::vector<core::vector3df>& positions,
                                      const std::vector<core::vector3df>& normals,
                                      video::SColor color) {
    video::IBuffer* vertices = terrainVertexBuffer(buffer);
    if (vertices == nullptr || buffer.streams == nullptr) {
        return;
    }
    auto* base = static_cast<uint8_t*>(vertices->map(video::EBMA_WRITE, 0, vertices->getSize(), 0));
    if (base == nullptr) {
        return;
    }
    const video::CVertexStreams& streams = *buffer.streams;
    const STerrainStream position = terrainStream(base, streams, video::EVA_POSITION);
    const STerrainStream tex0 = terrainStream(base, streams, video::EVA_TEXCOORD0);
    const STerrainStream tex1 = terrainStream(base, streams, video::EVA_TEXCOORD0 + 1);
    const STerrainStream normal = terrainStream(base, streams, video::EVA_NORMAL);
    const STerrainStream color0 = terrainStream(base, streams, video::EVA_COLOR0);
    const int32_t n = terrainSize_;
    // At least 1, since narrower images are refused at load, so the texture coordinate divisions
    // below are defined.
    const float last = static_cast<float>(n - 1);
    for (int32_t i = 0; i < n; ++i) {
        for (int32_t k = 0; k < n; ++k) {
            const uint32_t index = static_cast<uint32_t>(i * n + k);
            const core::vector3df& p = positions[index];
            const float xyz[3] = {p.x, p.y, p.z};
            terrainPutFloats(position, index, xyz, 3);
            // The u coordinate falls as the row rises because rows run against the image's x axis.
            // With a side of 5, row 1 was read from image column 3 and gets u = 1 - 1/4 = 0.75, so
            // a texture lies on the terrain the same way round as the height map.
            const float uv[2] = {1.0f - static_cast<float>(i) / last, static_cast<float>(k) / last};
            terrainPutFloats(tex0, index, uv, 2);
            terrainPutFloats(tex1, index, uv, 2);
            const core::vector3df& nv = normals[index];
            const float nxyz[3] = {nv.x, nv.y, nv.z};
            terrainPutFloats(normal, index, nxyz, 3);
            if (color0.data != nullptr) {
                std::memcpy(color0.data + static_cast<size_t>(index) * color0.stride, &color.color,
                            4);
            }
        }
    }
    vertices->unmap();
}

// Replaces positions alone. The attributes are interleaved, so the block is mapped for reading and
// writing to keep the texture coordinates, normals and colours lying between them.
void CTerrainSceneNode::writePositions(CMeshBuffer& buffer,
                                       const std::vector<core::vector3df>& positions) {
    video::IBuffer* vertices = terrainVertexBuffer(buffer);
    if (vertices == nullptr || buffer.streams == nullptr) {
        return;
    }
    auto* base =
        static_cast<uint8_t*>(vertices->map(video::EBMA_READ_WRITE, 0, vertices->getSize(), 0));
    if (base == nullptr) {
        return;
    }
    const STerrainStream position = terrainStream(base, *buffer.streams, video::EVA_POSITION);
    for (size_t v = 0; v < positions.size(); ++v) {
        const float xyz[3] = {positions[v].x, positions[v].y, positions[v].z};
        terrainPutFloats(position, static_cast<uint32_t>(v), xyz, 3);
    }
    vertices->unmap();
}

// Rewrites the texture coordinates of the render buffer; the copy in mesh_ keeps its unscaled
// ones. A factor of 2 makes u run from 1 down to -1 and v from 0 to 2, which tiles a repeating
// texture twice. Without a grid the factors are only remembered.
void CTerrainSceneNode::scaleTexture(float scale1, float scale2) {
    textureScale1_ = scale1;
    textureScale2_ = scale2;
    video::IBuffer* vertices = terrainVertexBuffer(*renderBuffer_);
    if (!hasGrid() || vertices == nullptr) {
        return;
    }
    // A non-null vertex buffer implies that streams exists, because terrainVertexBuffer reaches
    // the buffer through it.
    const video::CVertexStreams& streams = *renderBuffer_->streams;
    auto* base =
        static_cast<uint8_t*>(vertices->map(video::EBMA_READ_WRITE, 0, vertices->getSize(), 0));
    if (base == nullptr) {
        return;
    }
    const STerrainStream tex0 = terrainStream(base, streams, video::EVA_TEXCOORD0);
    const STerrainStream tex1 = terrainStream(base, streams, video::EVA_TEXCOORD0 + 1);
    const int32_t n = terrainSize_;
    const float last = static_cast<float>(n - 1);
    for (int32_t i = 0; i < n; ++i) {
        for (int32_t k = 0; k < n; ++k) {
            const uint32_t index = static_cast<uint32_t>(i * n + k);
            const float fi = static_cast<float>(i);
            const float fk = static_cast<float>(k);
            const float uv0[2] = {1.0f - fi * scale1 / last, fk * scale1 / last};
            terrainPutFloats(tex0, index, uv0, 2);
            // A second factor of zero means that the second set follows the first. Used as a real
            // factor it would give every vertex the same coordinate.
            if (scale2 != 0.0f) {
                const float uv1[2] = {1.0f - fi * scale2 / last, fk * scale2 / last};
                terrainPutFloats(tex1, index, uv1, 2);
            } else {
                terrainPutFloats(tex1, index, uv0, 2);
            }
        }
    }
    vertices->unmap();
}

// Recomputes the render positions from grid_, not from the previous result, so rounding errors
// don't build up in the shape over repeated changes. Thresholds depend on the scale and patch
// boxes on the new positions, so both are refreshed last.
void CTerrainSceneNode::applyTransformation() {
    if (!hasGrid()) {
        return;
    }
    const float x = terrainRotation_.x;
    const float y = terrainRotation_.y;
    const float z = terrainRotation_.z;
    const float w = terrainRotation_.w;
    // These rows are the matrix of a unit quaternion. The identity (0,0,0,1) gives the three unit
    // axes, and y = w = 0.7071 turns the offset (1,0,0) into (0,0,1).
    const core::vector3df row0(1 - 2 * y * y - 2 * z * z, 2 * x * y + 2 * z * w,
                               2 * x * z - 2 * y * w);
    const core::vector3df row1(2 * x * y - 2 * z * w, 1 - 2 * x * x - 2 * z * z,
                               2 * y * z + 2 * x * w);
    const core::vector3df row2(2 * x * z + 2 * y * w, 2 * y * z - 2 * x * w,
                               1 - 2 * x * x - 2 * y * y);
    // The pivot is the box centre left by the last calculatePatchData. It is copied before the
    // loop, and the call at the end of this method replaces the member with the centre of the new
    // box.
    const core::vector3df c = rotationCenter_;
    auto dot = [](const core::vector3df& a, const core::vector3df& b) {
        return a.x * b.x + a.y * b.y + a.z * b.z;
    };
    transformed_.resize(grid_.size());
    for (size_t i = 0; i < grid_.size(); ++i) {
        // The scaled and placed vertex is expressed relative to the pivot, rotated, and then moved
        // back by adding the pivot again.
        const core::vector3df v = terrainPosition_ - c + grid_[i] * terrainScale_;
        transformed_[i] = c + core::vector3df(dot(v, row0), dot(v, row1), dot(v, row2));
    }
    writePositions(*renderBuffer_, transformed_);
    calculateLODThresholds();
    calculatePatchData();
}

void CTerrainSceneNode::setScale(const core::vector3df& scale) {
    terrainScale_ = scale;
    applyTransformation();
    // applyTransformation resets patch levels to 0, so calculateLOD has to run in full next time
    // even if the camera stands still. The rotation and position setters do the same.
    forceRecalculation_ = true;
}

void CTerrainSceneNode::setRotation(const core::quaternion& rotation) {
    terrainRotation_ = rotation;
    applyTransformation();
    forceRecalculation_ = true;
}

void CTerrainSceneNode::setPosition(const core::vector3df& position) {
    terrainPosition_ = position;
    applyTransformation();
    forceRecalculation_ = true;
}

// Stores squared distances, which spares calculateLOD a square root per patch. The integer
// expression i + i / 2 + 1 yields 1, 2, 4, 5, 7, so a 17-vertex patch at unit scale with 4 levels
// gets 289, 1156, 4624 and 7225, meaning 17, 34, 68 and 85 units. The vertical scale plays no
// part.
void CTerrainSceneNode::calculateLODThresholds() {
    lodThresholds_.clear();
    const double size = static_cast<double>(patchSize_);
    for (int32_t i = 0; i < maxLODCount_; ++i) {
        const double e = static_cast<double>(i + i / 2 + 1);
        lodThresholds_.push_back(static_cast<double>(terrainScale_.x) * terrainScale_.z * size *
                                 size * e * e);
    }
}

// Derives boxes, centres and neighbour links from transformed_, which must be current. The links
// point into patches_, so this has to run again whenever that vector is reassigned. It also resets
// each level to 0.
void CTerrainSceneNode::calculatePatchData() {
    box_ = core::aabbox3df(999999.9f, 999999.9f, 999999.9f, -999999.9f, -999999.9f, -999999.9f);
    const int32_t n = terrainSize_;
    for (int32_t r = 0; r < patchCount_; ++r) {
        for (int32_t c = 0; c < patchCount_; ++c) {
            SPatch& patch = patches_[static_cast<size_t>(r * patchCount_ + c)];
            patch.currentLOD = 0;
            // Starts inverted, with the minimum above the maximum, so that the first point added
            // sets both corners.
            core::aabbox3df box(1.0e30f, 1.0e30f, 1.0e30f, -1.0e30f, -1.0e30f, -1.0e30f);
            // Both bounds are inclusive because the last row and column of a patch are the first
            // of the next. The shared vertices count in both boxes, which leaves no gap between
            // them.
            for (int32_t i = r * calculatedPatchSize_; i <= (r + 1) * calculatedPatchSize_; ++i) {
                for (int32_t k = c * calculatedPatchSize_; k <= (c + 1) * calculatedPatchSize_;
                     ++k) {
                    box.addInternalPoint(transformed_[static_cast<size_t>(i * n + k)]);
                }
            }
            patch.box = box;
            box_.addInternalBox(box);
            patch.center = box.getCenter();
            patch.neighbours[EN_TOP] =
                r > 0 ? &patches_[static_cast<size_t>((r - 1) * patchCount_ + c)] : nullptr;
            patch.neighbours[EN_BOTTOM] =
                r < patchCount_ - 1 ? &patches_[static_cast<size_t>((r + 1) * patchCount_ + c)]
                                    : nullptr;
            patch.neighbours[EN_RIGHT] =
                c < patchCount_ - 1 ? &patches_[static_cast<size_t>(r * patchCount_ + c + 1)]
                                    : nullptr;
            patch.neighbours[EN_LEFT] =
                c > 0 ? &patches_[static_cast<size_t>(r * patchCount_ + c - 1)] : nullptr;
        }
    }
    gridCenter_ = box_.getCenter();
    rotationCenter_ = gridCenter_;
}

// Sets each patch to -1 when it is out of view, or else to a level chosen by distance. It uses the
// manager and the camera unchecked, so the caller must have tested both, as registerItem does.
void CTerrainSceneNode::calculateLOD() {
    CSceneManager* manager = getSceneManager();
    ICameraSceneNode* camera = manager->getActiveCamera();
    // Registration comes before the early return below, since the node must be queued for drawing
    // even when its levels don't change.
    manager->getRegistrationTarget()->addToRenderPass(
        this, nullptr, mesh_->getMaterial(0), 1, ESNRP_AUTOMATIC, nullptr, kNodeRenderingLayer);

    const core::vector3df eye = camera->getSortPosition();
    const core::vector3df d = camera->getTarget() - eye;
    const float toDegrees = 180.0f / kTerrainPi;
    const float horizontal = terrainWrapDegrees(std::atan2(d.x, d.z) * toDegrees);
    // Measures pitch from the horizon: a level view gives 0, straight down gives 90, and straight
    // up gives -90, which wraps to 270.
    const float vertical =
        terrainWrapDegrees(std::atan2(std::sqrt(d.x * d.x + d.z * d.z), d.y) * toDegrees - 90.0f);
    const float fov = camera->getFovy();
    // The comparison is with the camera state of the last full pass, not of the last frame, so
    // slow movement adds up until it passes a threshold. Returning here keeps the stored levels,
    // and calculateIndices then produces the same triangles again.
    if (!forceRecalculation_ &&
        std::fabs(horizontal - lastCameraRotation_.y) < cameraRotationThreshold_ &&
        std::fabs(vertical - lastCameraRotation_.x) < cameraRotationThreshold_ &&
        std::fabs(eye.x - lastCameraPosition_.x) < cameraMoveThreshold_ &&
        std::fabs(eye.y - lastCameraPosition_.y) < cameraMoveThreshold_ &&
        std::fabs(eye.z - lastCameraPosition_.z) < cameraMoveThreshold_ &&
        std::fabs(fov - lastCameraFov_) < cameraFovThreshold_) {
        return;
    }
    lastCameraPosition_ = eye;
    lastCameraRotation_ = core::vector3df(vertical, horizontal, 0.0f);
    lastCameraFov_ = fov;

    const core::aabbox3df& frustum = camera->getFrustum().boundingBox;
    for (SPatch& patch : patches_) {
        // Compares boxes on each axis. The frustum's bounding box is larger than the frustum, so
        // some patches beyond its slanted sides are kept, but none that reaches into it is
        // dropped.
        const bool outside =
            frustum.minEdge.x > patch.box.maxEdge.x || frustum.maxEdge.x < patch.box.minEdge.x ||
            frustum.minEdge.y > patch.box.maxEdge.y || frustum.maxEdge.y < patch.box.minEdge.y ||
            frustum.minEdge.z > patch.box.maxEdge.z || frustum.maxEdge.z < patch.box.minEdge.z;
        if (outside) {
            patch.currentLOD = -1;
            continue;
        }
        const core::vector3df t = eye - patch.center;
        const double distance = static_cast<double>(t.x) * t.x + static_cast<double>(t.y) * t.y +
                                static_cast<double>(t.z) * t.z;
        patch.currentLOD = 0;
        // Searches from the coarsest level down, so the first threshold reached is the right one.
        // With thresholds 289, 1156, 4624 and 7225, a patch 50 units away has 2500 and gets level
        // 1; below 289 it keeps level 0.
        for (int32_t j = static_cast<int32_t>(lodThresholds_.size()) - 1; j >= 0; --j) {
            if (distance >= lodThresholds_[static_cast<size_t>(j)]) {
                patch.currentLOD = j;
                break;
            }
        }
    }
}

// Maps a patch-local vertex to its number in the whole grid, with x along columns and z along
// rows. On an edge facing a coarser neighbour the vertex moves back to one the neighbour also
// uses, which prevents cracks. Beside a level 2 neighbour, x = 5, 6 and 7 all become 4, and
// triangles that collapse this way cover no area.
uint32_t CTerrainSceneNode::gridIndex(int32_t x, int32_t z, int32_t row, int32_t column,
                                      const SPatch& patch) const {
    const int32_t cps = calculatedPatchSize_;
    auto coarser = [&](const SPatch* neighbour) {
        // Only the finer side adjusts, so two neighbours don't both move the shared edge. A culled
        // neighbour has level -1 and therefore doesn't count as coarser.
        return neighbour != nullptr && neighbour->currentLOD > patch.currentLOD;
    };
    auto roundDown = [](int32_t value, int32_t lod) {
        const int32_t step = 1 << std::min(lod, kTerrainMaxLODShift);
        return value - value % step;
    };
    // The edges are decided on the coordinates as given, so that a corner is
    // never moved twice.
    const bool top = z == 0;
    const bool bottom = z == cps;
    const bool left = x == 0;
    const bool right = x == cps;
    int32_t nx = x;
    int32_t nz = z;
    if (top && coarser(patch.neighbours[EN_TOP])) {
        nx = roundDown(x, patch.neighbours[EN_TOP]->currentLOD);
    } else if (bottom && coarser(patch.neighbours[EN_BOTTOM])) {
        nx = roundDown(x, patch.neighbours[EN_BOTTOM]->currentLOD);
    }
    if (left && coarser(patch.neighbours[EN_LEFT])) {
        nz = roundDown(z, patch.neighbours[EN_LEFT]->currentLOD);
    } else if (right && coarser(patch.neighbours[EN_RIGHT])) {
        nz = roundDown(z, patch.neighbours[EN_RIGHT]->currentLOD);
    }
    nx = std::min(nx, cps);
    nz = std::min(nz, cps);
    return static_cast<uint32_t>((nx + column * cps) + (nz + row * cps) * terrainSize_);
}

// Rebuilds the triangle list from the current patch levels and uploads it. A visible patch of 16
// cells a side has 256 quads at level 0 but only 16 at level 2, where the step is 4. Run it after
// calculateLOD or setPatchLOD for their levels to show.
void CTerrainSceneNode::calculateIndices() {
    indices_.clear();
    const int32_t cps = calculatedPatchSize_;
    if (cps > 0) {
        for (int32_t r = 0; r < patchCount_; ++r) {
            for (int32_t c = 0; c < patchCount_; ++c) {
                const SPatch& patch = patches_[static_cast<size_t>(r * patchCount_ + c)];
                if (patch.currentLOD < 0) {
                    continue;
                }
                const int32_t step = 1 << std::min(patch.currentLOD, kTerrainMaxLODShift);
                for (int32_t z = 0; z < cps; z += step) {
                    for (int32_t x = 0; x < cps; x += step) {
                        // Past the patch's side the coordinates clamp to it.
                        const int32_t x1 = std::min(x + step, cps);
                        const int32_t z1 = std::min(z + step, cps);
                        const uint32_t p = gridIndex(x, z, r, c, patch);
                        const uint32_t q = gridIndex(x1, z, r, c, patch);
                        const uint32_t s = gridIndex(x, z1, r, c, patch);
                        const uint32_t t = gridIndex(x1, z1, r, c, patch);
                        // Two triangles per quad, both using the diagonal from p to t, so they
                        // meet without a gap and share one winding order.
                        indices_.insert(indices_.end(), {s, p, t, t, p, q});
                    }
                }
            }
        }
    }
    indicesToRender_ = static_cast<uint32_t>(indices_.size());
    renderBuffer_->indexCount = indicesToRender_;
    video::IBuffer* ib = renderBuffer_->indexBuffer.get();
    if (ib == nullptr || indices_.empty()) {
        return;
    }
    const bool wide = renderBuffer_->indexType == video::EIT_32BIT;
    const uint32_t bytes = indicesToRender_ * (wide ? 4u : 2u);
    // Guards the mapping against a list larger than the storage buildFromImage reserved for all
    // patches at level 0.
    if (bytes > ib->getSize()) {
        return;
    }
    void* data = ib->map(video::EBMA_WRITE, 0, bytes, 0);
    if (data == nullptr) {
        return;
    }
    if (wide) {
        std::memcpy(data, indices_.data(), bytes);
    } else {
        auto* out = static_cast<uint16_t*>(data);
        for (size_t i = 0; i < indices_.size(); ++i) {
            // Narrowing loses nothing, because 16-bit indices are chosen only when the grid has
            // fewer than 65535 vertices.
            out[i] = static_cast<uint16_t>(indices_[i]);
        }
    }
    ib->unmap();
}

// The pointer refers to an element of patches_, so don't hold it across another height map load.
// Positions outside the patch grid give null.
const CTerrainSceneNode::SPatch* CTerrainSceneNode::getPatch(int32_t row, int32_t column) const {
    if (row < 0 || column < 0 || row >= patchCount_ || column >= patchCount_) {
        return nullptr;
    }
    return &patches_[static_cast<size_t>(row * patchCount_ + column)];
}

// A negative level hides the patch. The value shows after the next calculateIndices and lasts
// until calculateLOD makes a full pass or a transformation resets the levels. Positions outside
// the patch grid are ignored.
void CTerrainSceneNode::setPatchLOD(int32_t row, int32_t column, int32_t lod) {
    if (row < 0 || column < 0 || row >= patchCount_ || column >= patchCount_) {
        return;
    }
    patches_[static_cast<size_t>(row * patchCount_ + column)].currentLOD = lod;
}

bool CTerrainSceneNode::registerItem(uint32_t item) {
    (void)item;
    CSceneManager* manager = getSceneManager();
    if (manager != nullptr && manager->getActiveCamera() != nullptr) {
        // Levels come first because the indices are built from them. The flag is cleared only
        // after both have run, so without an active camera a pending recalculation stays pending.
        calculateLOD();
        calculateIndices();
        forceRecalculation_ = false;
    }
    return true;
}

void CTerrainSceneNode::render(uint64_t data) {
    CSceneManager* manager = getSceneManager();
    video::IVideoDriver* driver = manager != nullptr ? manager->getVideoDriver() : nullptr;
    if (driver == nullptr || !isVisible() || manager->getActiveCamera() == nullptr || !hasGrid()) {
        return;
    }
    // The positions in renderBuffer_ already include scale, rotation and translation, so the world
    // matrix must be the identity or they would be applied twice.
    driver->setTransform(video::ETS_WORLD, core::matrix4(), 0);
    // A zero data value asks for the world transform alone, without a draw.
    if (data == 0 || indicesToRender_ == 0) {
        return;
    }
    // Material and attribute map belong to mesh_, while the geometry comes from renderBuffer_, so
    // a material change on the mesh shows in the drawn terrain.
    Ref<video::CMaterial> material = mesh_->getMaterial(0);
    Ref<video::CMaterialVertexAttributeMap> map = mesh_->getVertexAttributeMap(0);
    driver->setMaterial(material, map.get());
    driver->drawPrimitives(renderBuffer_->streams.get(), renderBuffer_->getPrimitiveStream());
}

void CTerrainSceneNode::acceptVisitor(ISceneNodeVisitor& visitor) {
    visitor.visit(this, 0);
}

Ref<video::CMaterial> CTerrainSceneNode::getMaterial(uint32_t index) {
    return mesh_->getMaterial(index);
}

uint32_t CTerrainSceneNode::getMaterialCount() const {
    return mesh_->getBufferCount();
}

void CTerrainSceneNode::serializeAttributes(io::IAttributes* out,
                                            io::SAttributeReadWriteOptions* options) const {
    if (out == nullptr) {
        return;
    }
    ISceneNode::serializeAttributes(out, options);
    out->addString("Heightmap", heightMapFileName_.c_str(), false);
    out->addFloat("TextureScale1", textureScale1_, false);
    out->addFloat("TextureScale2", textureScale2_, false);
}

// Loads the height map before handling the texture scales, because scaleTexture needs the grid to
// rewrite coordinates. A name equal to the current one isn't loaded again, and a file that can't
// be opened is logged while the remaining attributes are still read.
void CTerrainSceneNode::deserializeAttributes(io::IAttributes* in,
                                              io::SAttributeReadWriteOptions* options) {
    if (in == nullptr) {
        return;
    }
    const std::string name = in->getString("Heightmap");
    float scale1 = in->getFloat("TextureScale1");
    float scale2 = in->getFloat("TextureScale2");
    if (!name.empty() && name != heightMapFileName_) {
        Ref<io::IReadFile> file =
            fileSystem_ != nullptr ? fileSystem_->createAndOpenFile(name.c_str()) : nullptr;
        if (file != nullptr) {
            loadHeightMap(file.get(), video::SColor(0xFFFFFFFFu), 0);
        } else {
            logWithHint("could not open heightmap", name.c_str(), ELL_INFORMATION);
        }
    }
    // A factor of zero would collapse the texture to a single point, so values this close to zero
    // are replaced by 1.
    if (std::fabs(scale1) < 1e-6f) {
        scale1 = 1.0f;
    }
    if (std::fabs(scale2) < 1e-6f) {
        scale2 = 1.0f;
    }
    // Rewriting the coordinates touches every vertex, so it is skipped when neither factor has
    // changed noticeably.
    if (std::fabs(scale1 - textureScale1_) > 1e-6f || std::fabs(scale2 - textureScale2_) > 1e-6f) {
        scaleTexture(scale1, scale2);
    }
    ISceneNode::deserializeAttributes(in, options);
}

// Rebuilds the terrain by reading the height map file again instead of copying vertex data. If the
// file can't be opened, the copy is still returned, without terrain.
Ref<ISceneNode> CTerrainSceneNode::clone() {
    const uint32_t mask =
        renderBuffer_->streams != nullptr ? renderBuffer_->streams->getAttributeMask() : 0;
    Ref<CTerrainSceneNode> copy(new CTerrainSceneNode(fileSystem_.get(), getID(), mask, 4, 17,
                                                      terrainPosition_, terrainRotation_,
                                                      terrainScale_));
    copy->copyMembersFrom(this);
    // Handed over before loading, so that the copy can decode the image and create buffers without
    // a scene manager of its own.
    copy->driver_ = driver_;
    if (!heightMapFileName_.empty() && fileSystem_ != nullptr) {
        Ref<io::IReadFile> file = fileSystem_->createAndOpenFile(heightMapFileName_.c_str());
        if (file != nullptr) {
            copy->loadHeightMap(file.get(), video::SColor(0xFFFFFFFFu), 0);
        }
    }
    // Comes after the load, which writes unscaled texture coordinates.
    copy->scaleTexture(textureScale1_, textureScale2_);
    const uint32_t shared = std::min(mesh_->getBufferCount(), copy->mesh_->getBufferCount());
    for (uint32_t i = 0; i < shared; ++i) {
        copy->mesh_->setMaterial(i, mesh_->getMaterial(i), mesh_->getVertexAttributeMap(i));
    }
    return copy;
}

// The result for this type is the ISceneNode pointer turned into void*, so a caller must cast it
// back to ISceneNode before going on to the derived class. Other types are left to the base class.
void* CTerrainSceneNode::getObjectOfType(core::STypeId id) {
    static const core::STypeId own = core::registerTypeName("CTerrainSceneNode");
    return id == own ? static_cast<ISceneNode*>(this) : ISceneNode::getObjectOfType(id);
}

}  // namespace vertix::scene
