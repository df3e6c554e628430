// Models given in code for the collision builder: meshes of host-memory
// buffers with one coloured material each, under mesh scene nodes.
#pragma once

#include <cstring>
#include <vector>

#include "vertix/collada/collada_mesh.h"
#include "vertix/collada/collada_mesh_scene_node.h"
#include "vertix/video/material.h"
#include "vertix/video/material_renderer.h"
#include "vertix/video/null_objects.h"
#include "vertix/video/vertex_streams.h"

namespace model_fixture {

using vertix::Ref;
using vertix::core::vector3df;
namespace video = vertix::video;
namespace scene = vertix::scene;

// Copies the bytes, so the caller's data may go away afterwards. An empty buffer still gets one
// zeroed byte, which keeps clientData non-null.
inline Ref<video::IBuffer> HostBuffer(const void* data, uint32_t size) {
    video::IBuffer::SDescription d;
    d.size = size;
    d.clientData = new uint8_t[size == 0 ? 1 : size]();
    if (size != 0) {
        std::memcpy(d.clientData, data, size);
    }
    // Marks the allocation above as the buffer's own; nothing here frees it.
    d.ownsData = true;
    return Ref<video::IBuffer>(new video::CNullBuffer(nullptr, d));
}

// A material whose first colour parameter is the given colour.
inline Ref<video::CMaterial> Coloured(float r, float g, float b) {
    // One float4 at offset 0 is the whole parameter layout. The renderer receives it before the
    // material is made, and the colour is then written to parameter 0 with alpha 1.
    std::vector<video::SShaderParameterDef> defs(1);
    defs[0].name = "Diffuse";
    defs[0].valueType = video::ESPVT_FLOAT4;
    defs[0].arraySize = 1;
    defs[0].offset = 0;
    Ref<video::CMaterialRenderer> renderer(
        new video::CMaterialRenderer({video::STechnique()}, {6}, nullptr));
    renderer->setParameterDefinitions(std::move(defs));
    Ref<video::CMaterial> material(new video::CMaterial(renderer, 0));
    material->setParameter(0, 0, vertix::core::vector4d<float>(r, g, b, 1));
    return material;
}

// Positions are three floats a vertex, without gaps. Indices count vertices within the same
// buffer.
struct BufferSource {
    std::vector<float> positions;
    std::vector<uint16_t> indices;
    float colour[3];
};

// A mesh whose buffers and materials are filled in code by a subclass.
class BufferListMesh : public vertix::collada::IColladaMesh {
public:
    BufferListMesh() : IColladaMesh(vertix::collada::SGeometrySource()) {}
    Ref<scene::IMesh> clone() const override { return nullptr; }
    uint32_t getBufferCount() const override { return uint32_t(buffers.size()); }
    // Buffer i goes with material i, so a subclass must fill both lists to the same length. The
    // index is not checked and must be below getBufferCount.
    Ref<scene::CMeshBuffer> getBuffer(uint32_t i) const override { return buffers[i]; }
    Ref<video::CMaterial> getMaterial(uint32_t i) const override { return materials[i]; }
    Ref<video::CMaterialVertexAttributeMap> getVertexAttributeMap(uint32_t) const override {
        return nullptr;
    }
    // Does nothing: materials come from the list a subclass fills.
    void setMaterial(uint32_t, const Ref<video::CMaterial>&,
                     const Ref<video::CMaterialVertexAttributeMap>&) override {}
    // Gives back the box last set; it is not worked out from the buffers.
    const vertix::core::aabbox3df& getBoundingBox() const override { return box; }
    void setBoundingBox(const vertix::core::aabbox3df& b) override { box = b; }
    uint32_t getMeshKind() const override { return 0; }
    const vertix::collada::SMeshData* getMeshData() const override { return nullptr; }

    std::vector<Ref<scene::CMeshBuffer>> buffers;
    std::vector<Ref<video::CMaterial>> materials;
    vertix::core::aabbox3df box;
};

// A mesh of buffers given in code.
class TestMesh : public BufferListMesh {
public:
    // Sizes follow from the element types, 4 bytes a float and 2 an index. The source made by
    // Triangle has 9 floats and 3 indices, which gives 36 bytes, 3 vertices and 6 index bytes.
    explicit TestMesh(const std::vector<BufferSource>& sources) {
        for (const BufferSource& s : sources) {
            Ref<scene::CMeshBuffer> buffer(new scene::CMeshBuffer);
            buffer->streams = video::CVertexStreams::allocate(0, 0);
            buffer->streams->setBuffer(
                HostBuffer(s.positions.data(), uint32_t(s.positions.size() * 4)), 1, false, false);
            buffer->indexBuffer = HostBuffer(s.indices.data(), uint32_t(s.indices.size() * 2));
            buffer->indexCount = uint32_t(s.indices.size());
            buffer->vertexCount = uint32_t(s.positions.size() / 3);
            buffers.push_back(buffer);
            materials.push_back(Coloured(s.colour[0], s.colour[1], s.colour[2]));
        }
    }
};

// One triangle at height z, offset by x.
inline BufferSource Triangle(float x, float z, float r, float g, float b) {
    // A right triangle with legs of 1, wound counter-clockwise from above, so it faces +z.
    return {{x, 0, z, x + 1, 0, z, x, 1, z}, {0, 1, 2}, {r, g, b}};
}

inline Ref<vertix::collada::CMeshSceneNode> Node(const std::vector<BufferSource>& sources,
                                                 vector3df at = {}) {
    // The local Ref keeps the mesh alive while the node is built from its bare pointer.
    Ref<TestMesh> mesh(new TestMesh(sources));
    return Ref<vertix::collada::CMeshSceneNode>(
        new vertix::collada::CMeshSceneNode(mesh.get(), nullptr, 0, at));
}

}  // namespace model_fixture
