// A character of exchangeable parts (legs, torso, hat) written into a scene
// file, built by scene construction on a real OpenGL ES 3.0 context and drawn
// through the file's camera; then the legs are switched and the hat put on
// through the node's module attributes and it is drawn again. Both frames
// side by side are compared with a golden strip (VERTIX_WRITE_GOLDEN=1
// writes the golden picture anew), whether the parts are skinned on the
// processor or in a skinning shader. Parts dressed alike draw as one
// buffer with the pixels they have apart, and the warm-up prepares every
// material a part could show.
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
#include "vertix/collada/collada_skinned_mesh.h"
#include "vertix/collada/scene_construction.h"
#include "vertix/io/attributes.h"

namespace vertix::collada {
namespace {

using video::test::kSize;

const std::string kModularDataFolder = VERTIX_COLLADA_TEST_DATA;

// Legs (short and long), a torso and a hat, stacked along y; the hero node's
// instance is turned into the modular mesh's in code. The long legs carry
// two more vertices in a triangle without area, which draws nothing.
const std::string kModularSource = std::string(R"(<?xml version="1.0"?>
<bdae up_axis="y">
)") + test::kFlatEffectSource + test::skinningEffectSource(2) +
                                   test::skinningEffectSource(1) +
                                   R"(  <material id="cloth" effect="#flat">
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
      -0.2 -1.2 0,  0.2 -1.2 0,  -0.2 -0.2 0,  0.2 -0.2 0,  -0.2 -0.2 0,  0.2 -0.2 0
    </stream>
    <group material="surface">0 2 1 1 2 3 4 5 4</group>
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
)" + test::kEyeSceneOpening +
                                   R"(    <node id="spine" name="spine" scope_id="spine"/>
    <node id="hero" name="hero">
      <instance_camera url="#eye"/>
    </node>
  </visual_scene>
</bdae>
)";

const char* const kModularVertexShader = R"(
attribute vec4 Position;
uniform mat4 WorldViewProjectionMatrix;
void main() {
    gl_Position = WorldViewProjectionMatrix * Position;
}
)";

const char* const kModularFragmentShader = R"(
precision mediump float;
uniform vec4 Tint;
VERTIX_ALPHA_REF_UNIFORM
void main() {
    vec4 color = Tint;
    VERTIX_ALPHA_TEST(color.a)
    gl_FragColor = color;
}
)";

// Skins the positions with the joint matrices (indexes clamped to the
// array).
const char* const kModularSkinningVertexShader = R"(
attribute vec4 Position;
attribute vec4 Skin_Weights;
attribute vec4 Skin_Indices;
uniform mat4 WorldViewProjectionMatrix;
uniform mat4 BoneMatrices[JOINTS];
uniform vec4 WeightMask;
void main() {
    vec4 weights = Skin_Weights * WeightMask;
    vec4 position = vec4(0.0);
    for (int i = 0; i < 4; ++i) {
        int j = int(min(Skin_Indices[i], float(JOINTS - 1)));
        position += weights[i] * (BoneMatrices[j] * vec4(Position.xyz, 1.0));
    }
    gl_Position = WorldViewProjectionMatrix * vec4(position.xyz, 1.0);
}
)";

// A factory whose modular meshes keep skinned output storage of their own.
class CModularGLOutputFactory : public CColladaFactory {
public:
    using CColladaFactory::isSharingProcessBuffer;
    bool isSharingProcessBuffer(CColladaDatabase&, const SModularMeshData*) override {
        return false;
    }
};

class ModularMeshGL : public test::SceneFileGLFixture {
protected:
    ModularMeshGL() : SceneFileGLFixture("vertix-collada-modular") {}

    void SetUp() override {
        SceneFileGLFixture::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        kqtools::ShaderPakWriter shaders;
        addFlatShader(shaders, kModularVertexShader, kModularFragmentShader);
        addSkinningShaders(shaders, kModularSkinningVertexShader);
        ASSERT_TRUE(shaders.write(pakRoot_));
        kqtools::BdaeScene source;
        std::string error;
        ASSERT_TRUE(kqtools::parseBdaeSource(kModularSource, "hero.xml", source, &error)) << error;

        // Every part is bound to the one joint, which stays in place.
        for (const char* part : {"shortLegs", "longLegs", "body", "cap"}) {
            kqtools::BdaeSkin skin;
            skin.name = std::string(part) + "Skin";
            skin.source = part;
            skin.joints = {"spine"};
            skin.inverseBindMatrices = {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};
            skin.influencesPerVertex = 1;
            const size_t vertices = std::string(part) == "longLegs" ? 6 : 4;
            skin.vertices.assign(vertices, kqtools::BdaeSkinVertex{{0, 0, 0, 0}, {1, 0, 0, 0}});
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
        // The same character drawn through skinning shaders whose joint
        // arrays hold two joints, or one.
        for (const char* effect : {"skin2", "skin1"}) {
            useEffect(source, effect);
            bytes.clear();
            ASSERT_TRUE(kqtools::writeBdaeScene(source, {}, bytes, &error)) << error;
            writeSceneFile(std::string("hero_") + effect + ".bdae", bytes);
        }
    }

    // The character of `file` (built with `factory`, the default when
    // null) before and after switching parts, as a strip of two frames.
    std::vector<uint32_t> drawSwitchStrip(const char* file, uint32_t groupFlags,
                                          CColladaFactory* factory = nullptr) {
        std::vector<uint32_t> strip(size_t(2) * kSize * kSize);
        Ref<CRootSceneNode> root = constructSceneFromFile(driver.get(), file, factory);
        EXPECT_NE(root, nullptr) << logger_->all();
        Ref<scene::ISceneNode> node =
            root != nullptr ? scene::findNodeByType(root.get(), kTypeColladaModularSkinnedMesh)
                            : nullptr;
        EXPECT_NE(node, nullptr) << logger_->all();
        if (node == nullptr || !lookThrough(root.get(), "eye")) {
            return strip;
        }
        auto* hero = static_cast<CModularSkinnedMeshSceneNode*>(node.get());
        CColladaModularSkinnedMesh* mesh = hero->getModularMesh();
        drawLinkingFrame();
        drawInto(strip, 0);
        EXPECT_EQ(mesh->getBufferCount(), 2u);
        for (uint32_t g = 0; g < mesh->getBufferCount(); ++g) {
            EXPECT_EQ(mesh->getGroupFlags(g), groupFlags) << "group " << g;
        }
        // Storage of its own is skinned once per animation step, with no
        // work at the draws; lent storage is skinned at each draw.
        const bool own = groupFlags == kModularGroupProcessor && factory != nullptr;
        EXPECT_EQ((mesh->getSkinFlags() & CColladaModularSkinnedMesh::kOwnOutput) != 0, own);
        EXPECT_EQ(mesh->getBufferBits(), own ? 3u : 0u);

        Ref<io::CAttributes> attributes(new io::CAttributes());
        hero->serializeAttributes(attributes.get(), nullptr);
        const char* const legs[] = {"shortLegsSkin", "longLegsSkin", "not used (-1)", nullptr};
        const char* const hat[] = {"capSkin", "not used (-1)", nullptr};
        attributes->setEnum("legs", "shortLegsSkin", legs);
        attributes->setEnum("hat", "capSkin", hat);
        hero->deserializeAttributes(attributes.get(), nullptr);
        EXPECT_EQ(mesh->getBufferCount(), 3u);
        drawInto(strip, 1);
        EXPECT_EQ(mesh->getGroupFlags(2), groupFlags);

        scenes_->setCurrentCamera(nullptr);
        root->removeNow();
        return strip;
    }

    // Draws a frame into place `frame` of a strip of two.
    void drawInto(std::vector<uint32_t>& strip, int frame) {
        drawSceneFrame();
        putFrame(strip, 2, frame, screenshot());
    }
};

TEST_F(ModularMeshGL, SwitchingPartsRedrawsTheCharacter) {
    // Each part skinned on the processor into storage the driver lends for
    // each draw, into storage of the mesh's own, and in a skinning shader:
    // the same pictures.
    CModularGLOutputFactory ownOutput;
    const struct {
        const char* what;
        const char* file;
        uint32_t flags;
        CColladaFactory* factory;
    } cases[] = {
        {"processor, lent storage", "hero.bdae", kModularGroupProcessor, nullptr},
        {"processor, own storage", "hero.bdae", kModularGroupProcessor, &ownOutput},
        {"skinning shader", "hero_skin2.bdae", kModularGroupShader, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<uint32_t> strip = drawSwitchStrip(c.file, c.flags, c.factory);
        video::test::ExpectLikeGolden(kModularDataFolder + "/modular_hero_strip.png", strip,
                                      2 * kSize, kSize, 2 * kSize * kSize / 50);
    }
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

// Parts dressed alike share one buffer, drawn with the same pixels and one
// draw fewer. The joint is moved away from its bind pose, so every part
// must be skinned with its own joint: through the processor, or through
// one joint palette in the shader (the torso's joint after the legs' one).
TEST_F(ModularMeshGL, PartsWithOneMaterialDrawAsOneBufferWithTheSamePixels) {
    const struct {
        const char* file;
        uint32_t flags;
        // Joint array of the skinning shader (0: none).
        uint32_t budget;
        uint32_t mergedBuffers;
    } cases[] = {
        {"hero.bdae", kModularGroupProcessor, ~0u, 1},
        {"hero_skin2.bdae", kModularGroupShader, 2, 1},
        // Two joints do not fit an array of one: two groups.
        {"hero_skin1.bdae", kModularGroupShader, 1, 2},
    };
    std::vector<uint32_t> reference;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        Ref<CRootSceneNode> root = constructSceneFromFile(driver.get(), c.file);
        ASSERT_NE(root, nullptr) << logger_->all();
        Ref<scene::ISceneNode> node =
            scene::findNodeByType(root.get(), kTypeColladaModularSkinnedMesh);
        ASSERT_NE(node, nullptr) << logger_->all();
        CColladaModularSkinnedMesh* mesh =
            static_cast<CModularSkinnedMeshSceneNode*>(node.get())->getModularMesh();
        Ref<scene::ISceneNode> spine = scene::findNodeByScopeID(root.get(), "spine");
        ASSERT_NE(spine, nullptr);
        spine->setPosition(core::vector3df(0.3f, 0.2f, 0.0f));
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
        ASSERT_EQ(mesh->getBufferCount(), c.mergedBuffers);
        EXPECT_FALSE(mesh->getCombinedBufferKey().empty());
        EXPECT_EQ(mergedDraws + 2 - c.mergedBuffers, apartDraws);
        EXPECT_GT(mergedDraws, 0u);
        EXPECT_EQ(mesh->getGroupFlags(0), c.flags);
        EXPECT_EQ(mesh->getGroupJointBudget(0), c.budget);
        if (c.flags == kModularGroupProcessor) {
            // The flat shader reads positions only: nothing is static, and
            // the storage lent for the draw has gone back.
            for (const video::SVertexStream& stream : *mesh->getBuffer(0)->streams) {
                EXPECT_EQ(stream.buffer, nullptr) << int(stream.attribute);
            }
        }
        if (c.flags == kModularGroupShader && c.mergedBuffers == 1) {
            EXPECT_EQ(mesh->getGroupUsedJoints(0), 2u);
            EXPECT_EQ(mesh->getMemberJointBase(0, 1), 1u);
            // The torso's joint indices point after the legs' joint, and
            // its joint matrix goes to that place of the palette.
            const video::CVertexStreams& streams = *mesh->getBuffer(0)->streams;
            const uint8_t joints = streams.findStream(video::EVA_SKIN_INDICES);
            ASSERT_NE(joints, 255);
            const video::SVertexStream& stream = streams.getStream(joints);
            const auto* bytes = static_cast<const uint8_t*>(stream.buffer->getClientData());
            ASSERT_NE(bytes, nullptr);
            const uint32_t torso = mesh->getMemberVertexBase(0, 1);
            EXPECT_EQ(torso, 6u);
            EXPECT_EQ(bytes[stream.offset + (torso - 1) * stream.stride], 0);
            EXPECT_EQ(bytes[stream.offset + torso * stream.stride], 1);
            auto* part = static_cast<CColladaSkinnedMesh*>(
                mesh->getVariantMesh(1)->cast(core::registerTypeName("CColladaSkinnedMesh")));
            ASSERT_NE(part, nullptr);
            EXPECT_EQ(part->getJointOffset(0), 1);
            EXPECT_EQ(part->getInfluenceOverride(0), 1);
        }
        for (size_t i = 0; i < size_t(kSize) * kSize * 2; i += 2 * kSize) {
            ASSERT_EQ(std::vector<uint32_t>(merged.begin() + i, merged.begin() + i + kSize),
                      std::vector<uint32_t>(apart.begin() + i, apart.begin() + i + kSize))
                << "row " << i / (2 * kSize);
        }
        // Every way of skinning draws the character where the processor
        // draws it, and the character is there, not only the background.
        if (reference.empty()) {
            reference = merged;
            size_t drawn = 0;
            for (size_t i = 0; i < size_t(kSize) * kSize * 2; i += 2 * kSize) {
                for (int x = 0; x < kSize; ++x) {
                    drawn += merged[i + size_t(x)] != merged[0] ? 1 : 0;
                }
            }
            EXPECT_GT(drawn, size_t(kSize));
        } else {
            EXPECT_EQ(merged, reference);
        }

        scenes_->setCurrentCamera(nullptr);
        root->removeNow();
    }
}

TEST_F(ModularMeshGL, CharactersWithTheSamePartsShareTheCombinedBuffers) {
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
    // One index buffer for both; each character has its own description,
    // whose skinned streams point at the storage of its own draws.
    EXPECT_EQ(a->getBuffer(0)->indexBuffer, b->getBuffer(0)->indexBuffer);
    EXPECT_NE(a->getBuffer(0)->streams, b->getBuffer(0)->streams);
    EXPECT_EQ(a->getBuffer(0)->indexCount, 15u);
    EXPECT_EQ(a->getGroupFlags(0), kModularGroupProcessor);
    EXPECT_EQ(a->getMemberVertexBase(0, 1), 6u);

    // Another selection gets its own entry and leaves the first one's.
    b->selectVariant(0, 0, true);
    EXPECT_NE(b->getCombinedBufferKey(), key);
    EXPECT_EQ(CModularBufferCache::instance().getUseCount(key), 1u);
    first = nullptr;
    second = nullptr;
    EXPECT_EQ(CModularBufferCache::instance().getUseCount(key), 0u);
}

// Two characters wearing one material: a skinning shader's joint palette is
// written right before each character's draw, so both draw where the
// processor draws them, each with its own joint.
TEST_F(ModularMeshGL, CharactersSharingAMaterialDrawWithTheirOwnJoints) {
    std::vector<uint32_t> reference;
    for (const char* file : {"hero.bdae", "hero_skin2.bdae"}) {
        SCOPED_TRACE(file);
        std::vector<Ref<CRootSceneNode>> roots;
        Ref<video::CMaterial> cloth;
        Ref<video::CMaterialVertexAttributeMap> clothMap;
        for (float x : {0.35f, -0.35f}) {
            Ref<CRootSceneNode> root = constructSceneFromFile(driver.get(), file);
            ASSERT_NE(root, nullptr) << logger_->all();
            Ref<scene::ISceneNode> spine = scene::findNodeByScopeID(root.get(), "spine");
            ASSERT_NE(spine, nullptr);
            spine->setPosition(core::vector3df(x, 0.0f, 0.0f));
            Ref<scene::ISceneNode> node =
                scene::findNodeByType(root.get(), kTypeColladaModularSkinnedMesh);
            ASSERT_NE(node, nullptr);
            CColladaModularSkinnedMesh* mesh =
                static_cast<CModularSkinnedMeshSceneNode*>(node.get())->getModularMesh();
            // Both characters wear the first one's cloth on legs and torso.
            if (cloth == nullptr) {
                cloth = mesh->getVariantMesh(0)->getMaterial(0);
                clothMap = mesh->getVariantMesh(0)->getVertexAttributeMap(0);
            }
            for (uint32_t part : {0u, 1u}) {
                mesh->getVariantMesh(part)->setMaterial(0, cloth, clothMap);
            }
            mesh->setMergeBuffers(false);
            mesh->setMergeBuffers(true);
            ASSERT_TRUE(lookThrough(root.get(), "eye"));
            roots.push_back(root);
        }
        drawLinkingFrame();
        std::vector<uint32_t> strip(size_t(2) * kSize * kSize);
        drawInto(strip, 0);
        drawInto(strip, 0);
        for (const Ref<CRootSceneNode>& root : roots) {
            Ref<scene::ISceneNode> node =
                scene::findNodeByType(root.get(), kTypeColladaModularSkinnedMesh);
            CColladaModularSkinnedMesh* mesh =
                static_cast<CModularSkinnedMeshSceneNode*>(node.get())->getModularMesh();
            ASSERT_EQ(mesh->getBufferCount(), 1u);
            EXPECT_EQ(mesh->getGroupFlags(0), std::string(file) == "hero.bdae"
                                                  ? kModularGroupProcessor
                                                  : kModularGroupShader);
        }
        if (reference.empty()) {
            reference = strip;
        } else {
            EXPECT_EQ(strip, reference);
        }
        scenes_->setCurrentCamera(nullptr);
        for (const Ref<CRootSceneNode>& root : roots) {
            root->removeNow();
        }
    }
}

// The warm-up draws a zero-filled buffer for every material any variant of
// a module could show, sized for the largest buffer of that material, and
// changes nothing on the screen.
TEST_F(ModularMeshGL, WarmUpPreparesEveryMaterialAPartCouldShow) {
    Ref<CRootSceneNode> root = constructSceneFromFile(driver.get(), "hero.bdae");
    ASSERT_NE(root, nullptr) << logger_->all();
    Ref<scene::ISceneNode> node = scene::findNodeByType(root.get(), kTypeColladaModularSkinnedMesh);
    ASSERT_NE(node, nullptr) << logger_->all();
    auto* hero = static_cast<CModularSkinnedMeshSceneNode*>(node.get());
    CColladaModularSkinnedMesh* mesh = hero->getModularMesh();
    ASSERT_TRUE(lookThrough(root.get(), "eye"));
    drawLinkingFrame();
    std::vector<uint32_t> before(size_t(2) * kSize * kSize);
    std::vector<uint32_t> after(size_t(2) * kSize * kSize);
    drawInto(before, 0);

    // Both legs wear cloth: one entry, the long legs' 6 vertices and 9
    // indices.
    const std::vector<CColladaModularSkinnedMesh::SVariantMaterial> legs =
        mesh->collectVariantMaterials(0);
    ASSERT_EQ(legs.size(), 1u);
    EXPECT_EQ(legs[0].vertexCount, 6u);
    EXPECT_EQ(legs[0].indexCount, 9u);
    EXPECT_EQ(mesh->getWarmUpBuffer(0), nullptr);

    // Queued once, the warm-up is drawn with the next frame.
    EXPECT_TRUE(hero->registerForWarmUp());
    drawInto(after, 0);
    Ref<scene::CMeshBuffer> legsWarmUp = mesh->getWarmUpBuffer(0);
    ASSERT_NE(legsWarmUp, nullptr);
    EXPECT_EQ(legsWarmUp->vertexCount, 6u);
    EXPECT_EQ(legsWarmUp->indexCount, 9u);
    ASSERT_NE(mesh->getWarmUpBuffer(1), nullptr);
    EXPECT_EQ(mesh->getWarmUpBuffer(1)->vertexCount, 4u);
    // The hat is not shown: its buffer waits until it is.
    EXPECT_EQ(mesh->getWarmUpBuffer(2), nullptr);
    mesh->selectVariant(2, 0, true);
    ASSERT_NE(mesh->getWarmUpBuffer(2), nullptr);
    EXPECT_EQ(mesh->getWarmUpBuffer(2)->indexCount, 3u);
    mesh->selectVariant(2, -1, true);
    // Switching the legs keeps the one cloth buffer.
    mesh->selectVariant(0, 0, true);
    EXPECT_EQ(mesh->getWarmUpBuffer(0), legsWarmUp);
    mesh->selectVariant(0, 1, true);

    drawInto(after, 0);
    EXPECT_EQ(after, before);

    scenes_->setCurrentCamera(nullptr);
    root->removeNow();
}

}  // namespace
}  // namespace vertix::collada
