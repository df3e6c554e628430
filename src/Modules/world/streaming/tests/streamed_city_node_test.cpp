#include "streaming/streamed_city_node.h"

#include "streaming_fixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "vertix/scene/camera_scene_node.h"
#include "vertix/scene/scene_culler.h"
#include "vertix/scene/scene_manager.h"
#include "vertix/video/material.h"
#include "vertix/video/material_renderer.h"
#include "vertix/video/null_driver.h"

namespace {

using vertix::Ref;
namespace video = vertix::video;
namespace scene = vertix::scene;
namespace core = vertix::core;

// A null driver that remembers every draw: the index buffer, the range and
// the 16-bit indices it would read (from the buffer's host bytes), whether
// the node's driver option was on, and the bounds of the world transform.
class CRecordingDriver : public video::CNullDriver {
public:
    struct Draw {
        video::IBuffer* indexBuffer = nullptr;
        uint32_t firstByte = 0;
        uint32_t count = 0;
        std::vector<uint16_t> indices;
        bool optionOn = false;
        core::aabbox3df bounds;
        uint8_t technique = 0;
    };

    CRecordingDriver() : video::CNullDriver(nullptr, 64, 64) {}

    void drawPrimitives(video::CVertexStreams* streams,
                        const video::CPrimitiveStream& primitives) override {
        (void)streams;
        Draw d;
        d.indexBuffer = primitives.getIndexBuffer();
        d.firstByte = primitives.getIndexOffset();
        d.count = primitives.getIndexCount();
        const auto* host = d.indexBuffer != nullptr
                               ? static_cast<const uint8_t*>(d.indexBuffer->getClientData())
                               : nullptr;
        if (host != nullptr &&
            uint64_t(d.firstByte) + uint64_t(d.count) * 2 <= d.indexBuffer->getSize()) {
            d.indices.resize(d.count);
            std::memcpy(d.indices.data(), host + d.firstByte, d.count * 2u);
        }
        d.optionOn = (getOptions() & CStreamedCityNode::kDriverOption) != 0;
        d.bounds = lastBounds;
        d.technique = getCurrentMaterial() != nullptr ? getCurrentMaterial()->getTechnique() : 0;
        draws.push_back(d);
    }
    bool setTransformImpl(video::E_TRANSFORMATION_STATE state, const core::CMatrix4<float>& m,
                          const core::aabbox3d<float>& box, uint32_t index) override {
        if (state == video::ETS_WORLD) {
            lastBounds = box;
        }
        return video::CNullDriver::setTransformImpl(state, m, box, index);
    }

    std::vector<Draw> draws;
    core::aabbox3df lastBounds;
};

class CCountingCallback : public ICityDrawCallback {
public:
    void OnDrawObject(const SCityDrawRecord* record) override {
        objects.push_back(record->value);
        ASSERT_NE(record->object, nullptr);
        ASSERT_NE(record->manager, nullptr);
    }
    std::vector<int32_t> objects;
};

// One triangle per object: three vertices of 16 bytes and indices 0, 1, 2
// counted from the object's own first vertex.
using streaming_test::kStride;

// A streamer over three position-and-colour batches with host-memory index
// buffers, objects 0 to 5 added as {batch}: 0, 0, 1, 1, 2 (object 5 is left
// out), each a triangle, committed once.
class StreamedCityNodeTest : public ::testing::Test {
protected:
    void SetUp() override {
        driver_ = Ref<CRecordingDriver>(new CRecordingDriver());
        files_ = streaming_test::MakeLevel(3);
        std::string error;
        streamer_ = streaming_test::CreateStreamer(driver_.get(), files_, 512, 512, &error);
        ASSERT_NE(streamer_, nullptr) << error;
        streamer_->ResizeObjectTables(8);
        for (uint32_t b = 0; b < 3; ++b) {
            ASSERT_TRUE(streamer_->LoadBatch(b));
        }
        const uint32_t batchOf[5] = {0, 0, 1, 1, 2};
        for (int32_t i = 0; i < 5; ++i) {
            AddTriangle(i, batchOf[i], true);
        }
        streamer_->CommitUploads();
        ASSERT_NE(streamer_->GetCommittedObject(4), nullptr);

        scene_ =
            Ref<scene::CSceneManager>(new scene::CSceneManager(driver_.get(), nullptr, nullptr));
    }

    void AddTriangle(int32_t index, uint32_t batch, bool visible, const float* box = nullptr) {
        SStreamObjectDescriptor d;
        d.objectIndex = index;
        d.batchKey = batch;
        const float unit[6] = {float(index), 0, 0, float(index) + 1, 1, 1};
        std::memcpy(d.box, box != nullptr ? box : unit, sizeof d.box);
        d.vertexBytes = 3 * kStride;
        d.indexBytes = 6;
        d.visible = visible ? 1 : 0;
        d.word = static_cast<uint16_t>(index);
        std::vector<uint8_t> vertices(3 * kStride, static_cast<uint8_t>(index));
        const uint16_t indices[3] = {0, 1, 2};
        ASSERT_TRUE(
            streamer_->AddObject(d, vertices.data(), reinterpret_cast<const uint8_t*>(indices), 0));
    }

    Ref<CStreamedCityNode> MakeNode(bool option1, bool option2, uint32_t indexBytes = 64) {
        Ref<CStreamedCityNode> node = Ref<CStreamedCityNode>(new CStreamedCityNode(
            7, driver_.get(), streamer_.get(), video::EBU_NONE, indexBytes, option1, option2));
        scene_->getRootSceneNode()->addChild(node.get());
        return node;
    }

    // The indices an object's triangle must be drawn with: its own 0, 1, 2
    // moved to where its vertices sit in its batch's vertex region.
    std::vector<uint16_t> Expected(int32_t index) const {
        const SStreamObject* object = streamer_->GetCommittedObject(index);
        const SStreamBatch* batch = streamer_->FindCommittedBatch(object->batchKey);
        const uint32_t regionStart = streamer_->GetVertexPool().GetRegionStart(batch->vertexRegion);
        const uint32_t first = (object->vertexRange->DataOffset() - regionStart - 16) / kStride;
        return {uint16_t(first), uint16_t(first + 1), uint16_t(first + 2)};
    }

    // One frame: the culler's part by hand (prepare, report the objects),
    // then the scene manager draws its lists.
    void Frame(CStreamedCityNode& node, std::initializer_list<int32_t> visible) {
        driver_->draws.clear();
        node.PrepareFrame();
        for (int32_t i : visible) {
            node.AddVisibleObject(i);
        }
        scene_->renderAll(driver_.get(), true);
    }

    streaming_test::LevelFiles files_;
    Ref<CRecordingDriver> driver_;
    Ref<CBatchStreamer> streamer_;
    Ref<scene::CSceneManager> scene_;
};

TEST_F(StreamedCityNodeTest, FlagsFollowTheOptionsAndIndexBuffersTheUsage) {
    struct Case {
        bool option1, option2;
        uint32_t flags;
    };
    for (const Case& c : {Case{true, true, 0x16}, Case{false, false, 0x04}, Case{true, false, 0x06},
                          Case{false, true, 0x14}}) {
        Ref<CStreamedCityNode> node = MakeNode(c.option1, c.option2);
        EXPECT_EQ(node->GetNodeFlags(), c.flags);
        for (uint32_t i = 0; i < 2; ++i) {
            ASSERT_NE(node->GetIndexBuffer(i), nullptr);
            EXPECT_EQ(node->GetIndexBuffer(i)->getUsage(), video::EBU_NONE);
            EXPECT_EQ(node->GetIndexBuffer(i)->getSize(), 64u);
        }
        EXPECT_NE(node->GetIndexBuffer(0), node->GetIndexBuffer(1));
        node->remove();
    }
}

// Each batch's visible objects become one draw of the indices copied in the
// last rebuild; rebuilds write A, then B, then A, and every draw reads the
// buffer just written, never the one the next rebuild writes.
TEST_F(StreamedCityNodeTest, DrawsEachBatchFromTheBufferLastBuilt) {
    Ref<CStreamedCityNode> node = MakeNode(true, false);
    video::IBuffer* a = node->GetIndexBuffer(0);
    video::IBuffer* b = node->GetIndexBuffer(1);
    const std::vector<std::vector<int32_t>> frames = {{0, 1, 2}, {1, 3, 4}, {0, 4}};
    video::IBuffer* expectedBuffer[3] = {a, b, a};
    for (size_t f = 0; f < frames.size(); ++f) {
        driver_->draws.clear();
        node->PrepareFrame();
        std::map<uint32_t, std::vector<uint16_t>> wanted;
        for (int32_t i : frames[f]) {
            node->AddVisibleObject(i);
            const std::vector<uint16_t> e = Expected(i);
            auto& w = wanted[streamer_->GetCommittedObject(i)->batchKey];
            w.insert(w.end(), e.begin(), e.end());
        }
        scene_->renderAll(driver_.get(), true);
        EXPECT_EQ(node->GetRebuildCount(), f + 1);
        ASSERT_EQ(driver_->draws.size(), wanted.size()) << "frame " << f;
        size_t d = 0;
        for (const auto& [key, indices] : wanted) {
            EXPECT_EQ(driver_->draws[d].indexBuffer, expectedBuffer[f]) << "frame " << f;
            EXPECT_EQ(driver_->draws[d].indices, indices) << "frame " << f << " batch " << key;
            ++d;
        }
    }
}

// Index buffers made smaller than a frame needs grow before they are
// written, each when its turn comes.
TEST_F(StreamedCityNodeTest, GrowsIndexBuffersSmallerThanTheFrameNeeds) {
    Ref<CStreamedCityNode> node = MakeNode(true, false, 8);
    Frame(*node, {0, 1, 2, 3});
    EXPECT_EQ(node->GetIndexBuffer(0)->getSize(), 24u);
    EXPECT_EQ(node->GetIndexBuffer(1)->getSize(), 8u);
    ASSERT_EQ(driver_->draws.size(), 2u);
    std::vector<uint16_t> batch0 = Expected(0);
    const std::vector<uint16_t> second = Expected(1);
    batch0.insert(batch0.end(), second.begin(), second.end());
    EXPECT_EQ(driver_->draws[0].indices, batch0);
    Frame(*node, {0, 1, 2, 3, 4});
    EXPECT_EQ(node->GetIndexBuffer(1)->getSize(), 30u);
    ASSERT_EQ(driver_->draws.size(), 3u);
    EXPECT_EQ(driver_->draws[2].indices, Expected(4));
}

// The camera may swap one visible object for another of the same size in the
// same batch: the counts and byte totals stay, the indices must not.
TEST_F(StreamedCityNodeTest, SwappingVisibleObjectsOfEqualSizeRebuilds) {
    Ref<CStreamedCityNode> node = MakeNode(true, false);
    Frame(*node, {0});
    ASSERT_EQ(driver_->draws.size(), 1u);
    EXPECT_EQ(driver_->draws[0].indices, Expected(0));
    Frame(*node, {1});
    ASSERT_EQ(driver_->draws.size(), 1u);
    EXPECT_EQ(driver_->draws[0].indices, Expected(1));
    EXPECT_EQ(node->GetRebuildCount(), 2u);
    // The same set again: nothing to copy, the same buffer drawn.
    video::IBuffer* last = driver_->draws[0].indexBuffer;
    Frame(*node, {1});
    EXPECT_EQ(node->GetRebuildCount(), 2u);
    ASSERT_EQ(driver_->draws.size(), 1u);
    EXPECT_EQ(driver_->draws[0].indexBuffer, last);
}

TEST_F(StreamedCityNodeTest, NothingVisibleDrawsNothingAndCopiesNothing) {
    Ref<CStreamedCityNode> node = MakeNode(true, true);
    Frame(*node, {});
    EXPECT_TRUE(driver_->draws.empty());
    EXPECT_EQ(node->GetRebuildCount(), 0u);
    EXPECT_EQ(node->GetTotalIndexBytes(), 0u);
    // Objects not committed, out of range or hidden are ignored.
    streamer_->SetObjectVisible(2, false);
    streamer_->CommitUploads();
    Frame(*node, {5, 7, 1000, -1});
    EXPECT_TRUE(driver_->draws.empty());
    EXPECT_EQ(node->GetTotalIndexBytes(), 0u);
}

// Without option 1 each batch registers once for the solid pass with its key
// and is drawn on its own; with it the node registers once.
TEST_F(StreamedCityNodeTest, RegistersPerBatchOrOnceForTheWholeNode) {
    Ref<CStreamedCityNode> perBatch = MakeNode(false, false);
    perBatch->PrepareFrame();
    for (int32_t i : {0, 1, 2, 4}) {
        perBatch->AddVisibleObject(i);
    }
    EXPECT_EQ(perBatch->GetRegisteredKeys(), (std::vector<uint32_t>{0, 1, 2}));
    EXPECT_EQ(scene_->getRenderListSize(scene::ESNRP_SOLID), 3u);
    driver_->draws.clear();
    scene_->renderAll(driver_.get(), true);
    EXPECT_EQ(driver_->draws.size(), 3u);
    perBatch->remove();

    Ref<CStreamedCityNode> whole = MakeNode(true, false);
    whole->PrepareFrame();
    for (int32_t i : {0, 1, 2, 4}) {
        whole->AddVisibleObject(i);
    }
    EXPECT_TRUE(whole->GetRegisteredKeys().empty());
    EXPECT_EQ(scene_->getRenderListSize(scene::ESNRP_SOLID), 1u);
    driver_->draws.clear();
    scene_->renderAll(driver_.get(), true);
    EXPECT_EQ(driver_->draws.size(), 3u);
}

// The per-object callback runs only with option 2; a group is one draw
// either way.
TEST_F(StreamedCityNodeTest, CallbackRunsPerObjectOnlyWithOptionTwo) {
    for (bool option2 : {false, true}) {
        Ref<CStreamedCityNode> node = MakeNode(true, option2);
        CCountingCallback callback;
        node->SetDrawCallback(&callback);
        Frame(*node, {0, 1, 2});
        EXPECT_EQ(driver_->draws.size(), 2u) << option2;
        const std::vector<int32_t> expected =
            option2 ? std::vector<int32_t>{0, 1, 2} : std::vector<int32_t>{};
        EXPECT_EQ(callback.objects, expected) << option2;
        node->remove();
    }
}

// The driver option the node works without is off during its draws and on
// again afterwards.
TEST_F(StreamedCityNodeTest, DriverOptionIsOffAroundTheDrawsOnly) {
    driver_->setOption(CStreamedCityNode::kDriverOption, true);
    if ((driver_->getOptions() & CStreamedCityNode::kDriverOption) == 0) {
        GTEST_SKIP() << "this driver does not allow the option";
    }
    Ref<CStreamedCityNode> node = MakeNode(true, false);
    Frame(*node, {0, 2});
    ASSERT_EQ(driver_->draws.size(), 2u);
    for (const CRecordingDriver::Draw& d : driver_->draws) {
        EXPECT_FALSE(d.optionOn);
    }
    EXPECT_NE(driver_->getOptions() & CStreamedCityNode::kDriverOption, 0u);
}

// A batch whose material blends: its objects are registered one by one for
// the transparent pass and drawn together through the scratch index buffer,
// within the union of their valid boxes; the prebuilt path leaves them out.
TEST_F(StreamedCityNodeTest, BlendedObjectsTakeTheImmediatePath) {
    // Object 5 joins batch 1 with an inverted box, which must not widen the
    // bounds.
    const float inverted[6] = {10, 10, 10, -10, -10, -10};
    AddTriangle(5, 1, true, inverted);
    streamer_->CommitUploads();
    ASSERT_NE(streamer_->GetCommittedObject(5), nullptr);

    video::STechnique technique;
    technique.passes.resize(1);
    technique.passes[0].renderState.word1 |= 1u << 27;  // blending on
    Ref<video::CMaterialRenderer> renderer =
        Ref<video::CMaterialRenderer>(new video::CMaterialRenderer({technique}, {}, nullptr));
    VersionedTrie::Iterator walk(streamer_->GetCommittedMap());
    uint32_t key = 0;
    void* value = nullptr;
    while (walk.Next(key, value)) {
        if (key == 1) {
            static_cast<SStreamBatch*>(value)->material =
                Ref<video::CMaterial>(new video::CMaterial(renderer, 0));
        }
    }

    Ref<CStreamedCityNode> node = MakeNode(true, false);
    node->PrepareFrame();
    for (int32_t i : {0, 2, 3, 5}) {
        node->AddVisibleObject(i);
    }
    EXPECT_EQ(scene_->getRenderListSize(scene::ESNRP_TRANSPARENT), 3u);
    EXPECT_EQ(node->GetTotalIndexBytes(), 6u);  // only object 0 in the prebuilt path
    driver_->draws.clear();
    scene_->renderAll(driver_.get(), true);
    ASSERT_EQ(driver_->draws.size(), 2u);
    EXPECT_EQ(driver_->draws[0].indices, Expected(0));
    const CRecordingDriver::Draw& blended = driver_->draws[1];
    EXPECT_NE(blended.indexBuffer, node->GetIndexBuffer(0));
    EXPECT_NE(blended.indexBuffer, node->GetIndexBuffer(1));
    EXPECT_EQ(blended.count, 9u);
    EXPECT_EQ(blended.bounds, core::aabbox3df(2, 0, 0, 4, 1, 1));
    EXPECT_EQ(node->GetPendingItemCount(), 0u);
}

TEST_F(StreamedCityNodeTest, ObjectBoxesAndTypeCasts) {
    Ref<CStreamedCityNode> node = MakeNode(true, false);
    core::aabbox3df box;
    node->GetObjectBox(1, box);
    EXPECT_EQ(box, core::aabbox3df(1, 0, 0, 2, 1, 1));
    for (int32_t absent : {5, 99, -3}) {
        node->GetObjectBox(absent, box);
        EXPECT_EQ(box.minEdge, core::vector3df(3.4028235e38f));
        EXPECT_EQ(box.maxEdge, core::vector3df(-3.4028235e38f));
    }
    EXPECT_EQ(node->getType(), 0x6E736162u);
    for (const char* name :
         {"ISegmentedMeshSceneNode", "IRegistrableMeshSceneNode", "IMeshSceneNode", "ISceneNode"}) {
        EXPECT_EQ(node->cast(core::registerTypeName(name)),
                  static_cast<scene::ISceneNode*>(node.get()))
            << name;
    }
    EXPECT_EQ(node->cast(core::registerTypeName("ICameraSceneNode")), nullptr);
    Ref<scene::CMeshSceneNode> mesh =
        Ref<scene::CMeshSceneNode>(new scene::CMeshSceneNode(nullptr, 1, core::vector3df()));
    EXPECT_EQ(mesh->cast(SegmentedMeshNodeTypeId()), nullptr);
    EXPECT_NE(mesh->cast(MeshSceneNodeTypeId()), nullptr);
    // A category seen for the first time is registered; the next lookup
    // answers the same id.
    const core::STypeId fresh = core::registerTypeName("IStreamedCityNodeTestCategory");
    EXPECT_TRUE(fresh.isValid());
    EXPECT_EQ(core::registerTypeName("IStreamedCityNodeTestCategory"), fresh);
    EXPECT_EQ(SegmentedMeshNodeTypeId(), core::registerTypeName("ISegmentedMeshSceneNode"));
}

// The culler's view: one item per visible committed object, tested against
// the frustum by its own box and registered back.
TEST_F(StreamedCityNodeTest, VisitorSeesVisibleCommittedObjectsInIndexOrder) {
    streamer_->SetObjectVisible(3, false);
    streamer_->CommitUploads();
    Ref<CStreamedCityNode> node = MakeNode(true, false);
    struct Collect : scene::ISceneNodeVisitor {
        Collect() : scene::ISceneNodeVisitor(nullptr) {}
        void visit(scene::ISceneNode* n, uint32_t item) override {
            items.push_back(item);
            n->registerItem(item);
        }
        std::vector<uint32_t> items;
    } visitor;
    node->acceptVisitor(visitor);
    EXPECT_EQ(visitor.items, (std::vector<uint32_t>{0, 1, 2, 4}));
    EXPECT_EQ(node->GetTotalIndexBytes(), 24u);
    core::aabbox3df box;
    node->getWorldBoundingBox(4, box);
    EXPECT_EQ(box, core::aabbox3df(4, 0, 0, 5, 1, 1));
}

}  // namespace

namespace {

// The engine's own culler and camera drive the node: objects whose boxes lie
// outside the frustum are never reported, and a batch left without visible
// objects is not drawn.
TEST_F(StreamedCityNodeTest, EngineCullerReportsOnlyObjectsInTheFrustum) {
    scene_ = Ref<scene::CSceneManager>(new scene::CSceneManager(
        driver_.get(), nullptr, new scene::CSceneGraphTraversalBasedCuller<>()));
    Ref<CStreamedCityNode> node = MakeNode(true, false);
    struct Case {
        core::vector3df target;
        std::vector<std::vector<int32_t>> drawn;  // per batch, in key order
    };
    // From 3 units in front of object 0 the view reaches x = 3.4 at the
    // objects' plane: objects 0 to 3 (x 0 to 4) are in, object 4 (x 4 to 5)
    // is not. Turned round, the camera sees none.
    const Case cases[] = {
        {core::vector3df(0.5f, 0.5f, 10.0f), {{0, 1}, {2, 3}}},
        {core::vector3df(0.5f, 0.5f, -10.0f), {}},
    };
    for (const Case& c : cases) {
        Ref<scene::CCameraSceneNode> camera(
            new scene::CCameraSceneNode(-1, core::vector3df(0.5f, 0.5f, -3.0f), c.target));
        scene_->getRootSceneNode()->addChild(camera.get());
        camera->recomputeAbsoluteTransform(false, false);
        scene_->setCurrentCamera(camera.get());
        driver_->draws.clear();
        scene_->drawFrame();
        ASSERT_EQ(driver_->draws.size(), c.drawn.size());
        for (size_t d = 0; d < c.drawn.size(); ++d) {
            std::vector<uint16_t> want;
            for (int32_t i : c.drawn[d]) {
                const std::vector<uint16_t> e = Expected(i);
                want.insert(want.end(), e.begin(), e.end());
            }
            EXPECT_EQ(driver_->draws[d].indices, want) << d;
        }
        camera->remove();
    }
}

}  // namespace
