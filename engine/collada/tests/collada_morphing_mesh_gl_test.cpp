// A morph (a base quad and two targets, one taller, one wider) written into
// a scene file, built through the default factory on a real OpenGL ES 3.0
// context and drawn through the file's camera at three sets of weights; the
// three frames side by side are compared with a golden strip.
// VERTIX_WRITE_GOLDEN=1 writes the golden picture anew.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "kqtools/bdae_scene.h"
#include "kqtools/bdae_source.h"
#include "scene_gl_fixture.h"
#include "scene_gl_support.h"
#include "shader_pak/shader_pak_writer.h"
#include "vertix/collada/collada_camera_scene_node.h"
#include "vertix/collada/collada_factory.h"
#include "vertix/collada/collada_morphing_mesh.h"
#include "vertix/collada/scene_construction.h"
#include "vertix/core/type_registry.h"

namespace vertix::collada {
namespace {

using video::test::kSize;

const std::string kMorphDataFolder = VERTIX_COLLADA_TEST_DATA;

// The quad's node instance is turned into the morph controller's in code.
const std::string kMorphSource = std::string(R"(<?xml version="1.0"?>
<bdae up_axis="y">
)") + test::kFlatEffectSource + R"(  <material id="quad" effect="#flat">
    <param name="Tint" type="colorf">0.3 0.8 0.5 1</param>
  </material>
  <geometry id="base">
    <stream semantic="position" components="3">
      -0.5 -0.5 0,  0.5 -0.5 0,  -0.5 0.5 0,  0.5 0.5 0
    </stream>
    <stream semantic="normal" components="3">
      0 0 -1,  0 0 -1,  0 0 -1,  0 0 -1
    </stream>
    <group material="surface">0 2 1 1 2 3</group>
  </geometry>
  <geometry id="tall">
    <stream semantic="position" components="3">
      -0.25 -0.5 0,  0.25 -0.5 0,  -0.25 1.5 0,  0.25 1.5 0
    </stream>
    <stream semantic="normal" components="3">
      0 0 -1,  0 0 -1,  0 0 -1,  0 0 -1
    </stream>
    <group material="surface">0 2 1 1 2 3</group>
  </geometry>
  <geometry id="wide">
    <stream semantic="position" components="3">
      -1.5 -0.25 0,  1.5 -0.25 0,  -1.5 0.25 0,  1.5 0.25 0
    </stream>
    <stream semantic="normal" components="3">
      0.8 0 -0.6,  0.8 0 -0.6,  0.8 0 -0.6,  0.8 0 -0.6
    </stream>
    <group material="surface">0 2 1 1 2 3</group>
  </geometry>
)" + test::kEyeSceneOpening + R"(    <node id="morph" name="morph">
      <instance_geometry url="#base"><bind_material material="#quad"/></instance_geometry>
    </node>
  </visual_scene>
</bdae>
)";

const char* const kMorphVertexShader = R"(
attribute vec4 Position;
attribute vec3 Normal;
uniform mat4 WorldViewProjectionMatrix;
varying float lit;
void main() {
    lit = clamp(abs(Normal.z), 0.0, 1.0);
    gl_Position = WorldViewProjectionMatrix * Position;
}
)";

const std::string kMorphFragmentShader = test::litTintFragmentShader("0.3 + 0.7 * lit");

class MorphingMeshGL : public test::SceneFileGLFixture {
protected:
    MorphingMeshGL() : SceneFileGLFixture("vertix-collada-morph") {}

    void SetUp() override {
        SceneFileGLFixture::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        kqtools::ShaderPakWriter shaders;
        addFlatShader(shaders, kMorphVertexShader, kMorphFragmentShader);
        ASSERT_TRUE(shaders.write(pakRoot_));
        kqtools::BdaeScene source;
        std::string error;
        ASSERT_TRUE(kqtools::parseBdaeSource(kMorphSource, "morph.xml", source, &error)) << error;
        kqtools::BdaeMorph morph;
        morph.name = "quadMorph";
        morph.source = "base";
        morph.method = 0;
        morph.targets = {1, 2};
        morph.weights = {0, 0};
        ASSERT_EQ(source.geometries.at(1).name, "tall");
        ASSERT_EQ(source.geometries.at(2).name, "wide");
        source.morphs.push_back(morph);
        kqtools::BdaeInstance& instance = source.visualScenes.at(0).nodes.at(1).instances.at(0);
        instance.kind = kqtools::BdaeInstanceKind::Controller;
        instance.target = "quadMorph";
        std::vector<uint8_t> bytes;
        ASSERT_TRUE(kqtools::writeBdaeScene(source, {}, bytes, &error)) << error;
        writeSceneFile("morph.bdae", bytes);
    }
};

// Keeps the blended streams in storage the driver makes for each mesh
// instead of storage lent for each draw.
class CUnsharedProcessBufferFactory : public CColladaFactory {
public:
    bool isSharingProcessBuffer(CColladaDatabase&, const SControllerRecord*) override {
        return false;
    }
};

class MorphingMeshGLStorage : public MorphingMeshGL, public ::testing::WithParamInterface<bool> {};

TEST_P(MorphingMeshGLStorage, TheQuadTakesTheShapeOfItsWeights) {
    const bool shared = GetParam();
    CUnsharedProcessBufferFactory unshared;
    Ref<CRootSceneNode> root =
        constructSceneFromFile(driver.get(), "morph.bdae", shared ? nullptr : &unshared);
    ASSERT_NE(root, nullptr) << logger_->all();
    scene::IMesh* found = root->findMorph("quadMorph");
    ASSERT_NE(found, nullptr) << logger_->all();
    auto* mesh = static_cast<CColladaMorphingMesh*>(
        asColladaMesh(found)->cast(core::registerTypeName("CColladaMorphingMesh")));
    ASSERT_NE(mesh, nullptr);
    // Storage of its own needs no work per draw; lent storage does.
    EXPECT_EQ(mesh->getBufferBits() & 1u, shared ? 0u : 1u);
    ASSERT_TRUE(lookThrough(root.get(), "eye"));

    // The base alone, all the tall target, and half tall half wide.
    const float weights[3][2] = {{0, 0}, {1, 0}, {0.5f, 0.5f}};
    std::vector<uint32_t> strip(size_t(3) * kSize * kSize);
    std::vector<std::vector<uint32_t>> frames;
    const size_t pool = driver->getClientBufferPoolSize();
    for (int frame = 0; frame < 3; ++frame) {
        mesh->setWeight(1, weights[frame][0]);
        mesh->setWeight(2, weights[frame][1]);
        drawSceneFrame();
        frames.push_back(screenshot());
        putFrame(strip, 3, frame, frames.back());
        // Lent storage went back after the draw.
        EXPECT_EQ(mesh->getBufferBits() & 1u, shared ? 0u : 1u);
    }
    if (shared) {
        EXPECT_EQ(driver->getClientBufferPoolSize(), std::max<size_t>(pool, 1));
    }
    // Every weight set draws another shape.
    EXPECT_NE(frames[0], frames[1]);
    EXPECT_NE(frames[1], frames[2]);
    EXPECT_NE(frames[0], frames[2]);
    scenes_->setCurrentCamera(nullptr);
    video::test::ExpectLikeGolden(kMorphDataFolder + "/morph_quad_strip.png", strip, 3 * kSize,
                                  kSize, 3 * kSize * kSize / 50);
    root->removeNow();
}

INSTANTIATE_TEST_SUITE_P(Storage, MorphingMeshGLStorage, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "LentPerDraw" : "MadeByTheDriver";
                         });

}  // namespace
}  // namespace vertix::collada
