// Skinned meshes written by our writer and read back: processor skinning by
// bound joints, the skinned box (per-joint boxes, joint translations, a skin
// of 256 joints), one loaded skin shared by the meshes of a controller and
// freed with the last, damaged skin blocks refused, and the skinned mesh
// scene node's transformation and box.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "kqtools/bdae_geometry.h"
#include "kqtools/bdae_scene_writer.h"
#include "kqtools/bdae_skin.h"
#include "scene_file_fixture.h"
#include "stub_driver.h"
#include "vertix/collada/collada_database.h"
#include "vertix/collada/collada_factory.h"
#include "vertix/collada/collada_skin_technique.h"
#include "vertix/collada/collada_skinned_mesh.h"
#include "vertix/collada/scene_construction.h"
#include "vertix/core/const_string.h"
#include "vertix/core/type_registry.h"
#include "vertix/scene/empty_scene_node.h"
#include "vertix/video/fixed_gl_shader.h"
#include "vertix/video/gl_programmable_driver.h"
#include "vertix/video/light.h"
#include "vertix/video/material.h"
#include "vertix/video/material_renderer.h"
#include "vertix/video/null_objects.h"

namespace vertix::collada {
namespace {

using Matrix = std::array<float, 16>;

// Buffers keep their client data, so the skinned vertices can be read back;
// the processing-buffer checks are counted by mode. The type may pose as the
// fixed-function driver.
class CSkinBufferDriver : public video::test::CStubDriver {
public:
    Ref<video::IBuffer> createBufferImpl(const video::IBuffer::SDescription& d) override {
        return Ref<video::IBuffer>(new video::CNullBuffer(this, d));
    }
    video::E_DRIVER_TYPE getDriverType() const override { return type; }
    uint32_t prepareVertexStreams(uint32_t mode, uint32_t first, uint32_t end, uint32_t mask,
                                  video::CVertexStreams& streams,
                                  std::unique_ptr<video::CVertexStreamsCache>* cache) override {
        ++checks[mode == 1 ? 1 : 0];
        return CStubDriver::prepareVertexStreams(mode, first, end, mask, streams, cache);
    }

    video::E_DRIVER_TYPE type = video::EDT_NULL;
    uint32_t checks[2] = {};
};

// A joint: a node with a ScopeID whose absolute matrix the test sets.
class CJointNode : public scene::CEmptySceneNode {
public:
    CJointNode(std::string scope, std::string uid)
        : scene::CEmptySceneNode(0), scope_(std::move(scope)), uid_(std::move(uid)) {}
    const char* getScopeID() const override { return scope_.c_str(); }
    const char* getUID() const override { return uid_.c_str(); }
    void setAbsolute(const core::matrix4& m) { absoluteTransformation_ = m; }

private:
    std::string scope_;
    std::string uid_;
};

Matrix translation(float x, float y, float z) {
    return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1};
}

// Quarter turn about z, then a move to (x, y, z).
core::matrix4 quarterTurnAt(float x, float y, float z) {
    const float m[16] = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, x, y, z, 1};
    return core::matrix4(m);
}

// A two-column bar of 6 vertices at y = 0, 1, 2 (x = 0 and 1), facing +z.
kqtools::BdaeGeometry bar() {
    kqtools::BdaeGeometry g;
    g.name = "bar";
    kqtools::BdaeVertexStream positions;
    positions.semantic = 0;
    positions.values = {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0, 0, 2, 0, 1, 2, 0};
    kqtools::BdaeVertexStream normals;
    normals.semantic = 1;
    for (int i = 0; i < 6; ++i) {
        normals.values.insert(normals.values.end(), {0, 0, 1});
    }
    g.streams = {positions, normals};
    kqtools::BdaePrimitiveGroup group;
    group.indices = {0, 1, 2, 1, 3, 2, 2, 3, 4, 3, 5, 4};
    g.groups = {group};
    return g;
}

// Hip at the origin moves the bottom row, knee at (0, 1, 0) the top row,
// the middle row is shared half and half.
kqtools::BdaeSkin barSkin(bool jointBoxes) {
    kqtools::BdaeSkin skin;
    skin.name = "barSkin";
    skin.source = "bar";
    skin.joints = {"hip", "knee"};
    skin.inverseBindMatrices = {translation(0, 0, 0), translation(0, -1, 0)};
    skin.influencesPerVertex = 2;
    const kqtools::BdaeSkinVertex hip{{0, 0, 0, 0}, {1, 0, 0, 0}};
    const kqtools::BdaeSkinVertex both{{0, 1, 0, 0}, {0.5f, 0.5f, 0, 0}};
    const kqtools::BdaeSkinVertex knee{{1, 0, 0, 0}, {1, 0, 0, 0}};
    skin.vertices = {hip, hip, both, both, knee, knee};
    if (jointBoxes) {
        skin.jointBoxes = {{0, 0, 0, 1, 1, 0}, {0, 0, 0, 1, 1, 0}};
    }
    return skin;
}

class SkinnedMeshTest : public test::SceneFileTest {
protected:
    void addFile(const std::string& name, const std::vector<kqtools::BdaeSkin>& skins,
                 const std::vector<kqtools::BdaeGeometry>& geometries = {bar()},
                 bool quantized = false) {
        kqtools::BdaeSceneWriter writer;
        std::string error;
        ASSERT_TRUE(kqtools::writeGeometries(writer, geometries, quantized, &error)) << error;
        ASSERT_TRUE(kqtools::writeSkins(writer, skins, &error)) << error;
        fileSystem_->add(name, build(writer));
    }

    Ref<CColladaSkinnedMesh> makeSkinned(CColladaDatabase& db, const char* controller) {
        const uint8_t* record = db.findController(controller);
        EXPECT_NE(record, nullptr);
        return Ref<CColladaSkinnedMesh>(new CColladaSkinnedMesh(db, &driver_, record, nullptr));
    }

    // Joints hip and knee under a root; knee turned a quarter about z.
    Ref<scene::CEmptySceneNode> skeleton() {
        Ref<scene::CEmptySceneNode> root(new scene::CEmptySceneNode(0));
        hip_ = Ref<CJointNode>(new CJointNode("hip", "Hip-node"));
        knee_ = Ref<CJointNode>(new CJointNode("knee", "Knee-node"));
        root->addChild(hip_.get());
        hip_->addChild(knee_.get());
        knee_->setAbsolute(quarterTurnAt(0, 1, 0));
        return root;
    }

    // Binds the mesh to skeleton() and animates it once.
    void pose(CColladaSkinnedMesh& mesh) {
        root_ = skeleton();
        mesh.setJointRoot(root_.get(), false);
        mesh.onAnimate(0.0f);
        mesh.update();
    }

    static std::vector<std::array<float, 6>> vertices(const CColladaSkinnedMesh& mesh) {
        Ref<scene::CMeshBuffer> buffer = mesh.getBuffer(0);
        std::vector<std::array<float, 6>> out;
        if (buffer == nullptr) {
            return out;
        }
        const video::CVertexStreams& streams = *buffer->streams;
        const video::SVertexStream& p = streams.getStream(streams.findStream(video::EVA_POSITION));
        const video::SVertexStream& n = streams.getStream(streams.findStream(video::EVA_NORMAL));
        const auto* pb = static_cast<const uint8_t*>(p.buffer->getClientData());
        const auto* nb = static_cast<const uint8_t*>(n.buffer->getClientData());
        for (uint32_t v = 0; v < streams.getVertexCount(); ++v) {
            std::array<float, 6> value{};
            std::memcpy(value.data(), pb + p.offset + v * p.stride, 12);
            std::memcpy(value.data() + 3, nb + n.offset + v * n.stride, 12);
            out.push_back(value);
        }
        return out;
    }

    // The vertices as drawn: the processor's buffer, checked (and skinned
    // when the animation moved) as buffer 0 is registered; its draws need
    // nothing more.
    std::vector<std::array<float, 6>> drawnVertices(CColladaSkinnedMesh& mesh) {
        EXPECT_NE(mesh.getBufferBits() & 1u, 0u) << "the buffer asks for work at each draw";
        const uint32_t cached = driver_.checks[1];
        EXPECT_EQ(mesh.beginBuffer(EBP_REGISTER, &driver_, 0), EBB_DRAW_AND_END);
        EXPECT_EQ(driver_.checks[1], cached + 1);
        return vertices(mesh);
    }

    CSkinBufferDriver driver_;
    Ref<scene::CEmptySceneNode> root_;
    Ref<CJointNode> hip_;
    Ref<CJointNode> knee_;
};

void expectNear(const std::array<float, 6>& actual, const std::array<float, 6>& expected,
                const char* what) {
    for (int i = 0; i < 6; ++i) {
        EXPECT_NEAR(actual[i], expected[i], 1e-5f) << what << " component " << i;
    }
}

TEST_F(SkinnedMeshTest, ProcessorSkinningFollowsTheBoundJoints) {
    addFile("skin.bdae", {barSkin(true)});
    CColladaDatabase db("skin.bdae");
    Ref<CColladaSkinnedMesh> mesh = makeSkinned(db, "barSkin");
    ASSERT_TRUE(mesh->isValid()) << logger_->all();
    EXPECT_STREQ(mesh->getName(), "barSkin");
    EXPECT_EQ(mesh->getBufferCount(), 1u);
    EXPECT_EQ(mesh->getMeshKind(), 2u);
    EXPECT_EQ(mesh->clone(), nullptr);

    pose(*mesh);
    const std::vector<std::array<float, 6>> out = drawnVertices(*mesh);
    ASSERT_EQ(out.size(), 6u);
    expectNear(out[0], {0, 0, 0, 0, 0, 1}, "hip vertex");
    expectNear(out[1], {1, 0, 0, 0, 0, 1}, "hip vertex");
    expectNear(out[2], {0, 1, 0, 0, 0, 1}, "shared vertex on the knee");
    expectNear(out[3], {0.5f, 1.5f, 0, 0, 0, 1}, "shared vertex");
    expectNear(out[4], {-1, 1, 0, 0, 0, 1}, "knee vertex");
    expectNear(out[5], {-1, 2, 0, 0, 0, 1}, "knee vertex");

    // The box: each joint's box in its joint's space.
    const core::aabbox3df box = mesh->getBoundingBox();
    EXPECT_EQ(box.minEdge, core::vector3df(-1, 0, 0));
    EXPECT_EQ(box.maxEdge, core::vector3df(1, 2, 0));

    // An unbound joint skins with the identity: the knee row goes back
    // to where the file has it once the knee is gone.
    Ref<scene::CEmptySceneNode> hipOnly(new scene::CEmptySceneNode(0));
    Ref<CJointNode> lone(new CJointNode("hip", "Hip-node"));
    hipOnly->addChild(lone.get());
    mesh->setJointRoot(hipOnly.get(), false);
    mesh->onAnimate(16.0f);
    mesh->update();
    const std::vector<std::array<float, 6>> unbound = drawnVertices(*mesh);
    ASSERT_EQ(unbound.size(), 6u);
    expectNear(unbound[5], {1, 2, 0, 0, 0, 1}, "unbound knee");
}

// The scene's quantised variant (what ES 1.1 loads): positions stored as
// shorts with their record, normals as normalised shorts. The processor
// skins their decoded values into float streams drawn without the record.
TEST_F(SkinnedMeshTest, QuantizedStreamsAreSkinnedFromTheirDecodedValues) {
    kqtools::BdaeGeometry geometry = bar();
    kqtools::BdaeVertexStream& normals = geometry.streams[1];
    for (size_t v = 0; v < 6; ++v) {
        normals.values[3 * v + 1] = 0.6f;
        normals.values[3 * v + 2] = 0.8f;
    }
    addFile("skin.bdae", {barSkin(false)}, {geometry}, true);
    CColladaDatabase db("skin.bdae");
    Ref<CColladaSkinnedMesh> mesh = makeSkinned(db, "barSkin");
    ASSERT_TRUE(mesh->isValid()) << logger_->all();
    pose(*mesh);
    // The drawn streams are floats, without the position's record.
    const video::CVertexStreams& source = *mesh->getSourceBuffer(0)->streams;
    const video::CVertexStreams& drawn = *mesh->getBuffer(0)->streams;
    EXPECT_NE(source.getFlags() & video::CVertexStreams::kQuantizedPosition, 0);
    EXPECT_EQ(drawn.getFlags() & video::CVertexStreams::kQuantizedPosition, 0);
    for (uint32_t attribute : {video::EVA_POSITION, video::EVA_NORMAL}) {
        EXPECT_NE(source.getStream(source.findStream(attribute)).type, video::EVVT_FLOAT);
        ASSERT_EQ(drawn.getStream(drawn.findStream(attribute)).type, video::EVVT_FLOAT);
    }
    const std::vector<std::array<float, 6>> out = drawnVertices(*mesh);
    ASSERT_EQ(out.size(), 6u);
    // A short spans the bar's height of 2 in steps of 2 / 65535.
    const std::array<float, 6> expected[] = {
        {0, 0, 0, 0, 0.6f, 0.8f},      {1, 0, 0, 0, 0.6f, 0.8f},
        {0, 1, 0, -0.3f, 0.3f, 0.8f},  {0.5f, 1.5f, 0, -0.3f, 0.3f, 0.8f},
        {-1, 1, 0, -0.6f, 0.0f, 0.8f}, {-1, 2, 0, -0.6f, 0.0f, 0.8f}};
    for (uint32_t v = 0; v < 6; ++v) {
        for (int c = 0; c < 6; ++c) {
            EXPECT_NEAR(out[v][c], expected[v][c], 1e-3f) << "vertex " << v << " component " << c;
        }
    }
}

TEST_F(SkinnedMeshTest, ProcessorSkinningTurnsTangentsAndBinormals) {
    // The bar with a tangent and a binormal per vertex, and a second
    // tangent set of four components (a handedness in w) kept as stored.
    kqtools::BdaeGeometry geometry = bar();
    for (uint32_t semantic : {18u, 22u}) {
        kqtools::BdaeVertexStream stream;
        stream.semantic = semantic;
        for (int i = 0; i < 6; ++i) {
            stream.values.insert(stream.values.end(),
                                 {semantic == 18 ? 0.0f : 1.0f, semantic == 18 ? 1.0f : 0.0f, 0});
        }
        geometry.streams.push_back(stream);
    }
    kqtools::BdaeVertexStream handed;
    handed.semantic = 23;
    handed.components = 4;
    for (int i = 0; i < 6; ++i) {
        handed.values.insert(handed.values.end(), {1, 0, 0, -1});
    }
    geometry.streams.push_back(handed);
    addFile("skin.bdae", {barSkin(false)}, {geometry});
    CColladaDatabase db("skin.bdae");
    Ref<CColladaSkinnedMesh> mesh = makeSkinned(db, "barSkin");
    ASSERT_TRUE(mesh->isValid()) << logger_->all();
    pose(*mesh);

    ASSERT_EQ(mesh->beginBuffer(EBP_REGISTER, &driver_, 0), EBB_DRAW_AND_END);
    Ref<scene::CMeshBuffer> buffer = mesh->getBuffer(0);
    ASSERT_NE(buffer, nullptr);
    const video::CVertexStreams& streams = *buffer->streams;
    auto read = [&](uint32_t attribute, uint32_t v) {
        const uint8_t index = streams.findStream(attribute);
        std::array<float, 4> value{};
        if (index == 255) {
            ADD_FAILURE() << "no stream for attribute " << attribute;
            return value;
        }
        const video::SVertexStream& s = streams.getStream(index);
        const auto* bytes = static_cast<const uint8_t*>(s.buffer->getClientData());
        std::memcpy(value.data(), bytes + s.offset + v * s.stride, 4 * std::min<int>(s.count, 4));
        return value;
    };
    // Rows: hip (unturned), shared half and half, knee (a quarter about z
    // turns x into y and y into -x).
    const std::array<float, 3> tangents[] = {{1, 0, 0}, {0.5f, 0.5f, 0}, {0, 1, 0}};
    const std::array<float, 3> binormals[] = {{0, 1, 0}, {-0.5f, 0.5f, 0}, {-1, 0, 0}};
    // Whichever of the two attributes the file semantics name, one holds
    // the tangents and the other the binormals.
    const bool tangentFirst = read(video::EVA_TANGENT0, 0)[0] > 0.5f;
    for (uint32_t v = 0; v < 6; ++v) {
        SCOPED_TRACE(testing::Message() << "vertex " << v);
        const std::array<float, 4> t =
            read(tangentFirst ? video::EVA_TANGENT0 : video::EVA_BINORMAL0, v);
        const std::array<float, 4> b =
            read(tangentFirst ? video::EVA_BINORMAL0 : video::EVA_TANGENT0, v);
        for (int c = 0; c < 3; ++c) {
            EXPECT_NEAR(t[c], tangents[v / 2][c], 1e-5f);
            EXPECT_NEAR(b[c], binormals[v / 2][c], 1e-5f);
        }
    }
    // The four-component set is not the processor's: still (1, 0, 0, -1)
    // from the source at the knee.
    const uint8_t handedIndex = streams.findStream(video::EVA_TANGENT0 + 1) != 255
                                    ? streams.findStream(video::EVA_TANGENT0 + 1)
                                    : streams.findStream(video::EVA_BINORMAL0 + 1);
    ASSERT_NE(handedIndex, 255);
    const std::array<float, 4> kept =
        read(streams.findStream(video::EVA_TANGENT0 + 1) != 255 ? video::EVA_TANGENT0 + 1
                                                                : video::EVA_BINORMAL0 + 1,
             5);
    EXPECT_EQ(kept, (std::array<float, 4>{1, 0, 0, -1}));
    // Positions and normals are still skinned next to them.
    const std::vector<std::array<float, 6>> out = vertices(*mesh);
    ASSERT_EQ(out.size(), 6u);
    expectNear(out[5], {-1, 2, 0, 0, 0, 1}, "knee vertex");
}

TEST_F(SkinnedMeshTest, SkinTechniquesLayTheirOutputStreamsOverTheSkin) {
    addFile("skin.bdae", {barSkin(true)});
    CColladaDatabase db("skin.bdae");
    Ref<CColladaSkinnedMesh> mesh = makeSkinned(db, "barSkin");
    ASSERT_TRUE(mesh->isValid()) << logger_->all();
    // A material without a skinning shader: the processor skins the bar.
    ASSERT_NE(mesh->getTechnique(0), nullptr);
    EXPECT_TRUE(mesh->getTechnique(0)->needsProcessor());
    Ref<scene::CMeshBuffer> source = mesh->getBuffer(0);
    ASSERT_NE(source, nullptr);
    ASSERT_NE(mesh->getSkinVertexBuffer(), nullptr);
    const CSkinView& skin = mesh->getSkin();
    SSkinBinding binding;

    struct SCase {
        bool hardware;
        bool sharesProcessBuffer;
        bool answer;
        bool ownVertices;
    };
    const SCase cases[] = {
        // The processor skins into the driver's stream cache, which keeps
        // the vertices from draw to draw: nothing to do per draw.
        {false, false, true, true},
        // With a shared processing buffer the technique writes nothing.
        {false, true, false, false},
        {true, false, false, false},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "hardware " << c.hardware << " shares " << c.sharesProcessBuffer);
        Ref<ISkinTechnique> technique = c.hardware ? createHardwareSkinTechnique(&skin, &binding)
                                                   : createSoftwareSkinTechnique(&skin, &binding);
        EXPECT_EQ(technique->needsProcessor(), !c.hardware);
        SSkinnedBufferState state;
        EXPECT_EQ(technique->apply(state, *source, &driver_, c.sharesProcessBuffer,
                                   SBufferCreationParams{}),
                  c.answer);
        EXPECT_EQ(state.outputVertices != nullptr, c.ownVertices);
        EXPECT_EQ(state.processorMask != 0, c.ownVertices);
        ASSERT_NE(state.output, nullptr);
        const video::CVertexStreams& streams = *state.output->streams;
        // Joint indexes and weights come from the skin's vertex buffer:
        // 4 bytes, then influencesPerVertex (2) floats per vertex.
        const uint8_t indexes = streams.findStream(video::EVA_SKIN_INDICES);
        const uint8_t weights = streams.findStream(video::EVA_SKIN_WEIGHTS);
        ASSERT_NE(indexes, 255);
        ASSERT_NE(weights, 255);
        EXPECT_EQ(state.skinIndexStream, indexes);
        EXPECT_EQ(streams.getStream(indexes).buffer.get(), mesh->getSkinVertexBuffer());
        EXPECT_EQ(streams.getStream(indexes).stride, 12);
        EXPECT_EQ(streams.getStream(weights).offset, 4u);
        EXPECT_EQ(streams.getStream(weights).count, 2);
        EXPECT_EQ(streams.getVertexCount(), source->streams->getVertexCount());
    }
}

// The processor's vertices in the driver's stream cache, kept from draw to
// draw: skinned at the update or at the first registration after an
// animation step, never at a draw. A mesh that shares the processing buffer
// keeps nothing: each draw gets a lent buffer, given back when it ends.
TEST_F(SkinnedMeshTest, ProcessorVerticesAreCachedOrLentForEachDraw) {
    addFile("skin.bdae", {barSkin(false)});
    CColladaDatabase db("skin.bdae");
    Ref<scene::CEmptySceneNode> root = skeleton();
    const SBufferCreationParams output{6, 2, 0};
    const SBufferCreationParams index{9, 0, 6};
    {
        Ref<CColladaSkinnedMesh> mesh = makeSkinned(db, "barSkin");
        mesh->prepareBuffers(&driver_, false, output, index);
        mesh->setJointRoot(root.get(), false);
        mesh->onAnimate(0.0f);
        mesh->update();
        std::vector<std::array<float, 6>> out = drawnVertices(*mesh);
        ASSERT_EQ(out.size(), 6u);
        expectNear(out[5], {-1, 2, 0, 0, 0, 1}, "knee vertex");
        // Another registration in the same step leaves the buffer alone.
        const video::CVertexStreams& streams = *mesh->getBuffer(0)->streams;
        const video::SVertexStream& p = streams.getStream(streams.findStream(video::EVA_POSITION));
        const float marker[3] = {7, 7, 7};
        std::memcpy(static_cast<uint8_t*>(p.buffer->getClientData()) + p.offset + 5 * p.stride,
                    marker, 12);
        out = drawnVertices(*mesh);
        expectNear(out[5], {7, 7, 7, 0, 0, 1}, "vertex kept within a step");
        // Draws ask the driver nothing.
        const uint32_t lent = driver_.checks[0];
        const uint32_t cached = driver_.checks[1];
        EXPECT_EQ(mesh->beginBuffer(EBP_DRAW, &driver_, 0), EBB_DRAW);
        mesh->endBuffer(&driver_, 0);
        EXPECT_EQ(driver_.checks[0], lent);
        EXPECT_EQ(driver_.checks[1], cached);
        // The next step: the update leaves a buffer the registrations skin,
        // the registration skins it with the knee back in its bind pose.
        knee_->setAbsolute(core::matrix4(translation(0, 1, 0).data()));
        mesh->onAnimate(16.0f);
        mesh->update();
        expectNear(vertices(*mesh)[5], {7, 7, 7, 0, 0, 1}, "vertex before the registration");
        expectNear(drawnVertices(*mesh)[5], {1, 2, 0, 0, 0, 1}, "vertex of the next step");
        knee_->setAbsolute(quarterTurnAt(0, 1, 0));
    }
    {
        Ref<CColladaSkinnedMesh> mesh = makeSkinned(db, "barSkin");
        mesh->prepareBuffers(&driver_, true, output, index);
        mesh->setJointRoot(root.get(), false);
        mesh->onAnimate(0.0f);
        mesh->update();
        EXPECT_TRUE(mesh->needsProcessorSkinning());
        EXPECT_TRUE(mesh->bufferNeedsProcessorSkinning(0));
        EXPECT_FALSE(mesh->bufferNeedsProcessorSkinning(1));
        EXPECT_EQ(mesh->getBufferBits() & 1u, 0u) << "a lent buffer needs work at each draw";
        const video::CVertexStreams& streams = *mesh->getBuffer(0)->streams;
        const uint8_t position = streams.findStream(video::EVA_POSITION);
        ASSERT_NE(position, 255);
        EXPECT_EQ(streams.getStream(position).buffer, nullptr) << "vertices kept between draws";
        const uint32_t lent = driver_.checks[0];
        EXPECT_EQ(mesh->beginBuffer(EBP_REGISTER, &driver_, 0), EBB_DRAW);
        EXPECT_EQ(driver_.checks[0], lent);
        ASSERT_EQ(mesh->beginBuffer(EBP_DRAW, &driver_, 0), EBB_DRAW_AND_END);
        EXPECT_EQ(driver_.checks[0], lent + 1);
        const size_t pooled = driver_.getClientBufferPoolSize();
        const std::vector<std::array<float, 6>> out = vertices(*mesh);
        ASSERT_EQ(out.size(), 6u);
        expectNear(out[0], {0, 0, 0, 0, 0, 1}, "hip vertex");
        expectNear(out[3], {0.5f, 1.5f, 0, 0, 0, 1}, "shared vertex");
        expectNear(out[5], {-1, 2, 0, 0, 0, 1}, "knee vertex");
        mesh->endBuffer(&driver_, 0);
        EXPECT_EQ(driver_.getClientBufferPoolSize(), pooled + 1) << "lent buffer not given back";
        EXPECT_EQ(streams.getStream(position).buffer, nullptr);
        // An end without a lending begin gives nothing back.
        mesh->endBuffer(&driver_, 0);
        EXPECT_EQ(driver_.getClientBufferPoolSize(), pooled + 1);
        // A material set during the draw still has the lent buffer back at
        // its end.
        ASSERT_EQ(mesh->beginBuffer(EBP_DRAW, &driver_, 0), EBB_DRAW_AND_END);
        mesh->setMaterial(0, mesh->getMaterial(0), nullptr);
        mesh->endBuffer(&driver_, 0);
        EXPECT_EQ(driver_.getClientBufferPoolSize(), pooled + 1) << "lent buffer kept";
    }
}

// A fixed-function material whose pass generates its vertex colours from a
// "skinned" light (colour generation `mode`), the light a material
// parameter.
Ref<video::CMaterial> skinnedLightMaterial(video::CFixedGLShaderManager& shaders, uint32_t mode,
                                           const Ref<video::CLight>& light) {
    video::SPixelStateRecord pixels;
    for (video::STexEnvRecord& stage : pixels.texEnv) {
        video::setDefaultTexEnv(stage);
    }
    video::STechnique technique;
    technique.passes.resize(1);
    technique.passes[0].shader = shaders.getShader(nullptr, mode << 28, pixels);
    std::vector<video::SShaderParameterDef> definitions(1);
    definitions[0].name = "light_position [0]";
    definitions[0].type = video::ESPT_LIGHT;
    definitions[0].valueType = video::ESPVT_LIGHT;
    definitions[0].arraySize = 1;
    video::buildPassBindings(technique.passes[0], definitions, nullptr);
    Ref<video::CMaterialRenderer> renderer(
        new video::CMaterialRenderer({technique}, {video::ESPT_LIGHT}, nullptr));
    renderer->setParameterDefinitions(std::move(definitions));
    Ref<video::CMaterial> material(new video::CMaterial(renderer, 0));
    EXPECT_TRUE(material->setParameter(0, 0, light));
    return material;
}

// The light vector of the processor path, by hand: hip unturned, knee a
// quarter about z at (0, 1, 0); the light's direction (or the vector from
// the light to the skinned vertex) turned back by each joint's rotation,
// weighted, normalised and written as 0.5 l + 0.5 with alpha 1.
TEST_F(SkinnedMeshTest, TheLightVectorTurnsTheLightIntoEachVertexsBindSpace) {
    kqtools::BdaeSkin unweighted = barSkin(false);
    unweighted.name = "firstWeightZero";
    // Vertex 1's first weight is 0: its walk stops there.
    unweighted.vertices[1] = {{0, 1, 0, 0}, {0, 1, 0, 0}};
    addFile("skin.bdae", {barSkin(false), unweighted});
    CColladaDatabase db("skin.bdae");
    Ref<scene::CEmptySceneNode> root = skeleton();
    // Shaders name their parameters with interned texts.
    core::SConstString::TPool::initHeap();
    core::SConstStringArray::initHeap();
    video::CFixedGLShaderManager shaders;
    core::matrix4** slot = nullptr;
    core::matrix4 frame;
    Ref<video::CLight> light = video::CLight::create(&slot);
    *slot = &frame;

    using Colour = std::array<float, 4>;
    struct SCase {
        const char* skin;
        video::E_DRIVER_TYPE driver;
        uint32_t mode;
        core::vector3df light;
        std::vector<std::pair<uint32_t, Colour>> colours;
    };
    const float h = 0.5f + 0.5f * std::sqrt(0.5f);
    const float g = 0.5f + 0.5f / std::sqrt(3.0f);
    const float a = 0.5f + 0.5f * 2.0f / std::sqrt(6.0f);
    const float b = 0.5f + 0.5f / std::sqrt(6.0f);
    const SCase cases[] = {
        // Along +x: the knee's rotation turns it to -y.
        {"barSkin",
         video::EDT_OGLES1,
         1,
         {1, 0, 0},
         {{0, {1, 0.5f, 0.5f, 1}}, {2, {h, 1 - h, 0.5f, 1}}, {5, {0.5f, 0, 0.5f, 1}}}},
        // From a point light at (0, 0, -1) to each skinned vertex.
        {"barSkin",
         video::EDT_OGLES1,
         2,
         {0, 0, -1},
         {{0, {0.5f, 0.5f, 1, 1}},
          {1, {h, 0.5f, h, 1}},
          {2, {b, b, a, 1}},
          {4, {g, g, g, 1}},
          {5, {a, b, b, 1}}}},
        // A vertex whose first weight is 0 stays at the origin with no
        // light vector.
        {"firstWeightZero", video::EDT_OGLES1, 1, {1, 0, 0}, {{1, {0.5f, 0.5f, 0.5f, 1}}}},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.skin << " mode " << c.mode);
        driver_.type = c.driver;
        frame = core::matrix4();
        if (c.mode == 1) {
            frame[8] = c.light.x;
            frame[9] = c.light.y;
            frame[10] = c.light.z;
        } else {
            frame[12] = c.light.x;
            frame[13] = c.light.y;
            frame[14] = c.light.z;
        }
        Ref<CColladaSkinnedMesh> mesh = makeSkinned(db, c.skin);
        ASSERT_TRUE(mesh->isValid()) << logger_->all();
        Ref<video::CMaterial> material = skinnedLightMaterial(shaders, c.mode, light);
        mesh->setMaterial(0, material, nullptr);
        mesh->setJointRoot(root.get(), false);
        mesh->onAnimate(0.0f);
        mesh->update();
        auto* software = static_cast<CSoftwareSkinTechnique*>(mesh->getTechnique(0));
        ASSERT_TRUE(software != nullptr && software->needsProcessor());
        EXPECT_EQ(software->getLightingMode(material.get()), c.mode);
        const std::vector<std::array<float, 6>> out = drawnVertices(*mesh);
        ASSERT_EQ(out.size(), 6u);
        const video::CVertexStreams& streams = *mesh->getBuffer(0)->streams;
        const uint8_t index = streams.findStream(video::EVA_COLOR0);
        ASSERT_NE(index, 255);
        const video::SVertexStream& colour = streams.getStream(index);
        ASSERT_EQ(colour.type, video::EVVT_FLOAT);
        ASSERT_EQ(colour.count, 4);
        for (const auto& [v, expected] : c.colours) {
            Colour actual{};
            std::memcpy(actual.data(),
                        static_cast<const uint8_t*>(colour.buffer->getClientData()) +
                            colour.offset + v * colour.stride,
                        16);
            for (int i = 0; i < 4; ++i) {
                EXPECT_NEAR(actual[i], expected[i], 1e-5f) << "vertex " << v << " component " << i;
            }
        }
        if (std::string(c.skin) == "firstWeightZero") {
            expectNear(out[1], {0, 0, 0, 0, 0, 0}, "vertex without a first weight");
        } else {
            // Positions and normals are skinned vertex by vertex alike.
            expectNear(out[3], {0.5f, 1.5f, 0, 0, 0, 1}, "shared vertex");
            expectNear(out[5], {-1, 2, 0, 0, 0, 1}, "knee vertex");
        }
    }
    // Off the fixed-function driver the driver's own colour generation is
    // not the mesh's: no light vector.
    driver_.type = video::EDT_OGLES2;
    Ref<CColladaSkinnedMesh> mesh = makeSkinned(db, "barSkin");
    Ref<video::CMaterial> material = skinnedLightMaterial(shaders, 1, light);
    mesh->setMaterial(0, material, nullptr);
    mesh->onAnimate(0.0f);
    mesh->update();
    auto* software = static_cast<CSoftwareSkinTechnique*>(mesh->getTechnique(0));
    ASSERT_NE(software, nullptr);
    EXPECT_EQ(software->getLightingMode(material.get()), 0);
    EXPECT_EQ(mesh->getBuffer(0)->streams->findStream(video::EVA_COLOR0), 255);
    driver_.type = video::EDT_NULL;
    *slot = nullptr;
}

// A mesh makes its techniques through the creators installed for the engine
// object factory; one that makes nothing, or none installed, leaves the
// engine's own.
TEST_F(SkinnedMeshTest, TechniquesComeFromTheInstalledCreators) {
    addFile("skin.bdae", {barSkin(false)});
    CColladaDatabase db("skin.bdae");
    static int softwareMade = 0;
    static int hardwareAsked = 0;
    softwareMade = 0;
    hardwareAsked = 0;
    setSkinTechniqueCreators(
        [](const CSkinView*, SSkinBinding*) -> Ref<ISkinTechnique> {
            ++hardwareAsked;
            return nullptr;
        },
        [](const CSkinView* skin, SSkinBinding* binding) {
            ++softwareMade;
            return createSoftwareSkinTechnique(skin, binding);
        });
    Ref<CColladaSkinnedMesh> mesh = makeSkinned(db, "barSkin");
    ASSERT_TRUE(mesh->isValid());
    EXPECT_EQ(hardwareAsked, 1);
    EXPECT_EQ(softwareMade, 1);
    ASSERT_NE(mesh->getTechnique(0), nullptr);
    EXPECT_TRUE(mesh->getTechnique(0)->needsProcessor());
    setSkinTechniqueCreators(nullptr, nullptr);
    Ref<CColladaSkinnedMesh> plain = makeSkinned(db, "barSkin");
    EXPECT_EQ(softwareMade, 1);
    ASSERT_NE(plain->getTechnique(0), nullptr);
}

TEST_F(SkinnedMeshTest, RebindKeepsEachJointsNodeByUid) {
    addFile("skin.bdae", {barSkin(false)});
    CColladaDatabase db("skin.bdae");
    Ref<CColladaSkinnedMesh> mesh = makeSkinned(db, "barSkin");
    ASSERT_TRUE(mesh->isValid());
    Ref<scene::CEmptySceneNode> first = skeleton();
    mesh->setJointRoot(first.get(), false);
    // The new root holds the same UIDs under other ScopeIDs.
    Ref<scene::CEmptySceneNode> second(new scene::CEmptySceneNode(0));
    Ref<CJointNode> kneeCopy(new CJointNode("other", "Knee-node"));
    kneeCopy->setAbsolute(quarterTurnAt(0, 1, 0));
    second->addChild(kneeCopy.get());
    mesh->setJointRoot(second.get(), true);
    mesh->onAnimate(0.0f);
    mesh->update();
    ASSERT_EQ(mesh->getBinding().jointMatrices.size(), 2u);
    EXPECT_EQ(mesh->getBinding().jointMatrices[1], &kneeCopy->getAbsoluteMatrix());
    EXPECT_EQ(mesh->getBinding().jointMatrices[0], nullptr);
    // Without per-joint boxes the box spans the bound joints' origins.
    EXPECT_EQ(mesh->getBoundingBox(), core::aabbox3df(0, 1, 0, 0, 1, 0));
}

TEST_F(SkinnedMeshTest, ASkinOf256JointsTakesItsBoxFromItsJoints) {
    kqtools::BdaeSkin skin;
    skin.name = "wide";
    skin.source = "bar";
    skin.influencesPerVertex = 1;
    Ref<scene::CEmptySceneNode> root(new scene::CEmptySceneNode(0));
    std::vector<Ref<CJointNode>> joints;
    for (int j = 0; j < 256; ++j) {
        skin.joints.push_back("j" + std::to_string(j));
        joints.push_back(Ref<CJointNode>(new CJointNode(skin.joints.back(), "")));
        core::matrix4 m;
        m[12] = static_cast<float>(j);
        m[13] = 10.0f;
        joints.back()->setAbsolute(m);
        root->addChild(joints.back().get());
    }
    skin.vertices.assign(6, kqtools::BdaeSkinVertex{{0, 0, 0, 0}, {1, 0, 0, 0}});
    addFile("wide.bdae", {skin});
    CColladaDatabase db("wide.bdae");
    Ref<CColladaSkinnedMesh> mesh = makeSkinned(db, "wide");
    ASSERT_TRUE(mesh->isValid()) << logger_->all();
    mesh->setJointRoot(root.get(), false);
    mesh->recomputeBoundingBox();
    // Not the source mesh's box (0..1, 0..2): all 256 joint origins count.
    EXPECT_EQ(mesh->getBoundingBox(), core::aabbox3df(0, 10, 0, 255, 10, 0));
    EXPECT_NE(mesh->getSkinFlags() & ISkinnedMesh::kBoxRecomputed, 0u);
}

TEST_F(SkinnedMeshTest, MeshesOfOneControllerShareTheSkinUntilTheLastGoes) {
    addFile("skin.bdae", {barSkin(true)});
    CColladaDatabase db("skin.bdae");
    const uint8_t* record = db.findController("barSkin");
    ASSERT_NE(record, nullptr);
    auto* block = onDemandBlockAt(db.resolve(record + 16, sizeof(SOnDemandBlock)));
    ASSERT_NE(block, nullptr);
    // The source geometry stays loaded: only the skin comes and goes here.
    Ref<scene::IMesh> geometry = constructGeometry(db, &driver_, "bar");
    Ref<CColladaSkinnedMesh> a = makeSkinned(db, "barSkin");
    Ref<CColladaSkinnedMesh> b = makeSkinned(db, "barSkin");
    ASSERT_TRUE(a->isValid());
    EXPECT_EQ(a->getSkin().get(), b->getSkin().get());
    EXPECT_NE(a->getSkinVertexBuffer(), nullptr);
    EXPECT_EQ(a->getSkinVertexBuffer(), b->getSkinVertexBuffer());
    EXPECT_EQ(block->useCount, 2);
    // 6 vertices of 4 indexes and 2 weights.
    EXPECT_EQ(a->getSkinVertexBuffer()->getSize(), 6u * 12u);
    a.reset();
    EXPECT_NE(block->data, nullptr);
    b.reset();
    EXPECT_EQ(block->data, nullptr);
    EXPECT_EQ(block->useCount, 0);
    Ref<CColladaSkinnedMesh> c = makeSkinned(db, "barSkin");
    EXPECT_TRUE(c->isValid()) << logger_->all();
    EXPECT_NE(block->data, nullptr);
}

TEST_F(SkinnedMeshTest, DamagedSkinsAndMissingSourcesAreRefused) {
    // A skin whose source geometry does not exist: no buffers.
    kqtools::BdaeSkin orphan = barSkin(false);
    orphan.source = "absent";
    addFile("orphan.bdae", {orphan});
    CColladaDatabase db("orphan.bdae");
    Ref<CColladaSkinnedMesh> mesh = makeSkinned(db, "barSkin");
    EXPECT_FALSE(mesh->isValid());
    EXPECT_EQ(mesh->getBufferCount(), 0u);
    EXPECT_EQ(mesh->getBuffer(0), nullptr);

    // Skins whose source is a controller that leads back to them (the skin
    // itself, or two skins naming each other): no buffers, no endless
    // construction.
    kqtools::BdaeSkin self = barSkin(false);
    self.source = "barSkin";
    kqtools::BdaeSkin first = barSkin(false);
    first.name = "first";
    first.source = "second";
    kqtools::BdaeSkin second = barSkin(false);
    second.name = "second";
    second.source = "first";
    addFile("cycle.bdae", {self, first, second});
    CColladaDatabase cycle("cycle.bdae");
    for (const char* name : {"barSkin", "first"}) {
        Ref<CColladaSkinnedMesh> looped = makeSkinned(cycle, name);
        ASSERT_NE(looped, nullptr) << name;
        EXPECT_FALSE(looped->isValid()) << name;
    }

    // Views of damaged skin blocks (tables leaving the block).
    alignas(8) uint8_t bytes[sizeof(SSkinData) + 64] = {};
    auto* skin = reinterpret_cast<SSkinData*>(bytes);
    const std::string url = "#g";
    skin->influencesPerVertex = 1;
    std::memcpy(bytes + sizeof(SSkinData), url.c_str(), url.size() + 1);
    const auto address = reinterpret_cast<uint64_t>(bytes + sizeof(SSkinData));
    std::memcpy(&skin->sourceUrl, &address, 8);
    EXPECT_TRUE(CSkinView(skin, sizeof(bytes)).isValid());
    EXPECT_STREQ(CSkinView(skin, sizeof(bytes)).getSourceName(), "g");
    struct SCase {
        const char* what;
        void (*damage)(SSkinData&);
    };
    const SCase cases[] = {
        {"joint count beyond the block", [](SSkinData& s) { s.jointCount = 1000000; }},
        {"matrices outside the block",
         [](SSkinData& s) {
             s.jointCount = 1;
             s.inverseBindMatrices = 1 << 20;
             s.joints = 8;
         }},
        {"joint table outside the block",
         [](SSkinData& s) {
             s.jointCount = 1;
             s.inverseBindMatrices = 8;
             s.joints = -4096;
         }},
        {"no influences per vertex", [](SSkinData& s) { s.influencesPerVertex = 0; }},
        {"source url outside the block", [](SSkinData& s) { s.sourceUrl = 8; }},
    };
    for (const SCase& c : cases) {
        alignas(8) uint8_t copy[sizeof(bytes)];
        std::memcpy(copy, bytes, sizeof(bytes));
        auto* damaged = reinterpret_cast<SSkinData*>(copy);
        if (damaged->sourceUrl == address) {
            const auto moved = reinterpret_cast<uint64_t>(copy + sizeof(SSkinData));
            std::memcpy(&damaged->sourceUrl, &moved, 8);
        }
        c.damage(*damaged);
        EXPECT_FALSE(CSkinView(damaged, sizeof(copy)).isValid()) << c.what;
    }
}

TEST_F(SkinnedMeshTest, TheSceneNodeDrawsWorldSpaceVerticesUnmoved) {
    addFile("skin.bdae", {barSkin(true)});
    CColladaDatabase db("skin.bdae");
    Ref<CColladaSkinnedMesh> mesh = makeSkinned(db, "barSkin");
    ASSERT_TRUE(mesh->isValid());
    Ref<scene::CEmptySceneNode> root = skeleton();
    mesh->setJointRoot(root.get(), false);
    Ref<CSkinnedMeshSceneNode> node(new CSkinnedMeshSceneNode(mesh.get()));
    node->setPosition(core::vector3df(5, 0, 0));
    node->recomputeAbsoluteTransform();
    node->advanceAnimation(0.0f);
    EXPECT_EQ(node->getType(), 0x73656164u);
    EXPECT_TRUE(node->getAbsoluteMatrix().isIdentity());
    EXPECT_EQ(node->getWorldBoundingBox(), mesh->getBoundingBox());
    EXPECT_EQ(node->getWorldBoundingBox(), core::aabbox3df(-1, 0, 0, 1, 2, 0));
    EXPECT_NE(node->getObjectOfType(core::registerTypeName("collada::CSkinnedMeshSceneNode")),
              nullptr);
    EXPECT_EQ(node->getObjectOfType(core::registerTypeName("collada::CCameraSceneNode")), nullptr);
}

TEST_F(SkinnedMeshTest, TheFactoryBuildsSkinsAndTheirNodes) {
    kqtools::BdaeSkin orphan = barSkin(false);
    orphan.name = "orphan";
    orphan.source = "absent";
    addFile("skin.bdae", {barSkin(false), orphan});
    CColladaDatabase db("skin.bdae");
    CColladaFactory& factory = *db.getFactory();
    Ref<scene::IMesh> mesh =
        factory.createSkinnedMesh(db, &driver_, db.findController("barSkin"), nullptr);
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->getBufferCount(), 1u);
    Ref<scene::ISceneNode> node = factory.createSkinnedMeshSceneNode(db, mesh.get(), nullptr);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->getType(), kTypeColladaSkinnedMesh);
    // A skin without its source mesh is not usable; a plain mesh gets no
    // skinned node.
    EXPECT_EQ(factory.createSkinnedMesh(db, &driver_, db.findController("orphan"), nullptr),
              nullptr);
    Ref<scene::IMesh> plain = constructGeometry(db, &driver_, "bar");
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(factory.createSkinnedMeshSceneNode(db, plain.get(), nullptr), nullptr);
}

TEST_F(SkinnedMeshTest, SkinsAndSelectorsShareOneControllerTable) {
    kqtools::BdaeSceneWriter writer;
    std::string error;
    ASSERT_TRUE(kqtools::writeGeometries(writer, {bar()}, false, &error)) << error;
    kqtools::BdaeLodSelector selector;
    selector.name = "lod";
    selector.thresholds = {10.0f, 20.0f};
    selector.margins = {1.0f, 1.0f};
    ASSERT_TRUE(kqtools::writeControllers(writer, {barSkin(false)}, {selector}, &error)) << error;
    fileSystem_->add("both.bdae", build(writer));
    CColladaDatabase db("both.bdae");
    ASSERT_EQ(db.getControllerCount(), 2);
    const uint8_t* lod = db.findController("lod");
    ASSERT_NE(lod, nullptr);
    uint32_t kind = 0;
    std::memcpy(&kind, lod, 4);
    EXPECT_EQ(kind, 3u);
    EXPECT_NE(db.getFactory()->createSharedController(db, lod, nullptr), nullptr);
    Ref<CColladaSkinnedMesh> mesh = makeSkinned(db, "barSkin");
    EXPECT_TRUE(mesh->isValid()) << logger_->all();
}

TEST_F(SkinnedMeshTest, AFileCannotMakeASkinLookLoaded) {
    // The skin descriptor's use count, state and data pointer are written at
    // run time; a file that fills them in is read as if they were zero.
    kqtools::BdaeSceneWriter writer;
    std::string error;
    ASSERT_TRUE(kqtools::writeGeometries(writer, {bar()}, false, &error)) << error;
    ASSERT_TRUE(kqtools::writeSkins(writer, {barSkin(true)}, &error)) << error;
    std::vector<uint8_t> bytes = build(writer);
    size_t at = 0;
    {
        fileSystem_->add("probe.bdae", bytes);
        CColladaDatabase db("probe.bdae");
        const uint8_t* record = db.findController("barSkin");
        ASSERT_NE(record, nullptr);
        const uint8_t* block = db.resolve(record + 16, sizeof(SOnDemandBlock));
        ASSERT_NE(block, nullptr);
        // The image is the file less its relocation table.
        at = static_cast<size_t>(block - db.getImage()->image) + db.getImage()->relocationSize;
    }
    SOnDemandBlock filled;
    std::memcpy(&filled, bytes.data() + at, sizeof filled);
    filled.useCount = 1;
    filled.state = 2;
    filled.data = reinterpret_cast<uint8_t*>(uintptr_t{0x10000});
    std::memcpy(bytes.data() + at, &filled, sizeof filled);
    fileSystem_->add("filled.bdae", bytes);

    CColladaDatabase db("filled.bdae");
    const uint8_t* record = db.findController("barSkin");
    ASSERT_NE(record, nullptr);
    const auto* block = onDemandBlockAt(db.resolve(record + 16, sizeof(SOnDemandBlock)));
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block->useCount, 0);
    EXPECT_EQ(block->state, 0);
    ASSERT_EQ(block->data, nullptr);
    Ref<CColladaSkinnedMesh> mesh = makeSkinned(db, "barSkin");
    EXPECT_TRUE(mesh->isValid()) << logger_->all();
    EXPECT_EQ(block->useCount, 1);
}

TEST_F(SkinnedMeshTest, EveryDamagedByteOfTheSkinBlocksIsSurvived) {
    // Where the skin block and its influence block lie in the file.
    kqtools::BdaeSceneWriter writer;
    std::string error;
    ASSERT_TRUE(kqtools::writeGeometries(writer, {bar()}, false, &error)) << error;
    ASSERT_TRUE(kqtools::writeSkins(writer, {barSkin(true)}, &error)) << error;
    const std::vector<uint8_t> good = build(writer);
    std::vector<std::pair<uint32_t, uint32_t>> ranges;
    {
        fileSystem_->add("probe.bdae", good);
        CColladaDatabase db("probe.bdae");
        Ref<CColladaSkinnedMesh> mesh = makeSkinned(db, "barSkin");
        ASSERT_TRUE(mesh->isValid());
        const uint8_t* record = db.findController("barSkin");
        const auto* block = onDemandBlockAt(db.resolve(record + 16, sizeof(SOnDemandBlock)));
        ASSERT_NE(block, nullptr);
        ranges.emplace_back(block->fileOffset, block->unpackedSize);
        const SSkinData* skin = mesh->getSkin().get();
        ranges.emplace_back(skin->influences.fileOffset, skin->influences.unpackedSize);
    }
    Ref<scene::CEmptySceneNode> root = skeleton();
    int built = 0;
    for (const auto& [offset, size] : ranges) {
        ASSERT_LE(uint64_t(offset) + size, good.size());
        ASSERT_GE(size, 64u);
        for (uint32_t i = 0; i < size; ++i) {
            for (uint8_t value : {uint8_t(0xFF), uint8_t(0x7F)}) {
                std::vector<uint8_t> bad = good;
                bad[offset + i] ^= value;
                const std::string name =
                    "bad" + std::to_string(offset + i) + "_" + std::to_string(value) + ".bdae";
                fileSystem_->add(name, bad);
                CColladaDatabase db(name.c_str());
                Ref<CColladaSkinnedMesh> mesh = makeSkinned(db, "barSkin");
                mesh->setJointRoot(root.get(), false);
                mesh->onAnimate(0.0f);
                mesh->update();
                (void)mesh->getBoundingBox();
                built += mesh->isValid() ? 1 : 0;
            }
        }
    }
    // Bytes of weights and matrices change values only: most files still build.
    EXPECT_GT(built, 0);
    EXPECT_LT(built, 4 * int(ranges[0].second + ranges[1].second));
}

}  // namespace
}  // namespace vertix::collada
