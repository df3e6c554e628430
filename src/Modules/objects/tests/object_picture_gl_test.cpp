// An object's material callback drawn for real: a triangle whose material
// the object fades to half its alpha, and the same triangle with the
// object's silhouette outline (a technique of two passes: the outline, then
// the model over it), registered through the game's scene manager on an
// OpenGL ES context and compared with golden pictures
// (VERTIX_WRITE_GOLDEN=1 writes them anew).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game_scene_manager.h"
#include "gl_programmable_fixture.h"
#include "model_setup.h"
#include "object_doubles.h"
#include "scene_gl_support.h"
#include "shader_pak/shader_pak_writer.h"
#include "vertix/scene/mesh_scene_node.h"
#include "vertix/video/material.h"
#include "vertix/video/material_renderer.h"

namespace {

using vertix::Ref;
using vertix::video::test::kSize;
namespace video = vertix::video;
namespace scene = vertix::scene;

// The folder comes from a macro that the build must define; the golden pictures are looked up in
// it.
const std::string kDataFolder = KQ_OBJECTS_TEST_DATA;

// Builds a one-triangle scene with an object's material callback attached. A test sets fields on
// `object_`, calls draw(), and checks both the pixels and the technique the callback chose. The
// technique index is part of the check because a wrong technique could still give a plausible
// colour at a single pixel.
class ObjectPictureGL : public video::test::GLProgrammableFixture {
protected:
    ObjectPictureGL() : GLProgrammableFixture("objects-picture") {}

    void SetUp() override {
        GLProgrammableFixture::SetUp();
        // A fatal assertion in the base SetUp only returns from that function, so it has to be
        // checked here before the driver is used.
        if (HasFatalFailure()) {
            return;
        }
        kqtools::ShaderPakWriter writer;
        writer.addSource("GLSL/model.vert",
                         "attribute vec4 Position;\n"
                         "uniform mat4 WorldViewProjectionMatrix;\n"
                         "void main() { gl_Position = WorldViewProjectionMatrix * Position; }\n");
        // Grows the model about its own origin: a size of 0.5 scales by 1.5 and moves a corner at
        // (0.5, -0.5) to (0.75, -0.75). The test triangle contains the origin, so the grown one
        // surrounds it on all sides.
        writer.addSource("GLSL/outline.vert",
                         "attribute vec4 Position;\n"
                         "uniform mat4 WorldViewProjectionMatrix;\n"
                         "uniform float SilhouetteSize;\n"
                         "void main() {\n"
                         "    gl_Position = WorldViewProjectionMatrix *\n"
                         "                  vec4(Position.xyz * (1.0 + SilhouetteSize), 1.0);\n"
                         "}\n");
        // ObjectColor multiplies the material's colour, so white leaves it unchanged. The alpha
        // and outline shaders do not read it, so a tint shows only where this shader draws.
        writer.addSource("GLSL/colour.frag",
                         "precision mediump float;\n"
                         "uniform vec4 Color;\n"
                         "uniform vec4 ObjectColor;\n"
                         "VERTIX_ALPHA_REF_UNIFORM\n"
                         "void main() { vec4 c = Color * ObjectColor; VERTIX_ALPHA_TEST(c.a) "
                         "gl_FragColor = c; }\n");
        writer.addSource("GLSL/alpha.frag",
                         "precision mediump float;\n"
                         "uniform vec4 Color;\n"
                         "uniform float ObjectAlpha;\n"
                         "VERTIX_ALPHA_REF_UNIFORM\n"
                         "void main() {\n"
                         "    vec4 c = vec4(Color.rgb, Color.a * ObjectAlpha);\n"
                         "    VERTIX_ALPHA_TEST(c.a) gl_FragColor = c;\n"
                         "}\n");
        writer.addSource("GLSL/outline.frag",
                         "precision mediump float;\n"
                         "uniform vec3 SilhouetteColor;\n"
                         "VERTIX_ALPHA_REF_UNIFORM\n"
                         "void main() { gl_FragColor = vec4(SilhouetteColor, 1.0); }\n");
        // The variant names given here are the ones the pass lambda below hands to createShader,
        // so the two sets have to match.
        addShaderVariant(writer, "colour", "GLSL/model.vert", "GLSL/colour.frag");
        addShaderVariant(writer, "alpha", "GLSL/model.vert", "GLSL/alpha.frag");
        addShaderVariant(writer, "outline", "GLSL/outline.vert", "GLSL/outline.frag");
        ASSERT_TRUE(writer.write(pakRoot_));

        // The position in this list is the parameter index used below: 0 is Color and 4 is
        // ObjectColor, so reordering entries means changing the setParameter calls too. The
        // offsets are 16 apart, enough for four floats each, so no value runs into the next.
        std::vector<video::SShaderParameterDef> defs = {
            def("Color", video::ESPVT_COLOR, 0),
            def("ObjectAlpha", video::ESPVT_FLOAT, 16),
            def("SilhouetteColor", video::ESPVT_FLOAT3, 32),
            def("SilhouetteSize", video::ESPVT_FLOAT, 48),
            def("ObjectColor", video::ESPVT_COLOR, 64),
        };
        // Depth test and culling are off, so whatever is drawn later covers what came before and
        // the triangle's winding does not matter. The lambda returns a value, which rules out
        // ASSERT macros inside it, hence the EXPECT.
        auto pass = [&](const char* shader, bool blend) {
            video::SRenderPass p;
            p.shader = createShader(shader);
            EXPECT_NE(p.shader, nullptr) << shader << " " << logger_->all();
            p.renderState.setDepthTest(false);
            p.renderState.setDepthWrite(false);
            p.renderState.setCull(false);
            if (blend) {
                p.renderState.setBlend(true);
                p.renderState.setBlendFunc(video::EBF_SRC_ALPHA, video::EBF_ONE_MINUS_SRC_ALPHA);
            }
            buildPassBindings(p, defs, driver->getGlobalParameters());
            return p;
        };
        std::vector<video::STechnique> techniques(3);
        techniques[0].passes.push_back(pass("colour", false));
        techniques[1].passes.push_back(pass("alpha", true));
        // The outline must come first. Without a depth test the larger triangle would otherwise
        // cover the model drawn before it.
        techniques[2].passes.push_back(pass("outline", false));
        techniques[2].passes.push_back(pass("colour", false));
        // Turns a missing shader reported inside the lambda into a stop, before a renderer is
        // built around it.
        ASSERT_FALSE(HasFailure());
        std::vector<uint8_t> types(defs.size(), 255);
        renderer_ =
            Ref<video::CMaterialRenderer>(new video::CMaterialRenderer(techniques, types, nullptr));
        renderer_->setParameterDefinitions(defs);
        // Names match techniques by position, so this order has to follow the pushes above; the
        // tests rely on it when they expect index 0 or 2.
        renderer_->setTechniqueNames({"Default", "ObjectAlpha", "Silhouette"});

        material_ = Ref<video::CMaterial>(new video::CMaterial(renderer_, 0));
        material_->setName("body");
        ASSERT_TRUE(material_->setParameter(0, 0, video::SColor(255, 128, 0, 255)));
        // A model that sets no colour of its own draws its material's.
        ASSERT_TRUE(material_->setParameter(4, 0, video::SColor(255, 255, 255, 255)));
        manager_ = Ref<CGameSceneManager>(new CGameSceneManager(driver.get(), nullptr, nullptr));

        const float positions[9] = {-0.5f, -0.5f, 0.0f, 0.5f, -0.5f, 0.0f, 0.0f, 0.5f, 0.0f};
        Ref<scene::CMeshBuffer> buffer(new scene::CMeshBuffer);
        buffer->streams = positionStreams(positions, 3);
        buffer->vertexCount = 3;
        Ref<scene::CMesh> mesh(new scene::CMesh);
        mesh->addMeshBuffer(
            buffer, material_,
            video::CMaterialVertexAttributeMap::allocate(renderer_, buffer->streams.get()));
        // Computed once the buffer is in the mesh, so the box covers the triangle.
        mesh->recomputeBoundingBox();
        node_ = Ref<scene::CMeshSceneNode>(
            new scene::CMeshSceneNode(mesh.get(), 1, vertix::core::vector3df(0, 0, 0)));
        manager_->getRootSceneNode()->addChild(node_.get());
        object_.sceneNode = node_;
        // One mesh buffer with one material should give exactly one callback. Without this check a
        // test could draw a plain triangle and fail far from the cause.
        ASSERT_EQ(AttachObjectMaterialCallbacks(object_, node_.get()), 1);
    }
    // The fixture's members would otherwise be destroyed only after TearDown, when the base class
    // has already finished with the driver. So the references are dropped here first, including
    // the object's own reference to the node.
    void TearDown() override {
        object_.sceneNode = nullptr;
        node_ = nullptr;
        manager_ = nullptr;
        material_ = nullptr;
        renderer_ = nullptr;
        GLProgrammableFixture::TearDown();
    }
    // Draws one frame and returns its pixels. The object's fade moves one step per call, so the
    // number of calls matters. Transforms are brought up to date before the nodes are registered,
    // and the lists are drawn only after that.
    std::vector<uint32_t> draw() {
        driver->setClearColor(video::SColor(0, 0, 255, 255));
        driver->clearBuffers(video::ECB_COLOR | video::ECB_DEPTH);
        manager_->getRootSceneNode()->recomputeAbsoluteTransform(true, true);
        manager_->registerVisibleNodes(nullptr);
        // Drawn by the generic layer's lists (nodes without a layer record
        // land there) without its clear, over the test's own background.
        manager_->renderLayerLists(manager_->getLayerLists(ESNL_GENERIC), driver.get(), true);
        return screenshot();
    }
    // Pixels are stored row by row, kSize to a row; x and y must both lie in 0 to kSize - 1. The
    // tests compare values as 0xAABBGGRR, so orange (255, 128, 0) reads 0xFF0080FF.
    static uint32_t at(const std::vector<uint32_t>& pixels, int x, int y) {
        return pixels[static_cast<size_t>(y) * kSize + x];
    }

    ObjectWorld world_;
    // Constructed directly and not through a manager, which is why SetUp sets its node and
    // attaches the callbacks itself.
    CGameObject object_{70001};
    Ref<video::CMaterialRenderer> renderer_;
    Ref<video::CMaterial> material_;
    Ref<CGameSceneManager> manager_;
    Ref<scene::CMeshSceneNode> node_;
};

TEST_F(ObjectPictureGL, AlphaFadeBlendsTheModelHalfway) {
    // Plain: the model's own colour.
    std::vector<uint32_t> pixels = draw();
    EXPECT_TRUE(near(at(pixels, kSize / 2, kSize / 2), 0xFF0080FFu, 2));
    EXPECT_EQ(material_->getTechnique(), 0);

    // Fading to half, two steps of 0.25: orange half over the blue.
    object_.alphaForced = 1;
    // The speed is negative because the fade goes down: 1 to 0.75 on the first draw, 0.5 on the
    // second. There the fade has reached its target and the speed is expected to be zero again.
    object_.alphaTarget = 0.5f;
    object_.alphaSpeed = -0.25f;
    draw();
    // Half of orange (255, 128, 0) plus half of blue (0, 0, 255) gives about (128, 64, 127), which
    // is the 7F4080 expected below.
    pixels = draw();
    EXPECT_EQ(object_.alphaCurrent, 0.5f);
    EXPECT_EQ(object_.alphaSpeed, 0.0f);
    // Alpha blends too: only the colour is compared.
    EXPECT_TRUE(near(at(pixels, kSize / 2, kSize / 2) | 0xFF000000u, 0xFF7F4080u, 3))
        << std::hex << at(pixels, kSize / 2, kSize / 2);
    EXPECT_EQ(at(pixels, 1, 1), video::test::kBlue);
    // The last argument is two percent of the picture's pixel count, leaving some room for
    // rasterisers that treat edge pixels differently.
    video::test::ExpectLikeGolden(kDataFolder + "/object_alpha_fade.png", pixels, kSize, kSize,
                                  kSize * kSize / 50);
}

TEST_F(ObjectPictureGL, SilhouetteOutlinesTheModelInTwoPasses) {
    object_.silhouetteOn = 1;
    object_.silhouetteColour = 0xFF00FF00u;  // green
    // The outline shader scales by 1 + 0.5, so the green triangle reaches half as far again from
    // the centre as the model.
    object_.silhouetteSize = 0.5f;
    const std::vector<uint32_t> pixels = draw();
    EXPECT_EQ(material_->getTechnique(), 2);
    // The model over the middle, its outline around it, the clear beyond.
    EXPECT_TRUE(near(at(pixels, kSize / 2, kSize / 2), 0xFF0080FFu, 2));
    // Ten pixels off the middle on the centre column lies past the model's edge but still inside
    // the grown triangle, so only the outline pass reaches it.
    EXPECT_TRUE(near(at(pixels, kSize / 2, kSize / 2 - 10), 0xFF00FF00u, 2))
        << std::hex << at(pixels, kSize / 2, kSize / 2 - 10);
    EXPECT_EQ(at(pixels, 1, 1), video::test::kBlue);
    video::test::ExpectLikeGolden(kDataFolder + "/object_silhouette.png", pixels, kSize, kSize,
                                  kSize * kSize / 50);
}

TEST_F(ObjectPictureGL, SetColorTintsEachDrawThroughObjectColor) {
    // Orange times cyan leaves the green; a second colour replaces the first
    // on the next draw (objects sharing a model each set their own).
    object_.SetColor(0.0f, 1.0f, 1.0f);
    // Channel by channel, (255, 128, 0) times (0, 1, 1) is (0, 128, 0), packed as 0xFF008000.
    std::vector<uint32_t> pixels = draw();
    EXPECT_TRUE(near(at(pixels, kSize / 2, kSize / 2), 0xFF008000u, 2))
        << std::hex << at(pixels, kSize / 2, kSize / 2);
    // Red separates replacing from accumulating: orange times red gives pure red, whereas
    // multiplying onto the earlier cyan tint would give black.
    object_.SetColor(1.0f, 0.0f, 0.0f);
    pixels = draw();
    EXPECT_TRUE(near(at(pixels, kSize / 2, kSize / 2), 0xFF0000FFu, 2))
        << std::hex << at(pixels, kSize / 2, kSize / 2);
    EXPECT_EQ(at(pixels, 1, 1), video::test::kBlue);
    // Tinting keeps the default technique; it works through a parameter and not by switching as
    // the fade and the silhouette do.
    EXPECT_EQ(material_->getTechnique(), 0);
}

}  // namespace
