// Shapes from a scene-node tree (an object's model): a static triangle mesh
// of all its mesh buffers with one material per buffer colour, or a convex
// hull of their triangle corners.
#include <btBulletCollisionCommon.h>
#include <BulletCollision/CollisionShapes/btMaterial.h>

#include <cmath>
#include <cstring>

#include "physics_shape.h"
#include "physics_shape_materials.h"
#include "vertix/collada/collada_mesh_scene_node.h"
#include "vertix/collada/collada_scene_node.h"
#include "vertix/logger.h"
#include "vertix/video/material.h"
#include "vertix/video/material_renderer.h"
#include "vertix/video/vertex_streams.h"

using vertix::core::matrix4;
using vertix::core::vector3df;

namespace {

// The colour parameters' semantic.
constexpr uint8_t kColourKind = 6;

// This test guards the static_cast in MeshOf, which must not be called for other node types.
bool IsMeshNode(const vertix::scene::ISceneNode* node) {
    const uint32_t type = node->getType();
    return type == vertix::collada::kTypeColladaMesh ||
           type == vertix::collada::kTypeColladaSkinnedMesh ||
           type == vertix::collada::kTypeColladaModularSkinnedMesh;
}

// The result is a plain pointer that holds no reference, so it is good only while the node keeps
// its mesh. It may be null, and the callers test for that.
vertix::scene::IMesh* MeshOf(vertix::scene::ISceneNode* node) {
    return static_cast<vertix::collada::CMeshSceneNode*>(node)->getMesh().get();
}

// Applies a matrix whose translation sits in elements 12 to 14; elements 3, 7, 11 and 15 are
// ignored, so there is no perspective divide. An identity matrix with m[12] = 5 takes (1, 2, 3) to
// (6, 2, 3).
vector3df Transform(const matrix4& m, const float* p) {
    return vector3df(p[0] * m[0] + p[1] * m[4] + p[2] * m[8] + m[12],
                     p[0] * m[1] + p[1] * m[5] + p[2] * m[9] + m[13],
                     p[0] * m[2] + p[1] * m[6] + p[2] * m[10] + m[14]);
}

// The first colour parameter of a buffer's material (zeros without one).
void MaterialColour(const vertix::video::CMaterial* material, float rgb[3]) {
    rgb[0] = rgb[1] = rgb[2] = 0.0f;
    if (!material || !material->getRenderer()) {
        return;
    }
    const uint16_t id = material->getRenderer()->findParameterByKind(kColourKind, 0);
    if (id == 0xFFFF) {
        return;
    }
    vertix::core::vector4d<float> f4;
    vertix::video::SColorf colourF;
    vertix::video::SColor colour;
    vertix::core::vector3d<float> f3;
    // The parameter's type is found by trying each overload in turn, and the first that succeeds
    // supplies the colour. A byte colour goes through SColorf, so that PhysicsMaterialKey gets
    // float channels in every case.
    if (material->getParameter(id, 0, f4)) {
        rgb[0] = f4.x, rgb[1] = f4.y, rgb[2] = f4.z;
    } else if (material->getParameter(id, 0, colourF)) {
        rgb[0] = colourF.r, rgb[1] = colourF.g, rgb[2] = colourF.b;
    } else if (material->getParameter(id, 0, colour)) {
        const vertix::video::SColorf c(colour);
        rgb[0] = c.r, rgb[1] = c.g, rgb[2] = c.b;
    } else if (material->getParameter(id, 0, f3)) {
        rgb[0] = f3.x, rgb[1] = f3.y, rgb[2] = f3.z;
    }
}

// A buffer without a colour counts as black and is still looked up, under key 0. Without a table,
// or on a failed lookup, the result is a literal 0, so whatever FindMaterial may have left in id
// does not matter.
int32_t BufferMaterialId(vertix::scene::IMesh* mesh, uint32_t buffer,
                         const IPhysicsMaterialTable* table) {
    float rgb[3];
    MaterialColour(mesh->getMaterial(buffer).get(), rgb);
    int32_t id = 0;
    if (!table || !table->FindMaterial(PhysicsMaterialKey(rgb[0], rgb[1], rgb[2]), id)) {
        return 0;
    }
    return id;
}

// A buffer's triangles as the shape reads them: positions and indices in
// client memory, every read checked against the buffers' sizes.
struct BufferView {
    // The pointers are borrowed from the buffers' client memory, so a view must not outlive them.
    // ViewOf fills the fields; Vertex and Index do the range checks on each read.
    const uint8_t* positions = nullptr;
    uint64_t positionBytes = 0;
    uint32_t positionOffset = 0;
    uint32_t stride = 0;
    // Positions of an integer type are quantised by the scene file: the
    // stored value times the scale plus the offset (the drivers apply the
    // same record when they draw).
    uint8_t positionType = vertix::video::EVVT_FLOAT;
    // These defaults leave unquantised positions unchanged.
    float scale[3] = {1, 1, 1};
    float offset[3] = {0, 0, 0};
    uint32_t vertexCount = 0;
    const uint8_t* indices = nullptr;
    uint64_t indexBytes = 0;
    uint32_t indexSize = 2;
    uint32_t firstIndex = 0;
    uint32_t triangleCount = 0;

    bool Vertex(uint32_t v, float out[3]) const {
        const uint32_t size = vertix::video::VertexValueTypeSize[positionType];
        // Computed in 64 bits, so a large vertex number times the stride cannot wrap and slip
        // under the size check. With offset 0, stride 16 and floats, vertex 10 starts at byte 160
        // and needs 172 bytes.
        const uint64_t at = uint64_t(positionOffset) + uint64_t(v) * stride;
        if (at + 3ull * size > positionBytes) {
            return false;
        }
        for (uint32_t c = 0; c < 3; ++c) {
            // A stored short of 100 with scale 0.01 and offset 2 becomes 3.
            out[c] = Component(positions + at + c * size) * scale[c] + offset[c];
        }
        return true;
    }
    // Reads one stored number by type. The multi-byte cases go through memcpy because a stream's
    // offset and stride need not align the value. Signedness matters: the byte 0xFF is -1 as
    // EVVT_BYTE and 255 as EVVT_UBYTE.
    float Component(const uint8_t* at) const {
        switch (positionType) {
            case vertix::video::EVVT_BYTE:
                return float(int8_t(*at));
            case vertix::video::EVVT_UBYTE:
                return float(*at);
            case vertix::video::EVVT_SHORT: {
                int16_t v;
                std::memcpy(&v, at, 2);
                return float(v);
            }
            case vertix::video::EVVT_USHORT: {
                uint16_t v;
                std::memcpy(&v, at, 2);
                return float(v);
            }
            case vertix::video::EVVT_INT: {
                int32_t v;
                std::memcpy(&v, at, 4);
                return float(v);
            }
            case vertix::video::EVVT_UINT: {
                uint32_t v;
                std::memcpy(&v, at, 4);
                return float(v);
            }
            default: {
                float v;
                std::memcpy(&v, at, 4);
                return v;
            }
        }
    }
    bool Index(uint64_t i, uint32_t& out) const {
        // firstIndex counts indices, not bytes: with firstIndex 6, i = 2 and 2-byte indices, the
        // read starts at byte 16 and needs 18 bytes.
        const uint64_t at = (uint64_t(firstIndex) + i) * indexSize;
        if (at + indexSize > indexBytes) {
            return false;
        }
        if (indexSize == 2) {
            uint16_t value;
            std::memcpy(&value, indices + at, 2);
            out = value;
        } else {
            std::memcpy(&out, indices + at, 4);
        }
        return true;
    }
};

// False for a buffer that holds no readable triangle list.
bool ViewOf(const vertix::scene::CMeshBuffer* buffer, BufferView& view) {
    if (!buffer || !buffer->streams || !buffer->indexBuffer ||
        buffer->primitiveType != vertix::video::EPT_TRIANGLES) {
        return false;
    }
    const vertix::video::CVertexStreams& streams = *buffer->streams;
    const vertix::video::SVertexStream* stream =
        streams.findStream(vertix::video::EVA_POSITION, streams.begin());
    // The type is checked here because it indexes VertexValueTypeSize below and again in Vertex.
    // Both buffers must have their data in client memory, as the shape is built on the CPU.
    if (stream == streams.end() || !stream->buffer || stream->type >= vertix::video::EVVT_COUNT ||
        stream->count < 3 || !stream->buffer->getClientData() ||
        !buffer->indexBuffer->getClientData()) {
        return false;
    }
    view.positions = static_cast<const uint8_t*>(stream->buffer->getClientData());
    view.positionBytes = stream->buffer->getSize();
    view.positionOffset = stream->offset;
    view.positionType = stream->type;
    // A stride of 0 means tightly packed: three shorts per vertex give 6 bytes.
    view.stride = stream->stride != 0
                      ? stream->stride
                      : uint32_t(stream->count) * vertix::video::VertexValueTypeSize[stream->type];
    if ((streams.getFlags() & vertix::video::CVertexStreams::kQuantizedPosition) != 0) {
        // The record is six floats, three scales followed by three offsets.
        const float* record = streams.getDequantization();
        std::memcpy(view.scale, record, sizeof view.scale);
        std::memcpy(view.offset, record + 3, sizeof view.offset);
    }
    view.vertexCount = buffer->vertexCount;
    view.indices = static_cast<const uint8_t*>(buffer->indexBuffer->getClientData());
    view.indexBytes = buffer->indexBuffer->getSize();
    view.indexSize = buffer->indexType == vertix::video::EIT_32BIT ? 4 : 2;
    view.firstIndex = buffer->indexOffset;
    // Leftover indices are dropped: 10 indices give 3 triangles.
    view.triangleCount = buffer->indexCount / 3;
    return true;
}

// Uses the same ViewOf test as CollectMeshTriangles, so the total is exactly what a successful
// collection appends. A mesh used by two nodes counts twice, as it is also copied twice.
uint64_t CountTriangles(vertix::scene::ISceneNode* node) {
    uint64_t count = 0;
    if (IsMeshNode(node)) {
        if (vertix::scene::IMesh* mesh = MeshOf(node)) {
            for (uint32_t b = 0; b < mesh->getBufferCount(); ++b) {
                BufferView view;
                if (ViewOf(mesh->getBuffer(b).get(), view)) {
                    count += view.triangleCount;
                }
            }
        }
    }
    for (vertix::scene::ISceneNode* child : node->getChildren()) {
        count += CountTriangles(child);
    }
    return count;
}

}  // namespace

// Appends the node's triangles, then those of its children, to this shape's vectors. The ok flag
// is shared by the whole recursion: the first bad read clears it and the remaining calls return at
// once. The vectors are then half filled, and the caller must throw the shape away.
void CPhysicsShape::CollectMeshTriangles(vertix::scene::ISceneNode* node, const matrix4& toShape,
                                         const IPhysicsMaterialTable* table, bool& ok) {
    if (!ok) {
        return;
    }
    vertix::scene::IMesh* mesh = IsMeshNode(node) ? MeshOf(node) : nullptr;
    if (mesh) {
        // Takes a mesh point to world space through the node's matrix, then into the frame of the
        // shape.
        const matrix4 t = toShape * node->getAbsoluteMatrix();
        for (uint32_t b = 0; b < mesh->getBufferCount() && ok; ++b) {
            BufferView view;
            if (!ViewOf(mesh->getBuffer(b).get(), view)) {
                continue;
            }
            // Buffers whose colours lead to the same id share one table entry, so the limit counts
            // distinct materials and not buffers.
            const int32_t entry = materials->IndexOf(BufferMaterialId(mesh, b, table));
            if (entry < 0) {
                vertix::logf(vertix::ELL_ERROR,
                             "model shape: more than %zu materials in one mesh, refused",
                             kMaxMaterials);
                ok = false;
                return;
            }
            // All buffers go into one vertex array, so each buffer's indices are shifted by the
            // vertices already there. If the first buffer has 100 vertices, index 5 of the second
            // is stored as 105.
            const uint64_t base = vertices.size() / 3;
            for (uint32_t v = 0; v < view.vertexCount; ++v) {
                float p[3];
                if (!view.Vertex(v, p)) {
                    vertix::logf(vertix::ELL_ERROR,
                                 "model shape: vertex %u lies past its buffer, refused", v);
                    ok = false;
                    return;
                }
                const vector3df q = Transform(t, p);
                // Tested after the transform, so that a bad matrix or an overflow in it is caught
                // as well as a bad stored value.
                if (!std::isfinite(q.x) || !std::isfinite(q.y) || !std::isfinite(q.z)) {
                    vertix::logf(vertix::ELL_ERROR,
                                 "model shape: vertex %u is not a finite point, refused", v);
                    ok = false;
                    return;
                }
                vertices.insert(vertices.end(), {q.x, q.y, q.z});
            }
            for (uint64_t i = 0; i < uint64_t(view.triangleCount) * 3; ++i) {
                uint32_t index = 0;
                if (!view.Index(i, index) || index >= view.vertexCount) {
                    vertix::logf(
                        vertix::ELL_ERROR,
                        "model shape: index %llu of a buffer is past its vertices, refused",
                        (unsigned long long)i);
                    ok = false;
                    return;
                }
                // The narrowing relies on FromSceneNode, which discards the shape if the vertices
                // number more than INT32_MAX.
                indices.push_back(int32_t(base + index));
                // One material entry goes in at the first corner of each triangle, which makes
                // triangleMaterials.size() the triangle count given to BuildMesh.
                if (i % 3 == 0) {
                    triangleMaterials.push_back(entry);
                }
            }
        }
    }
    for (vertix::scene::ISceneNode* child : node->getChildren()) {
        CollectMeshTriangles(child, toShape, table, ok);
    }
}

// Gathers triangle corners and not the whole vertex array, so vertices that no triangle uses
// cannot widen the hull. Shared corners are added once per use. Unlike the mesh path, an
// unreadable corner does not refuse the model.
void CPhysicsShape::CollectHullPoints(vertix::scene::ISceneNode* node, const matrix4& toShape,
                                      const IPhysicsMaterialTable* table) {
    vertix::scene::IMesh* mesh = IsMeshNode(node) ? MeshOf(node) : nullptr;
    if (mesh) {
        const matrix4 t = toShape * node->getAbsoluteMatrix();
        for (uint32_t b = 0; b < mesh->getBufferCount(); ++b) {
            BufferView view;
            if (!ViewOf(mesh->getBuffer(b).get(), view)) {
                continue;
            }
            // A hull has one material for its whole surface, so each readable buffer overwrites
            // the last: the final one in the walk, parents before children, decides it.
            defaultMaterial = BufferMaterialId(mesh, b, table);
            for (uint64_t i = 0; i < uint64_t(view.triangleCount) * 3; ++i) {
                uint32_t index = 0;
                float p[3];
                // A corner that cannot be read, or is no finite point, is left out
                // of the hull.
                if (view.Index(i, index) && index < view.vertexCount && view.Vertex(index, p)) {
                    const vector3df q = Transform(t, p);
                    if (std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z)) {
                        vertices.insert(vertices.end(), {q.x, q.y, q.z});
                    }
                }
            }
        }
    }
    for (vertix::scene::ISceneNode* child : node->getChildren()) {
        CollectHullPoints(child, toShape, table);
    }
}

// Builds a hull when isStatic is false and a triangle mesh otherwise, and the two fail
// differently. A null root or a hull without points gives an object whose GetShape() is null; a
// mesh that cannot be built gives a null pointer.
std::unique_ptr<CPhysicsShape> CPhysicsShape::FromSceneNode(vertix::scene::ISceneNode* root,
                                                            const matrix4& reference,
                                                            const vector3df& scale, bool isStatic,
                                                            const IPhysicsMaterialTable* table) {
    std::unique_ptr<CPhysicsShape> result(new CPhysicsShape());
    if (!root) {
        return result;
    }
    matrix4 toShape;
    if (!reference.getInverse(toShape)) {
        toShape = reference;
    }
    if (!isStatic) {
        result->CollectHullPoints(root, toShape, table);
        // The hull's scale is worked into the points themselves, whereas a mesh keeps its points
        // unscaled and gets the scale from the wrapper shape.
        for (size_t i = 0; i < result->vertices.size(); i += 3) {
            result->vertices[i] *= scale.x;
            result->vertices[i + 1] *= scale.y;
            result->vertices[i + 2] *= scale.z;
        }
        if (!result->vertices.empty()) {
            // The stride of 12 bytes is three packed floats. Bullet copies the points, which is
            // why the vector can be released right after; swapping with an empty one frees its
            // memory, which clear() would not do.
            result->shape = new btConvexHullShape(result->vertices.data(),
                                                  int(result->vertices.size() / 3), 12);
            result->shape->setUserPointer(result.get());
        }
        std::vector<float>().swap(result->vertices);
        return result;
    }

    // Counting first refuses an oversized model before anything is copied, and gives exact sizes
    // for the two reserves below.
    const uint64_t triangles = CountTriangles(root);
    if (triangles == 0 || triangles > uint64_t(kMaxTriangles)) {
        vertix::logf(vertix::ELL_ERROR, "model shape: %llu triangles, no mesh built",
                     (unsigned long long)triangles);
        return nullptr;
    }
    result->defaultMaterial = -1;
    result->materials = std::make_unique<CPhysicsShapeMaterials>();
    result->indices.reserve(size_t(triangles) * 3);
    result->triangleMaterials.reserve(size_t(triangles));
    bool ok = true;
    result->CollectMeshTriangles(root, toShape, table, ok);
    // No triangles means no mesh, and the vertex limit covers both the indices already narrowed
    // and the count passed on below.
    if (!ok || result->triangleMaterials.empty() ||
        result->vertices.size() / 3 > uint64_t(INT32_MAX)) {
        return nullptr;
    }
    // The mesh points into the object's own vectors, so they must not change from here on. The
    // final argument keeps the scaled wrapper even at scale 1.
    if (!result->BuildMesh(result->vertices.data(), int32_t(result->vertices.size() / 3),
                           result->indices.data(), int32_t(result->triangleMaterials.size()), scale,
                           true)) {
        return nullptr;
    }
    return result;
}
