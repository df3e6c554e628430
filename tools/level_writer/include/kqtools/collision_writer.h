// Writes a level's static collision: the collision description
// ("<level>_Collision.xml"), each area's material file and physics file
// (Bullet's own serializer over a triangle mesh with 16-bit indices), and the
// physics-material colour table "bullet_materials.xml".
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kqtools {

struct CollisionAreaFiles {
    std::string bulletFile;
    std::string materialFile;
};

struct CollisionDescription {
    // Absent attributes are left out of the file (the reader takes them as 0).
    std::optional<int32_t> measure = 1;
    int32_t minBoundX = 0;
    int32_t minBoundY = 0;
    int32_t maxBoundX = 0;
    int32_t maxBoundY = 0;
    int32_t minFloor = 0;
    int32_t maxCeil = 0;
    int32_t unitSizeX = 0;
    int32_t unitSizeY = 0;
    int32_t objectNum = 0;
    std::vector<CollisionAreaFiles> areas;
};

std::string WriteCollisionDescription(const CollisionDescription& description);

// One "material" element per sub-part, in sub-part order.
struct CollisionMaterial {
    int32_t id = 0;
    int32_t triangles = 0;
    float friction = 0.5f;
    float restitution = 0.0f;
    int32_t pad0 = 0;
    int32_t pad1 = 0;
};

std::string WriteAreaMaterials(const std::vector<CollisionMaterial>& materials);

// A group of the colour table: the colour's channels (0-255) and its id.
struct PhysicsMaterialColour {
    std::string name;
    int32_t red = 0;
    int32_t green = 0;
    int32_t blue = 0;
    int32_t real = 0;
};

std::string WriteBulletMaterials(const std::vector<PhysicsMaterialColour>& colours);

// A sub-part of an area's mesh: x, y, z per vertex and three indices per
// triangle.
struct CollisionSubPart {
    std::vector<float> vertices;
    std::vector<uint16_t> indices;
};

// The area physics file; false (with `error`) for a mesh the game refuses:
// no sub-part, an empty one, a partial triangle, more than 65536 vertices or
// an index past the sub-part's vertices.
bool WriteAreaPhysicsFile(const std::vector<CollisionSubPart>& parts, std::vector<uint8_t>& out,
                          std::string& error);

// A chunk of an area physics file as Bullet's serializer lays it out: its
// code ("SHAP", "ARAY", "DNA1"), struct number, struct count, the address
// other chunks know it by, and its bytes.
struct AreaPhysicsChunk {
    uint32_t code = 0;
    int32_t dna = 0;
    int32_t count = 0;
    uint64_t address = 0;
    std::vector<uint8_t> data;
};

// A physics file taken apart into its 12-byte header and its chunks, so that
// tests and fuzz seeds can rearrange a written file into ones Bullet's
// serializer never writes (a chunk behind the DNA, a chunk nothing points at).
struct AreaPhysicsLayout {
    std::vector<uint8_t> header;
    std::vector<AreaPhysicsChunk> chunks;
};

// False when the file is not a header followed by whole chunks.
bool SplitAreaPhysicsFile(const std::vector<uint8_t>& file, AreaPhysicsLayout& layout);
std::vector<uint8_t> JoinAreaPhysicsFile(const AreaPhysicsLayout& layout);

}  // namespace kqtools
