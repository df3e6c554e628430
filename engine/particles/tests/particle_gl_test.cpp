// Particle emitters of a scene file stepped and drawn on a real OpenGL ES
// context (3.0, or 2.0 in the ES 2.0 test program) through the file's
// camera: the driver's dynamic buffers, the rendering component's fill and
// the emitter node's draw. VERTIX_WRITE_GOLDEN=1 writes the golden picture
// anew instead of comparing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "kqtools/bdae_scene.h"
#include "kqtools/bdae_source.h"
#include "scene_gl_fixture.h"
#include "scene_gl_support.h"
#include "shader_pak/shader_pak_writer.h"
#include "vertix/collada/root_scene_node.h"
#include "vertix/collada/scene_construction.h"
#include "vertix/core/const_string.h"
#include "vertix/opencl/kernel.h"
#include "vertix/particles/particle_emitter_node.h"
#include "vertix/particles/particle_system.h"
#include "vertix/video/vertex_attribute.h"

namespace vertix::collada {
namespace {

using video::test::kSize;

// Joined with the next literal at compile time, so the golden pictures are read from and written
// to the source tree, not the build folder.
const std::string kDataFolder = KQ_SOURCE_DIR "/engine/particles/tests/data";
#ifdef VERTIX_TEST_GLES2
// Each context has its own set of golden pictures, because ES 2.0 and ES 3.0 need not rasterise to
// identical pixels. A change in what a scene draws means renewing both sets.
const char* const kGolden = "particle_billboards_es2.png";
const char* const kFallGolden = "particle_ribbon_meshes_es2.png";
const char* const kContentGolden = "particle_content_es2.png";
const char* const kKernelGolden = "particle_kernel_es2.png";
const char* const kSheetGolden = "particle_sheet_atlas_es2.png";
#else
const char* const kGolden = "particle_billboards_es3.png";
const char* const kFallGolden = "particle_ribbon_meshes_es3.png";
const char* const kContentGolden = "particle_content_es3.png";
const char* const kKernelGolden = "particle_kernel_es3.png";
const char* const kSheetGolden = "particle_sheet_atlas_es3.png";
#endif

// Three emitters in front of the camera, which looks along +z, so that +x
// is on the picture's left: orange billboards facing the camera rise from a
// box at the lower right, a limited budget of blue ones falls from a point at
// the upper left, and green billboards in a fixed tilted plane (orientation
// mode 3) gather round a sphere in the middle. The record's colour bytes are
// stored alpha first.
const std::string kSource = std::string(R"(<?xml version="1.0"?>
<bdae up_axis="y">
)") + test::programmableEffectSource("sprite", "", "", "") +
                            R"(  <material id="sprite" effect="#sprite"/>
  <emitter id="rise" shape="0" shape_values="0.3 0.1 0.3" seed="7" rate="40" lifeTime="3"
           size="0.5 0.5 0.5" initialSizeFactor="1 1 1" speed="1.2" direction="0 1 0" directionVariation="0.2 0 0.2"
           baseColor="255 30 140 255" speedScale="1" fadeFarFull="-1" fadeFarZero="-1" sortMode="1"/>
  <emitter id="fall" shape="3" seed="11" rate="25" lifeTime="3" maxParticles="40"
           size="0.45 0.45 0.45" initialSizeFactor="1 1 1" speed="1" direction="0 -1 0" directionVariation="0.3 0 0.3"
           baseColor="255 255 120 60" speedScale="1" fadeFarFull="-1" fadeFarZero="-1"/>
  <emitter id="flat" shape="1" shape_values="0.4" seed="3" rate="30" lifeTime="2"
           size="0.6 0.6 0.6" initialSizeFactor="1 1 1" speed="0.1" direction="0 0 1"
           baseColor="255 90 230 80" speedScale="1" fadeFarFull="-1" fadeFarZero="-1"
           renderer="quads" orientationMode="3" orientationAxisA="1 0 0" orientationAxisB="0 0.5 0.87"/>
)" + test::kEyeSceneOpening +
                            R"(    <node id="left" name="left" position="-1.2 -1.4 0">
      <instance_emitter url="#rise"><bind_material material="#sprite"/></instance_emitter>
    </node>
    <node id="right" name="right" position="1.2 1.4 0">
      <instance_emitter url="#fall"><bind_material material="#sprite"/></instance_emitter>
    </node>
    <node id="middle" name="middle" position="0 0 0">
      <instance_emitter url="#flat"><bind_material material="#sprite"/></instance_emitter>
    </node>
  </visual_scene>
</bdae>
)";

// A yellow ribbon through the particles of a point at the upper left of the
// picture (+x is on the left), thrown across the top, and red tetrahedra
// (mesh instances) thrown up from the middle that fall under gravity and
// bounce back off a deflector whose plane is the ground at y = -1.2.
const std::string kFallSource = std::string(R"(<?xml version="1.0"?>
<bdae up_axis="y">
)") + test::programmableEffectSource("sprite", "", "", "") +
                                R"(  <material id="sprite" effect="#sprite"/>
  <geometry id="tetra">
    <stream semantic="position" components="3">
      0 0.15 0,  -0.15 -0.1 -0.1,  0.15 -0.1 -0.1,  0 -0.1 0.15
    </stream>
    <stream semantic="color0" components="4">
      1 1 1 1,  1 1 1 1,  1 1 1 1,  1 1 1 1
    </stream>
    <group material="surface">0 1 2 0 2 3 0 3 1 1 3 2</group>
  </geometry>
  <emitter id="ribbon" shape="3" seed="9" rate="20" lifeTime="1.5" size="0.25 0.25 0.25"
           initialSizeFactor="1 1 1" speed="1.5" speedScale="1" direction="-1 -0.3 0"
           baseColor="255 40 230 250" fadeFarFull="-1" fadeFarZero="-1" sortMode="0"
           renderer="ribbons"/>
  <emitter id="rocks" shape="3" seed="4" rate="12" lifeTime="3" size="0.3 0.3 0.3"
           initialSizeFactor="1 1 1" speed="2.5" speedVariation="0.2" speedScale="1"
           direction="0 1 0" directionVariation="0.5 0 0.3" baseColor="255 40 40 240"
           fadeFarFull="-1" fadeFarZero="-1" renderer="meshes" geometry="#tetra"/>
  <force id="fall" kind="gravity" strength="-0.01"/>
  <force id="ground" kind="deflector" bounce="0.7" width="20" length="20"/>
)" + test::kEyeSceneOpening +
                                R"(    <node id="fields" name="fields" euler="-90 0 0">
      <instance_force url="#fall"/>
    </node>
    <node id="floor" name="floor" position="0 -1.2 0" euler="-90 0 0">
      <instance_force url="#ground"/>
    </node>
    <node id="high" name="high" position="1.2 1.3 0">
      <instance_emitter url="#ribbon">
        <bind_material material="#sprite"/></instance_emitter>
    </node>
    <node id="low" name="low" position="0 -0.6 0">
      <instance_emitter url="#rocks"><force_ref url="#fields"/><force_ref url="#floor"/>
        <bind_material material="#sprite"/></instance_emitter>
    </node>
  </visual_scene>
</bdae>
)";

// Passes the particle's vertex colour on unchanged. Position needs no world matrix of its own,
// since the combined matrix takes it to clip space in one step.
const char* const kVertexShader = R"(
attribute vec4 Position;
attribute vec4 Color0;
uniform mat4 WorldViewProjectionMatrix;
varying vec4 color;
void main() {
    color = Color0;
    gl_Position = WorldViewProjectionMatrix * Position;
}
)";

// The two VERTIX_ macros are not GLSL; they have to be defined when the source is built for the
// driver, and carry the alpha test in the shader. The precision line is required because GLSL ES
// gives fragment shaders no default precision for float.
const char* const kFragmentShader = R"(
precision mediump float;
varying vec4 color;
VERTIX_ALPHA_REF_UNIFORM
void main() {
    VERTIX_ALPHA_TEST(color.a)
    gl_FragColor = color;
}
)";

// Prepares the shaders and the three scene files that the tests load by name. Tests with shaders
// of their own write another pak over these before building their scene.
class ParticleGL : public test::SceneFileGLFixture {
protected:
    ParticleGL() : SceneFileGLFixture("vertix-particles-gl") {}

    // Order matters here: the base fixture provides the pak folder, the particle nodes must be
    // installed before a scene is built, and the shader pak and the scene files have to be in
    // place before a test constructs anything from them.
    void SetUp() override {
        SceneFileGLFixture::SetUp();
        // A failed ASSERT in the base SetUp returns only from there, so it must be looked for
        // before the folder is used.
        if (HasFatalFailure()) {
            return;
        }
        particles::installParticleNodes();
        kqtools::ShaderPakWriter shaders;
        shaders.addSource("GLSL/sprite.vert", kVertexShader);
        shaders.addSource("GLSL/sprite.frag", kFragmentShader);
        addShaderVariant(shaders, "sprite", "GLSL/sprite.vert", "GLSL/sprite.frag");
        ASSERT_TRUE(shaders.write(pakRoot_));
        kqtools::BdaeScene source;
        std::string error;
        ASSERT_TRUE(kqtools::parseBdaeSource(kSource, "particles.xml", source, &error)) << error;
        std::vector<uint8_t> bytes;
        ASSERT_TRUE(kqtools::writeBdaeScene(source, kqtools::BdaeOutputOptions(), bytes, &error))
            << error;
        writeSceneFile("particles.bdae", bytes);
        kqtools::BdaeScene fall;
        ASSERT_TRUE(kqtools::parseBdaeSource(kFallSource, "fall.xml", fall, &error)) << error;
        // The same vector serves all three scenes, so it is emptied before the next one is
        // written.
        bytes.clear();
        ASSERT_TRUE(kqtools::writeBdaeScene(fall, kqtools::BdaeOutputOptions(), bytes, &error))
            << error;
        writeSceneFile("fall.bdae", bytes);
        // The demo's particle scene with the demo's ribbon shader.
        const std::string content = KQ_SOURCE_DIR "/content/demo/";
        kqtools::ShaderPakWriter demoShaders;
        demoShaders.addSource("GLSL/bc_trail.vert", readText(content + "shaders/bc_trail.vert"));
        demoShaders.addSource("GLSL/bc_trail.frag", readText(content + "shaders/bc_trail.frag"));
        addShaderVariant(demoShaders, "bc_trail", "GLSL/bc_trail.vert", "GLSL/bc_trail.frag");
        // Both paks are written to the same folder, so this second one carries the sprite program
        // again, next to the demo's ribbon program. Without it the scenes that use sprite could
        // lose their shader.
        addShaderVariant(demoShaders, "sprite", "GLSL/sprite.vert", "GLSL/sprite.frag");
        demoShaders.addSource("GLSL/sprite.vert", kVertexShader);
        demoShaders.addSource("GLSL/sprite.frag", kFragmentShader);
        ASSERT_TRUE(demoShaders.write(pakRoot_));
        kqtools::BdaeScene scene;
        ASSERT_TRUE(kqtools::parseBdaeSource(readText(content + "particles.scene.xml"),
                                             "particles.scene.xml", scene, &error))
            << error;
        bytes.clear();
        ASSERT_TRUE(kqtools::writeBdaeScene(scene, kqtools::BdaeOutputOptions(), bytes, &error))
            << error;
        writeSceneFile("demo_particles.bdae", bytes);
    }

    // A file that can't be opened gives an empty string and no error at this point; the trouble
    // only shows later, where the text is parsed or compiled.
    static std::string readText(const std::string& path) {
        std::ifstream in(path);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // Looks an emitter up by its id in the scene file. static_cast keeps a null pointer null, so
    // callers can assert on the result.
    CParticleSystemEmitterSceneNode* emitter(CRootSceneNode& root, const char* uid) {
        return static_cast<CParticleSystemEmitterSceneNode*>(
            IParticleEmitterSceneNode::from(root.findEmitter(uid)));
    }
};

// Draws the same scene twice, once from client memory and once from a buffer object, and holds
// both pictures against one golden. The scene is built anew for each pass, so both start from the
// same seeds.
TEST_F(ParticleGL, EmittersOfASceneFileDrawTheirBillboardsThroughTheCamera) {
    // The default factory keeps vertices in client memory for one draw; a
    // buffer object of the driver must draw the same picture.
    for (const bool bufferObjects : {false, true}) {
        SCOPED_TRACE(bufferObjects ? "buffer objects" : "client memory");
        Ref<CRootSceneNode> root = constructSceneFromFile(driver.get(), "particles.bdae");
        ASSERT_NE(root, nullptr) << logger_->all();
        ASSERT_TRUE(lookThrough(root.get(), "eye"));
        CParticleSystemEmitterSceneNode* nodes[] = {emitter(*root, "rise"), emitter(*root, "fall"),
                                                    emitter(*root, "flat")};
        for (CParticleSystemEmitterSceneNode* node : nodes) {
            ASSERT_NE(node, nullptr);
            // Storage is reserved at the first birth, after this.
            node->getSystem()->noBufferObject = !bufferObjects;
        }
        // One frame is drawn ahead of the counted ones so that the shaders are linked before the
        // picture matters.
        drawLinkingFrame();
        // 60 frames of 16 ms are 0.96 s, less than the shortest life in this scene, 2 s, so the
        // emitters are still filling up when the picture is taken.
        for (int frame = 0; frame < 60; ++frame) {
            drawSceneFrame(16.0f);
        }
        for (CParticleSystemEmitterSceneNode* node : nodes) {
            EXPECT_FALSE(node->getSystem()->particles.empty());
            // With no particle limit the object is sized by the reservation.
            EXPECT_EQ(node->getSystem()->bufferObject != nullptr, bufferObjects);
        }
        const std::vector<uint32_t> pixels = screenshot();
        // Every emitter has drawn: orange, blue and green pixels are all there.
        int orange = 0, blue = 0, green = 0;
        // Red is in the lowest byte of a pixel, then green, then blue.
        for (const uint32_t p : pixels) {
            const int r = p & 0xFF, g = (p >> 8) & 0xFF, b = (p >> 16) & 0xFF;
            // The limits follow from the base colours, which are stored as alpha, blue, green,
            // red. 255 30 140 255 is red 255, green 140, blue 30; 255 255 120 60 is blue 255 with
            // red 60; and 255 90 230 80 is green 230 with red 80 and blue 90.
            orange += r > 200 && g > 100 && g < 180 && b < 80 ? 1 : 0;
            blue += b > 200 && r < 100 ? 1 : 0;
            green += g > 200 && r < 120 && b < 130 ? 1 : 0;
        }
        EXPECT_GT(orange, 20);
        EXPECT_GT(blue, 20);
        EXPECT_GT(green, 20);
        // The current camera is part of the tree about to be removed, so the scene manager has to
        // let go of it first.
        scenes_->setCurrentCamera(nullptr);
        root->removeNow();
        // Writing the golden (VERTIX_WRITE_GOLDEN=1) ends the test here.
        video::test::ExpectLikeGolden(kDataFolder + "/" + kGolden, pixels, kSize, kSize,
                                      kSize * kSize / 50);
    }
}

// Follows the rocks through the simulation as well as in the picture, because a still frame can't
// show whether a particle has bounced or is still on its way down.
TEST_F(ParticleGL, ARibbonAndMeshInstancesFallAndTheMeshesBounceOffTheGround) {
    Ref<CRootSceneNode> root = constructSceneFromFile(driver.get(), "fall.bdae");
    ASSERT_NE(root, nullptr) << logger_->all();
    ASSERT_TRUE(lookThrough(root.get(), "eye"));
    CParticleSystemEmitterSceneNode* rocks = emitter(*root, "rocks");
    ASSERT_NE(rocks, nullptr);
    ASSERT_NE(emitter(*root, "ribbon"), nullptr);
    drawLinkingFrame();
    // The rocks start at y = -0.6, so the first frame already brings this below 0 and the starting
    // value has no effect on the result.
    float lowest = 0.0f;
    bool roseAgain = false;
    // Positions are looked at after each frame and not just at the end; a rock that slipped below
    // the ground for one step and came back would otherwise go unnoticed.
    for (int frame = 0; frame < 90; ++frame) {
        drawSceneFrame(16.0f);
        for (const particles::SParticle* p : rocks->getSystem()->particles) {
            lowest = std::min(lowest, p->position[1]);
            // Falling particles below the start that move up again bounced.
            roseAgain = roseAgain || (p->position[1] < -0.9f && p->velocity[1] > 0.0f);
        }
    }
    // No mesh falls through the ground, and some have bounced off it.
    EXPECT_GT(lowest, -1.25f);
    EXPECT_TRUE(roseAgain);
    const std::vector<uint32_t> pixels = screenshot();
    int yellow = 0, red = 0;
    for (const uint32_t p : pixels) {
        const int r = p & 0xFF, g = (p >> 8) & 0xFF, b = (p >> 16) & 0xFF;
        // The ribbon's base colour 255 40 230 250 is red 250, green 230, blue 40, and the rocks'
        // 255 40 40 240 is red 240 with green and blue 40. Green alone tells the two apart.
        yellow += r > 200 && g > 180 && b < 100 ? 1 : 0;
        red += r > 200 && g < 80 && b < 80 ? 1 : 0;
    }
    EXPECT_GT(yellow, 10);
    EXPECT_GT(red, 10);
    scenes_->setCurrentCamera(nullptr);
    root->removeNow();
    video::test::ExpectLikeGolden(kDataFolder + "/" + kFallGolden, pixels, kSize, kSize,
                                  kSize * kSize / 50);
}

// Runs the scene file of the demo itself, so renaming an emitter there breaks this test by its id.
TEST_F(ParticleGL, TheDemosParticleSceneShowsEachRendererOrientationAndForce) {
    Ref<CRootSceneNode> root = constructSceneFromFile(driver.get(), "demo_particles.bdae");
    ASSERT_NE(root, nullptr) << logger_->all();
    ASSERT_TRUE(lookThrough(root.get(), "eye"));
    drawLinkingFrame();
    for (int frame = 0; frame < 60; ++frame) {
        drawSceneFrame(16.0f);
    }
    for (const char* uid : {"windy", "turning", "swirl", "rocks", "ribbon", "tilted"}) {
        SCOPED_TRACE(uid);
        CParticleSystemEmitterSceneNode* node = emitter(*root, uid);
        ASSERT_NE(node, nullptr);
        // An emitter that bears nothing would leave a gap in the picture that the golden's
        // tolerance might let through, so each is checked by its id as well.
        EXPECT_FALSE(node->getSystem()->particles.empty());
    }
    // A force reference that isn't resolved only shows up as a log message and doesn't stop the
    // scene from being built, so the log is searched for it.
    EXPECT_EQ(logger_->all().find("Cannot find force node"), std::string::npos);
    const std::vector<uint32_t> pixels = screenshot();
    scenes_->setCurrentCamera(nullptr);
    root->removeNow();
    video::test::ExpectLikeGolden(kDataFolder + "/" + kContentGolden, pixels, kSize, kSize,
                                  kSize * kSize / 50);
}

// A particle program the test registers: two floats per particle (x, y),
// four to a group (x of the four lanes, then y). New particles take the
// places of a 7 by 7 grid in turn, the update lifts them by 0.01 per unit of
// the step, and each becomes a square of side 0.2 at z 0.
class CGridProgram : public opencl::IKernel {
public:
    // Tells the base class where to put things: the slots receive the buffer addresses and the
    // argument receives the step before a launch method runs. The base keeps addresses of this
    // object's members, so the object must stay where it was created. The stride of 32 bytes is
    // one group: four x and four y, at 4 bytes each.
    CGridProgram() : dt_("update.dt") {
        arguments_ = {{dt_.c_str(), opencl::EKAT_FLOAT, 0, dtLanes}};
        firstBufferSlot_ = &first_;
        secondBufferSlot_ = &second_;
        baseSlot_ = &base_;
        elementStride_ = 32;
        streams_ = {{video::EVA_POSITION, video::EVVT_FLOAT, &positions_, &stride_, 3}};
    }
    // Filled from outside through the argument list, with room for one value per lane. The update
    // reads the first lane alone.
    float dtLanes[4] = {};

protected:
    // Gives places to new particles, four to a group. Lane 5 is in the second group, with its x at
    // float 9 and its y at float 13. The particle numbered 10 takes column 3 and row 1, at x = 0
    // and y = -1. After 49 particles the row wraps to 0 and the grid is filled again.
    void launchOnBuffer() override {
        auto* groups = static_cast<float*>(first_);
        for (uint32_t lane = 0; lane < workGroupCount_ * 4; ++lane) {
            const uint32_t n = next_++;
            float* group = groups + (lane / 4) * 8;
            group[lane % 4] = -1.5f + float(n % 7) * 0.5f;
            group[4 + lane % 4] = -1.5f + float(n / 7 % 7) * 0.5f;
        }
    }
    // The update works in place on the first buffer. It raises all four lanes of a group, whether
    // or not a particle lives there, which does no harm since a birth writes both coordinates
    // anew.
    void launchOnTwoBuffers() override {
        auto* groups = static_cast<float*>(first_);
        for (uint32_t g = 0; g < workGroupCount_; ++g) {
            for (uint32_t lane = 0; lane < 4; ++lane) {
                groups[g * 8 + 4 + lane] += 0.01f * dtLanes[0];
            }
        }
    }
    // Moves particles between groups as the mask tells: bits 0 to 3 are the lanes to fill in the
    // destination, bits 4 to 7 the lanes to take from in the source. With mask 0xA3, lanes 0 and 1
    // are filled from source lanes 1 and 3.
    bool launchMasked(void* destination, void* source, uint32_t mask, void*, void*) override {
        auto* to = static_cast<float*>(destination);
        auto* from = static_cast<float*>(source);
        uint32_t next = 0;
        for (uint32_t lane = 0; lane < 4; ++lane) {
            if ((mask >> lane) & 1u) {
                // next moves forward only, so no source lane is copied twice. When the source
                // lanes run out, the remaining destination lanes keep what they had.
                while (next < 4 && ((mask >> (4 + next)) & 1u) == 0) {
                    ++next;
                }
                if (next < 4) {
                    to[lane] = from[next];
                    to[4 + lane] = from[4 + next];
                    ++next;
                }
            }
        }
        return true;
    }
    // Turns each particle into four vertices, in order around the square. Item 6 is lane 2 of
    // group 1, so its x is at float 10 and its y at float 14.
    void launchOnStreams() override {
        const auto* groups = static_cast<const float*>(base_);
        auto* out = static_cast<uint8_t*>(positions_);
        const float corners[4][2] = {{-0.1f, -0.1f}, {0.1f, -0.1f}, {0.1f, 0.1f}, {-0.1f, 0.1f}};
        for (uint32_t i = 0; i < itemCount_; ++i) {
            const float x = groups[(i / 4) * 8 + i % 4];
            const float y = groups[(i / 4) * 8 + 4 + i % 4];
            for (const auto& c : corners) {
                const float p[3] = {x + c[0], y + c[1], 0.0f};
                // The copy goes through a byte pointer, so it doesn't depend on how the vertices
                // are aligned. Stepping by the given stride leaves room for other attributes
                // between the positions.
                std::memcpy(out, p, sizeof p);
                out += stride_;
            }
        }
    }

private:
    // Owns the text that the argument list points to with c_str(), so it must live as long as that
    // list.
    core::SConstString dt_;
    // Written through the slots given to the base class, and null until then.
    void* first_ = nullptr;
    void* second_ = nullptr;
    void* base_ = nullptr;
    void* positions_ = nullptr;
    uint32_t stride_ = 0;
    // Runs on from launch to launch, so the births of a later frame continue in the grid where the
    // last frame stopped.
    uint32_t next_ = 0;
};

// Matches the function type the registry calls to create a program. grab() adds a reference, so
// the caller receives one that it has to drop.
opencl::IKernel* makeGridProgram() {
    opencl::IKernel* program = new CGridProgram;
    program->grab();
    return program;
}
// A static object, so the program is registered before main runs and before any test asks for it.
// The name has to be the one that particle_program gives in the scene text.
opencl::SKernelRegistration gGridRegistration("test.grid", makeGridProgram);

// A scene with a particle system driven by a program in place of an emitter. The node fx stays at
// the origin, so the grid's coordinates, from -1.5 to 1.5 before the lift, are also those in front
// of the camera.
const char* const kGridSource = R"(<?xml version="1.0"?>
<bdae up_axis="y">
  <effect id="flat">
    <programmable>
      <technique name="main">
        <pass>
          <vertex shader="flat"/>
          <fragment shader="flat"/>
        </pass>
      </technique>
    </programmable>
  </effect>
  <material id="flat" effect="#flat"/>
  <particle_program id="grid" name="test.grid"/>
  <particle_system id="squares" program="#grid"/>
  <camera id="eye" fov="1.2" aspect="1" znear="0.5" zfar="50" look="0 0 1"/>
  <visual_scene id="main" name="main">
    <node id="eye" name="eye" position="0 0 -3">
      <instance_camera url="#eye"/>
    </node>
    <node id="fx" name="fx">
      <instance_particle_system url="#squares"><bind_material material="#flat"/></instance_particle_system>
    </node>
  </visual_scene>
</bdae>
)";

// Takes the position alone, since the grid program provides no colour stream.
const char* const kFlatVertexShader = R"(
attribute vec4 Position;
uniform mat4 WorldViewProjectionMatrix;
void main() {
    gl_Position = WorldViewProjectionMatrix * Position;
}
)";

// A constant colour makes the squares easy to count: red is at 255 and blue at 0.2 * 255 = 51.
const char* const kFlatFragmentShader = R"(
precision mediump float;
VERTIX_ALPHA_REF_UNIFORM
void main() {
    VERTIX_ALPHA_TEST(1.0)
    gl_FragColor = vec4(1.0, 0.85, 0.2, 1.0);
}
)";

TEST_F(ParticleGL, AKernelProgramsNodeDrawsItsParticlesAsQuadsOfItsMesh) {
    core::SConstString::TPool::initHeap();
    // The registry has to be ready before the scene is built, as building it creates the program's
    // kernel, and it is shut down only after the scene has gone.
    opencl::CKernelRegistry::getInstance().initialise(4096, 8);
    kqtools::ShaderPakWriter shaders;
    shaders.addSource("GLSL/flat.vert", kFlatVertexShader);
    shaders.addSource("GLSL/flat.frag", kFlatFragmentShader);
    addShaderVariant(shaders, "flat", "GLSL/flat.vert", "GLSL/flat.frag");
    // This pak holds the flat program alone, which is enough, as the grid scene uses no other.
    ASSERT_TRUE(shaders.write(pakRoot_));
    kqtools::BdaeScene source;
    std::string error;
    ASSERT_TRUE(kqtools::parseBdaeSource(kGridSource, "grid.xml", source, &error)) << error;
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(kqtools::writeBdaeScene(source, kqtools::BdaeOutputOptions(), bytes, &error))
        << error;
    writeSceneFile("grid.bdae", bytes);
    std::vector<uint32_t> pixels;
    {
        // Declared in an inner block so that this reference to the scene ends before the registry
        // is shut down. Kernels outliving the registry would be released too late.
        Ref<CRootSceneNode> root = constructSceneFromFile(driver.get(), "grid.bdae");
        ASSERT_NE(root, nullptr) << logger_->all();
        ASSERT_TRUE(lookThrough(root.get(), "eye"));
        drawLinkingFrame();
        // 20 births a frame: 49 places filled, then filled again higher up.
        for (int frame = 0; frame < 5; ++frame) {
            drawSceneFrame(16.0f);
        }
        pixels = screenshot();
        scenes_->setCurrentCamera(nullptr);
        root->removeNow();
    }
    opencl::CKernelRegistry::getInstance().shutdown();
    int lit = 0;
    for (const uint32_t p : pixels) {
        // Matches the shader's constant colour: red 255 is above 200 and blue 51 below 100.
        lit += (p & 0xFF) > 200 && ((p >> 16) & 0xFF) < 100 ? 1 : 0;
    }
    EXPECT_GT(lit, 100);
    video::test::ExpectLikeGolden(kDataFolder + "/" + kKernelGolden, pixels, kSize, kSize,
                                  kSize * kSize / 50);
}

// Four billboards in a row, each showing the next cell of a 2 x 2 sprite
// sheet (red, green, blue, yellow) through the material's sampler "Sheet".
// The picture's +x is on its left: the row runs from the left to the right.
const std::string kSheetSource =
    std::string(R"(<?xml version="1.0"?>
<bdae up_axis="y">
)") +
    test::programmableEffectSource(
        "sheet", "      <param name=\"Sheet\" type=\"sampler2d\"><sampler/></param>\n", "",
        "            <bind shader_parameter=\"Sheet\" "
        "parameter=\"Sheet\"/>\n") +
    R"(  <material id="sheet" effect="#sheet"/>
  <emitter id="cells" shape="3" seed="2" rate="3" lifeTime="10" maxParticles="4"
           size="0.55 0.55 0.55" initialSizeFactor="1 1 1" speed="2" speedScale="1"
           direction="-1 0 0" baseColor="255 255 255 255" fadeFarFull="-1" fadeFarZero="-1"
           sortMode="0" tileColumns="2" tileRows="2"/>
)" + test::kEyeSceneOpening +
    R"(    <node id="row" name="row" position="1.7 0 0">
      <instance_emitter url="#cells"><bind_material material="#sheet"/></instance_emitter>
    </node>
  </visual_scene>
</bdae>
)";

// Hands the texture coordinates on unchanged, because the choice of the cell and the mapping into
// the atlas are already in the vertices or their setup, not in this shader.
const char* const kSheetVertexShader = R"(
attribute vec4 Position;
attribute vec4 Color0;
attribute vec2 TexCoord0;
uniform mat4 WorldViewProjectionMatrix;
varying vec4 color;
varying vec2 uv;
void main() {
    color = Color0;
    uv = TexCoord0;
    gl_Position = WorldViewProjectionMatrix * Position;
}
)";

// The sampler's name has to match the shader_parameter bound in the effect. The particles' base
// colour is white, so the product leaves the texel's colour as it is and the test can look for the
// plain cell colours.
const char* const kSheetFragmentShader = R"(
precision mediump float;
uniform sampler2D Sheet;
varying vec4 color;
varying vec2 uv;
VERTIX_ALPHA_REF_UNIFORM
void main() {
    vec4 c = texture2D(Sheet, uv) * color;
    VERTIX_ALPHA_TEST(c.a)
    gl_FragColor = c;
}
)";

// Red is the lowest byte and alpha the highest, the same packing the pixels have when they are
// compared.
constexpr uint32_t kYellow = 0xFF00FFFFu;
constexpr uint32_t kMagenta = 0xFFFF00FFu;

// Draws the same row of billboards with the sheet as a texture of its own and then as a part of an
// atlas. The pictures must agree with each other, and the second also with the golden.
TEST_F(ParticleGL, SpriteSheetCellsDrawTheSameFromTheSheetAndFromAPartOfAnAtlas) {
    kqtools::ShaderPakWriter shaders;
    shaders.addSource("GLSL/sheet.vert", kSheetVertexShader);
    shaders.addSource("GLSL/sheet.frag", kSheetFragmentShader);
    addShaderVariant(shaders, "sheet", "GLSL/sheet.vert", "GLSL/sheet.frag");
    ASSERT_TRUE(shaders.write(pakRoot_));
    kqtools::BdaeScene source;
    std::string error;
    ASSERT_TRUE(kqtools::parseBdaeSource(kSheetSource, "sheet.xml", source, &error)) << error;
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(kqtools::writeBdaeScene(source, kqtools::BdaeOutputOptions(), bytes, &error))
        << error;
    writeSceneFile("sheet.bdae", bytes);

    // The sheet: 2 x 2 cells of 2 x 2 texels, red, green / blue, yellow.
    using video::test::kBlue;
    using video::test::kGreen;
    using video::test::kRed;
    std::vector<uint32_t> sheetTexels(16);
    for (uint32_t y = 0; y < 4; ++y) {
        for (uint32_t x = 0; x < 4; ++x) {
            const uint32_t cells[4] = {kRed, kGreen, kBlue, kYellow};
            // Two texels form a cell on each axis, so halving x and y gives the column and the
            // row. Texel (2, 1) belongs to column 1 of row 0, which is green.
            sheetTexels[y * 4 + x] = cells[(y / 2) * 2 + x / 2];
        }
    }
    // The atlas: the sheet in its lower right quarter, magenta elsewhere,
    // which the particles must never show.
    std::vector<uint32_t> atlasTexels(64, kMagenta);
    for (uint32_t y = 0; y < 4; ++y) {
        for (uint32_t x = 0; x < 4; ++x) {
            // Moves the sheet by four texels on both axes: its first texel goes to index 4 * 8 + 4
            // = 36 of the atlas.
            atlasTexels[(y + 4) * 8 + x + 4] = sheetTexels[y * 4 + x];
        }
    }
    // Nearest filtering keeps the cells' colours pure. Blending at the edges would let magenta
    // from the rest of the atlas run into the sheet.
    boost::intrusive_ptr<video::ITexture> sheet =
        video::test::makeNearestTexture(*driver, "sheet", 4, 4, sheetTexels);
    boost::intrusive_ptr<video::ITexture> atlas =
        video::test::makeNearestTexture(*driver, "atlas", 8, 8, atlasTexels);
    ASSERT_NE(sheet, nullptr);
    ASSERT_NE(atlas, nullptr);
    boost::intrusive_ptr<video::ITexture> part(new video::ITexture("sheet in atlas"));
    // Offset and size are a half on both axes, which covers texels 4 to 7 of the atlas, the place
    // the sheet was copied to.
    part->setAtlasRegion(atlas.get(), 0.5f, 0.5f, 0.5f, 0.5f);

    std::vector<uint32_t> pictures[2];
    // The scene is built anew for each texture. The emitter's fixed seed and the same number of
    // frames put the particles in the same places, so differences between the pictures come from
    // the texture.
    for (int road = 0; road < 2; ++road) {
        SCOPED_TRACE(road == 0 ? "the sheet" : "the atlas part");
        Ref<CRootSceneNode> root = constructSceneFromFile(driver.get(), "sheet.bdae");
        ASSERT_NE(root, nullptr) << logger_->all();
        ASSERT_TRUE(lookThrough(root.get(), "eye"));
        CParticleSystemEmitterSceneNode* node = emitter(*root, "cells");
        ASSERT_NE(node, nullptr);
        video::CMaterial* material = node->getEmitterMaterial();
        ASSERT_NE(material, nullptr);
        const uint16_t id = material->getParameterId("Sheet");
        video::ITexture* shown = road == 0 ? sheet.get() : part.get();
        // Set before the first draw, so that the frame that links the shaders already has a
        // texture to bind.
        ASSERT_TRUE(material->setParameter(id, 0, shown));
        drawLinkingFrame();
        // 1.76 s at 3 births a second would make five particles; the limit of four stops them at
        // one for each cell. Their life of 10 s keeps all four until the picture is taken.
        for (int frame = 0; frame < 110; ++frame) {
            drawSceneFrame(16.0f);
        }
        EXPECT_EQ(node->getSystem()->particles.size(), 4u);
        // The draw put the part back after binding its atlas.
        boost::intrusive_ptr<video::ITexture> after;
        EXPECT_TRUE(material->getParameter(id, 0, after));
        // The material has to hold the part again and not the atlas that was bound for the draw.
        // Otherwise the next frame would treat the whole atlas as the sheet.
        EXPECT_EQ(after.get(), shown);
        pictures[road] = screenshot();
        scenes_->setCurrentCamera(nullptr);
        root->removeNow();
    }
    for (const std::vector<uint32_t>& pixels : pictures) {
        // The first four slots count the cells' colours and the last counts magenta, which must
        // not occur in either picture.
        int counts[5] = {};
        for (const uint32_t p : pixels) {
            const uint32_t colours[5] = {kRed, kGreen, kBlue, kYellow, kMagenta};
            for (int c = 0; c < 5; ++c) {
                counts[c] += GLDrawFixture::near(p, colours[c], 24) ? 1 : 0;
            }
        }
        EXPECT_GT(counts[0], 4);
        EXPECT_GT(counts[1], 4);
        EXPECT_GT(counts[2], 4);
        EXPECT_GT(counts[3], 4);
        EXPECT_EQ(counts[4], 0);
    }
    int differing = 0;
    for (size_t i = 0; i < pictures[0].size(); ++i) {
        // A tighter tolerance than for the colour counts, since both pictures come from the same
        // driver and should hardly differ.
        differing += GLDrawFixture::near(pictures[0][i], pictures[1][i], 8) ? 0 : 1;
    }
    EXPECT_LE(differing, kSize * kSize / 50);
    // One golden is enough here: the two pictures have just been compared, so the atlas picture
    // stands for both. It comes last because writing the golden ends the test.
    video::test::ExpectLikeGolden(kDataFolder + "/" + kSheetGolden, pictures[1], kSize, kSize,
                                  kSize * kSize / 50);
}

}  // namespace
}  // namespace vertix::collada
