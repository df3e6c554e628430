// Morphing meshes written by our writer and read back: the blend of a base
// quad and two targets at their weights (base weight 1 minus the targets',
// or 1), weights changed through the animation target address and through
// the mesh, one loaded morph shared by the meshes of a controller and freed
// with the last, and damaged morph blocks refused without reading past them.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "kqtools/bdae_geometry.h"
#include "kqtools/bdae_morph.h"
#include "kqtools/bdae_scene_writer.h"
#include "kqtools/bdae_skin.h"
#include "scene_file_fixture.h"
#include "stub_driver.h"
#include "vertix/collada/collada_database.h"
#include "vertix/collada/collada_factory.h"
#include "vertix/collada/collada_morphing_mesh.h"
#include "vertix/core/type_registry.h"
#include "vertix/video/material.h"
#include "vertix/video/material_renderer.h"
#include "vertix/video/null_objects.h"

namespace vertix::collada {
namespace {

// Buffers keep their client data, so the blended vertices can be read back.
class CMorphBufferDriver : public video::test::CStubDriver {
public:
    Ref<video::IBuffer> createBufferImpl(const video::IBuffer::SDescription& d) override {
        return Ref<video::IBuffer>(new video::CNullBuffer(this, d));
    }
};

// A unit quad in the z = 0 plane moved by (dx, dy) and scaled by sx in x,
// with normals (0, 0, nz).
kqtools::BdaeGeometry morphQuad(const std::string& name, float dx, float dy, float sx, float nz) {
    // Scaling comes before the move. "wide" (sx 2, dx 0) spans x 0 to 2, and "up" (dy 2) spans y 2
    // to 3.
    kqtools::BdaeGeometry g;
    g.name = name;
    kqtools::BdaeVertexStream positions;
    positions.semantic = 0;
    // The corner order (0,0), (1,0), (0,1), (1,1) is the order in which the expected vertex lists
    // of the tests are written, so changing it here means reordering them too.
    for (const auto& p : {std::array<float, 2>{0, 0}, {1, 0}, {0, 1}, {1, 1}}) {
        positions.values.insert(positions.values.end(), {p[0] * sx + dx, p[1] + dy, 0});
    }
    kqtools::BdaeVertexStream normals;
    normals.semantic = 1;
    for (int i = 0; i < 4; ++i) {
        // nz need not be of unit length. Unequal lengths let a blended normal show how much each
        // source contributed.
        normals.values.insert(normals.values.end(), {0, 0, nz});
    }
    g.streams = {positions, normals};
    kqtools::BdaePrimitiveGroup group;
    // The two triangles share the edge 1-2. Base and targets get the same indices and vertex
    // count, so vertex v of one corresponds to vertex v of the others.
    group.indices = {0, 1, 2, 1, 3, 2};
    g.groups = {group};
    return g;
}

// Geometry table: 0 base, 1 moved up by 2, 2 twice as wide.
std::vector<kqtools::BdaeGeometry> morphGeometries() {
    // The order matters, because quadMorph() names its targets by position in this table. The
    // normals 1, 2 and 4 differ so that a swapped or missing source changes the blended nz.
    return {morphQuad("base", 0, 0, 1, 1), morphQuad("up", 0, 2, 1, 2),
            morphQuad("wide", 0, 0, 2, 4)};
}

// The base is given by name but the targets by index into the geometry table. weights runs
// parallel to targets: 0.25 belongs to geometry 1 ("up") and 0.5 to geometry 2 ("wide").
kqtools::BdaeMorph quadMorph(uint32_t method = 0) {
    kqtools::BdaeMorph morph;
    morph.name = "quadMorph";
    morph.source = "base";
    morph.method = method;
    morph.targets = {1, 2};
    morph.weights = {0.25f, 0.5f};
    return morph;
}

// A driver that never lends storage for a draw.
class CMorphNoLendingDriver : public CMorphBufferDriver {
public:
    // A failure answer here leaves the mesh without lent storage, which forces it to draw from a
    // vertex buffer of its own.
    uint32_t prepareVertexStreams(uint32_t, uint32_t, uint32_t, uint32_t, video::CVertexStreams&,
                                  std::unique_ptr<video::CVertexStreamsCache>*) override {
        return video::EVSCR_FAILURE;
    }
};

// A test first adds a file to the test file system, then opens a database on it and makes meshes
// from its controller record. The meshes are locals of the test bodies, so they are released
// before driver_, which they are built with.
class MorphingMeshTest : public test::SceneFileTest {
protected:
    // Geometries and controllers go through one writer into one file, which lets the morph refer
    // to the geometries by name and index. quantized affects the geometries alone. A failed ASSERT
    // leaves this helper before the file is added, but does not end the calling test.
    void addFile(const std::string& name, const std::vector<kqtools::BdaeMorph>& morphs,
                 bool quantized = false) {
        kqtools::BdaeSceneWriter writer;
        std::string error;
        ASSERT_TRUE(kqtools::writeGeometries(writer, morphGeometries(), quantized, &error))
            << error;
        ASSERT_TRUE(kqtools::writeControllers(writer, {}, morphs, {}, &error)) << error;
        fileSystem_->add(name, build(writer));
    }

    // Calls the constructor directly instead of going through the factory, so a morph that fails
    // to load still comes back as an object. Callers therefore check isValid() before using it.
    Ref<CColladaMorphingMesh> makeMorph(CColladaDatabase& db, const char* controller,
                                        video::IVideoDriver* driver = nullptr) {
        const uint8_t* record = db.findController(controller);
        EXPECT_NE(record, nullptr);
        return Ref<CColladaMorphingMesh>(
            new CColladaMorphingMesh(db, driver != nullptr ? driver : &driver_, record, nullptr));
    }

    // The storage buffer 0's positions are currently drawn from.
    static video::IBuffer* positionStorage(const CColladaMorphingMesh& mesh) {
        // The returned pointer holds no reference. It is null when no storage is attached, and
        // lent storage may be looked at through it only until endBuffer().
        const video::CVertexStreams& streams = *mesh.getBuffer(0)->streams;
        return streams.getStream(streams.findStream(video::EVA_POSITION)).buffer.get();
    }

    // Positions (xyz) then normals (xyz) of buffer 0's vertices.
    static std::vector<std::array<float, 6>> vertices(const CColladaMorphingMesh& mesh) {
        // A missing buffer or stream set gives an empty list, which expectVertices() then reports
        // as a size mismatch. The streams must have storage attached, since their buffers are read
        // without a null check; with lent storage that means between beginBuffer() and
        // endBuffer().
        std::vector<std::array<float, 6>> out;
        Ref<scene::CMeshBuffer> buffer = mesh.getBuffer(0);
        if (buffer == nullptr || buffer->streams == nullptr) {
            return out;
        }
        const video::CVertexStreams& streams = *buffer->streams;
        const video::SVertexStream& p = streams.getStream(streams.findStream(video::EVA_POSITION));
        const video::SVertexStream& n = streams.getStream(streams.findStream(video::EVA_NORMAL));
        const auto* pb = static_cast<const uint8_t*>(p.buffer->getClientData()) + p.offset;
        const auto* nb = static_cast<const uint8_t*>(n.buffer->getClientData()) + n.offset;
        // Each stream is stepped by its own stride and offset, so interleaved and separate layouts
        // both work. The 12 bytes are three floats, so both streams must hold plain floats when
        // this is called.
        for (uint32_t v = 0; v < streams.getVertexCount(); ++v) {
            std::array<float, 6> vertex{};
            std::memcpy(vertex.data(), pb + v * p.stride, 12);
            std::memcpy(vertex.data() + 3, nb + v * n.stride, 12);
            out.push_back(vertex);
        }
        return out;
    }

    static void expectVertices(const CColladaMorphingMesh& mesh,
                               const std::vector<std::array<float, 6>>& expected,
                               const char* what) {
        const std::vector<std::array<float, 6>> got = vertices(mesh);
        // This has to be an ASSERT: the loop below indexes expected by the size of got. Components
        // 0 to 2 are the position, 3 to 5 the normal.
        ASSERT_EQ(got.size(), expected.size()) << what;
        for (size_t v = 0; v < got.size(); ++v) {
            for (int c = 0; c < 6; ++c) {
                EXPECT_NEAR(got[v][c], expected[v][c], 1e-5f)
                    << what << " vertex " << v << " " << c;
            }
        }
    }

    CMorphBufferDriver driver_;
};

TEST_F(MorphingMeshTest, BlendsTargetsAtTheirWeights) {
    addFile("morph.bdae", {quadMorph(0)});
    CColladaDatabase db("morph.bdae");
    Ref<CColladaMorphingMesh> mesh = makeMorph(db, "quadMorph");
    ASSERT_TRUE(mesh->isValid()) << logger_->all();
    EXPECT_EQ(mesh->getMeshKind(), 1u);
    EXPECT_EQ(mesh->clone(), nullptr);
    EXPECT_EQ(mesh->getBufferCount(), 1u);
    EXPECT_EQ(mesh->getTargetCount(), 2u);
    // A new mesh starts with all bits dirty, so the first update() blends although no weight has
    // been changed yet.
    EXPECT_EQ(mesh->getDirtyMask(), ~uint64_t(0));
    EXPECT_NE(mesh->cast(core::registerTypeName("CColladaMorphingMesh")), nullptr);

    // Method 0: the base weighs 1 - 0.25 - 0.5 = 0.25.
    mesh->update();
    EXPECT_EQ(mesh->getDirtyMask(), 0u);
    // Weight 0 is the base's and is worked out from the others; the targets start at 1. Target n
    // in the mesh is therefore entry n - 1 of the weights in the file.
    EXPECT_FLOAT_EQ(mesh->getWeight(0), 0.25f);
    // x = 0.25 x + 0.25 x + 0.5 * 2x = 1.5 x; y = y + 0.25 * 2; nz = 0.25 + 0.5 + 2.
    expectVertices(*mesh,
                   {{0, 0.5f, 0, 0, 0, 2.75f},
                    {1.5f, 0.5f, 0, 0, 0, 2.75f},
                    {0, 1.5f, 0, 0, 0, 2.75f},
                    {1.5f, 1.5f, 0, 0, 0, 2.75f}},
                   "0.25/0.5");

    // The same weight again leaves the buffers clean.
    mesh->setWeight(1, 0.25f);
    EXPECT_EQ(mesh->getDirtyMask(), 0u);

    // Targets summing to 1: the base contributes nothing, target 1 writes first.
    mesh->setWeight(1, 0.5f);
    EXPECT_EQ(mesh->getDirtyMask(), ~uint64_t(0));
    mesh->update();
    // The base weight is 1 - 0.5 - 0.5 = 0. What remains is x = 0.5 x + 0.5 * 2x = 1.5 x, y = y +
    // 0.5 * 2 and nz = 0.5 * 2 + 0.5 * 4 = 3.
    EXPECT_FLOAT_EQ(mesh->getWeight(0), 0.0f);
    expectVertices(
        *mesh,
        {{0, 1, 0, 0, 0, 3}, {1.5f, 1, 0, 0, 0, 3}, {0, 2, 0, 0, 0, 3}, {1.5f, 2, 0, 0, 0, 3}},
        "0.5/0.5");

    // All targets 0: the base, copied unchanged.
    mesh->setWeight(1, 0.0f);
    mesh->setWeight(2, 0.0f);
    mesh->update();
    expectVertices(*mesh,
                   {{0, 0, 0, 0, 0, 1}, {1, 0, 0, 0, 0, 1}, {0, 1, 0, 0, 0, 1}, {1, 1, 0, 0, 0, 1}},
                   "base only");
}

TEST_F(MorphingMeshTest, AnyOtherMethodKeepsTheWholeBase) {
    addFile("morph.bdae", {quadMorph(1)});
    CColladaDatabase db("morph.bdae");
    Ref<CColladaMorphingMesh> mesh = makeMorph(db, "quadMorph");
    ASSERT_TRUE(mesh->isValid()) << logger_->all();
    mesh->update();
    // The weights now add up to 1.75 and are not scaled back to 1. The top right corner has y = 1
    // + 0.25 * 3 + 0.5 * 1 = 2.25.
    EXPECT_FLOAT_EQ(mesh->getWeight(0), 1.0f);
    // x = x + 0.25 x + x = 2.25 x; y = 1.75 y + 0.5; nz = 1 + 0.5 + 2.
    expectVertices(*mesh,
                   {{0, 0.5f, 0, 0, 0, 3.5f},
                    {2.25f, 0.5f, 0, 0, 0, 3.5f},
                    {0, 2.25f, 0, 0, 0, 3.5f},
                    {2.25f, 2.25f, 0, 0, 0, 3.5f}},
                   "additive");
}

TEST_F(MorphingMeshTest, WeightsWrittenAtTheTargetAddressReachEveryMeshOfTheMorph) {
    addFile("morph.bdae", {quadMorph(0)});
    CColladaDatabase db("morph.bdae");
    void* slot = nullptr;
    // The 1 selects the second target counted from 0. The slot found below thus reads 0.5, and it
    // is the mesh's weight 2, not weight 1.
    STargetDescriptor descriptor{"quadMorph", 18, 1, nullptr};
    // Not loaded yet: no weights to point at.
    EXPECT_FALSE(db.findByName("quadMorph", 18, slot, descriptor));

    Ref<CColladaMorphingMesh> first = makeMorph(db, "quadMorph");
    Ref<CColladaMorphingMesh> second = makeMorph(db, "quadMorph");
    ASSERT_TRUE(first->isValid() && second->isValid()) << logger_->all();
    ASSERT_TRUE(db.findByName("quadMorph", 18, slot, descriptor));
    ASSERT_NE(slot, nullptr);
    EXPECT_FLOAT_EQ(*static_cast<float*>(slot), 0.5f);
    // Both meshes are brought up to date before the slot is written. The write goes past
    // setWeight(), so the next update() has to notice the changed value by itself.
    first->update();
    second->update();

    // A track writes target 2's weight; both meshes follow it.
    *static_cast<float*>(slot) = 0.0f;
    for (CColladaMorphingMesh* mesh : {first.get(), second.get()}) {
        mesh->update();
        EXPECT_FLOAT_EQ(mesh->getWeight(2), 0.0f);
        // 1 - 0.25 - 0 = 0.75 for the base, which gives y = y + 0.25 * 2 and nz = 0.75 * 1 + 0.25
        // * 2 = 1.25.
        EXPECT_FLOAT_EQ(mesh->getWeight(0), 0.75f);
        expectVertices(*mesh,
                       {{0, 0.5f, 0, 0, 0, 1.25f},
                        {1, 0.5f, 0, 0, 0, 1.25f},
                        {0, 1.5f, 0, 0, 0, 1.25f},
                        {1, 1.5f, 0, 0, 0, 1.25f}},
                       "after the track");
    }
    // A weight set on the mesh is what the address then reads.
    first->setWeight(2, 0.125f);
    EXPECT_FLOAT_EQ(*static_cast<float*>(slot), 0.125f);

    // The block stays loaded while a mesh of the morph lives.
    first.reset();
    // The meshes are dropped one at a time to show that the first to go does not take the shared
    // weights along. Once the second is gone the lookup fails again, and slot must not be read any
    // more.
    EXPECT_TRUE(db.findByName("quadMorph", 18, slot, descriptor));
    second.reset();
    EXPECT_FALSE(db.findByName("quadMorph", 18, slot, descriptor));
}

TEST_F(MorphingMeshTest, AWeightWrittenIntoTheWeightedListIsBlendedAndKept) {
    addFile("morph.bdae", {quadMorph(0)});
    CColladaDatabase db("morph.bdae");
    Ref<CColladaMorphingMesh> mesh = makeMorph(db, "quadMorph");
    ASSERT_TRUE(mesh->isValid()) << logger_->all();
    mesh->update();
    // What a morph-weight track does: entry 2 of the list, then all dirty.
    ASSERT_EQ(mesh->getWeightCount(), 3);
    // The list has the base at entry 0 and the two targets after it. Entries lie getWeightStride()
    // bytes apart, so the address is worked out in bytes, not in floats.
    auto* list = reinterpret_cast<uint8_t*>(mesh->getWeightList());
    float weight = 0.0f;
    // This changes the mesh's own list while the loaded block still says 0.5 for the target.
    // Nothing is marked dirty by a raw write, hence the mask set by hand. If update() copied the
    // block's value back every time, the 0 would be lost.
    std::memcpy(list + 2 * mesh->getWeightStride(), &weight, 4);
    *mesh->getDirtyMaskWord() = ~uint64_t(0);
    mesh->update();
    EXPECT_FLOAT_EQ(mesh->getWeight(2), 0.0f) << "the block's unchanged slot does not undo it";
    expectVertices(*mesh,
                   {{0, 0.5f, 0, 0, 0, 1.25f},
                    {1, 0.5f, 0, 0, 0, 1.25f},
                    {0, 1.5f, 0, 0, 0, 1.25f},
                    {1, 1.5f, 0, 0, 0, 1.25f}},
                   "after the list write");
}

TEST_F(MorphingMeshTest, TheFactoryBuildsMorphsAndRefusesDamagedOnes) {
    // One way to spoil a sound morph before it is written. The lambdas capture nothing, so they
    // convert to the plain function pointer.
    struct SCase {
        const char* what;
        void (*damage)(kqtools::BdaeMorph&);
    };
    // The stored values are set apart from the target and weight lists, which still hold two
    // entries each. The sound case is the control: it shows that the refusals come from the damage
    // and not from the setup.
    const SCase cases[] = {
        {"sound", [](kqtools::BdaeMorph&) {}},
        {"target count beyond the block",
         [](kqtools::BdaeMorph& m) { m.storedTargetCount = 1000000; }},
        {"target count just past the block",
         [](kqtools::BdaeMorph& m) { m.storedTargetCount = 9; }},
        {"weights beyond the block", [](kqtools::BdaeMorph& m) { m.storedWeightsOffset = 4096; }},
        {"weights before the block", [](kqtools::BdaeMorph& m) { m.storedWeightsOffset = -64; }},
        {"no weights", [](kqtools::BdaeMorph& m) { m.storedWeightsOffset = 0; }},
        {"target index beyond the geometry table",
         [](kqtools::BdaeMorph& m) {
             // The table holds geometries 0 to 2, so 3 is the first index past its end.
             m.targets = {1, 3};
         }},
        {"huge target index",
         [](kqtools::BdaeMorph& m) {
             // The low 32 bits of 1 << 40 are all zero. An index cut to 32 bits before the range
             // check would become 0, the valid base quad, and the damage would go unnoticed.
             m.targets = {1, 1ull << 40};
         }},
        {"unknown base", [](kqtools::BdaeMorph& m) { m.source = "nothing"; }},
        {"base is the morph itself", [](kqtools::BdaeMorph& m) { m.source = "quadMorph"; }},
    };
    for (const SCase& c : cases) {
        kqtools::BdaeMorph morph = quadMorph(0);
        c.damage(morph);
        const std::string file = std::string(c.what) + ".bdae";
        addFile(file, {morph});
        // Each case has a file and a database of its own, so nothing loaded for one case can help
        // or hinder the next.
        CColladaDatabase db(file.c_str());
        const uint8_t* record = db.findController("quadMorph");
        // The record of a damaged morph is still found by name. It is createMorphingMesh() that
        // must refuse it, by returning null.
        ASSERT_NE(record, nullptr) << c.what;
        Ref<scene::IMesh> mesh = db.getFactory()->createMorphingMesh(db, &driver_, record, nullptr);
        const bool sound = std::string(c.what) == "sound";
        EXPECT_EQ(mesh != nullptr, sound) << c.what;
        if (mesh != nullptr) {
            EXPECT_EQ(mesh->getBufferCount(), 1u);
        }
    }
}

// The blend at weights 0.25 / 0.5 (method 0), and at 0.5 / 0.5.
const std::vector<std::array<float, 6>> kQuarterHalf = {{0, 0.5f, 0, 0, 0, 2.75f},
                                                        {1.5f, 0.5f, 0, 0, 0, 2.75f},
                                                        {0, 1.5f, 0, 0, 0, 2.75f},
                                                        {1.5f, 1.5f, 0, 0, 0, 2.75f}};
const std::vector<std::array<float, 6>> kHalfHalf = {
    {0, 1, 0, 0, 0, 3}, {1.5f, 1, 0, 0, 0, 3}, {0, 2, 0, 0, 0, 3}, {1.5f, 2, 0, 0, 0, 3}};

TEST_F(MorphingMeshTest, WithASharedProcessBufferEachDrawBlendsIntoStorageTheDriverLends) {
    addFile("morph.bdae", {quadMorph(0)});
    CColladaDatabase db("morph.bdae");
    Ref<CColladaMorphingMesh> mesh = makeMorph(db, "quadMorph");
    ASSERT_TRUE(mesh->isValid()) << logger_->all();
    mesh->prepareBuffers(&driver_, true, {6, 2, 0}, {9, 2, 0});
    // Bits 0 and 15, one for each of the two blended streams. Bit 0 is the position, as the mask
    // of a shader reading positions only shows in a later test.
    EXPECT_EQ(mesh->getBlendedAttributes(0), 0x8001u);
    // Per-draw work, and no storage outside a draw.
    EXPECT_EQ(mesh->getBufferBits() & 1u, 0u);
    EXPECT_EQ(positionStorage(*mesh), nullptr);
    // The pool may be empty at this point. The first draw then leaves one buffer in it, and the
    // second frame must reuse that one, so the size expected after both frames is 1 and not 2.
    const size_t pool = driver_.getClientBufferPoolSize();

    for (int frame = 0; frame < 2; ++frame) {
        if (frame == 1) {
            mesh->setWeight(1, 0.5f);
        }
        mesh->update();
        // With lent storage the register pass asks for no end. The lending happens in the draw
        // pass, whose answer carries EBB_DRAW_AND_END to tell the caller that endBuffer() must
        // follow.
        EXPECT_EQ(mesh->beginBuffer(EBP_REGISTER, &driver_, 0), uint32_t(EBB_DRAW));
        const uint32_t answer = mesh->beginBuffer(EBP_DRAW, &driver_, 0);
        EXPECT_NE(answer & EBB_DRAW_AND_END, 0u) << "the lent storage needs the end";
        video::IBuffer* lent = positionStorage(*mesh);
        ASSERT_NE(lent, nullptr);
        EXPECT_NE(mesh->getBufferBits() & 1u, 0u);
        // The vertices can be read only before endBuffer(), which detaches the buffer from the
        // streams.
        expectVertices(*mesh, frame == 0 ? kQuarterHalf : kHalfHalf, "during the draw");
        mesh->endBuffer(&driver_, 0);
        EXPECT_EQ(positionStorage(*mesh), nullptr);
        EXPECT_EQ(mesh->getBufferBits() & 1u, 0u);
        EXPECT_EQ(driver_.getClientBufferPoolSize(), pool == 0 ? 1u : pool) << "back in the pool";
        // An end without a lending begin hands nothing back.
        mesh->endBuffer(&driver_, 0);
        // A second return of the same buffer would show here as a pool that has grown by one.
        EXPECT_EQ(driver_.getClientBufferPoolSize(), pool == 0 ? 1u : pool);
    }
}

TEST_F(MorphingMeshTest, WithoutASharedProcessBufferTheDriverMakesStorageBlendedAtRegistration) {
    addFile("morph.bdae", {quadMorph(0)});
    CColladaDatabase db("morph.bdae");
    Ref<CColladaMorphingMesh> mesh = makeMorph(db, "quadMorph");
    ASSERT_TRUE(mesh->isValid()) << logger_->all();
    mesh->prepareBuffers(&driver_, false, {6, 2, 0}, {9, 2, 0});
    // No per-draw work: the storage is the mesh's own, made by the driver.
    EXPECT_EQ(mesh->getBufferBits() & 1u, 1u);
    video::IBuffer* storage = positionStorage(*mesh);
    ASSERT_NE(storage, nullptr);
    EXPECT_EQ(storage->getUsage(), video::EBU_STREAM_DRAW);
    // Preparing the buffers does not blend yet. The bit stays set so that the first register pass
    // fills the new storage.
    EXPECT_EQ(mesh->getDirtyMask() & 1u, 1u);

    // No update() is called in this test: here the register pass itself blends when the buffer is
    // dirty and then clears the bit.
    EXPECT_EQ(mesh->beginBuffer(EBP_REGISTER, &driver_, 0), uint32_t(EBB_DRAW));
    EXPECT_EQ(mesh->getDirtyMask() & 1u, 0u);
    expectVertices(*mesh, kQuarterHalf, "first registration");
    mesh->setWeight(1, 0.5f);
    EXPECT_EQ(mesh->getDirtyMask() & 1u, 1u);
    EXPECT_EQ(mesh->beginBuffer(EBP_REGISTER, &driver_, 0), uint32_t(EBB_DRAW));
    // A weight change refills the same buffer instead of making another one.
    EXPECT_EQ(positionStorage(*mesh), storage);
    expectVertices(*mesh, kHalfHalf, "after the weight change");
}

TEST_F(MorphingMeshTest, WhenTheDriverLendsNothingTheOwnVertexBufferIsDrawn) {
    addFile("morph.bdae", {quadMorph(0)});
    CColladaDatabase db("morph.bdae");
    CMorphNoLendingDriver driver;
    Ref<CColladaMorphingMesh> mesh = makeMorph(db, "quadMorph", &driver);
    ASSERT_TRUE(mesh->isValid()) << logger_->all();
    // Sharing is asked for, but the driver refuses it at the draw. The mesh must then blend into
    // its own buffer, and since nothing was borrowed the answer asks for no end.
    mesh->prepareBuffers(&driver, true, {6, 2, 0}, {9, 2, 0});
    EXPECT_EQ(mesh->beginBuffer(EBP_DRAW, &driver, 0) & EBB_DRAW_AND_END, 0u);
    ASSERT_NE(positionStorage(*mesh), nullptr);
    expectVertices(*mesh, kQuarterHalf, "first draw");
    mesh->setWeight(1, 0.5f);
    mesh->beginBuffer(EBP_DRAW, &driver, 0);
    expectVertices(*mesh, kHalfHalf, "after the weight change");
}

TEST_F(MorphingMeshTest, OnlyTheAttributesTheMaterialReadsAreLentAndBlended) {
    addFile("morph.bdae", {quadMorph(0)});
    CColladaDatabase db("morph.bdae");
    Ref<CColladaMorphingMesh> mesh = makeMorph(db, "quadMorph");
    ASSERT_TRUE(mesh->isValid()) << logger_->all();
    mesh->prepareBuffers(&driver_, true, {6, 2, 0}, {9, 2, 0});
    // A material whose one pass reads positions only.
    Ref<video::IShader> shader(new video::CNullShader(1, "positions", &driver_));
    // The rest of the test depends on this mask: bit 0 set and the normal's bit clear.
    ASSERT_EQ(shader->getVertexAttributeMask(), 1u);
    std::vector<video::STechnique> techniques(1);
    techniques[0].passes.resize(1);
    techniques[0].passes[0].shader = shader;
    Ref<video::CMaterialRenderer> renderer(
        new video::CMaterialRenderer(std::move(techniques), {}, nullptr));
    // Without this material both attributes would be lent and blended. The attributes read by its
    // pass narrow that to the position.
    mesh->setMaterial(0, Ref<video::CMaterial>(new video::CMaterial(renderer, 0)), nullptr);

    ASSERT_NE(mesh->beginBuffer(EBP_DRAW, &driver_, 0) & EBB_DRAW_AND_END, 0u);
    const video::CVertexStreams& streams = *mesh->getBuffer(0)->streams;
    const video::SVertexStream& p = streams.getStream(streams.findStream(video::EVA_POSITION));
    // The normal stream still exists but has no storage, so vertices() cannot be used here and the
    // positions are read by hand.
    EXPECT_EQ(streams.getStream(streams.findStream(video::EVA_NORMAL)).buffer, nullptr);
    ASSERT_NE(p.buffer, nullptr);
    const auto* bytes = static_cast<const uint8_t*>(p.buffer->getClientData()) + p.offset;
    for (uint32_t v = 0; v < 4; ++v) {
        float position[3];
        std::memcpy(position, bytes + v * p.stride, 12);
        for (int c = 0; c < 3; ++c) {
            EXPECT_NEAR(position[c], kQuarterHalf[v][c], 1e-5f) << "vertex " << v << " " << c;
        }
    }
    // The lent storage goes back to the driver before the mesh is released.
    mesh->endBuffer(&driver_, 0);
}

TEST_F(MorphingMeshTest, QuantisedMeshesAreBlendedAsTheyAreDrawn) {
    addFile("morph.bdae", {quadMorph(0)}, true);
    CColladaDatabase db("morph.bdae");
    Ref<CColladaMorphingMesh> mesh = makeMorph(db, "quadMorph");
    ASSERT_TRUE(mesh->isValid()) << logger_->all();
    mesh->update();
    const video::CVertexStreams& streams = *mesh->getBuffer(0)->streams;
    // vertices() reads raw floats, so its result makes sense only if this flag is clear.
    EXPECT_EQ(streams.getFlags() & video::CVertexStreams::kQuantizedPosition, 0u)
        << "blended positions are plain floats";
    // Packed normals hold unit lengths: the targets' longer ones come out as 1.
    const std::vector<std::array<float, 6>> got = vertices(*mesh);
    ASSERT_EQ(got.size(), kQuarterHalf.size());
    for (size_t v = 0; v < got.size(); ++v) {
        for (int c = 0; c < 6; ++c) {
            // Each source normal has length 1 after unpacking, so nz = 0.25 + 0.25 + 0.5 = 1
            // instead of 2.75. The tolerance is wider than elsewhere because quantised values are
            // rounded.
            EXPECT_NEAR(got[v][c], c == 5 ? 1.0f : kQuarterHalf[v][c], 1e-3f)
                << "vertex " << v << " " << c;
        }
    }
}

TEST(MorphBlend, TheFirstWeightedSourceWritesAndTheRestAdd) {
    const float a[6] = {1, 2, 3, 4, 5, 6};
    // Stride 16: a fourth float the blend must skip.
    const float b[8] = {10, 20, 30, 99, 40, 50, 60, 99};
    // Filled with -1 so that adding to the old content instead of overwriting it would show: the
    // first value would be 5, not 6.
    float out[6] = {-1, -1, -1, -1, -1, -1};
    // The share of the 1e-7 source is too small to show in the sums, and the null source is passed
    // over in spite of its weight of 1. That leaves 0.5 * b + 1 * a, so the first value is 5 + 1 =
    // 6 and the fourth, from the second vertex, is 20 + 4 = 24.
    std::vector<SMorphSource> sources = {
        {reinterpret_cast<const uint8_t*>(a), 12, 1e-7f},
        {reinterpret_cast<const uint8_t*>(b), 16, 0.5f},
        {nullptr, 12, 1.0f},
        {reinterpret_cast<const uint8_t*>(a), 12, 1.0f},
    };
    ASSERT_TRUE(blendMorphStream(sources, 2, reinterpret_cast<uint8_t*>(out), 12));
    const float expected[6] = {6, 12, 18, 24, 30, 36};
    for (int i = 0; i < 6; ++i) {
        EXPECT_FLOAT_EQ(out[i], expected[i]) << i;
    }
    // Nothing weighs: nothing is written.
    sources = {{reinterpret_cast<const uint8_t*>(a), 12, 0.0f}};
    // The false result tells the caller that the output was left alone, so out still holds the 6
    // of the blend before.
    EXPECT_FALSE(blendMorphStream(sources, 2, reinterpret_cast<uint8_t*>(out), 12));
    EXPECT_FLOAT_EQ(out[0], 6.0f);
}

}  // namespace
}  // namespace vertix::collada
