/*
 * Exercises the loading of a level's static collision, from an XML description through each area's
 * Bullet mesh and material files to static bodies that rays can hit. Good input comes from the
 * kqtools writers, so writers and loader are tested against each other; broken input is written by
 * hand, cut or altered from good files, or read from tests/data. LoadCollision works in steps: a
 * first call parses the description, later calls load areas while returning 0, and a finished
 * loader returns 1 until UnloadCollision resets it. Files reach the loader by name through the
 * file system set on MemStream, so that must be set before any load.
 */
#include "static_collision.h"

#include <BulletCollision/CollisionShapes/btBvhTriangleMeshShape.h>
#include <BulletCollision/CollisionShapes/btMultimaterialTriangleMeshShape.h>
#include <BulletCollision/CollisionShapes/btTriangleIndexVertexMaterialArray.h>
#include <LinearMath/btSerializer.h>
#include <btBulletCollisionCommon.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "kqtools/collision_writer.h"
#include "mem_stream.h"
#include "physics_rigid_body.h"
#include "physics_shape.h"
#include "physics_world.h"
#include "scene_file_fixture.h"
#include "settings_manager.h"
#include "world.h"

namespace {

using vertix::collada::test::CMemoryFileSystem;
using vertix::core::vector3df;

std::vector<uint8_t> Bytes(const std::string& text) {
    return std::vector<uint8_t>(text.begin(), text.end());
}

// A floor square of two triangles at height `z`, spanning [x0, x1] x [y0, y1].
kqtools::CollisionSubPart Floor(float x0, float y0, float x1, float y1, float z) {
    kqtools::CollisionSubPart part;
    part.vertices = {x0, y0, z, x1, y0, z, x0, y1, z, x1, y1, z};
    part.indices = {0, 1, 2, 1, 3, 2};
    return part;
}

// A writer failure is recorded with its message but does not stop the caller, which then gets
// whatever `out` holds.
std::vector<uint8_t> AreaFile(const std::vector<kqtools::CollisionSubPart>& parts) {
    std::vector<uint8_t> out;
    std::string error;
    EXPECT_TRUE(kqtools::WriteAreaPhysicsFile(parts, out, error)) << error;
    return out;
}

// A memory file system behind MemStream, the world and the loader.
class StaticCollisionTest : public testing::Test {
protected:
    void SetUp() override {
        files = vertix::Ref<CMemoryFileSystem>(new CMemoryFileSystem());
        // MemStream gets a plain pointer, so `files` has to keep the file system alive until
        // TearDown clears it.
        MemStream::SetFileSystem(files.get());
        // Two areas: a floor of two sub-parts and a raised floor.
        files->add("a.bullet", AreaFile({Floor(0, 0, 100, 100, 0), Floor(100, 0, 200, 100, 0)}));
        // Each row is sub-part, triangle count, friction, restitution, pad0, pad1. The count of 2
        // matches the two triangles of a Floor.
        files->add("a.xml", Bytes(kqtools::WriteAreaMaterials(
                                {{0, 2, 0.5f, 0.25f, 0, 3}, {1, 2, 0.75f, 0.0f, 7, 0}})));
        files->add("b.bullet", AreaFile({Floor(0, 200, 100, 300, 50)}));
        files->add("b.xml", Bytes(kqtools::WriteAreaMaterials({{0, 2, 0.5f, 0.0f, 1, 0}})));
    }
    void TearDown() override {
        // Runs before the fixture's members are destroyed: the areas leave the world while it
        // still exists, and MemStream lets go of the file system before `files` releases it.
        collision.UnloadCollision();
        MemStream::SetFileSystem(nullptr);
    }
    // The name is the level name passed to LoadCollision plus "_Collision.xml". Calling this again
    // replaces the description for the next parse.
    void Describe(const kqtools::CollisionDescription& d) {
        files->add("level_01_Collision.xml", Bytes(kqtools::WriteCollisionDescription(d)));
    }
    // With a measure of 10 the bounds run from -100 to 400 in x and y and from -50 to 200 in
    // height, which holds both floors, including b's at y 200 to 300 and z 50.
    static kqtools::CollisionDescription TwoAreas() {
        kqtools::CollisionDescription d;
        d.measure = 10;
        d.minBoundX = -10;
        d.minBoundY = -10;
        d.maxBoundX = 40;
        d.maxBoundY = 40;
        d.minFloor = -5;
        d.maxCeil = 20;
        d.areas = {{"a.bullet", "a.xml"}, {"b.bullet", "b.xml"}};
        return d;
    }
    // Casts a ray straight down from z = 1000 to z = -1000. `height` is written only on a hit, so
    // a miss leaves the caller's value as it was.
    bool HitsGroundAt(float x, float y, float& height) {
        vector3df hit;
        vector3df normal;
        if (!world.CollisionQueries().RayTest(vector3df(x, y, 1000), vector3df(x, y, -1000), 1, 1,
                                              hit, normal)) {
            return false;
        }
        height = hit.z;
        return true;
    }

    vertix::Ref<CMemoryFileSystem> files;
    CSettingsManager settings;
    CWorld world;
    // Holds a reference to `world`, so it must be declared after it; members are destroyed in
    // reverse order, which takes the loader down first.
    CStaticCollision collision{world};
};

TEST_F(StaticCollisionTest, TheDescriptionsFailuresHaveTheirOwnResults) {
    struct Row {
        const char* text;  // null: no file
        int32_t expected;
    } rows[] = {
        {nullptr, -2},
        {"<CollideAreas Measure=\"1\"><CollideArea", -3},
        {"<?xml version=\"1.0\"?><Other/>", -4},
        {"<CollideAreas Measure=\"1\"/>", 0},
    };
    for (const Row& row : rows) {
        collision.UnloadCollision();
        // A new file system per row, so no description from the row before is found. The
        // assignment can release the old one, so MemStream is pointed at the new one before
        // anything is loaded.
        files = vertix::Ref<CMemoryFileSystem>(new CMemoryFileSystem());
        MemStream::SetFileSystem(files.get());
        if (row.text != nullptr) {
            files->add("level_01_Collision.xml", Bytes(row.text));
        }
        EXPECT_EQ(collision.LoadCollision("level_01", 1000), row.expected) << row.expected;
        // A failed parse leaves the state at 0, so a later call parses again; a successful one
        // moves it to 1.
        EXPECT_EQ(collision.GetState(), row.expected == 0 ? 1 : 0);
    }
    // The last row left a valid description in place, so the -1 comes from the state and not from
    // the file.
    collision.ForceStateForTest(7);
    EXPECT_EQ(collision.LoadCollision("level_01", 1000), -1);
}

TEST_F(StaticCollisionTest, MeasureMultipliesTheBoundsAndItsAbsenceGivesAZeroBox) {
    Describe(TwoAreas());
    ASSERT_EQ(collision.LoadCollision("level_01", 1000), 0);
    // -10 * 10 = -100; the file holds the bounds in units of Measure.
    EXPECT_EQ(collision.GetMinBound()[0], -100);
    EXPECT_EQ(collision.GetMinBound()[1], -100);
    EXPECT_EQ(collision.GetMaxBound()[0], 400);
    EXPECT_EQ(collision.GetMaxBound()[1], 400);
    EXPECT_EQ(collision.GetMinFloor(), -50);
    EXPECT_EQ(collision.GetMaxCeil(), 200);

    collision.UnloadCollision();
    kqtools::CollisionDescription noMeasure = TwoAreas();
    // Without the attribute the factor acts as 0 and not as 1: a bound of 40 comes out as 0.
    noMeasure.measure.reset();
    Describe(noMeasure);
    ASSERT_EQ(collision.LoadCollision("level_01", 1000), 0);
    EXPECT_EQ(collision.GetMinBound()[0], 0);
    EXPECT_EQ(collision.GetMaxBound()[1], 0);
    EXPECT_EQ(collision.GetMaxCeil(), 0);

    // Products past the int32 range are held at its ends.
    collision.UnloadCollision();
    // The products are about 1e13 and -1e13, while an int32 ends near 2.1e9.
    files->add(
        "level_01_Collision.xml",
        Bytes("<CollideAreas Measure=\"100000\" MaxBoundX=\"99999999\" MinFloor=\"-99999999\"/>"));
    ASSERT_EQ(collision.LoadCollision("level_01", 1000), 0);
    EXPECT_EQ(collision.GetMaxBound()[0], INT32_MAX);
    EXPECT_EQ(collision.GetMinFloor(), INT32_MIN);
}

TEST_F(StaticCollisionTest, EachCallLoadsAtLeastOneAreaThenTheLoaderReportsTheEnd) {
    Describe(TwoAreas());
    // The parsing call loads no area, whatever its budget, so two areas take three calls that
    // return 0.
    EXPECT_EQ(collision.LoadCollision("level_01", 0), 0);  // parsed
    EXPECT_TRUE(collision.GetAreas().empty());
    EXPECT_EQ(collision.LoadCollision("level_01", 0), 0);  // a budget of 0 still loads one
    EXPECT_EQ(collision.GetAreas().size(), 1u);
    EXPECT_EQ(collision.GetState(), 1);
    EXPECT_EQ(collision.LoadCollision("level_01", 0), 0);
    EXPECT_EQ(collision.GetAreas().size(), 2u);
    // The state turns to 2 in the same call that loads the last area, though that call still
    // returns 0; the 1 comes with the next.
    EXPECT_EQ(collision.GetState(), 2);
    // Finished: 1 from now on, without parsing again.
    files->add("level_01_Collision.xml", Bytes("not xml"));
    EXPECT_EQ(collision.LoadCollision("level_01", 0), 1);
    EXPECT_EQ(collision.LoadCollision("level_01", 0), 1);
    EXPECT_EQ(collision.GetAreas().size(), 2u);
    // Unloading starts over.
    collision.UnloadCollision();
    EXPECT_TRUE(collision.GetAreas().empty());
    // The unparsable description put in above is read only now, which shows that unloading makes
    // the loader parse afresh.
    EXPECT_EQ(collision.LoadCollision("level_01", 0), -3);
}

TEST_F(StaticCollisionTest, ARootWithoutAreasFinishesOnItsSecondCall) {
    files->add("level_01_Collision.xml", Bytes("<CollideAreas Measure=\"1\"></CollideAreas>"));
    EXPECT_EQ(collision.LoadCollision("level_01", 1000), 0);
    // The second call finds no area to load and only moves the state to 2, so it returns 0 like a
    // call that loaded one.
    EXPECT_EQ(collision.LoadCollision("level_01", 1000), 0);
    EXPECT_EQ(collision.GetState(), 2);
    EXPECT_EQ(collision.LoadCollision("level_01", 1000), 1);
}

TEST_F(StaticCollisionTest, AreasBecomeStaticBodiesOfTheCollisionWorld) {
    Describe(TwoAreas());
    // Ends on any non-zero result, a failure as well as the final 1; the count of areas below
    // tells the two apart.
    while (collision.LoadCollision("level_01", 1000) == 0) {
    }
    ASSERT_EQ(collision.GetAreas().size(), 2u);
    // Newest first: area b.
    const CCollideArea& b = *collision.GetAreas().front();
    const CCollideArea& a = *collision.GetAreas().back();
    for (const CCollideArea* area : {&a, &b}) {
        ASSERT_NE(area->body, nullptr);
        EXPECT_EQ(area->body->GetCollisionGroup(), 0xFFFF);
        EXPECT_EQ(area->body->GetCollisionMask(), 0xFFFF);
        ASSERT_NE(area->body->GetOwner(), nullptr);
        EXPECT_EQ(area->body->GetOwner()->GetComponentTypeKey(), FixedString("StaticCollide"));
        EXPECT_EQ(area->body->GetWorld(), world.GetCollisionWorld());
        EXPECT_EQ(area->shape->getShapeType(), MULTIMATERIAL_TRIANGLE_MESH_PROXYTYPE);
    }
    float height = -1.0f;
    // x = 150 lies outside the first sub-part (0 to 100) and inside the second (100 to 200), so
    // this hit needs both sub-parts in the shape.
    ASSERT_TRUE(HitsGroundAt(150, 50, height));  // a's second sub-part
    EXPECT_NEAR(height, 0.0f, 0.01f);
    ASSERT_TRUE(HitsGroundAt(50, 250, height));
    EXPECT_NEAR(height, 50.0f, 0.01f);

    collision.UnloadCollision();
    // The same ray hit before the unload, so the body has left the world and not only the loader's
    // list.
    EXPECT_FALSE(HitsGroundAt(50, 250, height));
    EXPECT_EQ(collision.GetState(), 0);
}

TEST_F(StaticCollisionTest, TheCopyIsPaddedTo32AndMaterialsFollowTheFile) {
    ASSERT_TRUE(collision.LoadCollideArea("a.bullet", "a.xml", collision.GetMinBound(),
                                          collision.GetMaxBound(), -10, 10));
    const CCollideArea& area = *collision.GetAreas().front();
    const IndexedMeshArray& meshes = area.meshArray->getIndexedMeshArray();
    ASSERT_EQ(meshes.size(), 2);
    // All sub-parts share one block, each with its indices before its vertices, so the four arrays
    // start at 0, 32, 96 and 128.
    const uint8_t* base = area.geometry.get();
    // Two triangles of 16-bit indices: 12 bytes, padded to 32; four vertices
    // of the importer's 16-byte stride: 64.
    EXPECT_EQ(meshes[0].m_triangleIndexBase, base);
    EXPECT_EQ(meshes[0].m_vertexBase, base + 32);
    EXPECT_EQ(meshes[1].m_triangleIndexBase, base + 32 + 64);
    EXPECT_EQ(meshes[1].m_vertexBase, base + 32 + 64 + 32);
    EXPECT_EQ(meshes[0].m_indexType, PHY_SHORT);

    // friction, restitution, pad0 (0 becomes 1), pad1; then 7 stays 7.
    auto* shape = area.shape;
    // The arguments are sub-part and triangle. Triangle 1 is asked for here and triangle 0 below,
    // as one element covers all triangles of its sub-part.
    const btMaterial* first = shape->getMaterialProperties(0, 1);
    EXPECT_FLOAT_EQ(first->m_friction, 0.5f);
    EXPECT_FLOAT_EQ(first->m_restitution, 0.25f);
    EXPECT_EQ(first->pad[0], 1);
    EXPECT_EQ(first->pad[1], 3);
    EXPECT_EQ(shape->getMaterialProperties(1, 0)->pad[0], 7);
    EXPECT_FLOAT_EQ(shape->getMaterialProperties(1, 0)->m_friction, 0.75f);
    // Hits on the area (contacts and rays) answer their part's material;
    // a hit with no triangle the shape's default.
    EXPECT_EQ(area.wrapper->GetMaterialId(0, 1), 1);
    EXPECT_EQ(area.wrapper->GetMaterialId(1, 0), 7);
    EXPECT_EQ(area.wrapper->GetMaterialId(-1, -1), 0);
}

TEST_F(StaticCollisionTest, AWrongTriangleCountEndsTheMaterialsAtThatElement) {
    // The second element claims 3 triangles where the sub-part has 2. Only the materials stop
    // there; the area itself still loads.
    files->add(
        "short.xml",
        Bytes(kqtools::WriteAreaMaterials({{0, 2, 0.5f, 0.0f, 2, 0}, {1, 3, 0.5f, 0.0f, 9, 0}})));
    ASSERT_TRUE(collision.LoadCollideArea("a.bullet", "short.xml", collision.GetMinBound(),
                                          collision.GetMaxBound(), 0, 0));
    const CCollideArea& area = *collision.GetAreas().front();
    // One record of 16 bytes and two triangle indices.
    int32_t pad0 = 0;
    // A record is friction, restitution, pad0 and pad1 at 4 bytes each, which puts pad0 at byte 8.
    // Copying the bytes avoids reading an int through a byte pointer.
    std::memcpy(&pad0, area.materials.get() + 8, 4);
    EXPECT_EQ(pad0, 2);
    EXPECT_EQ(area.materialParts, 1);
    // The part whose element was refused keeps the default material.
    EXPECT_EQ(area.wrapper->GetMaterialId(0, 0), 2);
    EXPECT_EQ(area.wrapper->GetMaterialId(1, 0), 0);
}

TEST_F(StaticCollisionTest, BrokenAreaFilesAreSkippedAndTheNextAreaLoads) {
    std::vector<uint8_t> good = AreaFile({Floor(0, 0, 10, 10, 0)});
    std::vector<uint8_t> truncated(good.begin(), good.begin() + good.size() / 2);
    files->add("cut.bullet", truncated);
    files->add("junk.bullet", Bytes("BULLETf-v324 and then nothing sensible"));
    files->add("bad.xml", Bytes("<materials><material"));
    files->add("other.xml", Bytes("<notmaterials/>"));
    // Each pair has one bad or missing file beside a good one, so a refusal can be put down to
    // that file.
    struct Row {
        const char* bullet;
        const char* material;
    } rows[] = {{"missing.bullet", "a.xml"}, {"a.bullet", "missing.xml"},
                {"cut.bullet", "a.xml"},     {"junk.bullet", "a.xml"},
                {"a.bullet", "bad.xml"},     {"a.bullet", "other.xml"}};
    std::string text =
        "<CollideAreas Measure=\"1\" MaxBoundX=\"300\" MaxBoundY=\"300\" MaxCeil=\"100\">";
    for (const Row& row : rows) {
        EXPECT_FALSE(collision.LoadCollideArea(row.bullet, row.material, collision.GetMinBound(),
                                               collision.GetMaxBound(), 0, 0))
            << row.bullet << " " << row.material;
        // The same pairs go into a description too, ahead of the good area, so they are tried both
        // directly and through LoadCollision.
        text += std::string("<CollideArea BulletFile=\"") + row.bullet + "\" MaterialFile=\"" +
                row.material + "\"/>";
    }
    text += "<CollideArea BulletFile=\"b.bullet\" MaterialFile=\"b.xml\"/></CollideAreas>";
    files->add("level_01_Collision.xml", Bytes(text));
    // A refused area must still give 0 here: any other result would end the loop before area b,
    // the last in the list, is reached.
    while (collision.LoadCollision("level_01", 1000) == 0) {
    }
    ASSERT_EQ(collision.GetAreas().size(), 1u);
    float height = 0.0f;
    EXPECT_TRUE(HitsGroundAt(50, 250, height));
}

// Files Bullet's own serializer writes that the game must still refuse:
// another shape, a serialized tree, and triangles naming missing vertices.
TEST(AreaPhysicsFileCheck, RefusesWhatBulletsReaderWouldTrust) {
    // Writes one shape as a complete Bullet file. The bytes are copied out because the buffer
    // belongs to the serializer, which ends with the call.
    auto serialize = [](btCollisionShape& shape, int flags) {
        btDefaultSerializer serializer;
        serializer.setSerializationFlags(flags);
        serializer.startSerialization();
        shape.serializeSingleShape(&serializer);
        serializer.finishSerialization();
        const unsigned char* p = serializer.getBufferPointer();
        return std::vector<uint8_t>(p, p + serializer.getCurrentBufferSize());
    };
    // Leaves out the bounding tree and the triangle info map, the form of file that the check
    // accepts.
    constexpr int kMeshOnly = BT_SERIALIZE_NO_BVH | BT_SERIALIZE_NO_TRIANGLEINFOMAP;
    std::vector<uint8_t> good = AreaFile({Floor(0, 0, 10, 10, 0)});
    std::string why;
    EXPECT_TRUE(CheckAreaPhysicsFile(good.data(), good.size(), &why)) << why;

    btBoxShape box(btVector3(1, 1, 1));
    std::vector<uint8_t> boxFile = serialize(box, kMeshOnly);

    // Room for eight vertices, three of them declared: Bullet's own bounds
    // pass over the bad triangle reads inside this array.
    float vertices[24] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    // Index 7 is past the three declared vertices, yet 7 * 3 + 2 = 23 is still the last element of
    // the 24 floats.
    uint16_t badIndices[] = {0, 1, 7};
    btIndexedMesh mesh;
    mesh.m_numTriangles = 1;
    mesh.m_triangleIndexBase = reinterpret_cast<const unsigned char*>(badIndices);
    mesh.m_triangleIndexStride = 6;
    mesh.m_numVertices = 3;
    mesh.m_vertexBase = reinterpret_cast<const unsigned char*>(vertices);
    mesh.m_vertexStride = 12;
    mesh.m_indexType = PHY_SHORT;
    btTriangleIndexVertexArray badArray;
    badArray.addIndexedMesh(mesh, PHY_SHORT);
    // No tree is built over the bad mesh: Bullet would read past it.
    btBvhTriangleMeshShape badShape(&badArray, true, false);
    std::vector<uint8_t> badIndexFile = serialize(badShape, kMeshOnly);

    uint16_t indices[] = {0, 1, 2};
    // The mesh record is reused with valid indices. `badArray` holds its own copy of the record,
    // and its file has already been written.
    mesh.m_triangleIndexBase = reinterpret_cast<const unsigned char*>(indices);
    btTriangleIndexVertexArray array;
    array.addIndexedMesh(mesh, PHY_SHORT);
    btBvhTriangleMeshShape withTree(&array, true, true);
    // Flags of 0 write the tree as well. The next line writes the same shape without it, and that
    // file passes, so the tree alone is what gets this one refused.
    std::vector<uint8_t> treeFile = serialize(withTree, 0);
    std::vector<uint8_t> meshOnly = serialize(withTree, kMeshOnly);
    EXPECT_TRUE(CheckAreaPhysicsFile(meshOnly.data(), meshOnly.size(), &why)) << why;

    std::vector<uint8_t> wrongDna = good;
    // The DNA chunk is the last in the file, so a byte 40 from the end lies inside it. The length
    // stays the same; only the content differs.
    wrongDna[wrongDna.size() - 40] ^= 0x55;
    std::vector<uint8_t> hugeChunk = good;
    const int32_t huge = 0x7FFFFFF0;
    // The file header takes 12 bytes and the first chunk's length follows its 4-byte code, at
    // offset 16. Adding 16 to 0x7FFFFFF0 already passes the int32 maximum, so a bounds check has
    // to survive that sum.
    std::memcpy(hugeChunk.data() + 12 + 4, &huge, 4);

    struct Row {
        const char* name;
        std::vector<uint8_t> bytes;
    } rows[] = {
        {"empty", {}},
        {"header only", std::vector<uint8_t>(good.begin(), good.begin() + 12)},
        {"cut in a chunk", std::vector<uint8_t>(good.begin(), good.end() - 5)},
        {"huge chunk length", hugeChunk},
        {"changed DNA", wrongDna},
        {"a box", boxFile},
        {"index past the vertices", badIndexFile},
        {"serialized tree", treeFile},
    };
    // The reason is optional: these calls pass null for it.
    for (const Row& row : rows) {
        EXPECT_FALSE(CheckAreaPhysicsFile(row.bytes.data(), row.bytes.size(), nullptr)) << row.name;
    }
    // Every cut of a good file is refused.
    for (size_t cut = 0; cut < good.size(); cut += 7) {
        EXPECT_FALSE(CheckAreaPhysicsFile(good.data(), cut, nullptr)) << cut;
    }
}

// A file that cannot be opened gives an empty vector and no error, so callers have to check the
// size.
std::vector<uint8_t> DataFile(const std::string& name) {
    std::ifstream in(std::string(KQ_SOURCE_DIR) + "/src/Modules/world/tests/data/" + name,
                     std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in),
                                std::istreambuf_iterator<char>());
}

// Bullet's reader stops at the DNA chunk, so an array behind it keeps the raw
// address stored in the file, which the importer then follows; and it walks
// every chunk it holds by the chunk's struct number and count, pointed at or
// not. Such files (the ones kept in tests/data crashed the importer) are
// refused and the next area loads.
TEST_F(StaticCollisionTest, ChunksBehindTheDnaOrBesideTheMeshAreRefused) {
    kqtools::AreaPhysicsLayout good;
    ASSERT_TRUE(kqtools::SplitAreaPhysicsFile(AreaFile({Floor(0, 0, 10, 10, 0)}), good));
    // Shape, sub-part array, triangles, vertices, DNA.
    ASSERT_EQ(good.chunks.size(), 5u);
    ASSERT_EQ(good.chunks.back().code, uint32_t(BT_DNA_CODE));
    const kqtools::AreaPhysicsChunk triangles = good.chunks[2];
    ASSERT_EQ(triangles.count, 2);
    // Applies one change to a copy of the good layout and joins it back into a file, so `good`
    // stays intact for every other row and for the last check.
    auto variant = [&](auto change) {
        kqtools::AreaPhysicsLayout layout = good;
        change(layout.chunks);
        return kqtools::JoinAreaPhysicsFile(layout);
    };
    // Inserts a copy of the triangle chunk just before the DNA, under an address that no pointer
    // in the mesh names. Its data keeps its size, so a larger count runs past the end of the
    // chunk.
    auto stray = [&](int32_t dna, int32_t count) {
        return variant([&](std::vector<kqtools::AreaPhysicsChunk>& chunks) {
            kqtools::AreaPhysicsChunk copy = triangles;
            copy.address = 0x7700;
            copy.dna = dna;
            copy.count = count;
            chunks.insert(chunks.end() - 1, copy);
        });
    };
    // These must match the checker's reasons word for word, as the rows compare them exactly.
    constexpr const char* kBehind = "a chunk after the DNA";
    // Wins over the next reason when both apply: an inserted chunk with a bad struct number or
    // count is out of the mesh's reach too, but is reported as unfit.
    constexpr const char* kUnfit = "a chunk whose structs do not fit the DNA or the chunk";
    constexpr const char* kStray = "a chunk the mesh does not reach";
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* why;
    } rows[] = {
        {"parts_after_dna.bullet", DataFile("parts_after_dna.bullet"), kBehind},
        {"verts_after_dna.bullet", DataFile("verts_after_dna.bullet"), kBehind},
        {"level_01_area_00_after_dna.bullet", DataFile("level_01_area_00_after_dna.bullet"),
         kBehind},
        {"stray_dna_huge.bullet", DataFile("stray_dna_huge.bullet"), kUnfit},
        {"stray_count_big.bullet", DataFile("stray_count_big.bullet"), kUnfit},
        {"level_01_area_00_stray_chunk.bullet", DataFile("level_01_area_00_stray_chunk.bullet"),
         kUnfit},
        {"triangles-behind.bullet", variant([](auto& chunks) {
             // Moves the triangles to the end: shape, sub-parts, triangles, vertices, DNA becomes
             // shape, sub-parts, vertices, DNA, triangles.
             std::rotate(chunks.begin() + 2, chunks.begin() + 3, chunks.end());
         }),
         kBehind},
        {"copy-behind.bullet", variant([&](auto& chunks) { chunks.push_back(triangles); }),
         kBehind},
        {"second-dna.bullet", variant([](auto& chunks) { chunks.push_back(chunks.back()); }),
         kBehind},
        {"stray.bullet", stray(triangles.dna, triangles.count), kStray},
        {"stray-no-struct.bullet", stray(-1, 1), kUnfit},
        {"stray-struct-past-dna.bullet", stray(0x7FFFFFF0, 1), kUnfit},
        {"stray-count-past-chunk.bullet", stray(triangles.dna, triangles.count + 1), kUnfit},
        {"triangles-count-past-chunk.bullet",
         variant([](auto& chunks) { chunks[2].count = 1 << 20; }), kUnfit},
    };
    for (const auto& row : rows) {
        // Catches a data file that could not be read, which would otherwise be refused for being
        // empty and not for the reason under test.
        ASSERT_GT(row.bytes.size(), 12u) << row.name;
        std::string why;
        EXPECT_FALSE(CheckAreaPhysicsFile(row.bytes.data(), row.bytes.size(), &why)) << row.name;
        EXPECT_EQ(why, row.why) << row.name;
        files->add(row.name, row.bytes);
        // Paired with a good material file, so the refusal comes from the mesh file.
        EXPECT_FALSE(collision.LoadCollideArea(row.name, "b.xml", collision.GetMinBound(),
                                               collision.GetMaxBound(), 0, 0))
            << row.name;
    }
    EXPECT_TRUE(collision.LoadCollideArea("b.bullet", "b.xml", collision.GetMinBound(),
                                          collision.GetMaxBound(), 0, 0));
    // One area after all the rows: no refused file left an entry in the list.
    EXPECT_EQ(collision.GetAreas().size(), 1u);
    // The file the variants were made from still passes.
    const std::vector<uint8_t> rejoined = kqtools::JoinAreaPhysicsFile(good);
    std::string why;
    EXPECT_TRUE(CheckAreaPhysicsFile(rejoined.data(), rejoined.size(), &why)) << why;
}

TEST(CollisionWriter, RefusesMeshesTheGameCannotLoad) {
    kqtools::CollisionSubPart tooMany;
    // 16-bit indices reach 0 to 65535, so 65537 vertices are one too many. The three indices are
    // valid, which leaves the count as the only cause.
    tooMany.vertices.assign(3 * 65537, 0.0f);
    tooMany.indices = {0, 1, 2};
    kqtools::CollisionSubPart badIndex = Floor(0, 0, 1, 1, 0);
    // A Floor has vertices 0 to 3, so 4 is the first index past them.
    badIndex.indices[2] = 4;
    kqtools::CollisionSubPart partial = Floor(0, 0, 1, 1, 0);
    // Five indices left, not a multiple of three.
    partial.indices.pop_back();
    // The first case has no sub-parts at all, the last a single sub-part with neither vertices nor
    // indices.
    const std::vector<std::vector<kqtools::CollisionSubPart>> cases = {
        {}, {tooMany}, {badIndex}, {partial}, {kqtools::CollisionSubPart{}}};
    for (const auto& parts : cases) {
        std::vector<uint8_t> out;
        std::string error;
        EXPECT_FALSE(kqtools::WriteAreaPhysicsFile(parts, out, error));
        EXPECT_FALSE(error.empty());
    }
}

// The colour table file goes through the settings reader into the world.
TEST(CollisionWriter, TheColourTableReadsBackThroughTheWorld) {
    vertix::Ref<CMemoryFileSystem> files(new CMemoryFileSystem());
    files->add(
        "bullet_materials.xml",
        Bytes(kqtools::WriteBulletMaterials({{"Stone", 10, 20, 30, 4}, {"Mud", 1, 2, 3, 9}})));
    // The manager is given its files directly, without MemStream. It is created before the world
    // and not passed to it, so the order of these two lines matters for a table that is read
    // straight after.
    CSettingsManager settings(files.get());
    CWorld world;
    // The key packs the colour with its first component in the lowest byte: 10 + 20 * 256 + 30 *
    // 65536 = 1971210, which maps to 4. The names are not part of the table.
    const std::map<int32_t, int32_t> expected = {{10 | 20 << 8 | 30 << 16, 4},
                                                 {1 | 2 << 8 | 3 << 16, 9}};
    EXPECT_EQ(world.GetPhysicsMaterialTable(), expected);
}

}  // namespace
