// The streamed box city drawn for real: the demo's city source compiled by
// the level writers, opened by the world streaming object on an OpenGL ES
// context, and frames taken along a scripted camera path compared with
// golden pictures (VERTIX_WRITE_GOLDEN=1 writes them anew). Near blocks
// show their stepped towers, far ones their plain boxes and slabs. With the
// sun's shadow map installed, a block darkens the ground on its far side
// from the sun.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "device_profile_text.h"
#include "gl_programmable_fixture.h"
#include "kqf/task_manager.h"
#include "kqtools/archive_writer.h"
#include "kqtools/bdae_scene_writer.h"
#include "kqtools/bdae_source.h"
#include "kqtools/box_city.h"
#include "kqtools/level_archive_writer.h"
#include "kqtools/level_members.h"
#include "param_group_set.h"
#include "scene_gl_support.h"
#include "settings_manager.h"
#include "shadow_map.h"
#include "shader_pak/shader_pak_writer.h"
#include "streaming/batch_streamer.h"
#include "streaming/lod_streamer.h"
#include "streaming/streamed_city_node.h"
#include "streaming/world_streaming.h"
#include "vertix/collada/binary_resource_file_manager.h"
#include "vertix/io/memory_read_file.h"
#include "vertix/scene/camera_scene_node.h"
#include "vertix/scene/light_scene_node.h"
#include "vertix/scene/scene_culler.h"
#include "vertix/scene/scene_manager.h"
#include "vertix/timer.h"

namespace {

using vertix::Ref;
using vertix::video::test::kSize;

std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

const char kProfile[] =
    "<int name=\"Streaming_RadiusAdd\" value=\"9000\"/>"
    "<int name=\"Streaming_RadiusSafe\" value=\"11000\"/>"
    "<int name=\"Streaming_VertexBuffer\" value=\"4\"/>"
    "<int name=\"Streaming_IndexBuffer\" value=\"4\"/>"
    "<int name=\"Streaming_LOD0_Range\" value=\"3500\"/>"
    "<int name=\"Streaming_LOD1_Range\" value=\"7000\"/>"
    "<int name=\"Streaming_LOD0_Hysteresis\" value=\"300\"/>"
    "<int name=\"Streaming_LOD1_Hysteresis\" value=\"500\"/>"
    "<int name=\"Streaming_MaxLodDistance\" value=\"20000\"/>";

class CityPictureGL : public vertix::video::test::GLProgrammableFixture {
protected:
    CityPictureGL() : GLProgrammableFixture("city-picture") {}

    void SetUp() override {
        GLProgrammableFixture::SetUp();
        if (HasFatalFailure())
            return;
        const std::string content = KQ_SOURCE_DIR "/content/demo/";
        kqtools::ShaderPakWriter writer;
        writer.addSource("GLSL/city.vert", ReadText(content + "shaders/city.vert"));
        writer.addSource("GLSL/city.frag", ReadText(content + "shaders/city.frag"));
        addShaderVariant(writer, "city", "GLSL/city.vert", "GLSL/city.frag");
        writer.addSource("GLSL/city_depth.vert", ReadText(content + "shaders/city_depth.vert"));
        writer.addSource("GLSL/city_depth.frag", ReadText(content + "shaders/city_depth.frag"));
        addShaderVariant(writer, "city_depth", "GLSL/city_depth.vert", "GLSL/city_depth.frag");
        ASSERT_TRUE(writer.write(pakRoot_));

        // The demo's own level: its city and material sources.
        std::string error;
        ASSERT_TRUE(kqtools::LoadBoxCity(content + "box_city.txt", city_, &error)) << error;
        std::vector<kqtools::ArchiveEntry> members;
        ASSERT_TRUE(kqtools::BuildLevelMembers(city_, members, &error)) << error;
        kqtools::BdaeScene materials;
        ASSERT_TRUE(kqtools::readBdaeSourceFile(content + "level_01_materials.scene.xml", materials,
                                                &error))
            << error;
        std::vector<uint8_t> materialBytes;
        ASSERT_TRUE(kqtools::writeBdaeScene(materials, {}, materialBytes, &error)) << error;
        members.push_back({"level_01_materials.bdae", materialBytes, false});
        std::vector<uint8_t> zip;
        ASSERT_TRUE(kqtools::buildLevelArchive("level_01", members, {}, zip, &error)) << error;
        ASSERT_TRUE(kqtools::writeBytes(pakRoot_ + "/level_01.zip", zip.data(), zip.size()));
        const std::string techniqueMaps =
            ReadText(content + "settings/" + CLiSPShadowMap::kTechniqueMapFile);
        ASSERT_TRUE(kqtools::writeBytes(pakRoot_ + "/" + CLiSPShadowMap::kTechniqueMapFile,
                                        techniqueMaps.data(), techniqueMaps.size()));

        AdoptDeviceProfile(settings_, kProfile);

        // The engine's culler drives the city node: it prepares the node's
        // frame, then registers each visible object.
        scene_ = Ref<vertix::scene::CSceneManager>(
            new vertix::scene::CSceneManager(driver.get(), nullptr,
                                             new vertix::scene::CSceneGraphTraversalBasedCuller<
                                                 vertix::scene::SSceneGraphCuller>()));
        camera_ = Ref<vertix::scene::CCameraSceneNode>(
            new vertix::scene::CCameraSceneNode(-1, {0, 0, 0}, {1, 0, 0}));
        camera_->setUpVector({0, 0, 1});
        camera_->setZNear(20.0f);
        camera_->setZFar(12000.0f);
        camera_->setAspect(1.0f);
        scene_->getRootSceneNode()->addChild(camera_.get());
        scene_->setCurrentCamera(camera_.get());

        // Binary scene files, the level's material file among them, are
        // opened through the process's resource file manager.
        files_ = Ref<vertix::collada::CBinaryResourceFileManager>(
            new vertix::collada::CBinaryResourceFileManager(device_.get()));
        // As the light manager does, the sun's map comes before the level:
        // its global parameters must exist when the level's materials bind
        // them.
        if (withSun_)
            InstallSun();
        CWorldStreaming::SServices services;
        services.fileSystem = fileSystem_.get();
        services.driver = driver.get();
        services.scene = scene_.get();
        streaming_ = std::make_unique<CWorldStreaming>(services);
        ASSERT_TRUE(streaming_->Init("level_01", &error)) << error << logger_->all();
        if (withSun_)
            streaming_->GetStreamSet().city->setFlag(vertix::scene::ESNF_RENDERS_INTO_TARGETS, true);
    }
    // A low western sun, towards (-0.6, 0, 0.8): a turn about y by -36.87
    // degrees takes the node's z axis there.
    void InstallSun() {
        sun_ = Ref<vertix::scene::CLightSceneNode>(new vertix::scene::CLightSceneNode());
        sun_->getLight()->type = vertix::video::ELT_DIRECTIONAL;
        const float half = -0.5f * std::atan2(0.6f, 0.8f);
        sun_->setRotation(vertix::core::quaternion(0.0f, std::sin(half), 0.0f, std::cos(half)));
        scene_->getRootSceneNode()->addChild(sun_.get());
        sun_->recomputeAbsoluteTransform(false, true);
        shadow_ = InstallSunShadow(scene_.get(), sun_->getLight(), driver.get(), 512);
    }
    void TearDown() override {
        if (shadow_)
            scene_->removeRenderTargetPass(shadow_.get());
        shadow_ = nullptr;
        if (sun_)
            sun_->remove();
        sun_ = nullptr;
        streaming_.reset();
        camera_ = nullptr;
        scene_ = nullptr;
        files_ = nullptr;
        GLProgrammableFixture::TearDown();
    }

    void Place(const vertix::core::vector3df& at, const vertix::core::vector3df& target) {
        camera_->setPosition(at);
        camera_->setTarget(target);
        camera_->recomputeAbsoluteTransform(false, true);
    }
    // Runs the game's frame: the streaming tick on odd engine frames (each
    // pushed update run at once, as a worker would), then the drawing,
    // until the city around the camera has settled.
    void Settle(const vertix::core::vector3df& at) {
        kqf::TaskManager& tasks = *kqf::TaskManager::GetInstance<kqf::CPU_TASK>();
        for (int frame = 0; frame < 16; ++frame) {
            vertix::CTimer::tick();
            streaming_->Update(at, true);
            while (tasks.RunOne()) {
            }
            Draw();
        }
    }
    std::vector<uint32_t> Draw() {
        // The engine's manager hands the shadow pass no caster boxes; the
        // game's gives the casters' union (here the whole city) with the
        // camera as the focus, and twice its extent as the scene.
        if (shadow_) {
            const vertix::core::aabbox3df casters =
                streaming_->GetStreamSet().city->getWorldBoundingBox();
            vertix::core::aabbox3df focus = casters;
            focus.addInternalPoint(camera_->getPosition());
            const vertix::core::vector3df centre = (casters.minEdge + casters.maxEdge) * 0.5f;
            const vertix::core::vector3df size = casters.maxEdge - casters.minEdge;
            shadow_->setCasterBoxes(focus, vertix::core::aabbox3df(centre - size, centre + size));
        }
        driver->setClearColor(vertix::video::SColor(150, 190, 225, 255));
        driver->clearBuffers(vertix::video::ECB_COLOR | vertix::video::ECB_DEPTH);
        scene_->getRootSceneNode()->recomputeAbsoluteTransform(true, true);
        scene_->drawFrame();
        return screenshot();
    }

    kqtools::BoxCity city_;
    CSettingsManager settings_;
    Ref<vertix::collada::CBinaryResourceFileManager> files_;
    Ref<vertix::scene::CSceneManager> scene_;
    Ref<vertix::scene::CCameraSceneNode> camera_;
    std::unique_ptr<CWorldStreaming> streaming_;
    bool withSun_ = false;
    Ref<vertix::scene::CLightSceneNode> sun_;
    Ref<CLiSPShadowPass> shadow_;
};

class CitySunGL : public CityPictureGL {
protected:
    void SetUp() override {
        withSun_ = true;
        CityPictureGL::SetUp();
    }
};

// Where a world point lands in the screenshot (rows from the bottom, as
// the framebuffer is read).
size_t PixelAt(vertix::scene::ICameraSceneNode& camera, const vertix::core::vector3df& p) {
    const vertix::core::matrix4 viewProjection =
        camera.getProjectionMatrix() * camera.getViewMatrix();
    const vertix::core::vector4d<float> clip =
        viewProjection.transformVect(vertix::core::vector4d<float>(p.x, p.y, p.z, 1.0f));
    const float x = (clip.x / clip.w * 0.5f + 0.5f) * float(kSize);
    const float y = (0.5f + clip.y / clip.w * 0.5f) * float(kSize);
    const int32_t column = std::clamp(int32_t(x), 0, int32_t(kSize) - 1);
    const int32_t row = std::clamp(int32_t(y), 0, int32_t(kSize) - 1);
    return size_t(row) * kSize + size_t(column);
}

uint32_t Brightness(uint32_t rgba) {
    return (rgba & 0xFFu) + ((rgba >> 8) & 0xFFu) + ((rgba >> 16) & 0xFFu);
}

TEST_F(CitySunGL, ABlockShadowsTheGroundOnItsFarSideFromTheSun) {
    // The western sun's shadow runs east from the south-west block (x
    // 400..1600, y 500..1500, its lowest storey 1100 high) across the street
    // towards its neighbour at x 2300.
    ASSERT_NE(shadow_, nullptr);
    ASSERT_NE(driver->getGlobalParameters(), nullptr);
    ASSERT_NE(shadow_->GetMap()->GetMatrixParameterId(), 0xFFFF);
    const vertix::core::vector3df direction = shadow_->GetMap()->GetLightDirection();
    ASSERT_NEAR(direction.x, -0.6f, 0.01f);
    ASSERT_NEAR(direction.z, 0.8f, 0.01f);

    const vertix::core::vector3df at(1000, -3500, 4500);
    Place(at, {1200, 1000, 0});
    Settle(at);
    const std::vector<uint32_t> pixels = Draw();
    ASSERT_FALSE(shadow_->GetMap()->GetBody().empty());
    // Ground in the street east of the block lies in its shadow; ground
    // west of it, on the sun's side, is open. Both face the sun alike, so
    // only the shadow tells them apart. Averaged over a patch, as the
    // picture is small (and clear of the block's walls, which cover ground
    // pixels near them).
    const auto patch = [&](float x0, float x1, float y0, float y1) {
        uint32_t sum = 0;
        uint32_t count = 0;
        for (float x = x0; x <= x1; x += 50.0f) {
            for (float y = y0; y <= y1; y += 50.0f) {
                sum += Brightness(pixels[PixelAt(*camera_, {x, y, 0})]);
                ++count;
            }
        }
        return double(sum) / double(count);
    };
    const double shaded = patch(1700, 2200, 700, 1300);
    const double open = patch(100, 300, 700, 1300);
    EXPECT_LT(shaded, open * 0.8);
}

TEST_F(CityPictureGL, FramesAlongTheFlightPathMatchTheirGoldens) {
    struct Stop {
        vertix::core::vector3df at;
        vertix::core::vector3df target;
        const char* golden;
    } path[] = {
        // Over the west edge looking east along the middle rows.
        {{-1500, 7000, 2600}, {2500, 7600, 0}, "city_path_0.png"},
        // Over the city's centre, looking north-east.
        {{6000, 6500, 2600}, {10000, 10500, 0}, "city_path_1.png"},
        // High over the east side looking back west: most blocks far away.
        {{15500, 9000, 5000}, {9000, 8000, 0}, "city_path_2.png"},
    };
    for (const Stop& stop : path) {
        Place(stop.at, stop.target);
        Settle(stop.at);
        SCOPED_TRACE(stop.golden);
        const std::vector<uint32_t> pixels = Draw();
        // Blocks near the camera show their finest level, far ones a coarser.
        const CLodStreamer& lod = *streaming_->GetStreamSet().lod;
        uint32_t nearLevel = 99;
        uint32_t farLevel = 0;
        float nearest = 1e30f;
        float farthest = 0.0f;
        for (size_t b = 0; b < city_.blocks.size(); ++b) {
            const SLodGroup* group = lod.GetCommittedGroup(uint32_t(b));
            if (group == nullptr || group->currentLevel == SLodGroup::kNoLevel)
                continue;
            float x = 0.0f;
            float y = 0.0f;
            kqtools::BlockCentre(city_, city_.blocks[b], x, y);
            const float d = std::hypot(x - stop.at.x, y - stop.at.y);
            if (d < nearest)
                nearest = d, nearLevel = group->currentLevel;
            if (d > farthest)
                farthest = d, farLevel = group->currentLevel;
        }
        EXPECT_EQ(nearLevel, 0u);
        EXPECT_GE(farLevel, 1u);
        // The city covers a good part of the picture.
        size_t sky = 0;
        for (uint32_t p : pixels)
            sky += near(p, 0xFFE1BE96u, 4) ? 1 : 0;
        EXPECT_LT(sky, pixels.size() * 3 / 4);
        vertix::video::test::ExpectLikeGolden(std::string(KQ_STREAMING_TEST_DATA "/") + stop.golden,
                                              pixels, kSize, kSize, int(pixels.size() / 100));
        if (HasFatalFailure())
            return;
    }
}

}  // namespace
