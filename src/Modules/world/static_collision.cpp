#include "static_collision.h"

#include <BulletCollision/CollisionShapes/btMultimaterialTriangleMeshShape.h>
#include <BulletCollision/CollisionShapes/btTriangleIndexVertexMaterialArray.h>
#include <BulletWorldImporter/btBulletWorldImporter.h>
#include <btBulletCollisionCommon.h>
#include <tinyxml2.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <map>
#include <new>

#include "kqf/console.h"
#include "kqf/memory.h"
#include "mem_stream.h"
#include "physics_factory.h"
#include "physics_rigid_body.h"
#include "physics_world.h"
#include "vertix/timer.h"
#include "world.h"

namespace {

constexpr size_t kCollisionAlign = 32;
// The most a level's collision list or an area's materials file may hold:
// the shipped ones take a kilobyte; past this the text is not parsed (the
// parser would copy it whole once more).
constexpr uint64_t kMaxCollisionTextBytes = uint64_t{1} << 20;

size_t PadTo32(uint64_t size) {
    return size_t((size + 31) & ~uint64_t(31));
}

// An attribute as atoi reads it: missing or not a number is 0; values past
// the int32 range are clamped rather than left undefined.
int32_t AttributeAsInt(const tinyxml2::XMLElement* element, const char* name) {
    const char* text = element->Attribute(name);
    if (text == nullptr) {
        return 0;
    }
    const long long value = std::strtoll(text, nullptr, 10);
    return int32_t(std::clamp<long long>(value, INT32_MIN, INT32_MAX));
}

float AttributeAsFloat(const tinyxml2::XMLElement* element, const char* name) {
    const char* text = element->Attribute(name);
    return text != nullptr ? std::strtof(text, nullptr) : 0.0f;
}

// Bounds multiplied by "Measure" in 64 bits and kept in the int32 range.
int32_t Scaled(int32_t value, int32_t measure) {
    return int32_t(std::clamp<int64_t>(int64_t(value) * int64_t(measure), INT32_MIN, INT32_MAX));
}

// Whether a collision text is within its reader's bound (refused with a
// line naming the file).
bool CollisionTextFits(const char* path, uint64_t size) {
    if (size <= kMaxCollisionTextBytes) {
        return true;
    }
    kqf::Console::Println(
        "[world] collision file '%s' refused: it is %llu bytes, more than the %llu "
        "its reader takes",
        path, static_cast<unsigned long long>(size),
        static_cast<unsigned long long>(kMaxCollisionTextBytes));
    return false;
}

// A whole file as a zero-terminated text, read in place where the archive
// holds it inflated: the text is its one copy.
bool ReadCollisionText(const char* path, std::string& text) {
    std::shared_ptr<MemStream> stream = MemStream::OpenFile(path, true);
    if (!stream || !CollisionTextFits(path, stream->Size())) {
        return false;
    }
    text.assign(reinterpret_cast<const char*>(stream->Data()), size_t(stream->Size()));
    return true;
}

// The struct numbers of the DNA this build's Bullet writes; a file has to
// carry the same DNA, so its chunks are laid out like the structs below.
struct SBulletLayout {
    int32_t meshShape = -1;
    int32_t meshPart = -1;
    int32_t vertexFloat = -1;
    int32_t shortTriplet = -1;
    // The byte length of every struct of the DNA, by struct number.
    std::vector<uint64_t> structLengths;
};

class CDnaProbe : public btDefaultSerializer {
public:
    CDnaProbe() : btDefaultSerializer(0) {}
    using btDefaultSerializer::getReverseType;

    std::vector<uint64_t> StructLengths() const {
        std::vector<uint64_t> lengths;
        for (int i = 0; i < mStructs.size(); ++i) {
            const short type = mStructs[i][0];
            lengths.push_back(type >= 0 && type < mTlens.size() ? uint64_t(mTlens[type]) : 0);
        }
        return lengths;
    }
};

const SBulletLayout& BulletLayout() {
    static const SBulletLayout layout = [] {
        CDnaProbe probe;
        SBulletLayout l;
        l.meshShape = probe.getReverseType("btTriangleMeshShapeData");
        l.meshPart = probe.getReverseType("btMeshPartData");
        l.vertexFloat = probe.getReverseType("btVector3FloatData");
        l.shortTriplet = probe.getReverseType("btShortIntIndexTripletData");
        l.structLengths = probe.StructLengths();
        return l;
    }();
    return layout;
}

struct SChunkView {
    int32_t code = 0;
    int32_t dna = 0;
    int32_t count = 0;
    uint64_t length = 0;
    const uint8_t* data = nullptr;
};

bool Refuse(std::string* error, const char* why) {
    if (error != nullptr) {
        *error = why;
    }
    return false;
}

bool FindBytes(const uint8_t* data, size_t size, const char* what, size_t& at) {
    for (size_t i = 0; i + 4 <= size; ++i) {
        if (std::memcmp(data + i, what, 4) == 0) {
            at = i;
            return true;
        }
    }
    return false;
}

}  // namespace

// --- User data ---

const FixedString& CStaticCollideUserData::GetTypeName() {
    static const FixedString name("StaticCollide");
    return name;
}

vertix::core::quaternion CStaticCollideUserData::GetObjectRotation() const {
    return vertix::core::quaternion(0.0f, 0.0f, 0.0f, 1.0f);
}

// --- Blocks ---

void SAlignedFree::operator()(uint8_t* block) const {
    ::operator delete[](block, std::align_val_t(kCollisionAlign));
}

AlignedBlock AllocateAligned(size_t size) {
    return AlignedBlock(static_cast<uint8_t*>(
        ::operator new[](std::max<size_t>(size, 1), std::align_val_t(kCollisionAlign))));
}

// --- Area physics file check ---

bool CheckAreaPhysicsFile(const uint8_t* data, size_t size, std::string* error) {
    // Bullet's reader trusts its input: lengths, counts and pointers are
    // checked here so that only a file laid out as this build writes it,
    // with one triangle mesh of float vertices and 16-bit indices, gets there.
    constexpr size_t kHeader = 12;
    if (data == nullptr || size < kHeader) {
        return Refuse(error, "shorter than the header");
    }
    const char expected[10] = {'B', 'U', 'L', 'L', 'E', 'T', 'f', sizeof(void*) == 8 ? '-' : '_',
                               'v', 0};
    if (std::memcmp(data, expected, 9) != 0) {
        return Refuse(error, "not a float, little-endian Bullet file of this pointer size");
    }
    const SBulletLayout& layout = BulletLayout();
    std::vector<SChunkView> chunks;
    std::map<uint64_t, size_t> byPointer;
    uint64_t offset = kHeader;
    size_t dnaOffset = 0;
    bool haveDna = false;
    while (offset < size) {
        // Bullet's reader stops at the DNA: a chunk behind it is never read,
        // and a pointer to it would stay the raw address stored in the file.
        if (haveDna) {
            return Refuse(error, "a chunk after the DNA");
        }
        if (size - offset < sizeof(btChunk)) {
            return Refuse(error, "a chunk header runs past the end");
        }
        btChunk header;
        std::memcpy(&header, data + offset, sizeof(header));
        if (header.m_length < 0 || header.m_number < 0 ||
            uint64_t(header.m_length) > size - offset - sizeof(btChunk)) {
            return Refuse(error, "a chunk's length runs past the end");
        }
        SChunkView chunk;
        chunk.code = header.m_chunkCode;
        chunk.dna = header.m_dna_nr;
        chunk.count = header.m_number;
        chunk.length = uint64_t(header.m_length);
        chunk.data = data + offset + sizeof(btChunk);
        if (chunk.code == BT_DNA_CODE) {
            haveDna = true;
            dnaOffset = size_t(offset);
            if (chunk.length != uint64_t(sBulletDNAlen64) ||
                std::memcmp(chunk.data, sBulletDNAstr64, size_t(sBulletDNAlen64)) != 0) {
                return Refuse(error, "the DNA is not this build's");
            }
        } else if (chunk.code == BT_SHAPE_CODE || chunk.code == BT_ARRAY_CODE) {
            // The reader indexes its struct tables with the chunk's struct
            // number and walks `count` structs of that length through the
            // chunk, whether or not anything points at it.
            if (chunk.dna < 0 || size_t(chunk.dna) >= layout.structLengths.size() ||
                uint64_t(chunk.count) * layout.structLengths[size_t(chunk.dna)] > chunk.length) {
                return Refuse(error, "a chunk whose structs do not fit the DNA or the chunk");
            }
            uint64_t pointer = 0;
            std::memcpy(&pointer, &header.m_oldPtr, sizeof(header.m_oldPtr));
            if (pointer == 0 || !byPointer.emplace(pointer, chunks.size()).second) {
                return Refuse(error, "a chunk without a unique address");
            }
            chunks.push_back(chunk);
        } else {
            return Refuse(error, "a chunk of a kind an area file does not hold");
        }
        offset += sizeof(btChunk) + chunk.length;
    }
    if (!haveDna) {
        return Refuse(error, "no DNA");
    }
    // The reader finds its DNA by searching the bytes: no other place may
    // look like it.
    size_t first = 0;
    if (!FindBytes(data, size, "DNA1", first) || first != dnaOffset ||
        FindBytes(data, size, "REND", first)) {
        return Refuse(error, "DNA markers outside the DNA chunk");
    }

    const SChunkView* shapeChunk = nullptr;
    for (const SChunkView& chunk : chunks) {
        if (chunk.code == BT_SHAPE_CODE) {
            if (shapeChunk != nullptr) {
                return Refuse(error, "more than one collision shape");
            }
            shapeChunk = &chunk;
        }
    }
    if (shapeChunk == nullptr || shapeChunk->dna != layout.meshShape || shapeChunk->count != 1 ||
        shapeChunk->length < sizeof(btTriangleMeshShapeData)) {
        return Refuse(error, "the shape is not a triangle mesh");
    }
    btTriangleMeshShapeData shape;
    std::memcpy(&shape, shapeChunk->data, sizeof(shape));
    if (shape.m_collisionShapeData.m_shapeType != TRIANGLE_MESH_SHAPE_PROXYTYPE ||
        shape.m_collisionShapeData.m_name != nullptr || shape.m_quantizedFloatBvh != nullptr ||
        shape.m_quantizedDoubleBvh != nullptr || shape.m_triangleInfoMap != nullptr) {
        return Refuse(error, "the mesh shape carries more than its mesh");
    }
    // Chunks the mesh reaches; any other is refused below.
    std::vector<bool> reached(chunks.size(), false);
    reached[size_t(shapeChunk - chunks.data())] = true;
    // An array chunk of `dna` structs holding at least `count` of `each` bytes.
    auto arrayAt = [&](const void* pointer, int32_t dna, int64_t count,
                       size_t each) -> const SChunkView* {
        uint64_t key = 0;
        std::memcpy(&key, &pointer, sizeof(pointer));
        auto found = byPointer.find(key);
        if (found == byPointer.end()) {
            return nullptr;
        }
        const SChunkView& chunk = chunks[found->second];
        if (chunk.code != BT_ARRAY_CODE || chunk.dna != dna || int64_t(chunk.count) != count ||
            chunk.length < uint64_t(count) * each) {
            return nullptr;
        }
        reached[found->second] = true;
        return &chunk;
    };
    const int32_t parts = shape.m_meshInterface.m_numMeshParts;
    if (parts < 1) {
        return Refuse(error, "a mesh without sub-parts");
    }
    const SChunkView* partChunk = arrayAt(shape.m_meshInterface.m_meshPartsPtr, layout.meshPart,
                                          parts, sizeof(btMeshPartData));
    if (partChunk == nullptr) {
        return Refuse(error, "the sub-part array does not match its count");
    }
    for (int32_t p = 0; p < parts; ++p) {
        btMeshPartData part;
        std::memcpy(&part, partChunk->data + size_t(p) * sizeof(btMeshPartData), sizeof(part));
        if (part.m_vertices3d != nullptr || part.m_indices32 != nullptr ||
            part.m_3indices8 != nullptr || part.m_indices16 != nullptr || part.m_numTriangles < 1 ||
            part.m_numVertices < 1) {
            return Refuse(error, "a sub-part that is not float vertices with 16-bit triangles");
        }
        const SChunkView* vertices = arrayAt(part.m_vertices3f, layout.vertexFloat,
                                             part.m_numVertices, sizeof(btVector3FloatData));
        const SChunkView* triangles =
            arrayAt(part.m_3indices16, layout.shortTriplet, part.m_numTriangles,
                    sizeof(btShortIntIndexTripletData));
        if (vertices == nullptr || triangles == nullptr) {
            return Refuse(error, "a sub-part's arrays do not match its counts");
        }
        for (int32_t t = 0; t < part.m_numTriangles; ++t) {
            btShortIntIndexTripletData triplet;
            std::memcpy(&triplet, triangles->data + size_t(t) * sizeof(triplet), sizeof(triplet));
            for (short index : triplet.m_values) {
                // Indices are read back as unsigned 16-bit values.
                if (int32_t(uint16_t(index)) >= part.m_numVertices) {
                    return Refuse(error, "a triangle names a vertex past the sub-part's end");
                }
            }
        }
    }
    // The reader resolves every chunk it holds, not only those the mesh
    // uses: a stray one is refused rather than checked struct by struct.
    if (std::find(reached.begin(), reached.end(), false) != reached.end()) {
        return Refuse(error, "a chunk the mesh does not reach");
    }
    return true;
}

// --- Areas ---

CCollideArea::CCollideArea() = default;
CCollideArea::~CCollideArea() = default;

void CCollideArea::Release(CWorld& world) {
    CPhysicsFactory* factory = world.GetPhysicsFactory();
    if (body != nullptr) {
        world.GetCollisionWorld()->RemoveBody(body);
        factory->DestroyRigidBody(body);
        body = nullptr;
    }
    if (wrapper != nullptr) {
        // The wrapper deletes the Bullet shape it holds.
        factory->DestroyShape(wrapper);
        wrapper = nullptr;
        shape = nullptr;
    }
    delete shape;
    shape = nullptr;
    meshArray.reset();
    geometry.reset();
    materials.reset();
    userData.reset();
}

// --- Loader ---

CStaticCollision::CStaticCollision(CWorld& world) : world(world) {}

CStaticCollision::~CStaticCollision() {
    UnloadCollision();
}

int32_t CStaticCollision::LoadCollision(const char* levelName, uint32_t budgetMs) {
    if (state == kIdle) {
        const std::string path = std::string(levelName != nullptr ? levelName : "") + kFileSuffix;
        std::string text;
        if (!ReadCollisionText(path.c_str(), text)) {
            return kNoFile;
        }
        auto parsed = std::make_unique<tinyxml2::XMLDocument>();
        if (parsed->Parse(text.c_str(), text.size()) != tinyxml2::XML_SUCCESS) {
            return kBadXml;
        }
        tinyxml2::XMLElement* root = parsed->FirstChildElement("CollideAreas");
        if (root == nullptr) {
            return kNoRoot;
        }
        const int32_t measure = AttributeAsInt(root, "Measure");
        minBound[0] = Scaled(AttributeAsInt(root, "MinBoundX"), measure);
        minBound[1] = Scaled(AttributeAsInt(root, "MinBoundY"), measure);
        maxBound[0] = Scaled(AttributeAsInt(root, "MaxBoundX"), measure);
        maxBound[1] = Scaled(AttributeAsInt(root, "MaxBoundY"), measure);
        minFloor = Scaled(AttributeAsInt(root, "MinFloor"), measure);
        maxCeil = Scaled(AttributeAsInt(root, "MaxCeil"), measure);
        currentArea = root->FirstChildElement("CollideArea");
        document = std::move(parsed);
        state = kAreasPending;
        return kContinue;
    }
    if (state == kAreasPending) {
        const uint64_t start = vertix::CTimer::getRealTime();
        while (currentArea != nullptr) {
            const char* bulletFile = currentArea->Attribute("BulletFile");
            const char* materialFile = currentArea->Attribute("MaterialFile");
            LoadCollideArea(bulletFile != nullptr ? bulletFile : "",
                            materialFile != nullptr ? materialFile : "", minBound, maxBound,
                            minFloor, maxCeil);
            currentArea = currentArea->NextSiblingElement("CollideArea");
            if (uint64_t(vertix::CTimer::getRealTime() - start) >= budgetMs) {
                break;
            }
        }
        if (currentArea == nullptr) {
            state = kFinished;
        }
        return kContinue;
    }
    if (state == kFinished) {
        currentArea = nullptr;
        document.reset();
        return kDone;
    }
    return kBadState;
}

bool CStaticCollision::LoadCollideArea(const char* bulletFile, const char* materialFile,
                                       const int32_t minB[2], const int32_t maxB[2],
                                       int32_t boxFloor, int32_t boxCeil) {
    // Mapped where the archive holds them: the check below reads the physics
    // in place, and only a file that passes is copied for the importer; the
    // materials' one copy is their text.
    std::shared_ptr<MemStream> physicsStream = MemStream::OpenFile(bulletFile, true);
    std::shared_ptr<MemStream> materialStream = MemStream::OpenFile(materialFile, true);
    if (!physicsStream || !materialStream ||
        !CollisionTextFits(materialFile, materialStream->Size())) {
        return false;
    }
    std::string why;
    if (physicsStream->Size() > uint64_t(INT32_MAX) ||
        !CheckAreaPhysicsFile(physicsStream->Data(), size_t(physicsStream->Size()), &why)) {
        kqf::Console::Println("[world] collision area '%s' refused: %s", bulletFile, why.c_str());
        return false;
    }
    // The importer works in the buffer it is given.
    std::vector<char> physicsBytes(physicsStream->Data(),
                                   physicsStream->Data() + physicsStream->Size());
    btBulletWorldImporter importer(nullptr);
    if (!importer.loadFileFromMemory(physicsBytes.data(), int(physicsBytes.size())) ||
        importer.getNumCollisionShapes() != 1) {
        importer.deleteAllData();
        return false;
    }
    btCollisionShape* imported = importer.getCollisionShapeByIndex(0);
    if (imported == nullptr || imported->getShapeType() != TRIANGLE_MESH_SHAPE_PROXYTYPE ||
        static_cast<btTriangleMeshShape*>(imported)->getMeshInterface() == nullptr) {
        importer.deleteAllData();
        return false;
    }
    btStridingMeshInterface* source =
        static_cast<btTriangleMeshShape*>(imported)->getMeshInterface();

    auto area = std::make_unique<CCollideArea>();
    area->meshArray = std::make_unique<btTriangleIndexVertexMaterialArray>();
    const int subParts = source->getNumSubParts();
    struct SPart {
        const unsigned char* vertices;
        int vertexCount;
        int vertexStride;
        const unsigned char* indices;
        int indexStride;
        int triangles;
    };
    std::vector<SPart> partsRead;
    uint64_t total = 0;
    bool usable = true;
    for (int i = 0; i < subParts && usable; ++i) {
        SPart part{};
        PHY_ScalarType vertexType;
        PHY_ScalarType indexType;
        source->getLockedReadOnlyVertexIndexBase(&part.vertices, part.vertexCount, vertexType,
                                                 part.vertexStride, &part.indices, part.indexStride,
                                                 part.triangles, indexType, i);
        source->unLockReadOnlyVertexBase(i);
        usable = vertexType == PHY_FLOAT && indexType == PHY_SHORT && part.vertexCount > 0 &&
                 part.triangles > 0 && part.vertexStride >= 12 && part.indexStride >= 6;
        total += PadTo32(uint64_t(part.triangles) * uint64_t(part.indexStride)) +
                 PadTo32(uint64_t(part.vertexCount) * uint64_t(part.vertexStride));
        partsRead.push_back(part);
    }
    if (!usable || subParts < 1) {
        importer.deleteAllData();
        return false;
    }
    area->geometry = AllocateAligned(size_t(total));
    uint8_t* write = area->geometry.get();
    for (const SPart& part : partsRead) {
        const uint64_t indexBytes = uint64_t(part.triangles) * uint64_t(part.indexStride);
        const uint64_t vertexBytes = uint64_t(part.vertexCount) * uint64_t(part.vertexStride);
        std::memcpy(write, part.indices, size_t(indexBytes));
        std::memset(write + indexBytes, 0, PadTo32(indexBytes) - size_t(indexBytes));
        uint8_t* indexBase = write;
        write += PadTo32(indexBytes);
        std::memcpy(write, part.vertices, size_t(vertexBytes));
        std::memset(write + vertexBytes, 0, PadTo32(vertexBytes) - size_t(vertexBytes));
        btIndexedMesh mesh;
        mesh.m_numTriangles = part.triangles;
        mesh.m_triangleIndexBase = indexBase;
        mesh.m_triangleIndexStride = part.indexStride;
        mesh.m_numVertices = part.vertexCount;
        mesh.m_vertexBase = write;
        mesh.m_vertexStride = part.vertexStride;
        mesh.m_vertexType = PHY_FLOAT;
        mesh.m_indexType = PHY_SHORT;
        area->meshArray->addIndexedMesh(mesh, PHY_SHORT);
        write += PadTo32(vertexBytes);
    }
    // The importer's shape and arrays are no longer needed: the copy holds
    // the geometry.
    importer.deleteAllData();

    // The parser takes its own copy of the text: the file's bytes go at once.
    tinyxml2::XMLDocument materialsDocument;
    const tinyxml2::XMLError parsed = materialsDocument.Parse(
        reinterpret_cast<const char*>(materialStream->Data()), size_t(materialStream->Size()));
    materialStream.reset();
    if (parsed != tinyxml2::XML_SUCCESS) {
        return false;
    }
    const tinyxml2::XMLElement* materialsRoot = materialsDocument.FirstChildElement("materials");
    if (materialsRoot == nullptr) {
        return false;
    }
    // First pass: which elements agree with their sub-part, and the block's size.
    // Parts without an accepted element keep the shape's default, 0.
    std::vector<int32_t> partMaterials(size_t(subParts), 0);
    std::vector<std::pair<const tinyxml2::XMLElement*, int32_t>> accepted;
    uint64_t blockSize = 0;
    for (const tinyxml2::XMLElement* m = materialsRoot->FirstChildElement("material"); m != nullptr;
         m = m->NextSiblingElement("material")) {
        const int32_t id = AttributeAsInt(m, "id");
        if (id < 0 || id >= subParts ||
            partsRead[size_t(id)].triangles != AttributeAsInt(m, "triangles")) {
            break;
        }
        accepted.emplace_back(m, id);
        blockSize += 16 + 4 * uint64_t(partsRead[size_t(id)].triangles);
    }
    area->materials = AllocateAligned(size_t(blockSize));
    uint8_t* block = area->materials.get();
    for (const auto& [m, id] : accepted) {
        const int32_t triangles = partsRead[size_t(id)].triangles;
        const float friction = AttributeAsFloat(m, "friction");
        const float restitution = AttributeAsFloat(m, "restitution");
        int32_t pad0 = AttributeAsInt(m, "pad0");
        if (pad0 == 0) {
            pad0 = 1;
        }
        const int32_t pad1 = AttributeAsInt(m, "pad1");
        partMaterials[size_t(id)] = pad0;
        std::memcpy(block, &friction, 4);
        std::memcpy(block + 4, &restitution, 4);
        std::memcpy(block + 8, &pad0, 4);
        std::memcpy(block + 12, &pad1, 4);
        std::memset(block + 16, 0, size_t(triangles) * 4);
        btMaterialProperties properties;
        properties.m_numMaterials = 1;
        properties.m_materialBase = block;
        properties.m_materialStride = 16;
        properties.m_materialType = PHY_FLOAT;
        properties.m_numTriangles = triangles;
        properties.m_triangleMaterialsBase = block + 16;
        properties.m_triangleMaterialStride = 4;
        properties.m_triangleType = PHY_INTEGER;
        area->meshArray->addMaterialProperties(properties, PHY_INTEGER);
        ++area->materialParts;
        block += 16 + size_t(triangles) * 4;
    }

    const btVector3 boxMin{float(minB[0]), float(minB[1]), float(boxFloor)};
    const btVector3 boxMax{float(maxB[0]), float(maxB[1]), float(boxCeil)};
    kqf::SetBulletUseMMapPool(true);
    area->shape =
        new btMultimaterialTriangleMeshShape(area->meshArray.get(), true, boxMin, boxMax, true);
    kqf::SetBulletUseMMapPool(false);

    CPhysicsFactory* factory = world.GetPhysicsFactory();
    area->wrapper = factory->CreateShape(area->shape, 0);
    // Every triangle of a part has the part's material: hits on the walls
    // report the wall material the hero's wall moves look for.
    area->wrapper->SetPartMaterials(std::move(partMaterials));
    area->body = factory->CreateRigidBody(area->wrapper);
    area->body->SetCollisionFilter(0xFFFF, 0xFFFF);
    area->userData = std::make_unique<CStaticCollideUserData>();
    area->body->SetOwner(area->userData.get());
    world.GetCollisionWorld()->AddBody(area->body);
    areas.push_front(std::move(area));
    return true;
}

void CStaticCollision::UnloadCollision() {
    for (auto& area : areas) {
        area->Release(world);
    }
    areas.clear();
    state = kIdle;
    currentArea = nullptr;
    document.reset();
}
