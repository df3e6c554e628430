#include "lod_mesh_builder.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "kqf/console.h"
#include "vertix/collada/collada_lod_mesh_scene_node.h"
#include "vertix/collada/collada_mesh.h"
#include "vertix/collada/collada_mesh_scene_node.h"
#include "vertix/collada/collada_scene_node.h"
#include "vertix/core/aabbox3d.h"
#include "vertix/core/matrix4.h"
#include "vertix/logger.h"
#include "vertix/scene/lod_selector.h"
#include "vertix/scene/mesh.h"
#include "vertix/scene/scene_node.h"
#include "vertix/video/buffer.h"
#include "vertix/video/vertex_streams.h"

using vertix::Ref;
namespace collada = vertix::collada;
namespace core = vertix::core;
namespace scene = vertix::scene;
namespace video = vertix::video;

namespace {

constexpr uint32_t kFloat3Bytes = 12;

std::string lowerCasedName(const char* name) {
    std::string text = name != nullptr ? name : "";
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return text;
}

// Every node of the subtree (the root included) of type `type`, depth first.
void collectOfType(scene::ISceneNode* node, uint32_t type, std::vector<scene::ISceneNode*>& out) {
    if (node->getType() == type) {
        out.push_back(node);
    }
    for (scene::ISceneNode* child : node->getChildren()) {
        collectOfType(child, type, out);
    }
}

// The normal transform of `m` when it has no inverse: the cofactor matrix of
// its linear part, det · A⁻ᵀ wherever the inverse exists, so normals keep
// their directions as far as the degenerate transform leaves any. Columns of
// A are (m0 m1 m2), (m4 m5 m6), (m8 m9 m10); the cofactor matrix has the
// columns a1×a2, a2×a0, a0×a1.
core::matrix4 cofactorNormalMatrix(const core::matrix4& m) {
    const core::vector3df a0(m[0], m[1], m[2]);
    const core::vector3df a1(m[4], m[5], m[6]);
    const core::vector3df a2(m[8], m[9], m[10]);
    const core::vector3df c[3] = {a1.crossProduct(a2), a2.crossProduct(a0), a0.crossProduct(a1)};
    core::matrix4 n;
    for (int col = 0; col < 3; ++col) {
        n[4 * col + 0] = c[col].x;
        n[4 * col + 1] = c[col].y;
        n[4 * col + 2] = c[col].z;
    }
    return n;
}

// How many whole float triples of a stream fit in its buffer, at most
// `declared` when the description names a count.
uint64_t fittingVertices(const video::SVertexStream& stream, uint32_t declared) {
    const uint64_t size = stream.buffer->getSize();
    const uint64_t offset = stream.offset;
    const uint64_t stride = stream.stride != 0 ? stream.stride : kFloat3Bytes;
    if (size < offset + kFloat3Bytes) {
        return 0;
    }
    const uint64_t fit = (size - offset - kFloat3Bytes) / stride + 1;
    return declared != 0 ? std::min<uint64_t>(fit, declared) : fit;
}

bool isFloat3(const video::SVertexStream& stream) {
    return stream.buffer != nullptr && stream.type == video::EVVT_FLOAT && stream.count >= 3;
}

// Gives the mesh buffer a description of its own whose every vertex buffer
// is a clone with its own copy of the data: meshes that shared a description
// or a buffer no longer see each other's baked vertices.
bool cloneVertexData(scene::CMeshBuffer& buffer) {
    Ref<video::CVertexStreams> streams = buffer.streams->clone();
    if (streams == nullptr) {
        return false;
    }
    std::vector<std::pair<video::IBuffer*, Ref<video::IBuffer>>> clones;
    for (video::SVertexStream& stream : *streams) {
        if (stream.buffer == nullptr) {
            continue;
        }
        auto found = std::find_if(clones.begin(), clones.end(),
                                  [&](const auto& c) { return c.first == stream.buffer.get(); });
        if (found == clones.end()) {
            Ref<video::IBuffer> copy = stream.buffer->clone();
            if (copy == nullptr) {
                return false;
            }
            copy->ownClientData();
            clones.emplace_back(stream.buffer.get(), copy);
            found = clones.end() - 1;
        }
        stream.buffer = found->second;
    }
    streams->updateSharedBufferFlag(false);
    buffer.streams = streams;
    return true;
}

// Maps `stream`'s buffer for reading and writing, once per buffer.
struct SMappedBuffers {
    std::vector<std::pair<video::IBuffer*, uint8_t*>> maps;
    uint8_t* map(video::IBuffer* buffer) {
        for (const auto& m : maps) {
            if (m.first == buffer) {
                return m.second;
            }
        }
        auto* data =
            static_cast<uint8_t*>(buffer->map(video::EBMA_READ_WRITE, 0, buffer->getSize(), 0));
        if (data != nullptr) {
            maps.emplace_back(buffer, data);
        }
        return data;
    }
    ~SMappedBuffers() {
        for (const auto& m : maps) {
            m.first->unmap();
        }
    }
};

core::vector3df readFloat3(const uint8_t* at) {
    float v[3];
    std::memcpy(v, at, sizeof v);
    return {v[0], v[1], v[2]};
}

void writeFloat3(uint8_t* at, const core::vector3df& p) {
    const float v[3] = {p.x, p.y, p.z};
    std::memcpy(at, v, sizeof v);
}

// Bakes one mesh buffer; answers false when its positions could not be
// moved.
bool bakeBuffer(scene::CMeshBuffer& buffer, const core::matrix4& m, const core::matrix4& n,
                core::aabbox3df& box) {
    if (buffer.streams == nullptr || !cloneVertexData(buffer)) {
        return false;
    }
    video::CVertexStreams& streams = *buffer.streams;
    const uint8_t positionIndex = streams.findStream(video::EVA_POSITION);
    if (positionIndex == 255 || !isFloat3(streams.getStream(positionIndex)) ||
        (streams.getFlags() & video::CVertexStreams::kQuantizedPosition) != 0) {
        vertix::logf(vertix::ELL_WARNING,
                     "LOD mesh: a mesh buffer without float positions keeps its vertices");
        return false;
    }
    SMappedBuffers mapped;
    const video::SVertexStream& positions = streams.getStream(positionIndex);
    uint8_t* positionData = mapped.map(positions.buffer.get());
    if (positionData == nullptr) {
        vertix::logf(vertix::ELL_WARNING, "LOD mesh: a vertex buffer cannot be mapped");
        return false;
    }
    const uint64_t positionStride = positions.stride != 0 ? positions.stride : kFloat3Bytes;
    const uint64_t count = fittingVertices(positions, streams.getVertexCount());
    for (uint64_t i = 0; i < count; ++i) {
        uint8_t* at = positionData + positions.offset + i * positionStride;
        const core::vector3df p = m.transformVect(readFloat3(at));
        box.addInternalPoint(p);
        writeFloat3(at, p);
    }
    // A buffer without float normals keeps whatever else it has.
    const uint8_t normalIndex = streams.findStream(video::EVA_NORMAL);
    if (normalIndex == 255 || !isFloat3(streams.getStream(normalIndex))) {
        return true;
    }
    const video::SVertexStream& normals = streams.getStream(normalIndex);
    uint8_t* normalData = mapped.map(normals.buffer.get());
    if (normalData == nullptr) {
        return true;
    }
    const uint64_t normalStride = normals.stride != 0 ? normals.stride : kFloat3Bytes;
    const uint64_t normalCount = fittingVertices(normals, streams.getVertexCount());
    for (uint64_t i = 0; i < normalCount; ++i) {
        uint8_t* at = normalData + normals.offset + i * normalStride;
        // (n, 1) through the full matrix: for a scene node's affine
        // transform the added column is zero.
        writeFloat3(at, n.transformVect(readFloat3(at)));
    }
    return true;
}

}  // namespace

Ref<collada::IColladaMesh> BakeTransformIntoMesh(scene::ISceneNode* ancestor,
                                                 scene::ISceneNode* meshNode) {
    auto* node = dynamic_cast<collada::CMeshSceneNode*>(meshNode);
    if (node == nullptr) {
        return nullptr;
    }
    Ref<collada::IColladaMesh> original = node->getMesh();
    if (original == nullptr) {
        return nullptr;
    }
    // Meshes of one geometry share their mesh buffers (and other models may
    // show the same geometry): the baked mesh is a copy with buffers of its
    // own.
    Ref<scene::IMesh> copy = original->clone();
    Ref<collada::IColladaMesh> mesh(collada::asColladaMesh(copy.get()));
    if (mesh == nullptr) {
        return original;
    }
    core::matrix4 m;
    for (scene::ISceneNode* at = meshNode; at != nullptr; at = at->getParent()) {
        m = at->getRelativeMatrix() * m;
        if (at->getParent() == nullptr || at->getParent() == ancestor) {
            break;
        }
    }
    core::matrix4 inverse;
    const core::matrix4 n =
        m.getInverse(inverse) ? inverse.getTransposed() : cofactorNormalMatrix(m);
    core::aabbox3df box;
    bool baked = false;
    for (uint32_t i = 0; i < mesh->getBufferCount(); ++i) {
        Ref<scene::CMeshBuffer> shared = mesh->getBuffer(i);
        Ref<scene::CMeshBuffer> own = shared != nullptr ? shared->clone() : nullptr;
        if (own == nullptr) {
            continue;
        }
        if (!mesh->replaceBuffer(i, own)) {
            vertix::logf(vertix::ELL_WARNING,
                         "LOD mesh: mesh %s keeps its buffers: its placement is not baked in",
                         mesh->getName());
            return original;
        }
        baked = bakeBuffer(*own, m, n, box) || baked;
    }
    // A mesh none of whose buffers could be moved keeps the box it had.
    if (baked || mesh->getBufferCount() == 0) {
        mesh->setBoundingBox(box);
    }
    return mesh;
}

void CollectLODChildren(scene::ISceneNode* parent, std::vector<SLODEntry>& entries,
                        const char* prefix, uint32_t maximum) {
    const size_t prefixLength = std::strlen(prefix);
    for (scene::ISceneNode* child : parent->getChildren()) {
        const std::string name = lowerCasedName(child->getName());
        if (name.compare(0, prefixLength, prefix) != 0) {
            kqf::Console::Println(
                "[EXCEPTION] BuildLODMeshSceneNode: node's name( %s ) not adapt( lod_xx )",
                name.c_str());
            continue;
        }
        // atoi of at most the two characters after the prefix: none, or no
        // digits, read as level 0.
        const std::string digits = name.substr(prefixLength, 2);
        entries.push_back(SLODEntry{std::atoi(digits.c_str()), Ref<scene::ISceneNode>(child)});
    }
    std::stable_sort(entries.begin(), entries.end(),
                     [](const SLODEntry& a, const SLODEntry& b) { return a.level < b.level; });
    if (entries.size() > maximum) {
        entries.resize(maximum);
    }
}

Ref<collada::CLODMeshSceneNode> CreateLODMeshSceneNode(scene::ISceneNode* parent,
                                                       const std::vector<SLODEntry>& entries,
                                                       scene::ILODSelector* rule) {
    Ref<collada::CLODMeshSceneNode> lod(new collada::CLODMeshSceneNode(
        Ref<scene::ILODSelector>(rule), nullptr, nullptr, 0, core::vector3df(0.0f, 0.0f, 0.0f),
        core::quaternion(0.0f, 0.0f, 0.0f, 1.0f), core::vector3df(1.0f, 1.0f, 1.0f)));
    lod->setName(parent->getName());
    // Levels past the rule's mesh lists could never be shown: they are
    // dropped before anything of theirs is baked.
    const size_t levels = std::min<size_t>(entries.size(), lod->getLevelCount());
    if (levels < entries.size()) {
        vertix::logf(vertix::ELL_WARNING, "LOD mesh %s: %zu levels past the rule's %zu dropped",
                     parent->getName(), entries.size() - levels, levels);
    }
    for (size_t i = 0; i < levels; ++i) {
        std::vector<scene::ISceneNode*> nodes;
        collectOfType(entries[i].node.get(), collada::kTypeColladaSkinnedMesh, nodes);
        collectOfType(entries[i].node.get(), collada::kTypeColladaMesh, nodes);
        for (scene::ISceneNode* node : nodes) {
            if (Ref<collada::IColladaMesh> mesh = BakeTransformIntoMesh(parent, node)) {
                lod->addMesh(static_cast<uint32_t>(i), mesh.get());
            }
        }
    }
    lod->setRelativeMatrix(parent->getRelativeMatrix());
    return lod;
}

uint32_t BuildLODMeshSceneNodes(const std::vector<Ref<scene::ISceneNode>>& parents,
                                scene::ILODSelector* rule, const char* prefix, uint32_t maximum) {
    if (prefix == nullptr) {
        return 0;
    }
    uint32_t replaced = 0;
    std::vector<SLODEntry> entries;
    for (const Ref<scene::ISceneNode>& parent : parents) {
        // A holder without a place in a graph has nowhere to put its LOD
        // node: it stays as it is.
        if (parent == nullptr || parent->getParent() == nullptr) {
            continue;
        }
        entries.clear();
        CollectLODChildren(parent.get(), entries, prefix, maximum);
        if (entries.empty()) {
            continue;
        }
        Ref<collada::CLODMeshSceneNode> lod = CreateLODMeshSceneNode(parent.get(), entries, rule);
        scene::ISceneNode* grandparent = parent->getParent();
        grandparent->addChild(lod.get());
        parent->remove();
        grandparent->recomputeAbsoluteTransform(true, true);
        ++replaced;
    }
    return replaced;
}
