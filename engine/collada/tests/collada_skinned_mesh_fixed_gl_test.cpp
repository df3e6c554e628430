// A skinned quad on a real OpenGL ES 1.1 context, drawn with a fixed-function
// material whose vertex colours come from a "skinned directional" light: the
// processor writes each vertex's light direction in its bind space (turned
// back by its joint) as the colour, and the driver draws that colour as it
// is. The lower half follows an unturned joint, the upper half a joint
// turned half a turn about y, so the same light reads +x below and -x above.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <utility>
#include <vector>

#include "gl_fixed_fixture.h"
#include "kqtools/bdae_geometry.h"
#include "kqtools/bdae_scene_writer.h"
#include "kqtools/bdae_skin.h"
#include "scene_file_fixture.h"
#include "vertix/collada/collada_database.h"
#include "vertix/collada/collada_skin_technique.h"
#include "vertix/collada/collada_skinned_mesh.h"
#include "vertix/scene/empty_scene_node.h"
#include "vertix/video/fixed_gl_shader.h"
#include "vertix/video/gl_programmable_driver.h"
#include "vertix/video/light.h"
#include "vertix/video/material.h"
#include "vertix/video/material_renderer.h"

namespace vertix::collada {
namespace {

using video::test::kSize;

// A joint whose absolute matrix the test sets.
class CPosedJoint : public scene::CEmptySceneNode {
public:
    explicit CPosedJoint(std::string scope) : scene::CEmptySceneNode(0), scope_(std::move(scope)) {}
    const char* getScopeID() const override { return scope_.c_str(); }
    void setAbsolute(const core::matrix4& m) { absoluteTransformation_ = m; }

private:
    std::string scope_;
};

class SkinnedMeshFixedGL : public video::test::GLFixedFixture {
protected:
    void SetUp() override {
        GLFixedFixture::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        fileSystem_ = Ref<test::CMemoryFileSystem>(new test::CMemoryFileSystem());
        files_ = Ref<CBinaryResourceFileManager>(new CBinaryResourceFileManager(nullptr));
        files_->setFileSystem(fileSystem_.get());
    }
    void TearDown() override {
        files_ = nullptr;
        fileSystem_ = nullptr;
        GLFixedFixture::TearDown();
    }

    // The quad over the whole target in four rows (y = -1, -0.2, 0.2, 1):
    // the lower two rows on joint "low", the upper two on joint "high".
    // `right` is its right edge; the file is the scene's quantised variant
    // with `quantized`.
    void writeQuad(float right = 1.0f, bool quantized = false) {
        kqtools::BdaeGeometry quad;
        quad.name = "quad";
        kqtools::BdaeVertexStream positions;
        positions.semantic = 0;
        kqtools::BdaeVertexStream normals;
        normals.semantic = 1;
        for (float y : {-1.0f, -0.2f, 0.2f, 1.0f}) {
            positions.values.insert(positions.values.end(), {-1, y, 0, right, y, 0});
            normals.values.insert(normals.values.end(), {0, 0, 1, 0, 0, 1});
        }
        quad.streams = {positions, normals};
        kqtools::BdaePrimitiveGroup group;
        for (uint16_t row = 0; row < 3; ++row) {
            const uint16_t v = 2 * row;
            group.indices.insert(group.indices.end(),
                                 {v, uint16_t(v + 1), uint16_t(v + 2), uint16_t(v + 1),
                                  uint16_t(v + 3), uint16_t(v + 2)});
        }
        quad.groups = {group};

        kqtools::BdaeSkin skin;
        skin.name = "quadSkin";
        skin.source = "quad";
        skin.joints = {"low", "high"};
        const std::array<float, 16> identity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        skin.inverseBindMatrices = {identity, identity};
        skin.influencesPerVertex = 1;
        const kqtools::BdaeSkinVertex low{{0, 0, 0, 0}, {1, 0, 0, 0}};
        const kqtools::BdaeSkinVertex high{{1, 0, 0, 0}, {1, 0, 0, 0}};
        skin.vertices = {low, low, low, low, high, high, high, high};

        kqtools::BdaeSceneWriter writer;
        std::string error;
        ASSERT_TRUE(kqtools::writeGeometries(writer, {quad}, quantized, &error)) << error;
        ASSERT_TRUE(kqtools::writeSkins(writer, {skin}, &error)) << error;
        std::vector<uint8_t> bytes;
        ASSERT_TRUE(writer.build(bytes, &error)) << error;
        fileSystem_->add("quad.bdae", bytes);
    }

    // Draws the mesh's buffer 0 with the material and the mesh's map.
    void drawBuffer(CColladaSkinnedMesh& mesh, Ref<video::CMaterial>& material) {
        Ref<scene::CMeshBuffer> buffer = mesh.getBuffer(0);
        ASSERT_NE(buffer, nullptr);
        Ref<video::CMaterialVertexAttributeMap> map = mesh.getVertexAttributeMap(0);
        ASSERT_TRUE(driver->setMaterial(material, map.get()));
        static_cast<video::IVideoDriver*>(driver.get())
            ->drawPrimitives(buffer->streams.get(), buffer->getPrimitiveStream());
    }

    // Joints "low" and "high" at the given absolute matrices, under a root.
    static Ref<scene::CEmptySceneNode> posedJoints(const core::matrix4& low,
                                                   const core::matrix4& high) {
        Ref<scene::CEmptySceneNode> root(new scene::CEmptySceneNode(0));
        for (const auto& [scope, matrix] : {std::pair{"low", low}, std::pair{"high", high}}) {
            Ref<CPosedJoint> joint(new CPosedJoint(scope));
            joint->setAbsolute(matrix);
            root->addChild(joint.get());
        }
        return root;
    }

    Ref<test::CMemoryFileSystem> fileSystem_;
    Ref<CBinaryResourceFileManager> files_;
};

// Drawn both ways a skinned buffer can be: skinned into a buffer the driver
// lends for the draw (the processing buffer shared, as the default factory
// answers), and into the driver's stream cache kept from draw to draw.
TEST_F(SkinnedMeshFixedGL, TheSkinnedLightVectorReachesThePixels) {
    ASSERT_NO_FATAL_FAILURE(writeQuad());
    CColladaDatabase db("quad.bdae");

    // Unlit, no texture unit: the fragment takes the vertex colour, which
    // colour generation 1 leaves to the mesh. The light is the material's.
    core::matrix4** slot = nullptr;
    core::matrix4 frame;
    frame[8] = 1.0f;  // shining along +x
    frame[10] = 0.0f;
    Ref<video::CLight> light = video::CLight::create(&slot);
    *slot = &frame;
    video::SPixelStateRecord pixels;
    for (video::STexEnvRecord& stage : pixels.texEnv) {
        video::setDefaultTexEnv(stage);
    }
    video::STechnique technique;
    technique.passes.resize(1);
    technique.passes[0].shader = driver->getFixedShaderManager()->getShader(
        nullptr, uint32_t{CSoftwareSkinTechnique::kLightingDirectional} << 28, pixels);
    technique.passes[0].renderState.setCull(false);
    // The light as the material's own parameter, or (without one) the
    // driver's first dynamic light, a global parameter.
    std::vector<video::SShaderParameterDef> definitions(1);
    definitions[0].name = "light_position [0]";
    definitions[0].type = video::ESPT_LIGHT;
    definitions[0].valueType = video::ESPVT_LIGHT;
    definitions[0].arraySize = 1;
    video::STechnique global = technique;
    video::buildPassBindings(technique.passes[0], definitions, driver->getGlobalParameters());
    Ref<video::CMaterialRenderer> renderer(
        new video::CMaterialRenderer({technique}, {video::ESPT_LIGHT}, nullptr));
    renderer->setParameterDefinitions(std::move(definitions));
    Ref<video::CMaterial> own(new video::CMaterial(renderer, 0));
    ASSERT_TRUE(own->setParameter(0, 0, light));
    video::buildPassBindings(global.passes[0], {}, driver->getGlobalParameters());
    ASSERT_FALSE(global.passes[0].bindings.empty());
    Ref<video::CMaterialRenderer> globalRenderer(
        new video::CMaterialRenderer({global}, {}, nullptr));
    globalRenderer->setParameterDefinitions({});
    Ref<video::CMaterial> dynamic(new video::CMaterial(globalRenderer, 0));

    // The upper joint turned half a turn about y: its rows land where they
    // were (mirrored), the light reads -x in their bind space.
    core::matrix4 turned;
    turned[0] = -1.0f;
    turned[10] = -1.0f;
    Ref<scene::CEmptySceneNode> root = posedJoints(core::matrix4(), turned);

    struct SCase {
        bool shares;
        video::CMaterial* material;
        const char* what;
    };
    const SCase cases[] = {{true, own.get(), "lent per draw"},
                           {false, own.get(), "stream cache"},
                           {true, dynamic.get(), "dynamic light"}};
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        const bool shares = c.shares;
        // The light is the driver's first dynamic light: the one the
        // colour generation's "light_position [0]" reads.
        driver->resetDynamicLights();
        driver->addDynamicLight(light.get());
        Ref<video::CMaterial> material(c.material);
        Ref<CColladaSkinnedMesh> mesh(
            new CColladaSkinnedMesh(db, driver.get(), db.findController("quadSkin"), nullptr));
        ASSERT_TRUE(mesh->isValid());
        mesh->setMaterial(0, material, nullptr);
        // ES 1.1 has no stream usage: the cache's buffer is dynamic.
        mesh->prepareBuffers(driver.get(), shares, SBufferCreationParams{shares ? 6u : 3u, 2, 0},
                             SBufferCreationParams{9, 2, 0});
        mesh->setJointRoot(root.get(), false);
        mesh->onAnimate(0.0f);
        mesh->update();
        ASSERT_NE(mesh->getTechnique(0), nullptr);
        ASSERT_TRUE(mesh->getTechnique(0)->needsProcessor());

        driver->setClearColor(video::SColor(0, 0, 0, 255));
        driver->clearBuffers(video::ECB_COLOR | video::ECB_DEPTH);
        const uint32_t registered = mesh->beginBuffer(EBP_REGISTER, driver.get(), 0);
        EXPECT_EQ(registered, shares ? EBB_DRAW : EBB_DRAW_AND_END);
        const bool perDraw = (mesh->getBufferBits() & 1u) == 0;
        EXPECT_EQ(perDraw, shares);
        const bool end =
            perDraw && (mesh->beginBuffer(EBP_DRAW, driver.get(), 0) & EBB_DRAW_AND_END) != 0;
        EXPECT_EQ(end, shares);
        ASSERT_NO_FATAL_FAILURE(drawBuffer(*mesh, material));
        if (end) {
            mesh->endBuffer(driver.get(), 0);
        }

        // 0.5 l + 0.5: (1, 0, 0) below, (-1, 0, 0) above (0xAABBGGRR).
        const uint32_t below = readPixel(kSize / 2, kSize / 8);
        const uint32_t above = readPixel(kSize / 2, kSize - 1 - kSize / 8);
        EXPECT_TRUE(near(below, 0xFF8080FFu, 3)) << std::hex << below;
        EXPECT_TRUE(near(above, 0xFF808000u, 3)) << std::hex << above;
        driver->releaseMaterialBinding();
    }
    driver->resetDynamicLights();
    *slot = nullptr;
}

// ES 1.1 loads the scene's quantised variant: the processor skins the
// decoded positions, so the quad over the left half is drawn where its
// joints took it, over the right half.
TEST_F(SkinnedMeshFixedGL, AQuantizedMeshIsDrawnWhereItsJointsTookIt) {
    ASSERT_NO_FATAL_FAILURE(writeQuad(0.0f, true));
    CColladaDatabase db("quad.bdae");
    video::SPixelStateRecord pixels;
    for (video::STexEnvRecord& stage : pixels.texEnv) {
        video::setDefaultTexEnv(stage);
    }
    video::STechnique technique;
    technique.passes.resize(1);
    technique.passes[0].shader = driver->getFixedShaderManager()->getShader(nullptr, 0, pixels);
    technique.passes[0].renderState.setCull(false);
    video::buildPassBindings(technique.passes[0], {}, driver->getGlobalParameters());
    Ref<video::CMaterialRenderer> renderer(new video::CMaterialRenderer({technique}, {}, nullptr));
    renderer->setParameterDefinitions({});
    Ref<video::CMaterial> material(new video::CMaterial(renderer, 0));

    core::matrix4 moved;
    moved[12] = 1.0f;
    Ref<scene::CEmptySceneNode> root = posedJoints(moved, moved);

    Ref<CColladaSkinnedMesh> mesh(
        new CColladaSkinnedMesh(db, driver.get(), db.findController("quadSkin"), nullptr));
    ASSERT_TRUE(mesh->isValid());
    mesh->setMaterial(0, material, nullptr);
    mesh->prepareBuffers(driver.get(), false, SBufferCreationParams{3, 2, 0},
                         SBufferCreationParams{9, 2, 0});
    mesh->setJointRoot(root.get(), false);
    mesh->onAnimate(0.0f);
    mesh->update();
    ASSERT_TRUE(mesh->getTechnique(0)->needsProcessor());

    driver->setClearColor(video::SColor(0, 0, 0, 255));
    driver->clearBuffers(video::ECB_COLOR | video::ECB_DEPTH);
    EXPECT_EQ(mesh->beginBuffer(EBP_REGISTER, driver.get(), 0), EBB_DRAW_AND_END);
    ASSERT_NO_FATAL_FAILURE(drawBuffer(*mesh, material));
    driver->releaseMaterialBinding();

    // The fragment takes the current colour, white (0xAABBGGRR).
    const uint32_t left = readPixel(kSize / 4, kSize / 2);
    const uint32_t right = readPixel(3 * kSize / 4, kSize / 2);
    EXPECT_TRUE(near(left, 0xFF000000u, 3)) << std::hex << left;
    EXPECT_TRUE(near(right, 0xFFFFFFFFu, 3)) << std::hex << right;
}

}  // namespace
}  // namespace vertix::collada
