// A lit, textured cube with a camera and a light, written from a readable
// source into scene files (plain and zipped, on-demand blocks packed and
// not), built through the default factory on a real OpenGL ES context (3.0,
// or 2.0 in the ES 2.0 test program) and drawn through the file's camera.
// VERTIX_WRITE_GOLDEN=1 writes the golden picture anew instead of comparing.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "kqf/task_manager.h"
#include "kqtools/bdae_scene.h"
#include "kqtools/bdae_source.h"
#include "platform/image.h"
#include "scene_gl_fixture.h"
#include "scene_gl_support.h"
#include "shader_pak/shader_pak_writer.h"
#include "vertix/collada/binary_resource_file_manager.h"
#include "vertix/collada/collada_camera_scene_node.h"
#include "vertix/collada/collada_light_scene_node.h"
#include "vertix/collada/collada_mesh.h"
#include "vertix/collada/collada_mesh_scene_node.h"
#include "vertix/collada/root_scene_node.h"
#include "vertix/collada/scene_construction.h"
#include "vertix/scene/scene_culler.h"
#include "vertix/scene/scene_manager.h"
#include "vertix/task_threads.h"
#include "vertix/video/material.h"
#include "vertix/video/material_renderer.h"
#include "vertix/video/texture_manager.h"

namespace vertix::collada {
namespace {

using video::test::kSize;

// The folder comes from the build as a macro and holds the golden pictures.
const std::string kDataFolder = VERTIX_COLLADA_TEST_DATA;
#ifdef VERTIX_TEST_GLES2
// Each context version has its own picture, so neither is compared with the other's rendering.
const char* const kGolden = "lit_cube_es2.png";
#else
const char* const kGolden = "lit_cube_es3.png";
#endif

// The cube turned 30 degrees about y, lit from the upper left front, seen
// from above and in front by the file's camera.
const std::string kSource =
    std::string(R"(<?xml version="1.0"?>
<bdae up_axis="y">
  <image id="checker" file="checker.png"/>
)") +
    test::programmableEffectSource(
        "lit_textured",
        std::string("      <param name=\"DiffuseMap\" type=\"sampler2d\"><sampler "
                    "image=\"#checker\"/></param>\n") +
            test::kTintParam,
        "",
        std::string(
            "            <bind shader_parameter=\"DiffuseMap\" parameter=\"DiffuseMap\"/>\n") +
            test::kTintBind) +
    R"(  <material id="box" effect="#lit_textured">
    <param name="Tint" type="colorf">1 0.9 0.7 1</param>
  </material>
  <geometry id="cube">
    <stream semantic="position" components="3">
      0.5 -0.5 0.5,  0.5 -0.5 -0.5,  0.5 0.5 -0.5,  0.5 0.5 0.5
      -0.5 -0.5 -0.5,  -0.5 -0.5 0.5,  -0.5 0.5 0.5,  -0.5 0.5 -0.5
      -0.5 0.5 0.5,  0.5 0.5 0.5,  0.5 0.5 -0.5,  -0.5 0.5 -0.5
      -0.5 -0.5 -0.5,  0.5 -0.5 -0.5,  0.5 -0.5 0.5,  -0.5 -0.5 0.5
      -0.5 -0.5 0.5,  0.5 -0.5 0.5,  0.5 0.5 0.5,  -0.5 0.5 0.5
      0.5 -0.5 -0.5,  -0.5 -0.5 -0.5,  -0.5 0.5 -0.5,  0.5 0.5 -0.5
    </stream>
    <stream semantic="normal" components="3">
      1 0 0,  1 0 0,  1 0 0,  1 0 0
      -1 0 0,  -1 0 0,  -1 0 0,  -1 0 0
      0 1 0,  0 1 0,  0 1 0,  0 1 0
      0 -1 0,  0 -1 0,  0 -1 0,  0 -1 0
      0 0 1,  0 0 1,  0 0 1,  0 0 1
      0 0 -1,  0 0 -1,  0 0 -1,  0 0 -1
    </stream>
    <stream semantic="texcoord0" components="2">
      0 1,  1 1,  1 0,  0 0
      0 1,  1 1,  1 0,  0 0
      0 1,  1 1,  1 0,  0 0
      0 1,  1 1,  1 0,  0 0
      0 1,  1 1,  1 0,  0 0
      0 1,  1 1,  1 0,  0 0
    </stream>
    <group material="surface">
      0 1 2 0 2 3 4 5 6 4 6 7
      8 9 10 8 10 11 12 13 14 12 14 15
      16 17 18 16 18 19 20 21 22 20 22 23
    </group>
  </geometry>
  <light id="lamp" type="point" color1="255 255 255 255" color2="40 40 40 255"
         color3="255 255 255 255" intensity="1"/>
  <camera id="eye" fov="0.9" aspect="1" znear="0.5" zfar="50" look="0 -0.5 1"/>
  <visual_scene id="main" name="main">
    <node id="eye" name="eye" position="0 1.5 -3">
      <instance_camera url="#eye"/>
    </node>
    <node id="lamp" name="lamp" position="-2 3 -4">
      <instance_light url="#lamp"/>
    </node>
    <node id="box" name="box" euler="0 30 0" scale="1.2 1.2 1.2">
      <instance_geometry url="#cube"><bind_material material="#box"/></instance_geometry>
    </node>
  </visual_scene>
</bdae>
)";

// Light is worked out per vertex, and the w of the light position selects the kind: with w = 1 the
// vector runs from the vertex to the light, with w = 0 the position drops out and the light is a
// plain direction. Faces turned away are clamped to 0.
const char* const kVertexShader = R"(
attribute vec4 Position;
attribute vec3 Normal;
attribute vec2 TexCoord0;
uniform mat4 WorldViewProjectionMatrix;
uniform vec4 Light0PositionOS;
varying vec2 uv;
varying float lit;
void main() {
    vec3 toLight = Light0PositionOS.xyz - Position.xyz * Light0PositionOS.w;
    lit = max(dot(normalize(Normal), normalize(toLight)), 0.0);
    uv = TexCoord0;
    gl_Position = WorldViewProjectionMatrix * Position;
}
)";

// A quarter of the colour is kept without light, so dark faces still show the checker; a fully lit
// face under white light reaches 0.25 + 0.75 = 1. The two VERTIX_ALPHA names are not defined in
// this text, so they must be supplied before it is compiled.
const char* const kFragmentShader = R"(
precision mediump float;
uniform sampler2D DiffuseMap;
uniform vec4 Tint;
uniform vec4 Light0DiffuseColor;
varying vec2 uv;
varying float lit;
VERTIX_ALPHA_REF_UNIFORM
void main() {
    vec4 color = texture2D(DiffuseMap, uv) * Tint;
    color.rgb *= vec3(0.25) + 0.75 * lit * Light0DiffuseColor.rgb;
    VERTIX_ALPHA_TEST(color.a)
    gl_FragColor = color;
}
)";

class ColladaSceneGL : public test::SceneFileGLFixture {
protected:
    ColladaSceneGL() : SceneFileGLFixture("vertix-collada-scene") {}

    void SetUp() override {
        SceneFileGLFixture::SetUp();
        // A fatal failure in the base SetUp returns from that function only, so it has to be asked
        // for here before anything uses the fixture.
        if (HasFatalFailure()) {
            return;
        }
        kqtools::ShaderPakWriter shaders;
        shaders.addSource("GLSL/lit_textured.vert", kVertexShader);
        shaders.addSource("GLSL/lit_textured.frag", kFragmentShader);
        // The variant has the same name as the effect in kSource, which is how the material's
        // effect and these two shader files come together.
        addShaderVariant(shaders, "lit_textured", "GLSL/lit_textured.vert",
                         "GLSL/lit_textured.frag");
        ASSERT_TRUE(shaders.write(pakRoot_));
        // An 8x8 checker of warm white and blue.
        platform::Image checker;
        checker.width = 8;
        checker.height = 8;
        // Four bytes a pixel, 256 in all, matching the factor of 4 in the index below.
        checker.rgba.resize(8 * 8 * 4);
        for (int y = 0; y < 8; ++y) {
            for (int x = 0; x < 8; ++x) {
                // Halving the coordinates makes squares of 2x2 pixels. Pixel (0,0) gives 0 + 0,
                // even and light; (2,0) gives 1 + 0, odd and dark; (2,2) gives 1 + 1, light again.
                const bool light = ((x / 2) + (y / 2)) % 2 == 0;
                uint8_t* p = &checker.rgba[size_t(y * 8 + x) * 4];
                p[0] = light ? 250 : 40;
                p[1] = light ? 240 : 90;
                p[2] = light ? 220 : 200;
                p[3] = 255;
            }
        }
        ASSERT_TRUE(platform::WritePng(pakRoot_ + "/checker.png", checker));
        // Textures are looked up through the fixture's file system, where the image name
        // "checker.png" of the source has to be found.
        driver->getTextureManager()->setFileSystem(fileSystem_.get());
        std::string error;
        // The parsed scene stays in source_, which the tests copy, change and put back before they
        // write a file.
        ASSERT_TRUE(kqtools::parseBdaeSource(kSource, "lit_cube.xml", source_, &error)) << error;
    }
    void TearDown() override {
        // Scenes go first, then the work still queued for them is run, and only then is the base
        // fixture taken down, so that no queued texture load runs after its end.
        releaseScenes();
        drainLoading();
        SceneFileGLFixture::TearDown();
    }

    // Writes the scene as `name` in the file system's folder.
    void writeFile(const std::string& name, bool zipped, bool compressBlocks) {
        kqtools::BdaeOutputOptions options;
        options.zipped = zipped;
        options.compressBlocks = compressBlocks;
        std::vector<uint8_t> bytes;
        std::string error;
        // Whatever source_ holds at the time of the call is written, so a test that needs two
        // different files assigns source_ before each call.
        ASSERT_TRUE(kqtools::writeBdaeScene(source_, options, bytes, &error)) << error;
        writeSceneFile(name, bytes);
    }

    // Runs what the loading and graphics queues hold (texture loads).
    static void drainLoading() {
        kqf::TaskManager* loading = kqf::TaskManager::GetInstance<RESOURCE_LOADING_TASK>();
        kqf::TaskManager* graphics = kqf::TaskManager::GetInstance<CPU_GRAPHICS_TASK>();
        // A task of one queue may add work to the other, so one pass over both is not enough.
        // Eight rounds let work pass back and forth, and the fixed number keeps the loop bounded.
        // RunOne ends each inner loop once it has nothing left to run.
        for (int round = 0; round < 8; ++round) {
            while (loading->RunOne()) {
            }
            while (graphics->RunOne()) {
            }
        }
    }

    // The scene of `name` drawn through its camera.
    std::vector<uint32_t> draw(const std::string& name) {
        Ref<CRootSceneNode> root = constructSceneFromFile(driver.get(), name.c_str());
        EXPECT_NE(root, nullptr) << logger_->all();
        if (!root) {
            // The failure is already recorded, and the empty result also fails the caller's check
            // of the picture size.
            return {};
        }
        if (!lookThrough(root.get(), "eye")) {
            return {};
        }
        std::vector<uint32_t> pixels;
        // The first frame starts the texture's load; the second shows it.
        for (int frame = 0; frame < 2; ++frame) {
            drawSceneFrame();
            // The load asked for by the frame just drawn is run here on the calling thread, so the
            // next frame does not depend on the timing of a worker.
            drainLoading();
        }
        pixels = screenshot();
        // The current camera belongs to this scene, so the scene manager must let go of it before
        // the root is removed.
        scenes_->setCurrentCamera(nullptr);
        root->removeNow();
        return pixels;
    }

    kqtools::BdaeScene source_;
};

// Checks the built nodes against the numbers in kSource, without drawing: "eye", "lamp" and "box"
// must come in that order.
TEST_F(ColladaSceneGL, TheTreeMatchesTheSource) {
    writeFile("lit_cube.bdae", false, false);
    Ref<CRootSceneNode> root = constructSceneFromFile(driver.get(), "lit_cube.bdae");
    ASSERT_NE(root, nullptr) << logger_->all();
    EXPECT_STREQ(root->getName(), "main");
    std::vector<scene::ISceneNode*> top;
    for (scene::ISceneNode* child : root->getChildren()) {
        top.push_back(child);
    }
    ASSERT_EQ(top.size(), 3u);
    EXPECT_EQ(top[0]->getPosition(), core::vector3df(0, 1.5f, -3));
    EXPECT_EQ(top[1]->getPosition(), core::vector3df(-2, 3, -4));
    EXPECT_EQ(top[2]->getScale(), core::vector3df(1.2f, 1.2f, 1.2f));
    // euler 0 30 0: a turn of 30 degrees about y.
    EXPECT_NEAR(std::fabs(top[2]->getRotation().y), std::sin(15.0 * M_PI / 180.0), 1e-4);

    // The instance is a child of the node that places it, so the position is read from the node
    // and the camera's values from its first child.
    auto* camera = static_cast<CCameraSceneNode*>(top[0]->getFirstChild()->getObjectOfType(
        core::registerTypeName("collada::CCameraSceneNode")));
    ASSERT_NE(camera, nullptr);
    EXPECT_FLOAT_EQ(camera->getFovy(), 0.9f);
    EXPECT_FLOAT_EQ(camera->getZNear(), 0.5f);
    EXPECT_FLOAT_EQ(camera->getZFar(), 50.0f);

    auto* lamp = static_cast<CLightSceneNode*>(top[1]->getFirstChild()->getObjectOfType(
        core::registerTypeName("collada::CLightSceneNode")));
    ASSERT_NE(lamp, nullptr);
    EXPECT_EQ(lamp->getLight()->type, video::ELT_POINT);
    // The second colour of the light record, 40 of 255, arrives as the ambient colour, scaled to
    // the range 0 to 1.
    EXPECT_FLOAT_EQ(lamp->getLight()->ambient.r, 40 / 255.0f);
    EXPECT_EQ(root->findLight("lamp"), lamp);

    scene::ISceneNode* boxChild = top[2]->getFirstChild();
    ASSERT_NE(boxChild, nullptr);
    // The type code is checked first because the static_cast below does not test what it is given.
    ASSERT_EQ(boxChild->getType(), kTypeColladaMesh);
    auto* meshNode = static_cast<CMeshSceneNode*>(boxChild);
    Ref<IColladaMesh> mesh = meshNode->getMesh();
    ASSERT_NE(mesh, nullptr);
    ASSERT_EQ(mesh->getBufferCount(), 1u);
    Ref<video::CMaterial> material = mesh->getMaterial(0);
    ASSERT_NE(material, nullptr) << logger_->all();
    ASSERT_NE(material->getRenderer(), nullptr);
    EXPECT_STREQ(material->getRenderer()->getName(), "lit_textured");
    // The material is registered as "box", its own id, and not as "surface", the slot name used by
    // the geometry's group.
    EXPECT_EQ(root->findMaterial("box"), material.get());
}

TEST_F(ColladaSceneGL, AMaterialOfAnotherFileIsMadeFromThatFileAndShared) {
    // "lib.bdae" holds the image, effect and material; "main.bdae" places two
    // cubes bound to the library's material.
    kqtools::BdaeScene library = source_;
    // What stays in the library is the image, the effect and the material; the other scene gives
    // up just these and keeps the geometry, the nodes, the light and the camera.
    library.geometries.clear();
    library.lights.clear();
    library.cameras.clear();
    library.visualScenes.clear();
    kqtools::BdaeScene main = source_;
    main.images.clear();
    main.effects.clear();
    main.materials.clear();
    // Index 2 is the node "box", the third one in the source.
    kqtools::BdaeNode& box = main.visualScenes[0].nodes[2];
    box.instances[0].materials[0].file = "lib.bdae";
    // With -1 the binding names no material in its own file, leaving the library's file name to
    // lead to it.
    box.instances[0].materials[0].index = -1;
    // Copied after the binding was changed, so the second cube refers to the library as well.
    kqtools::BdaeNode second = box;
    second.id = "box2";
    second.position = {0, 0, 3};
    // Adding a node may move the vector's contents, so the reference named box must not be used
    // after this line.
    main.visualScenes[0].nodes.push_back(second);
    source_ = library;
    writeFile("lib.bdae", false, false);
    source_ = main;
    writeFile("main.bdae", false, false);

    Ref<CRootSceneNode> root = constructSceneFromFile(driver.get(), "main.bdae");
    ASSERT_NE(root, nullptr) << logger_->all();
    std::vector<Ref<video::CMaterial>> materials;
    for (scene::ISceneNode* node : root->getChildren()) {
        scene::ISceneNode* child = node->getFirstChild();
        // The nodes of the camera and the light have children of other types, and this test leaves
        // them out.
        if (child != nullptr && child->getType() == kTypeColladaMesh) {
            materials.push_back(static_cast<CMeshSceneNode*>(child)->getMesh()->getMaterial(0));
        }
    }
    ASSERT_EQ(materials.size(), 2u);
    ASSERT_NE(materials[0], nullptr) << logger_->all();
    ASSERT_NE(materials[0]->getRenderer(), nullptr);
    EXPECT_STREQ(materials[0]->getRenderer()->getName(), "lit_textured");
    // The same object is expected, not an equal one: two bindings to one material in another file
    // lead to a single creation.
    EXPECT_EQ(materials[1], materials[0]);
    EXPECT_EQ(root->findMaterial("box"), materials[0].get());
}

// A material whose effect lies in another file. Loading links the two with a
// 32-bit offset, which cannot reach the other file's image when the images
// lie more than 2 GiB apart (usual under AddressSanitizer): the material
// finds its effect by name then. Both ways it gets the effect's renderer,
// never the pink fallback.
TEST_F(ColladaSceneGL, AMaterialTakesItsEffectFromAnotherFileLinkedOrNot) {
    kqtools::BdaeScene effects = source_;
    effects.materials.clear();
    effects.geometries.clear();
    effects.lights.clear();
    effects.cameras.clear();
    effects.visualScenes.clear();
    kqtools::BdaeScene main = source_;
    main.images.clear();
    main.effects.clear();
    ASSERT_EQ(main.materials.size(), 1u);
    main.materials[0].fileName = "fx.bdae";
    // The effect is given by file name alone, with no index into this file's effects, which are
    // gone.
    main.materials[0].effectIndex = -1;
    source_ = effects;
    writeFile("fx.bdae", false, false);
    source_ = main;
    writeFile("main.bdae", false, false);

    // The first pass uses the record as loading left it, and the second forces the search by name
    // whatever the distance between the two files in memory.
    for (const bool dropLink : {false, true}) {
        SCOPED_TRACE(dropLink ? "no link stored" : "as loaded");
        CColladaDatabase db("main.bdae");
        ASSERT_TRUE(db.isLoaded()) << logger_->all();
        uint8_t* record = db.findMaterial("box");
        ASSERT_NE(record, nullptr);
        if (dropLink) {
            const int32_t none = 0;
            // The link is cleared in the loaded record, after loading has set it and before
            // construction reads it. memcpy is used because the record is a plain byte array with
            // no promise of alignment.
            std::memcpy(record + kMaterialEffect, &none, sizeof none);
        }
        Ref<CRootSceneNode> root = constructScene(db, driver.get(), 0);
        ASSERT_NE(root, nullptr) << logger_->all();
        Ref<video::CMaterial> material;
        for (scene::ISceneNode* node : root->getChildren()) {
            scene::ISceneNode* child = node->getFirstChild();
            if (child != nullptr && child->getType() == kTypeColladaMesh) {
                // This file places one cube, so at most one child matches and the loop leaves its
                // material here.
                material = static_cast<CMeshSceneNode*>(child)->getMesh()->getMaterial(0);
            }
        }
        ASSERT_NE(material, nullptr) << logger_->all();
        ASSERT_NE(material->getRenderer(), nullptr);
        EXPECT_STREQ(material->getRenderer()->getName(), "lit_textured") << logger_->all();
    }
}

TEST_F(ColladaSceneGL, TexturesFirstFillsTheCallersSlotsOrReleasesItsOwn) {
    writeFile("lit_cube.bdae", false, false);
    CColladaDatabase db("lit_cube.bdae");
    ASSERT_TRUE(db.isLoaded()) << logger_->all();
    ASSERT_EQ(db.getImageCount(), 1);
    // One slot for each image of the file: the count is asserted above because construction writes
    // through the bare pointer.
    std::vector<Ref<video::ITexture>> slots(1);
    Ref<CRootSceneNode> root =
        constructScene(db, driver.get(), kConstructTexturesFirst, slots.data());
    ASSERT_NE(root, nullptr);
    ASSERT_NE(slots[0], nullptr);
    // The caller's slot keeps the image's texture.
    const std::string name = slots[0]->getName();
    // Only the end of the name is compared, as a folder may stand before it.
    EXPECT_EQ(name.substr(name.size() - std::string("checker.png").size()), "checker.png");
    // No slots are given this time, so the textures have no place on the caller's side and the
    // scene must still be built.
    Ref<CRootSceneNode> again = constructScene(db, driver.get(), kConstructTexturesFirst);
    EXPECT_NE(again, nullptr);
}

TEST_F(ColladaSceneGL, TheLitTexturedCubeSeenThroughTheFilesCamera) {
    struct Variant {
        const char* name;
        bool zipped;
        bool compressBlocks;
    };
    // All four combinations of the two options are drawn, each from a file name of its own, so no
    // variant can be served from an earlier one's file.
    const Variant variants[] = {
        {"plain.bdae", false, false},
        {"plain_packed.bdae", false, true},
        {"zipped.bdae", true, false},
        {"zipped_packed.bdae", true, true},
    };
    std::vector<uint32_t> first;
    for (const Variant& v : variants) {
        SCOPED_TRACE(v.name);
        writeFile(v.name, v.zipped, v.compressBlocks);
        const std::vector<uint32_t> pixels = draw(v.name);
        ASSERT_EQ(pixels.size(), size_t(kSize) * kSize);
        // The plain, unpacked file is drawn first and becomes the picture that the others are held
        // to.
        if (first.empty()) {
            first = pixels;
            continue;
        }
        int differing = 0;
        for (size_t i = 0; i < pixels.size(); ++i) {
            differing += pixels[i] != first[i] ? 1 : 0;
        }
        // No difference at all is accepted: the way a file is stored must not change a single
        // pixel. Counting first gives one number in the report instead of two whole pictures.
        EXPECT_EQ(differing, 0);
    }
    // Only the first picture goes to the golden comparison, since the loop has held the others to
    // it. The last argument is a fiftieth of the picture, 2 percent of its pixels.
    video::test::ExpectLikeGolden(kDataFolder + "/" + kGolden, first, kSize, kSize,
                                  kSize * kSize / 50);
}

}  // namespace
}  // namespace vertix::collada
