/*
 * Produces the collision files of a level: three small XML texts built by plain string assembly,
 * and a binary physics file produced by Bullet's serializer. WriteAreaPhysicsFile validates the
 * sub-parts before handing them to Bullet as a mesh that points into the caller's arrays.
 * SplitAreaPhysicsFile and JoinAreaPhysicsFile work on the finished bytes and undo each other, so
 * chunks can be changed or reordered in between.
 */
#include "kqtools/collision_writer.h"

#include <BulletCollision/CollisionShapes/btBvhTriangleMeshShape.h>
#include <BulletCollision/CollisionShapes/btTriangleIndexVertexArray.h>
#include <LinearMath/btSerializer.h>

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <memory>

#include "kqtools/xml_text.h"

namespace kqtools {
namespace {

std::string CollisionNumber(float value) {
    char text[32];
    std::snprintf(text, sizeof(text), "%.9g", double(value));
    return text;
}

}  // namespace

std::string WriteCollisionDescription(const CollisionDescription& d) {
    std::string out = "<?xml version=\"1.0\"?>\n<CollideAreas";
    auto attribute = [&out](const char* name, int32_t value) {
        out += std::string(" ") + name + "=\"" + std::to_string(value) + "\"";
    };
    // Only an empty optional leaves the attribute out; a stored 0 is still written.
    if (d.measure) {
        attribute("Measure", *d.measure);
    }
    attribute("MinBoundX", d.minBoundX);
    attribute("MinBoundY", d.minBoundY);
    attribute("MaxBoundX", d.maxBoundX);
    attribute("MaxBoundY", d.maxBoundY);
    attribute("MinFloor", d.minFloor);
    attribute("MaxCeil", d.maxCeil);
    attribute("UnitSizeX", d.unitSizeX);
    attribute("UnitSizeY", d.unitSizeY);
    attribute("ObjectNum", d.objectNum);
    out += ">\n";
    for (const CollisionAreaFiles& area : d.areas) {
        // File names are free text and could hold quotes or ampersands that would break the
        // attribute, hence the escaping; the numbers need none.
        out += "  <CollideArea BulletFile=\"" + kqtools::XmlEscaped(area.bulletFile) +
               "\" MaterialFile=\"" + kqtools::XmlEscaped(area.materialFile) + "\"/>\n";
    }
    out += "</CollideAreas>\n";
    return out;
}

std::string WriteAreaMaterials(const std::vector<CollisionMaterial>& materials) {
    std::string out = "<?xml version=\"1.0\"?>\n<materials>\n";
    for (const CollisionMaterial& m : materials) {
        out += "  <material id=\"" + std::to_string(m.id) + "\" triangles=\"" +
               std::to_string(m.triangles) + "\" friction=\"" + CollisionNumber(m.friction) +
               "\" restitution=\"" + CollisionNumber(m.restitution) + "\" pad0=\"" +
               std::to_string(m.pad0) + "\" pad1=\"" + std::to_string(m.pad1) + "\"/>\n";
    }
    out += "</materials>\n";
    return out;
}

std::string WriteBulletMaterials(const std::vector<PhysicsMaterialColour>& colours) {
    std::string out = "<?xml version=\"1.0\"?>\n<attributes>\n";
    for (const PhysicsMaterialColour& c : colours) {
        // The three channels share one comma-separated value, so pure red reads "255,0,0". They
        // are written as given, without a range check.
        out += "  <group name=\"" + kqtools::XmlEscaped(c.name) +
               "\"><vector3d name=\"RGB\" value=\"" + std::to_string(c.red) + "," +
               std::to_string(c.green) + "," + std::to_string(c.blue) +
               "\"/><int name=\"real\" value=\"" + std::to_string(c.real) + "\"/></group>\n";
    }
    out += "</attributes>\n";
    return out;
}

bool WriteAreaPhysicsFile(const std::vector<CollisionSubPart>& parts, std::vector<uint8_t>& out,
                          std::string& error) {
    if (parts.empty()) {
        error = "an area needs at least one sub-part";
        return false;
    }
    // All sub-parts are checked before Bullet sees any of them, and out is not touched on failure.
    // Seven floats, for example, are two vertices and a remainder, and are refused.
    for (const CollisionSubPart& part : parts) {
        const size_t vertexCount = part.vertices.size() / 3;
        if (part.vertices.size() % 3 != 0 || part.indices.size() % 3 != 0 || vertexCount == 0 ||
            part.indices.empty()) {
            error = "a sub-part needs whole vertices and whole triangles";
            return false;
        }
        // Exactly 65536 vertices is still allowed, because the highest 16-bit index, 65535, names
        // the last of them.
        if (vertexCount > 65536) {
            error = "16-bit indices reach 65536 vertices";
            return false;
        }
        // Bullet follows the indices into the vertex array without checking them, so an index
        // equal to the vertex count would already read past its end.
        for (uint16_t index : part.indices) {
            if (index >= vertexCount) {
                error = "an index past the sub-part's vertices";
                return false;
            }
        }
    }
    btTriangleIndexVertexArray array;
    for (const CollisionSubPart& part : parts) {
        btIndexedMesh mesh;
        mesh.m_numTriangles = int(part.indices.size() / 3);
        // The mesh keeps bare pointers into the sub-part's vectors and copies nothing, so parts
        // must stay unchanged until serialization has finished.
        mesh.m_triangleIndexBase = reinterpret_cast<const unsigned char*>(part.indices.data());
        mesh.m_triangleIndexStride = 3 * int(sizeof(uint16_t));
        mesh.m_numVertices = int(part.vertices.size() / 3);
        mesh.m_vertexBase = reinterpret_cast<const unsigned char*>(part.vertices.data());
        mesh.m_vertexStride = 3 * int(sizeof(float));
        mesh.m_vertexType = PHY_FLOAT;
        mesh.m_indexType = PHY_SHORT;
        // The index type has to be passed here as well: addIndexedMesh overwrites the mesh's own
        // field with this argument, whose default is 32-bit.
        array.addIndexedMesh(mesh, PHY_SHORT);
    }
    // The game builds its own tree over one box shared by all areas, so the
    // file carries the mesh alone.
    btBvhTriangleMeshShape shape(&array, true, true);
    auto serializer = std::make_unique<btDefaultSerializer>();
    // The shape above was constructed with its tree, so these flags are what keep the tree and the
    // triangle info map out of the file.
    serializer->setSerializationFlags(BT_SERIALIZE_NO_BVH | BT_SERIALIZE_NO_TRIANGLEINFOMAP);
    serializer->startSerialization();
    shape.serializeSingleShape(serializer.get());
    // Finishing adds the DNA chunk and gathers the header and chunks into one buffer, so the
    // pointer and size are read only after it.
    serializer->finishSerialization();
    const unsigned char* bytes = serializer->getBufferPointer();
    // The bytes are copied because the serializer frees its buffer when it goes out of scope.
    out.assign(bytes, bytes + serializer->getCurrentBufferSize());
    return true;
}

// A file with only the 12-byte header succeeds with no chunks. On failure the layout may hold the
// chunks read so far. Chunk headers are read in this build's own btChunk layout, whose size
// depends on the pointer width. With 64-bit pointers it is 24 bytes, so a first chunk holding 8
// bytes of data puts the next one at 12 + 24 + 8 = 44.
bool SplitAreaPhysicsFile(const std::vector<uint8_t>& file, AreaPhysicsLayout& layout) {
    constexpr size_t kHeader = 12;
    layout = AreaPhysicsLayout();
    if (file.size() < kHeader) {
        return false;
    }
    layout.header.assign(file.begin(), file.begin() + kHeader);
    uint64_t offset = kHeader;
    while (offset < file.size()) {
        btChunk header;
        if (file.size() - offset < sizeof(header)) {
            return false;
        }
        std::memcpy(&header, file.data() + offset, sizeof(header));
        offset += sizeof(header);
        // The sign is tested before the cast, and the length is compared with the bytes left
        // rather than added to the offset, so no sum can overflow.
        if (header.m_length < 0 || uint64_t(header.m_length) > file.size() - offset) {
            return false;
        }
        AreaPhysicsChunk chunk;
        chunk.code = uint32_t(header.m_chunkCode);
        chunk.dna = header.m_dna_nr;
        chunk.count = header.m_number;
        // The pointer serves only as an identifier and is never followed. With 32-bit pointers it
        // fills part of the field and the rest stays 0.
        std::memcpy(&chunk.address, &header.m_oldPtr, sizeof(header.m_oldPtr));
        chunk.data.assign(file.begin() + std::ptrdiff_t(offset),
                          file.begin() + std::ptrdiff_t(offset + uint64_t(header.m_length)));
        offset += uint64_t(header.m_length);
        layout.chunks.push_back(std::move(chunk));
    }
    return true;
}

std::vector<uint8_t> JoinAreaPhysicsFile(const AreaPhysicsLayout& layout) {
    std::vector<uint8_t> out = layout.header;
    for (const AreaPhysicsChunk& chunk : layout.chunks) {
        btChunk header;
        std::memset(&header, 0, sizeof(header));
        header.m_chunkCode = int(chunk.code);
        // The length comes from the data itself, so a chunk whose bytes were resized still gets a
        // matching header. The struct count is written as given and must be kept in step by the
        // caller.
        header.m_length = int(chunk.data.size());
        std::memcpy(&header.m_oldPtr, &chunk.address, sizeof(header.m_oldPtr));
        header.m_dna_nr = chunk.dna;
        header.m_number = chunk.count;
        const auto* bytes = reinterpret_cast<const uint8_t*>(&header);
        out.insert(out.end(), bytes, bytes + sizeof(header));
        out.insert(out.end(), chunk.data.begin(), chunk.data.end());
    }
    return out;
}

}  // namespace kqtools
