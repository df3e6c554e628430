// A character of exchangeable parts (legs, torso, hat) written into a scene
// file, built by scene construction on a real OpenGL ES 3.0 context and drawn
// through the file's camera; then the legs are switched and the hat put on
// through the node's module attributes and it is drawn again. Both frames
// side by side are compared with a golden strip (VERTIX_WRITE_GOLDEN=1
// writes the golden picture anew).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kqtools/bdae_modular.h"
#include "kqtools/bdae_scene.h"
#include "kqtools/bdae_source.h"
#include "scene_gl_fixture.h"
#include "scene_gl_support.h"
#include "shader_pak/shader_pak_writer.h"
#include "vertix/collada/collada_camera_scene_node.h"
#include "vertix/collada/collada_modular_skinned_mesh.h"
#include "vertix/collada/scene_construction.h"
#include "vertix/io/attributes.h"

namespace vertix::collada {
namespace {

using video::test::kSize;

const std::string kDataFolder = VERTIX_COLLADA_TEST_DATA;

// Legs (short and long), a torso and a hat, stacked along y; the hero node's
// instance is turned into the modular mesh's in code.
const char* const kSource = R"(<?xml version="1.0"?>
<bdae up_axis="y">
  <effect id="flat">
    <programmable>
      <param name="Tint" type="colorf">1 1 1 1</param>
      <technique name="main">
        <pass>
          <vertex shader="flat"/>
          <fragment shader="flat">
            <bind shader_parameter="Tint" parameter="Tint"/>
          </fragment>
        </pass>
      </technique>
    </programmable>
  </effect>
  <material id="cloth" effect="#flat">
    <param name="Tint" type="colorf">0.2 0.4 1 1</param>
  </material>
  <material id="skin" effect="#flat">
    <param name="Tint" type="colorf">1 0.8 0.3 1</param>
  </material>
  <material id="felt" effect="#flat">
    <param name="Tint" type="colorf">0.9 0.1 0.1 1</param>
  </material>
  <geometry id="shortLegs">
    <stream semantic="position" components="3">
      -0.3 -0.6 0,  0.3 -0.6 0,  -0.3 -0.2 0,  0.3 -0.2 0
    </stream>
    <group material="surface">0 2 1 1 2 3</group>
  </geometry>
  <geometry id="longLegs">
    <stream semantic="position" components="3">
      -0.2 -1.2 0,  0.2 -1.2 0,  -0.2 -0.2 0,  0.2 -0.2 0
    </stream>
    <group material="surface">0 2 1 1 2 3</group>
  </geometry>
  <geometry id="body">
    <stream semantic="position" components="3">
      -0.4 -0.2 0,  0.4 -0.2 0,  -0.4 0.6 0,  0.4 0.6 0
    </stream>
    <group material="surface">0 2 1 1 2 3</group>
  </geometry>
  <geometry id="cap">
    <stream semantic="position" components="3">
      -0.5 0.6 0,  0.5 0.6 0,  0 1.2 0,  0 1.2 0
    </stream>
    <group material="surface">0 2 1</group>
  </geometry>
  <camera id="eye" fov="1.2" aspect="1" znear="0.5" zfar="50" look="0 0 1"/>
  <visual_scene id="main" name="main">
    <node id="eye" name="eye" position="0 0 -3">
      <instance_camera url="#eye"/>
    </node>
    <node id="spine" name="spine" scope_id="spine"/>
    <node id="hero" name="hero">
      <instance_camera url="#eye"/>
    </node>
  </visual_scene>
</bdae>
)";

const char* const kVertexShader = R"(
attribute vec4 Position;
uniform mat4 WorldViewProjectionMatrix;
void main() {
    gl_Position = WorldViewProjectionMatrix * Position;
}
)";

const char* const kFragmentShader = R"(
precision mediump float;
uniform vec4 Tint;
VERTIX_ALPHA_REF_UNIFORM
void main() {
    vec4 color = Tint;
    VERTIX_ALPHA_TEST(color.a)
    gl_FragColor = color;
}
)";

class ModularMeshGL : public test::SceneFileGLFixture {
protected:
    ModularMeshGL() : SceneFileGLFixture("vertix-collada-modular") {}

    void SetUp() override {
        SceneFileGLFixture::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        kqtools::ShaderPakWriter shaders;
        addFlatShader(shaders, kVertexShader, kFragmentShader);
        ASSERT_TRUE(shaders.write(pakRoot_));
        kqtools::BdaeScene source;
        std::string error;
        ASSERT_TRUE(kqtools::parseBdaeSource(kSource, "hero.xml", source, &error)) << error;

        // Every part is bound to the one joint, which stays in place.
        for (const char* part : {"shortLegs", "longLegs", "body", "cap"}) {
            kqtools::BdaeSkin skin;
            skin.name = std::string(part) + "Skin";
            skin.source = part;
            skin.joints = {"spine"};
            skin.inverseBindMatrices = {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};
            skin.influencesPerVertex = 1;
            skin.vertices.assign(4, kqtools::BdaeSkinVertex{{0, 0, 0, 0}, {1, 0, 0, 0}});
            source.skins.push_back(skin);
        }
        auto part = [&](const std::string& skin, const std::string& material) {
            kqtools::BdaeModuleVariant v;
            v.controller = skin + "Skin";
            kqtools::BdaeBoundMaterial bound;
            bound.material = material;
            for (size_t i = 0; i < source.materials.size(); ++i) {
                if (source.materials[i].id == material) {
                    bound.index = static_cast<int32_t>(i);
                }
            }
            v.materials = {bound};
            return v;
        };
        kqtools::BdaeModularMesh hero;
        hero.id = "hero";
        hero.modules = {
            {"legs", "longLegsSkin", {part("shortLegs", "cloth"), part("longLegs", "cloth")}},
            {"torso", "bodySkin", {part("body", "skin")}},
            {"hat", "", {part("cap", "felt")}}};
        source.modularMeshes = {hero};
        kqtools::BdaeInstance& instance = source.visualScenes.at(0).nodes.at(2).instances.at(0);
        instance = kqtools::BdaeInstance{};
        instance.kind = kqtools::BdaeInstanceKind::ModularSkinnedMesh;
        instance.target = "hero";

        std::vector<uint8_t> bytes;
        ASSERT_TRUE(kqtools::writeBdaeScene(source, {}, bytes, &error)) << error;
        writeSceneFile("hero.bdae", bytes);
    }

    // Draws a frame into place `frame` of a strip of two.
    void drawInto(std::vector<uint32_t>& strip, int frame) {
        drawSceneFrame();
        putFrame(strip, 2, frame, screenshot());
    }
};

TEST_F(ModularMeshGL, SwitchingPartsRedrawsTheCharacter) {
    Ref<CRootSceneNode> root = constructSceneFromFile(driver.get(), "hero.bdae");
    ASSERT_NE(root, nullptr) << logger_->all();
    Ref<scene::ISceneNode> node = scene::findNodeByType(root.get(), kTypeColladaModularSkinnedMesh);
    ASSERT_NE(node, nullptr) << logger_->all();
    auto* hero = static_cast<CModularSkinnedMeshSceneNode*>(node.get());
    ASSERT_TRUE(lookThrough(root.get(), "eye"));
    drawLinkingFrame();

    std::vector<uint32_t> strip(size_t(2) * kSize * kSize);
    drawInto(strip, 0);
    EXPECT_EQ(hero->getModularMesh()->getBufferCount(), 2u);

    Ref<io::CAttributes> attributes(new io::CAttributes());
    hero->serializeAttributes(attributes.get(), nullptr);
    const char* const legs[] = {"shortLegsSkin", "longLegsSkin", "not used (-1)", nullptr};
    const char* const hat[] = {"capSkin", "not used (-1)", nullptr};
    attributes->setEnum("legs", "shortLegsSkin", legs);
    attributes->setEnum("hat", "capSkin", hat);
    hero->deserializeAttributes(attributes.get(), nullptr);
    EXPECT_EQ(hero->getModularMesh()->getBufferCount(), 3u);
    drawInto(strip, 1);

    scenes_->setCurrentCamera(nullptr);
    root->removeNow();
    video::test::ExpectLikeGolden(kDataFolder + "/modular_hero_strip.png", strip, 2 * kSize, kSize,
                                  2 * kSize * kSize / 50);
}

// Gives the torso the legs' material, so both parts can share a buffer.
void dressTorsoLikeLegs(CColladaModularSkinnedMesh* mesh) {
    ISkinnedMesh* legs = mesh->getVariantMesh(0);
    ISkinnedMesh* torso = mesh->getVariantMesh(1);
    ASSERT_NE(legs, nullptr);
    ASSERT_NE(torso, nullptr);
    torso->setMaterial(0, legs->getMaterial(0), legs->getVertexAttributeMap(0));
    // Grouping happens at the rebuild.
    mesh->setMergeBuffers(false);
    mesh->setMergeBuffers(true);
}

TEST_F(ModularMeshGL, PartsWithOneMaterialDrawAsOneBufferWithTheSamePixels) {
    Ref<CRootSceneNode> root = constructSceneFromFile(driver.get(), "hero.bdae");
    ASSERT_NE(root, nullptr) << logger_->all();
    Ref<scene::ISceneNode> node = scene::findNodeByType(root.get(), kTypeColladaModularSkinnedMesh);
    ASSERT_NE(node, nullptr) << logger_->all();
    CColladaModularSkinnedMesh* mesh =
        static_cast<CModularSkinnedMeshSceneNode*>(node.get())->getModularMesh();
    ASSERT_TRUE(lookThrough(root.get(), "eye"));
    dressTorsoLikeLegs(mesh);

    // 3D draw calls of one frame, from the driver's running counters.
    auto drawFrameCounting = [&](std::vector<uint32_t>& strip) {
        auto draws = [&] {
            return driver->getFrameCounter(video::IVideoDriver::EFC_DRAW_3D_A) +
                   driver->getFrameCounter(video::IVideoDriver::EFC_DRAW_3D_B);
        };
        const uint32_t before = draws();
        drawInto(strip, 0);
        return draws() - before;
    };
    std::vector<uint32_t> apart(size_t(2) * kSize * kSize);
    std::vector<uint32_t> merged(size_t(2) * kSize * kSize);
    mesh->setMergeBuffers(false);
    drawInto(apart, 0);  // links the shaders and rebuilds
    const uint32_t apartDraws = drawFrameCounting(apart);
    EXPECT_EQ(mesh->getBufferCount(), 2u);
    EXPECT_TRUE(mesh->getCombinedBufferKey().empty());

    mesh->setMergeBuffers(true);
    drawInto(merged, 0);
    const uint32_t mergedDraws = drawFrameCounting(merged);
    EXPECT_EQ(mesh->getBufferCount(), 1u);
    EXPECT_FALSE(mesh->getCombinedBufferKey().empty());
    EXPECT_EQ(mergedDraws + 1, apartDraws);
    EXPECT_GT(mergedDraws, 0u);
    for (size_t i = 0; i < size_t(kSize) * kSize * 2; i += 2 * kSize) {
        ASSERT_EQ(std::vector<uint32_t>(merged.begin() + i, merged.begin() + i + kSize),
                  std::vector<uint32_t>(apart.begin() + i, apart.begin() + i + kSize))
            << "row " << i / (2 * kSize);
    }
    // The character is there, not only the background.
    size_t drawn = 0;
    for (size_t i = 0; i < size_t(kSize) * kSize * 2; i += 2 * kSize) {
        for (int x = 0; x < kSize; ++x) {
            drawn += merged[i + size_t(x)] != merged[0] ? 1 : 0;
        }
    }
    EXPECT_GT(drawn, size_t(kSize));

    scenes_->setCurrentCamera(nullptr);
    root->removeNow();
}

TEST_F(ModularMeshGL, CharactersWithTheSamePartsShareTheCombinedIndexData) {
    Ref<CRootSceneNode> first = constructSceneFromFile(driver.get(), "hero.bdae");
    Ref<CRootSceneNode> second = constructSceneFromFile(driver.get(), "hero.bdae");
    ASSERT_NE(first, nullptr) << logger_->all();
    ASSERT_NE(second, nullptr) << logger_->all();
    auto modular = [](CRootSceneNode* root) {
        Ref<scene::ISceneNode> node = scene::findNodeByType(root, kTypeColladaModularSkinnedMesh);
        return node != nullptr
                   ? static_cast<CModularSkinnedMeshSceneNode*>(node.get())->getModularMesh()
                   : nullptr;
    };
    CColladaModularSkinnedMesh* a = modular(first.get());
    CColladaModularSkinnedMesh* b = modular(second.get());
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    dressTorsoLikeLegs(a);
    dressTorsoLikeLegs(b);
    a->update();
    b->update();
    ASSERT_EQ(a->getBufferCount(), 1u);
    ASSERT_EQ(b->getBufferCount(), 1u);
    ASSERT_EQ(a->getCombinedBufferKey(), b->getCombinedBufferKey());
    const SCombinedBufferKey key = a->getCombinedBufferKey();
    EXPECT_EQ(CModularBufferCache::instance().getUseCount(key), 2u);
    // One index buffer for both; each character skins into its own vertices.
    EXPECT_EQ(a->getBuffer(0)->indexBuffer, b->getBuffer(0)->indexBuffer);
    EXPECT_NE(a->getBuffer(0)->streams->getStream(0).buffer,
              b->getBuffer(0)->streams->getStream(0).buffer);
    EXPECT_EQ(a->getBuffer(0)->indexCount, 12u);
    // The torso's joint indices follow the legs' one joint in the palette.
    const video::CVertexStreams& streams = *a->getBuffer(0)->streams;
    const uint8_t joints = streams.findStream(video::EVA_SKIN_INDICES);
    ASSERT_NE(joints, 255);
    const video::SVertexStream& stream = streams.getStream(joints);
    const auto* bytes = static_cast<const uint8_t*>(stream.buffer->getClientData());
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(bytes[stream.offset + 3u * stream.stride], 0);
    EXPECT_EQ(bytes[stream.offset + 4u * stream.stride], 1);

    // Another selection gets its own entry and leaves the first one's.
    b->selectVariant(0, 0, true);
    EXPECT_NE(b->getCombinedBufferKey(), key);
    EXPECT_EQ(CModularBufferCache::instance().getUseCount(key), 1u);
    first = nullptr;
    second = nullptr;
    EXPECT_EQ(CModularBufferCache::instance().getUseCount(key), 0u);
}

}  // namespace
}  // namespace vertix::collada
