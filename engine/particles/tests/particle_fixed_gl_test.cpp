// Particle emitters of a scene file drawn by the fixed-function driver on a
// real OpenGL ES 1.1 context, through the effects' fixed-function profiles:
// vertex-coloured billboards, and a sprite sheet that lives in an atlas,
// modulated by the particles' colour. VERTIX_WRITE_GOLDEN=1 writes the
// golden picture anew instead of comparing.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "gl_test_support.h"
#include "kqtools/bdae_scene.h"
#include "kqtools/bdae_source.h"
#include "pak_test_device.h"
#include "scene_gl_support.h"
#include "shader_test_support.h"
#include "vertix/collada/binary_resource_file_manager.h"
#include "vertix/collada/root_scene_node.h"
#include "vertix/collada/scene_construction.h"
#include "vertix/particles/particle_emitter_node.h"
#include "vertix/particles/particle_system.h"
#include "vertix/scene/camera_scene_node.h"
#include "vertix/scene/scene_culler.h"
#include "vertix/scene/scene_manager.h"
#include "vertix/video/gl_fixed_driver.h"
#include "vertix/video/material.h"

namespace vertix::collada {
namespace {

using video::test::kSize;

// KQ_SOURCE_DIR has to be a string literal, since it is joined with the next literal at compile
// time. The golden pictures are thus read from the source tree.
const std::string kDataFolder = KQ_SOURCE_DIR "/engine/particles/tests/data";

// Orange billboards with vertex colours rise at the picture's lower right;
// four billboards across the top each show the next cell of a 2 x 2 sprite
// sheet (red, green, blue, yellow), the newest on the left. Both effects
// blend by source alpha without writing depth, as the demo's sparks do.
const char* const kSource = R"(<?xml version="1.0"?>
<bdae up_axis="y">
  <effect id="colours">
    <fixed_function>
      <param name="Color" type="colorf">1 1 1 1</param>
      <technique name="main">
        <pass>
          <vertex_state shade_model="Smooth" color_material="true"/>
          <pixel_state active_units="0"/>
          <bind shader_parameter="diffuse_color" parameter="Color"/>
          <render_state>0xFF005454 0xFFFF00FF 0x001C0F00 0x01483007 0 0 0 0 0x3F800000 0x3F800000 0x3F800000 0x3F800000 0 0x3F800000 0x3F800000</render_state>
        </pass>
      </technique>
    </fixed_function>
  </effect>
  <effect id="sheet">
    <fixed_function>
      <param name="Sheet" type="sampler2d"><sampler/></param>
      <param name="Identity" type="float4x4">1 0 0 0  0 1 0 0  0 0 1 0  0 0 0 1</param>
      <technique name="main">
        <pass>
          <vertex_state shade_model="Smooth" color_material="true"/>
          <pixel_state active_units="1"><tex_env unit="0" mode="Modulate"/></pixel_state>
          <bind shader_parameter="texture0" parameter="Sheet"/>
          <bind shader_parameter="texture_matrix0" parameter="Identity"/>
          <render_state>0xFF005454 0xFFFF00FF 0x001C0F00 0x01483007 0 0 0 0 0x3F800000 0x3F800000 0x3F800000 0x3F800000 0 0x3F800000 0x3F800000</render_state>
        </pass>
      </technique>
    </fixed_function>
  </effect>
  <material id="colours" effect="#colours"/>
  <material id="sheet" effect="#sheet"/>
  <emitter id="rise" shape="0" shape_values="0.3 0.1 0.3" seed="7" rate="40" lifeTime="3"
           size="0.5 0.5 0.5" initialSizeFactor="1 1 1" speed="1.2" direction="0 1 0"
           directionVariation="0.2 0 0.2" baseColor="255 30 140 255" speedScale="1"
           fadeFarFull="-1" fadeFarZero="-1" sortMode="1"/>
  <emitter id="cells" shape="3" seed="2" rate="3" lifeTime="10" maxParticles="4"
           size="0.55 0.55 0.55" initialSizeFactor="1 1 1" speed="2" speedScale="1"
           direction="-1 0 0" baseColor="255 255 255 255" fadeFarFull="-1" fadeFarZero="-1"
           sortMode="0" tileColumns="2" tileRows="2"/>
  <camera id="eye" fov="1.2" aspect="1" znear="0.5" zfar="50" look="0 0 1"/>
  <visual_scene id="main" name="main">
    <node id="eye" name="eye" position="0 0 -3">
      <instance_camera url="#eye"/>
    </node>
    <node id="low" name="low" position="-1.2 -1.6 0">
      <instance_emitter url="#rise"><bind_material material="#colours"/></instance_emitter>
    </node>
    <node id="row" name="row" position="1.7 1.1 0">
      <instance_emitter url="#cells"><bind_material material="#sheet"/></instance_emitter>
    </node>
  </visual_scene>
</bdae>
)";

// Pixels carry red in the lowest byte, then green, blue and alpha, as the test's own unpacking
// shows. Yellow therefore has its two low bytes full and its third byte 0.
constexpr uint32_t kYellow = 0xFF00FFFFu;
constexpr uint32_t kMagenta = 0xFFFF00FFu;

// Sets up a fixed-function driver, a sandbox folder for the scene file and a scene manager for
// each test. SetUp builds them in the order they depend on one another, and TearDown takes them
// down the other way round.
class ParticleFixedGL : public video::test::GLDrawFixture, protected video::testing::ShaderSandbox {
protected:
    void SetUp() override {
        core::SConstString::TPool::initHeap();
        core::SConstStringArray::initHeap();
        GLDrawFixture::SetUp();
        // A failed ASSERT in a called function only leaves that function, so the failure has to be
        // looked for here before going on with a half-built fixture.
        if (HasFatalFailure()) {
            return;
        }
        openShaderSandbox("vertix-particles-fixed-gl");
        if (HasFatalFailure()) {
            return;
        }
        device_ =
            Ref<video::test::CPakTestDevice>(new video::test::CPakTestDevice(fileSystem_.get()));
        driver =
            Ref<video::CFixedGLDriverFinal<2>>(new video::CFixedGLDriverFinal<2>(device_.get()));
        // The base fixture's pointer is aimed at this driver as well; TearDown clears both.
        drawingDriver_ = driver.get();
        ASSERT_TRUE(driver->initPlatform(nullptr));
        ASSERT_TRUE(driver->genericDriverInit(kSize, kSize));
        files_ = Ref<CBinaryResourceFileManager>(new CBinaryResourceFileManager(nullptr));
        files_->setFileSystem(fileSystem_.get());
        scenes_ = Ref<scene::CSceneManager>(new scene::CSceneManager(
            driver.get(), nullptr, new scene::CSceneGraphTraversalBasedCuller()));
        // Needed before a scene is built from a file, because the test casts the emitter it finds
        // there to CParticleSystemEmitterSceneNode.
        particles::installParticleNodes();
    }
    // This also runs after a SetUp that stopped early, when scenes_ may still be null. The nodes
    // go first, while the driver they were built with still exists.
    void TearDown() override {
        if (scenes_) {
            scenes_->getRootSceneNode()->removeAllNow();
        }
        scenes_ = nullptr;
        files_ = nullptr;
        driver = nullptr;
        drawingDriver_ = nullptr;
        device_ = nullptr;
        closeShaderSandbox();
        GLDrawFixture::TearDown();
    }

    // The animation is advanced before the draw, so the picture shows the particles as they are at
    // the end of the step. The depth is cleared along with the colour, so that nothing of the
    // previous frame hides them.
    void drawFrame(float elapsedMs) {
        driver->setClearColor(video::SColor(20, 30, 60, 255));
        driver->clearBuffers(video::ECB_COLOR | video::ECB_DEPTH);
        scenes_->advanceAnimation(0, elapsedMs);
        scenes_->drawFrame(nullptr, false, true);
        driver->commitRenderTarget();
    }

    // Declared in the order of dependence: the driver is built on the device and the scene manager
    // on the driver. Releasing them runs from the last to the first.
    Ref<video::test::CPakTestDevice> device_;
    Ref<video::CFixedGLDriverFinal<2>> driver;
    Ref<CBinaryResourceFileManager> files_;
    Ref<scene::CSceneManager> scenes_;
};

// Compiles the scene text to a binary file, gives the sheet material a texture that is a part of
// an atlas, steps the scene and then judges the picture, first by counting colours and last
// against the golden.
TEST_F(ParticleFixedGL, BillboardsDrawTheirColoursAndAnAtlasPartsSpriteCells) {
    kqtools::BdaeScene source;
    std::string error;
    ASSERT_TRUE(kqtools::parseBdaeSource(kSource, "fixed.xml", source, &error)) << error;
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(kqtools::writeBdaeScene(source, kqtools::BdaeOutputOptions(), bytes, &error))
        << error;
    {
        // The file must be closed before the scene is loaded by the same name from the pak folder.
        // The written size is checked after fclose, so a failing check doesn't leave the file
        // open.
        FILE* out = std::fopen((pakRoot_ + "/fixed.bdae").c_str(), "wb");
        ASSERT_NE(out, nullptr);
        const size_t written = std::fwrite(bytes.data(), 1, bytes.size(), out);
        std::fclose(out);
        ASSERT_EQ(written, bytes.size());
    }
    // The sheet, 2 x 2 cells of 2 x 2 texels, in the lower right quarter of
    // a magenta atlas the particles must never show.
    using video::test::kBlue;
    using video::test::kGreen;
    using video::test::kRed;
    const uint32_t cells[4] = {kRed, kGreen, kBlue, kYellow};
    std::vector<uint32_t> atlasTexels(64, kMagenta);
    for (uint32_t y = 0; y < 4; ++y) {
        for (uint32_t x = 0; x < 4; ++x) {
            // Shifts the 4 x 4 sheet by four texels on both axes of the 8 x 8 atlas. Texel (3, 0)
            // of the sheet lands at index 4 * 8 + 3 + 4 = 39 and belongs to cell 1, green.
            atlasTexels[(y + 4) * 8 + x + 4] = cells[(y / 2) * 2 + x / 2];
        }
    }
    boost::intrusive_ptr<video::ITexture> atlas =
        video::test::makeNearestTexture(*driver, "atlas", 8, 8, atlasTexels);
    ASSERT_NE(atlas, nullptr);
    boost::intrusive_ptr<video::ITexture> part(new video::ITexture("sheet in atlas"));
    // Offset and size are both half of the atlas, which is texels 4 to 7 on each axis, exactly
    // where the sheet was put.
    part->setAtlasRegion(atlas.get(), 0.5f, 0.5f, 0.5f, 0.5f);

    Ref<CRootSceneNode> root = constructSceneFromFile(driver.get(), "fixed.bdae");
    ASSERT_NE(root, nullptr) << logger_->all();
    scene::ISceneNode* eye = root->findCamera("eye");
    ASSERT_NE(eye, nullptr);
    scenes_->getRootSceneNode()->addChild(root.get());
    scenes_->setCurrentCamera(static_cast<scene::ICameraSceneNode*>(eye));
    // static_cast keeps a null pointer null, so the assertion below catches an emitter that wasn't
    // found as well as a node that is no emitter.
    auto* row = static_cast<CParticleSystemEmitterSceneNode*>(
        IParticleEmitterSceneNode::from(root->findEmitter("cells")));
    ASSERT_NE(row, nullptr);
    video::CMaterial* material = row->getEmitterMaterial();
    ASSERT_NE(material, nullptr);
    ASSERT_TRUE(material->setParameter(material->getParameterId("Sheet"), 0, part.get()));
    // 110 frames of 16 ms are 1.76 s. At 3 births a second that would be five particles, so the
    // expected four also show that maxParticles holds. With a life of 10 s none has died yet.
    for (int frame = 0; frame < 110; ++frame) {
        drawFrame(16.0f);
    }
    EXPECT_EQ(row->getSystem()->particles.size(), 4u);
    const std::vector<uint32_t> pixels = screenshot();
    // The camera belongs to the tree under root, so the scene manager lets go of it before the
    // tree is removed.
    scenes_->setCurrentCamera(nullptr);
    root->removeNow();

    // Slots 0 to 3 count the sheet's four cells, 4 the magenta of the atlas and 5 the orange
    // billboards.
    int counts[6] = {};
    for (const uint32_t p : pixels) {
        const int r = p & 0xFF, g = (p >> 8) & 0xFF, b = (p >> 16) & 0xFF;
        const uint32_t colours[5] = {kRed, kGreen, kBlue, kYellow, kMagenta};
        for (int c = 0; c < 5; ++c) {
            counts[c] += video::test::GLDrawFixture::near(p, colours[c], 24) ? 1 : 0;
        }
        // The base colour 255 30 140 255 is stored alpha first, then blue, green and red, which
        // makes red 255, green 140 and blue 30. The ranges leave room for blending.
        counts[5] += r > 200 && g > 100 && g < 180 && b < 80 ? 1 : 0;
    }
    EXPECT_GT(counts[0], 4);
    EXPECT_GT(counts[1], 4);
    EXPECT_GT(counts[2], 4);
    EXPECT_GT(counts[3], 4);
    // A single magenta pixel would mean that texture coordinates reached outside the sheet's part
    // of the atlas.
    EXPECT_EQ(counts[4], 0);
    EXPECT_GT(counts[5], 20);
    // Up to a fiftieth of the pixels may differ, which allows for small differences in
    // rasterisation.
    video::test::ExpectLikeGolden(kDataFolder + "/particle_fixed_es1.png", pixels, kSize, kSize,
                                  kSize * kSize / 50);
}

}  // namespace
}  // namespace vertix::collada
