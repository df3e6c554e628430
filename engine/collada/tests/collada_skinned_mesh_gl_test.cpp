// A skinned bar (hip and knee joints) written into a scene file, built
// through the default factory on a real OpenGL ES 3.0 context and drawn
// through the file's camera at 0, 250 and 500 ms while the knee turns a
// quarter about the view axis: the three frames side by side are compared
// with a golden strip. VERTIX_WRITE_GOLDEN=1 writes the golden picture anew.
// The same bar drawn through a skinning shader (joint matrices handed to the
// shader) gives the processor's pixels; a shader whose joint array is too
// small for the skin leaves the skinning to the processor. Processor
// vertices kept in the driver's stream cache draw what vertices skinned into
// a buffer lent per draw do, and a joint no node binds stays in its bind
// pose through the shader as on the processor.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "kqtools/bdae_scene.h"
#include "kqtools/bdae_source.h"
#include "scene_gl_fixture.h"
#include "scene_gl_support.h"
#include "shader_pak/shader_pak_writer.h"
#include "skinned_bar_scene.h"
#include "vertix/collada/collada_camera_scene_node.h"
#include "vertix/collada/collada_factory.h"
#include "vertix/collada/collada_skin_technique.h"
#include "vertix/collada/collada_skinned_mesh.h"
#include "vertix/collada/scene_construction.h"

namespace vertix::collada {
namespace {

using video::test::kSize;

const std::string kSkinDataFolder = VERTIX_COLLADA_TEST_DATA;

// The skinned bar drawn through the effect "flat" or, with its material
// turned to them, through the skinning effects "skin2" and "skin1" (joint
// arrays of 2 and of 1).
const std::string kSkinEffects = test::skinningEffectSource(2) + test::skinningEffectSource(1);

// Skins with the joint matrices (indexes clamped to the array, so that a
// too small array reads identities only).
const char* const kSkinningVertexShader = R"(
attribute vec4 Position;
attribute vec3 Normal;
attribute vec4 Skin_Weights;
attribute vec4 Skin_Indices;
uniform mat4 WorldViewProjectionMatrix;
uniform mat4 BoneMatrices[JOINTS];
uniform vec4 WeightMask;
varying float lit;
void main() {
    vec4 weights = Skin_Weights * WeightMask;
    vec4 position = vec4(0.0);
    vec3 normal = vec3(0.0);
    for (int i = 0; i < 4; ++i) {
        int j = int(min(Skin_Indices[i], float(JOINTS - 1)));
        position += weights[i] * (BoneMatrices[j] * vec4(Position.xyz, 1.0));
        normal += weights[i] * (mat3(BoneMatrices[j]) * Normal);
    }
    lit = abs(normalize(normal).z);
    gl_Position = WorldViewProjectionMatrix * vec4(position.xyz, 1.0);
}
)";

class SkinnedMeshGL : public test::SceneFileGLFixture {
protected:
    SkinnedMeshGL() : SceneFileGLFixture("vertix-collada-skin") {}

    void SetUp() override {
        SceneFileGLFixture::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        kqtools::ShaderPakWriter shaders;
        addFlatShader(shaders, test::kBarVertexShader, test::kBarFragmentShader);
        addSkinningShaders(shaders, kSkinningVertexShader);
        ASSERT_TRUE(shaders.write(pakRoot_));
        std::string error;
        ASSERT_TRUE(
            kqtools::parseBdaeSource(test::skinnedBarSource("1 0.8 0.3 1", kSkinEffects.c_str()),
                                     "skin.xml", source_, &error))
            << error;
        kqtools::BdaeInstance& instance = test::addBarSkin(source_);

        ASSERT_NO_FATAL_FAILURE(writeScene("skin.bdae"));
        // The bar's material drawn through either skinning shader.
        for (const char* effect : {"skin2", "skin1"}) {
            useEffect(source_, effect);
            ASSERT_NO_FATAL_FAILURE(writeScene(std::string(effect) + ".bdae"));
        }

        // The knee's node named "elbow": no node binds the skin's knee joint.
        std::string& kneeScope = source_.visualScenes.at(0).nodes.at(1).children.at(0).scopeId;
        ASSERT_EQ(kneeScope, "knee");
        kneeScope = "elbow";
        useEffect(source_, "flat");
        ASSERT_NO_FATAL_FAILURE(writeScene("unbound.bdae"));
        useEffect(source_, "skin2");
        ASSERT_NO_FATAL_FAILURE(writeScene("unbound2.bdae"));
        kneeScope = "knee";

        // The same bar in two groups, the lower half (vertices 0-3) and the
        // upper half (2-5): the second group's skin records start at vertex 2.
        kqtools::BdaeGeometry& bar = source_.geometries.at(0);
        ASSERT_EQ(bar.groups.size(), 1u);
        kqtools::BdaePrimitiveGroup upper = bar.groups[0];
        bar.groups[0].indices = {0, 2, 1, 1, 2, 3};
        upper.indices = {2, 4, 3, 3, 4, 5};
        bar.groups.push_back(upper);
        source_.skins.at(0).bufferRanges = {{0, 4}, {2, 4}};
        std::vector<kqtools::BdaeBoundMaterial>& bound = instance.materials;
        ASSERT_EQ(bound.size(), 1u);
        bound.push_back(bound[0]);
        useEffect(source_, "flat");
        ASSERT_NO_FATAL_FAILURE(writeScene("split.bdae"));
        useEffect(source_, "skin2");
        ASSERT_NO_FATAL_FAILURE(writeScene("split2.bdae"));
    }

    void writeScene(const std::string& name) {
        std::string error;
        std::vector<uint8_t> bytes;
        ASSERT_TRUE(kqtools::writeBdaeScene(source_, {}, bytes, &error)) << error;
        writeSceneFile(name, bytes);
    }

    // The scene file drawn at 0, 250 and 500 ms while the knee turns a
    // quarter about z: three frames side by side, a strip 3 * kSize wide.
    // `processor` tells whether the bar's buffer was skinned on the
    // processor; `boxes` gets the skinned world box of each frame.
    // `factory` builds the scene (the default factory when null).
    std::vector<uint32_t> drawStrip(const char* file, bool* processor,
                                    std::vector<core::aabbox3df>* boxes,
                                    CColladaFactory* factory = nullptr) {
        std::vector<uint32_t> strip(size_t(3) * kSize * kSize);
        Ref<CRootSceneNode> root = constructSceneFromFile(driver.get(), file, factory);
        EXPECT_NE(root, nullptr) << logger_->all();
        if (root == nullptr) {
            return strip;
        }
        Ref<scene::ISceneNode> knee = scene::findNodeByScopeID(root.get(), "knee");
        Ref<scene::ISceneNode> skinned = scene::findNodeByType(root.get(), kTypeColladaSkinnedMesh);
        EXPECT_NE(knee, nullptr);
        EXPECT_NE(skinned, nullptr) << logger_->all();
        if (knee == nullptr || skinned == nullptr) {
            return strip;
        }
        auto* mesh = static_cast<CColladaSkinnedMesh*>(
            asColladaMesh(static_cast<CMeshSceneNode*>(skinned.get())->getMesh().get())
                ->cast(core::registerTypeName("CColladaSkinnedMesh")));
        EXPECT_NE(mesh, nullptr);
        if (!lookThrough(root.get(), "eye")) {
            return strip;
        }
        // The skinning technique is chosen once the shader is linked.
        drawLinkingFrame();
        const int times[] = {0, 250, 500};
        for (int frame = 0; frame < 3; ++frame) {
            const float angle = static_cast<float>(times[frame]) / 500.0f * float(M_PI) / 2.0f;
            knee->setRotation(scene::eulerToQuaternion(core::vector3df(0, 0, angle)));
            drawSceneFrame(frame == 0 ? 0.0f : 250.0f);
            putFrame(strip, 3, frame, screenshot());
            if (boxes != nullptr) {
                boxes->push_back(skinned->getWorldBoundingBox());
            }
        }
        if (mesh != nullptr && processor != nullptr) {
            // True when any buffer was skinned on the processor.
            *processor = false;
            for (uint32_t i = 0; i < mesh->getBufferCount(); ++i) {
                *processor = *processor || mesh->getTechnique(i) == nullptr ||
                             mesh->getTechnique(i)->needsProcessor();
            }
        }
        if (mesh != nullptr) {
            bufferCount_ = mesh->getBufferCount();
            bufferBits_ = mesh->getBufferBits();
        }
        scenes_->setCurrentCamera(nullptr);
        root->removeNow();
        return strip;
    }

    std::vector<uint32_t> drawTwoCopies(const char* file);
    std::vector<uint32_t> drawTurnedHip(const char* file, bool* processor);

    static std::vector<uint32_t> frameOf(const std::vector<uint32_t>& strip, int frame) {
        std::vector<uint32_t> pixels;
        for (int y = 0; y < kSize; ++y) {
            const auto row = strip.begin() + (size_t(y) * 3 * kSize + size_t(frame) * kSize);
            pixels.insert(pixels.end(), row, row + kSize);
        }
        return pixels;
    }

    // Pixels whose channels differ by more than `tolerance` anywhere.
    static size_t countDifferentPixels(const std::vector<uint32_t>& a,
                                       const std::vector<uint32_t>& b, int tolerance) {
        size_t different = 0;
        for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
            for (int shift = 0; shift < 32; shift += 8) {
                const int ca = static_cast<int>((a[i] >> shift) & 0xFF);
                const int cb = static_cast<int>((b[i] >> shift) & 0xFF);
                if (std::abs(ca - cb) > tolerance) {
                    ++different;
                    break;
                }
            }
        }
        return different + (a.size() > b.size() ? a.size() - b.size() : b.size() - a.size());
    }

    kqtools::BdaeScene source_;
    uint32_t bufferCount_ = 0;
    uint64_t bufferBits_ = 0;
    bool usedShader_ = false;
};

// A factory whose skins keep their processor-skinned vertices from draw to
// draw (the processing buffer not shared).
class CKeptVerticesFactory : public CColladaFactory {
public:
    using CColladaFactory::isSharingProcessBuffer;
    bool isSharingProcessBuffer(CColladaDatabase&, const SControllerRecord*) override {
        return false;
    }
};

TEST_F(SkinnedMeshGL, ARotatingKneeBendsTheBarFrameByFrame) {
    bool processor = false;
    std::vector<core::aabbox3df> boxes;
    const std::vector<uint32_t> strip = drawStrip("skin.bdae", &processor, &boxes);
    EXPECT_TRUE(processor);
    ASSERT_EQ(boxes.size(), 3u);
    // The box follows the knee: straight up first, bent towards -x last.
    EXPECT_NEAR(boxes[0].maxEdge.y, 1.0f, 1e-4f);
    EXPECT_NEAR(boxes[0].minEdge.x, -0.25f, 1e-4f);
    EXPECT_NEAR(boxes[2].minEdge.x, -1.0f, 1e-4f);
    EXPECT_NEAR(boxes[2].maxEdge.y, 0.25f, 1e-4f);
    video::test::ExpectLikeGolden(kSkinDataFolder + "/skinned_bar_strip.png", strip, 3 * kSize,
                                  kSize, 3 * kSize * kSize / 50);
}

// Processor vertices kept in the driver's stream cache, skinned as the bar
// is registered and drawn without per-draw work, give the same strip as
// vertices skinned into a buffer lent for each draw.
TEST_F(SkinnedMeshGL, VerticesKeptFromDrawToDrawBendTheBarAlike) {
    bool processor = false;
    const std::vector<uint32_t> lent = drawStrip("skin.bdae", &processor, nullptr);
    EXPECT_TRUE(processor);
    EXPECT_EQ(bufferBits_ & 1u, 0u);
    CKeptVerticesFactory factory;
    const std::vector<uint32_t> kept = drawStrip("skin.bdae", &processor, nullptr, &factory);
    EXPECT_TRUE(processor);
    EXPECT_EQ(bufferBits_ & 1u, 1u) << "the kept vertices ask for work at each draw";
    EXPECT_EQ(countDifferentPixels(lent, kept, 2), size_t(0));
    video::test::ExpectLikeGolden(kSkinDataFolder + "/skinned_bar_strip.png", kept, 3 * kSize,
                                  kSize, 3 * kSize * kSize / 50);
}

TEST_F(SkinnedMeshGL, TheSkinningShaderDrawsWhatTheProcessorDraws) {
    bool processor = true;
    const std::vector<uint32_t> software = drawStrip("skin.bdae", &processor, nullptr);
    EXPECT_TRUE(processor);
    // A joint array of 2 covers both joints: the shader skins the bar.
    const std::vector<uint32_t> hardware = drawStrip("skin2.bdae", &processor, nullptr);
    EXPECT_FALSE(processor) << logger_->all();
    // A joint array of 1 is too small for 2 joints: the processor skins it
    // and the shader is handed identities.
    const std::vector<uint32_t> fallback = drawStrip("skin1.bdae", &processor, nullptr);
    EXPECT_TRUE(processor);

    // The bent frames differ from the straight one, so a strip that ignored
    // the joints could not pass.
    ASSERT_GT(countDifferentPixels(frameOf(software, 0), frameOf(software, 2), 8), size_t(kSize));
    const size_t allowed = software.size() / 100;
    EXPECT_LE(countDifferentPixels(software, hardware, 8), allowed);
    EXPECT_LE(countDifferentPixels(software, fallback, 8), allowed);
}

TEST_F(SkinnedMeshGL, TwoGroupsAreSkinnedFromTheirOwnSkinRecords) {
    bool processor = false;
    const std::vector<uint32_t> whole = drawStrip("skin.bdae", &processor, nullptr);
    const std::vector<uint32_t> software = drawStrip("split.bdae", &processor, nullptr);
    EXPECT_EQ(bufferCount_, 2u);
    EXPECT_TRUE(processor);
    const std::vector<uint32_t> hardware = drawStrip("split2.bdae", &processor, nullptr);
    EXPECT_EQ(bufferCount_, 2u);
    EXPECT_FALSE(processor) << logger_->all();

    // The upper group read from vertex 0's records would stay with the hip
    // while the knee turns: both ways must draw the bar bent as one piece.
    ASSERT_GT(countDifferentPixels(frameOf(whole, 0), frameOf(whole, 2), 8), size_t(kSize));
    const size_t allowed = whole.size() / 100;
    EXPECT_LE(countDifferentPixels(whole, software, 8), allowed);
    EXPECT_LE(countDifferentPixels(whole, hardware, 8), allowed);
}

// One frame with the hip turned a quarter about z.
std::vector<uint32_t> SkinnedMeshGL::drawTurnedHip(const char* file, bool* processor) {
    Ref<CRootSceneNode> root = constructSceneFromFile(driver.get(), file);
    EXPECT_NE(root, nullptr) << logger_->all();
    if (root == nullptr) {
        return {};
    }
    Ref<scene::ISceneNode> hip = scene::findNodeByScopeID(root.get(), "hip");
    Ref<scene::ISceneNode> skinned = scene::findNodeByType(root.get(), kTypeColladaSkinnedMesh);
    EXPECT_NE(hip, nullptr);
    EXPECT_NE(skinned, nullptr);
    if (hip == nullptr || skinned == nullptr || !lookThrough(root.get(), "eye")) {
        return {};
    }
    drawLinkingFrame();
    hip->setRotation(scene::eulerToQuaternion(core::vector3df(0, 0, float(M_PI) / 2.0f)));
    drawSceneFrame(16.0f);
    std::vector<uint32_t> pixels = screenshot();
    IColladaMesh* mesh =
        asColladaMesh(static_cast<CMeshSceneNode*>(skinned.get())->getMesh().get());
    auto* skin = mesh != nullptr ? static_cast<CColladaSkinnedMesh*>(
                                       mesh->cast(core::registerTypeName("CColladaSkinnedMesh")))
                                 : nullptr;
    EXPECT_NE(skin, nullptr);
    *processor = skin == nullptr || skin->getTechnique(0) == nullptr ||
                 skin->getTechnique(0)->needsProcessor();
    scenes_->setCurrentCamera(nullptr);
    root->removeNow();
    return pixels;
}

// A joint no node binds skins with the identity on both paths: with the
// hip turned, the knee's rows stay where the file has them, which the shader
// draws as the processor does.
TEST_F(SkinnedMeshGL, AnUnboundJointKeepsItsRowsInTheBindPoseOnBothPaths) {
    bool processor = false;
    const std::vector<uint32_t> bound = drawTurnedHip("skin.bdae", &processor);
    const std::vector<uint32_t> software = drawTurnedHip("unbound.bdae", &processor);
    EXPECT_TRUE(processor);
    const std::vector<uint32_t> hardware = drawTurnedHip("unbound2.bdae", &processor);
    EXPECT_FALSE(processor) << logger_->all();
    ASSERT_EQ(software.size(), size_t(kSize) * kSize);
    ASSERT_EQ(hardware.size(), software.size());
    // With its knee bound the whole bar turns with the hip: the unbound
    // knee's rows must not.
    ASSERT_GT(countDifferentPixels(bound, software, 8), size_t(kSize));
    EXPECT_LE(countDifferentPixels(software, hardware, 8), software.size() / 100);
}

// Two copies of one scene file side by side, the second moved 1.5 along x
// with its knee bent a quarter, the first straight: one frame.
std::vector<uint32_t> SkinnedMeshGL::drawTwoCopies(const char* file) {
    Ref<CRootSceneNode> straight = constructSceneFromFile(driver.get(), file);
    Ref<CRootSceneNode> bent = constructSceneFromFile(driver.get(), file);
    EXPECT_NE(straight, nullptr) << logger_->all();
    EXPECT_NE(bent, nullptr) << logger_->all();
    if (straight == nullptr || bent == nullptr) {
        return {};
    }
    Ref<scene::ISceneNode> knee = scene::findNodeByScopeID(bent.get(), "knee");
    scene::ISceneNode* eye = straight->findCamera("eye");
    EXPECT_NE(knee, nullptr);
    EXPECT_NE(eye, nullptr);
    if (knee == nullptr || eye == nullptr) {
        return {};
    }
    // The bent copy draws with the straight copy's material.
    auto skinnedMesh = [](CRootSceneNode* root) -> CColladaSkinnedMesh* {
        Ref<scene::ISceneNode> node = scene::findNodeByType(root, kTypeColladaSkinnedMesh);
        IColladaMesh* mesh =
            node != nullptr
                ? asColladaMesh(static_cast<CMeshSceneNode*>(node.get())->getMesh().get())
                : nullptr;
        return mesh != nullptr ? static_cast<CColladaSkinnedMesh*>(
                                     mesh->cast(core::registerTypeName("CColladaSkinnedMesh")))
                               : nullptr;
    };
    CColladaSkinnedMesh* first = skinnedMesh(straight.get());
    CColladaSkinnedMesh* second = skinnedMesh(bent.get());
    EXPECT_NE(first, nullptr);
    EXPECT_NE(second, nullptr);
    if (first == nullptr || second == nullptr) {
        return {};
    }
    second->setMaterial(0, first->getMaterial(0), first->getVertexAttributeMap(0));
    bent->setPosition(core::vector3df(1.5f, 0, 0));
    knee->setRotation(scene::eulerToQuaternion(core::vector3df(0, 0, float(M_PI) / 2.0f)));
    scenes_->getRootSceneNode()->addChild(straight.get());
    scenes_->getRootSceneNode()->addChild(bent.get());
    scenes_->setCurrentCamera(static_cast<scene::ICameraSceneNode*>(eye));
    std::vector<uint32_t> pixels;
    // The first frame links the shaders; the second is drawn as chosen.
    for (int frame = 0; frame < 2; ++frame) {
        drawSceneFrame(frame == 0 ? 0.0f : 16.0f);
        pixels = screenshot();
    }
    usedShader_ = first->getTechnique(0) != nullptr && !first->getTechnique(0)->needsProcessor() &&
                  second->getTechnique(0) != nullptr && !second->getTechnique(0)->needsProcessor();
    scenes_->setCurrentCamera(nullptr);
    straight->removeNow();
    bent->removeNow();
    return pixels;
}

TEST_F(SkinnedMeshGL, MeshesSharingAMaterialEachDrawWithTheirOwnJoints) {
    const std::vector<uint32_t> processor = drawTwoCopies("skin.bdae");
    EXPECT_FALSE(usedShader_);
    const std::vector<uint32_t> shader = drawTwoCopies("skin2.bdae");
    EXPECT_TRUE(usedShader_);
    ASSERT_EQ(processor.size(), size_t(kSize) * kSize);
    ASSERT_EQ(shader.size(), processor.size());
    // The shader draws each copy with its own joint matrices, written right
    // before its draw: not with the pose of whichever copy was updated last.
    EXPECT_LE(countDifferentPixels(processor, shader, 8), processor.size() / 100);
}

}  // namespace
}  // namespace vertix::collada
