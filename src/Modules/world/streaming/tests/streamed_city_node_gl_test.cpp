// The city node on a real OpenGL ES 3.0 context: objects streamed into the
// batch streamer's GPU vertex buffers are drawn by the node from indices it
// copied into its own GPU index buffers, each batch with its material, and an
// object no longer visible leaves its place to the clear colour.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "gl_programmable_fixture.h"
#include "scene_gl_support.h"
#include "streaming/streamed_city_node.h"
#include "streaming_fixture.h"
#include "vertix/scene/scene_manager.h"
#include "vertix/video/material.h"

namespace {

using vertix::Ref;
namespace video = vertix::video;
namespace scene = vertix::scene;
namespace core = vertix::core;
using video::test::kSize;

constexpr uint32_t kOrange = 0xFF0080FFu;
constexpr uint32_t kGreen = 0xFF00FF00u;

struct Triangle {
    int32_t index;
    uint32_t batch;
    float xy[6];
};

// Object 0 fills the left, object 1 the bottom right (batch 1), object 2 the
// top right (batch 0, after object 0 in its region).
constexpr Triangle kTriangles[] = {
    {0, 0, {-0.9f, -0.9f, -0.1f, -0.9f, -0.5f, 0.9f}},
    {1, 1, {0.1f, -0.9f, 0.9f, -0.9f, 0.5f, -0.1f}},
    {2, 0, {0.1f, 0.1f, 0.9f, 0.1f, 0.5f, 0.9f}},
};

class StreamedCityNodeGL : public video::test::GLFlatColourFixture {
protected:
    StreamedCityNodeGL() : GLFlatColourFixture("game-city-node") {}

    void SetUp() override {
        GLFlatColourFixture::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        files_ = streaming_test::MakeLevel(2);
        std::string error;
        streamer_ = streaming_test::CreateStreamer(driver.get(), files_, 256, 256, &error);
        ASSERT_NE(streamer_, nullptr) << error;
        streamer_->ResizeObjectTables(4);
        for (uint32_t b = 0; b < 2; ++b) {
            ASSERT_TRUE(streamer_->LoadBatch(b));
        }
        for (const Triangle& t : kTriangles) {
            SStreamObjectDescriptor d;
            d.objectIndex = t.index;
            d.batchKey = t.batch;
            const float objectBox[6] = {-1, -1, 0, 1, 1, 0};
            std::memcpy(d.box, objectBox, sizeof d.box);
            d.vertexBytes = 3 * 16;
            d.indexBytes = 6;
            d.visible = 1;
            uint8_t vertices[3 * 16] = {};
            for (int v = 0; v < 3; ++v) {
                const float p[3] = {t.xy[v * 2], t.xy[v * 2 + 1], 0.0f};
                std::memcpy(vertices + v * 16, p, sizeof p);
            }
            const uint16_t indices[3] = {0, 1, 2};
            ASSERT_TRUE(
                streamer_->AddObject(d, vertices, reinterpret_cast<const uint8_t*>(indices), 0));
        }
        streamer_->CommitUploads();

        // The batches draw in flat colours: batch 0 orange, batch 1 green.
        const video::SColor colours[2] = {video::SColor(255, 128, 0, 255),
                                          video::SColor(0, 255, 0, 255)};
        VersionedTrie::Iterator walk(streamer_->GetCommittedMap());
        uint32_t key = 0;
        void* value = nullptr;
        while (walk.Next(key, value)) {
            Ref<video::CMaterial> material(new video::CMaterial(renderer_, 0));
            ASSERT_TRUE(material->setParameter(0, 0, colours[key & 1]));
            static_cast<SStreamBatch*>(value)->material = material;
        }
        manager_ =
            Ref<scene::CSceneManager>(new scene::CSceneManager(driver.get(), nullptr, nullptr));
        node_ = Ref<CStreamedCityNode>(new CStreamedCityNode(
            1, driver.get(), streamer_.get(), video::EBU_DYNAMIC_DRAW, 64, true, false));
        manager_->getRootSceneNode()->addChild(node_.get());
    }
    void TearDown() override {
        node_ = nullptr;
        manager_ = nullptr;
        streamer_ = nullptr;
        GLFlatColourFixture::TearDown();
    }

    std::vector<uint32_t> Frame(std::initializer_list<int32_t> visible) {
        driver->setClearColor(video::SColor(0, 0, 255, 255));
        driver->clearBuffers(video::ECB_COLOR | video::ECB_DEPTH);
        node_->PrepareFrame();
        for (int32_t i : visible) {
            node_->AddVisibleObject(i);
        }
        manager_->renderAll(driver.get(), true);
        return screenshot();
    }
    static uint32_t At(const std::vector<uint32_t>& shot, float x, float y) {
        const int px = static_cast<int>((x + 1.0f) * 0.5f * kSize);
        const int py = static_cast<int>((1.0f - y) * 0.5f * kSize);
        return shot[static_cast<size_t>(py) * kSize + px];
    }

    streaming_test::LevelFiles files_;
    Ref<CBatchStreamer> streamer_;
    Ref<scene::CSceneManager> manager_;
    Ref<CStreamedCityNode> node_;
};

TEST_F(StreamedCityNodeGL, DrawsStreamedObjectsFromItsIndexBuffers) {
    std::vector<uint32_t> shot = Frame({0, 1, 2});
    EXPECT_EQ(At(shot, -0.5f, -0.3f), kOrange);
    EXPECT_EQ(At(shot, 0.5f, -0.6f), kGreen);
    EXPECT_EQ(At(shot, 0.5f, 0.4f), kOrange);
    EXPECT_EQ(At(shot, -0.95f, 0.95f), video::test::kBlue);
    // Object 2 out of view: the rebuilt indices of batch 0 hold object 0 only.
    shot = Frame({0, 1});
    EXPECT_EQ(At(shot, -0.5f, -0.3f), kOrange);
    EXPECT_EQ(At(shot, 0.5f, 0.4f), video::test::kBlue);
    EXPECT_EQ(At(shot, 0.5f, -0.6f), kGreen);
    EXPECT_EQ(node_->GetRebuildCount(), 2u);
}

}  // namespace
