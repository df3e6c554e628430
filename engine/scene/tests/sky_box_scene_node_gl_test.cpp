// The sky box on a real OpenGL ES 3.0 context. Its renderer is made here in
// code (a textured shader that puts every fragment just in front of the far
// plane) and installed as the built-in renderer the node asks for; the face
// textures are small textures filled here.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "gl_programmable_fixture.h"
#include "scene_gl_support.h"
#include "shader_pak/shader_pak_writer.h"
#include "vertix/scene/builtin_node_factory.h"
#include "vertix/scene/camera_scene_node.h"
#include "vertix/scene/mesh_scene_node.h"
#include "vertix/scene/scene_culler.h"
#include "vertix/scene/scene_manager.h"
#include "vertix/scene/sky_box_scene_node.h"
#include "vertix/video/builtin_renderers.h"
#include "vertix/video/c2d_drawer.h"
#include "vertix/video/material.h"
#include "vertix/video/material_renderer.h"
#include "vertix/video/material_renderer_manager.h"
#include "vertix/video/texture.h"
#include "vertix/video/vertex_streams.h"

namespace vertix::scene {
namespace {

using video::test::kSize;

const std::string kSkyDataFolder = VERTIX_SCENE_TEST_DATA;

// Setting z to 0.9999 of w gives every vertex a depth of 0.9999 after the division, whatever its
// distance. That stays in front of a depth buffer cleared to 1 and behind nearly anything else, so
// a cube only 10 units from the camera can lie behind objects much farther away.
constexpr const char* kSkyVertex =
    "attribute vec4 Position;\n"
    "attribute vec2 coord0;\n"
    "uniform mat4 WorldViewProjectionMatrix;\n"
    "varying vec2 uv;\n"
    "void main() { uv = coord0;\n"
    "  vec4 p = WorldViewProjectionMatrix * Position;\n"
    "  gl_Position = vec4(p.xy, p.w * 0.9999, p.w); }\n";
constexpr const char* kSkyImageVertex =
    "attribute vec4 Position;\n"
    "attribute vec2 coord0;\n"
    "uniform mat4 WorldViewProjectionMatrix;\n"
    "varying vec2 uv;\n"
    "void main() { uv = coord0;\n"
    "  gl_Position = WorldViewProjectionMatrix * Position; }\n";
constexpr const char* kSkyTexturedFragment =
    "precision mediump float;\n"
    "uniform sampler2D Texture;\n"
    "varying vec2 uv;\n"
    "void main() { gl_FragColor = texture2D(Texture, uv); }\n";
constexpr const char* kSkyColorVertex =
    "attribute vec4 Position;\n"
    "uniform mat4 WorldViewProjectionMatrix;\n"
    "void main() { gl_Position = WorldViewProjectionMatrix * Position; }\n";
constexpr const char* kSkyColorFragment =
    "precision mediump float;\n"
    "uniform vec4 Color;\n"
    "VERTIX_ALPHA_REF_UNIFORM\n"
    "void main() { vec4 c = Color; VERTIX_ALPHA_TEST(c.a) gl_FragColor = c; }\n";

constexpr uint32_t kSkyClear = 0xFF000000u;
constexpr uint32_t kSkyOrange = 0xFF0080FFu;
// One colour per face (0xAABBGGRR), light and dark for a 2 × 2 checker.
constexpr uint32_t kFaceColors[6][2] = {
    {0xFF2020E0u, 0xFF101070u},  // face 0, z = -10: red
    {0xFF20E020u, 0xFF107010u},  // face 1, x = +10: green
    {0xFFE02020u, 0xFF701010u},  // face 2, z = +10: blue
    {0xFF20E0E0u, 0xFF107070u},  // face 3, x = -10: yellow
    {0xFFE0E0E0u, 0xFF707070u},  // face 4, y = +10: white
    {0xFFE020E0u, 0xFF701070u},  // face 5, y = -10: magenta
};

// SetUp installs this file's own renderers, makes the six checker textures and a scene with
// nothing but a camera. The tests add a sky, turn the camera, and read the picture back with
// frame(); isFaceColor then tells from a pixel's colour which face was drawn there.
class SkyBoxGL : public video::test::GLDrawerFixture {
protected:
    SkyBoxGL() : GLDrawerFixture("vertix-scene-sky") {}

    void SetUp() override {
        GLDrawerFixture::SetUp();
        if (HasFatalFailure()) {
            return;
        }

        kqtools::ShaderPakWriter writer;
        writer.addSource("GLSL/sky.vert", kSkyVertex);
        writer.addSource("GLSL/image.vert", kSkyImageVertex);
        writer.addSource("GLSL/tex.frag", kSkyTexturedFragment);
        writer.addSource("GLSL/color.vert", kSkyColorVertex);
        writer.addSource("GLSL/color.frag", kSkyColorFragment);
        addShaderVariant(writer, "sky", "GLSL/sky.vert", "GLSL/tex.frag");
        addShaderVariant(writer, "image", "GLSL/image.vert", "GLSL/tex.frag");
        addShaderVariant(writer, "color", "GLSL/color.vert", "GLSL/color.frag");
        ASSERT_TRUE(writer.write(pakRoot_));

        video::CMaterialRendererManager* renderers = driver->getMaterialRendererManager();
        ASSERT_NE(renderers, nullptr);
        Ref<video::CMaterialRenderer> sky = texturedRenderer("sky");
        ASSERT_NE(sky, nullptr);
        // This has to be in place before fullSky() makes a node, since the node takes its renderer
        // from the manager's built-in ones.
        renderers->setBuiltInRenderer(video::EBMT_UNLIT_TEXTURED_ON_FAR, sky);
        // The 2D image path of the orthographic camera.
        Ref<video::CMaterialRenderer> image = texturedRenderer("image");
        ASSERT_NE(image, nullptr);
        renderers->setBuiltInRenderer(video::CMaterialRendererManager::kTextured2D, image);
        renderers->setBuiltInRenderer(video::CMaterialRendererManager::kTextureAlpha2D, image);
        renderers->setBuiltInRenderer(video::CMaterialRendererManager::kUntextured2D, image);
        drawerDevice_->drawer = Ref<video::C2DDrawer>(new video::C2DDrawer(driver.get()));

        Ref<video::IShader> color = createShader("color");
        ASSERT_NE(color, nullptr) << logger_->all();
        std::vector<video::SShaderParameterDef> defs = {def("Color", video::ESPVT_COLOR, 0)};
        video::STechnique technique;
        technique.passes.resize(1);
        technique.passes[0].shader = color;
        // The definitions are needed here before they are moved into the renderer below; swapped,
        // the pass would be bound against a list that had been moved away.
        video::buildPassBindings(technique.passes[0], defs, driver->getGlobalParameters());
        colorRenderer_ = Ref<video::CMaterialRenderer>(
            new video::CMaterialRenderer({technique}, {video::ESPT_UNKNOWN}, nullptr));
        colorRenderer_->setParameterDefinitions(std::move(defs));

        for (uint32_t face = 0; face < 6; ++face) {
            textures_[face] = checkerTexture(face);
            ASSERT_NE(textures_[face], nullptr);
        }
        manager_ = Ref<CSceneManager>(
            new CSceneManager(driver.get(), nullptr, new CSceneGraphTraversalBasedCuller()));
        camera_ = Ref<CCameraSceneNode>(new CCameraSceneNode(-1, core::vector3df(0.0f, 0.0f, 0.0f),
                                                             core::vector3df(0.0f, 0.0f, -1.0f)));
        manager_->getRootSceneNode()->addChild(camera_.get());
        manager_->setCurrentCamera(camera_.get());
    }
    // The members are let go before the base class tears down its own part, so that none of their
    // textures or renderers is released after it.
    void TearDown() override {
        camera_ = nullptr;
        manager_ = nullptr;
        colorRenderer_ = nullptr;
        for (Ref<video::ITexture>& t : textures_) {
            t = nullptr;
        }
        GLDrawerFixture::TearDown();
    }

    // Wraps a packed shader in a renderer with a single texture parameter at index 0. A shader
    // that could not be made yields null, which the ASSERTs in SetUp turn into a stop.
    Ref<video::CMaterialRenderer> texturedRenderer(const char* shaderName) {
        Ref<video::IShader> shader = createShader(shaderName);
        EXPECT_NE(shader, nullptr) << logger_->all();
        if (shader == nullptr) {
            return nullptr;
        }
        video::SShaderParameterDef texture = def("Texture", video::ESPVT_SAMPLER2D, 0);
        texture.type = video::ESPT_TEXTURE;
        std::vector<video::SShaderParameterDef> defs = {texture};
        video::STechnique technique;
        technique.passes.resize(1);
        technique.passes[0].shader = shader;
        video::buildPassBindings(technique.passes[0], defs, driver->getGlobalParameters());
        Ref<video::CMaterialRenderer> r(
            new video::CMaterialRenderer({technique, technique}, {video::ESPT_TEXTURE}, nullptr));
        r->setParameterDefinitions(std::move(defs));
        return r;
    }

    // 2 × 2 texels: light on the diagonal, dark off it.
    Ref<video::ITexture> checkerTexture(uint32_t face) {
        video::STextureDescription d;
        d.pixelFormat = video::EPF_R8G8B8A8;
        d.width = 2;
        d.height = 2;
        Ref<video::ITexture> t = driver->createTexture(("sky" + std::to_string(face)).c_str(), d);
        if (t == nullptr) {
            return nullptr;
        }
        // The colours are written as whole 32-bit words. On a little-endian machine 0xAABBGGRR
        // lies in memory as R, G, B, A, which is the byte order of the texture's format.
        auto* texels = static_cast<uint32_t*>(t->map(1, 0, 0));
        texels[0] = kFaceColors[face][0];
        texels[1] = kFaceColors[face][1];
        texels[2] = kFaceColors[face][1];
        texels[3] = kFaceColors[face][0];
        t->unmap();
        // Nearest filtering keeps each pixel at one of the face's two colours. Linear filtering
        // would blend them, and isFaceColor would no longer recognise the mixture.
        t->setMinFilter(video::ETFT_NEAREST);
        t->setMagFilter(video::ETFT_NEAREST);
        return t;
    }

    // The constructor's texture order: top, bottom, right, left, front, back
    // (faces 4, 5, 1, 3, 0, 2).
    Ref<CSkyBoxSceneNode> fullSky() {
        // The order of the arguments is not the order of the face numbers, hence the mixed
        // indices: each texture must land on the face whose colours it carries. The 7 is the
        // node's id, which the clone test looks for.
        return Ref<CSkyBoxSceneNode>(new CSkyBoxSceneNode(
            driver.get(), textures_[4].get(), textures_[5].get(), textures_[1].get(),
            textures_[3].get(), textures_[0].get(), textures_[2].get(), 7));
    }

    // Draws one whole frame and reads it back. Colour and depth are both cleared, because a depth
    // buffer left from the previous frame could hide the sky, which lies almost at the far plane.
    // The screenshot comes last, after the flush and the commit.
    std::vector<uint32_t> frame() {
        driver->setClearColor(video::SColor(0, 0, 0, 255));
        driver->clearBuffers(video::ECB_COLOR | video::ECB_DEPTH);
        manager_->advanceAnimation(0, 16.0f);
        manager_->drawFrame(nullptr, false, true);
        // Images drawn in 2D are batched until the driver flushes.
        driver->flush(1);
        driver->commitRenderTarget();
        return screenshot();
    }
    static bool isFaceColor(uint32_t pixel, uint32_t face) {
        return near(pixel, kFaceColors[face][0], 8) || near(pixel, kFaceColors[face][1], 8);
    }

    Ref<video::ITexture> textures_[6];
    Ref<video::CMaterialRenderer> colorRenderer_;
    Ref<CSceneManager> manager_;
    Ref<CCameraSceneNode> camera_;
};

// Two things are tested at once: the square, although farther away than the cube, covers the sky,
// and the cube leaves no gap in the picture.
TEST_F(SkyBoxGL, TheSkyIsDrawnBehindEverythingAndMatchesItsPicture) {
    Ref<CSkyBoxSceneNode> sky = fullSky();
    manager_->getRootSceneNode()->addChild(sky.get());
    EXPECT_NE(sky->getTextureParameterId(), 0xFFFF);
    EXPECT_EQ(sky->getMaterialCount(), 6u);

    // An orange square 50 units away: five times farther than the cube's
    // faces, yet drawn over the sky.
    const float positions[12] = {-12.0f, -12.0f, -50.0f, 12.0f,  -12.0f, -50.0f,
                                 12.0f,  12.0f,  -50.0f, -12.0f, 12.0f,  -50.0f};
    const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
    Ref<CMeshBuffer> b(new CMeshBuffer);
    b->streams = positionStreams(positions, 4);
    b->indexBuffer = driver->createBuffer(
        video::test::bufferDescription(video::EBT_INDEX, video::EBU_STATIC_DRAW, 12, indices));
    b->indexCount = 6;
    b->vertexCount = 4;
    Ref<video::CMaterial> orange(new video::CMaterial(colorRenderer_, 0));
    ASSERT_TRUE(orange->setParameter(0, 0, video::SColor(255, 128, 0, 255)));
    Ref<CMesh> mesh(new CMesh);
    mesh->addMeshBuffer(
        b, orange, video::CMaterialVertexAttributeMap::allocate(colorRenderer_, b->streams.get()));
    // The box is worked out once the buffer is in the mesh; the scene is culled by bounds, and a
    // box without the square could lose it.
    mesh->recomputeBoundingBox();
    Ref<CMeshSceneNode> square(new CMeshSceneNode(mesh.get(), 2, core::vector3df(0, 0, 0)));
    manager_->getRootSceneNode()->addChild(square.get());

    // Looking forward, a little up and to the right: the front face, the
    // right face and the top face show around the square.
    camera_->setTarget(core::vector3df(0.45f, 0.35f, -1.0f));
    const std::vector<uint32_t> pixels = frame();
    // The centre ray (0.45, 0.35, -1) meets z = -10 at (4.5, 3.5), inside the front face. At z =
    // -50 it is at (22.5, 17.5), beyond the square's edge at 12, so the sky and not the square is
    // expected here.
    EXPECT_TRUE(isFaceColor(pixels[static_cast<size_t>((kSize / 2) * kSize + kSize / 2)], 0));
    int orangeCount = 0;
    int sky0 = 0;
    int sky1 = 0;
    int sky4 = 0;
    int other = 0;
    // An orange pixel is counted and left; the rest are sorted by face, and what matches none of
    // the three ends in other. Up to one in a hundred of the picture's pixels may end there.
    for (uint32_t p : pixels) {
        if (near(p, kSkyOrange, 8)) {
            ++orangeCount;
            continue;
        }
        sky0 += isFaceColor(p, 0) ? 1 : 0;
        sky1 += isFaceColor(p, 1) ? 1 : 0;
        sky4 += isFaceColor(p, 4) ? 1 : 0;
        other += (!isFaceColor(p, 0) && !isFaceColor(p, 1) && !isFaceColor(p, 4)) ? 1 : 0;
    }
    EXPECT_GT(sky0, 0);
    EXPECT_GT(sky1, 0);
    EXPECT_GT(sky4, 0);
    // Nothing of the clear colour shows: the cube closes around the camera.
    EXPECT_LE(other, kSize * kSize / 100)
        << sky0 << " " << sky1 << " " << sky4 << " " << orangeCount;
    EXPECT_GT(orangeCount, 0);

    const std::string golden = kSkyDataFolder + "/sky_box.png";
    video::test::ExpectLikeGolden(golden, pixels, kSize, kSize, kSize * kSize / 50);
}

// The sky has no place of its own in the scene, only a direction: moving the camera must change
// nothing, while rotating the node must bring up another face.
TEST_F(SkyBoxGL, TheCubeMovesWithTheCameraAndTurnsWithTheNode) {
    Ref<CSkyBoxSceneNode> sky = fullSky();
    manager_->getRootSceneNode()->addChild(sky.get());
    camera_->setTarget(core::vector3df(0.3f, 0.2f, -1.0f));
    const std::vector<uint32_t> atOrigin = frame();

    camera_->setPosition(core::vector3df(250.0f, -40.0f, 75.0f));
    camera_->setTarget(core::vector3df(250.3f, -39.8f, 74.0f));
    // Position and target moved by the same (250, -40, 75), so the view direction is still (0.3,
    // 0.2, -1). The frames are compared pixel for pixel, without tolerance.
    EXPECT_EQ(frame(), atOrigin);

    // Half a turn about y: the back face (z = +10) is now in front.
    sky->setRotation(core::quaternion(0.0f, 1.0f, 0.0f, 0.0f));
    // The quaternion (0, 1, 0, 0) maps (x, y, z) to (-x, y, -z), which brings z = +10 to z = -10,
    // straight ahead of this camera.
    camera_->setTarget(core::vector3df(250.0f, -40.0f, 74.0f));
    const std::vector<uint32_t> turned = frame();
    EXPECT_TRUE(isFaceColor(turned[static_cast<size_t>((kSize / 2) * kSize + kSize / 2)], 2));
}

// A null texture means the face is left out, not drawn in some default colour. The clear colour
// therefore stays visible, with the perspective camera and with the orthographic one.
TEST_F(SkyBoxGL, OnlyFacesWithATextureAreDrawn) {
    // No textures at all (as the factory makes it): nothing, with either
    // kind of camera.
    Ref<CSkyBoxSceneNode> bare(new CSkyBoxSceneNode(driver.get(), nullptr, nullptr, nullptr,
                                                    nullptr, nullptr, nullptr, 1));
    manager_->getRootSceneNode()->addChild(bare.get());
    std::vector<uint32_t> pixels = frame();
    EXPECT_EQ(pixels[static_cast<size_t>((kSize / 2) * kSize + kSize / 2)], kSkyClear);
    EXPECT_EQ(pixels[0], kSkyClear);
    camera_->setIsOrthogonal(true);
    pixels = frame();
    EXPECT_EQ(pixels[static_cast<size_t>((kSize / 2) * kSize + kSize / 2)], kSkyClear);
    camera_->setIsOrthogonal(false);
    bare->remove();

    // Only the first texture: only the face on y = +10.
    Ref<CSkyBoxSceneNode> topOnly(new CSkyBoxSceneNode(driver.get(), textures_[4].get(), nullptr,
                                                       nullptr, nullptr, nullptr, nullptr, 2));
    manager_->getRootSceneNode()->addChild(topOnly.get());
    pixels = frame();
    EXPECT_EQ(pixels[static_cast<size_t>((kSize / 2) * kSize + kSize / 2)], kSkyClear);
    // The target is almost straight up. The small z keeps the view from being exactly vertical,
    // where a camera with y up has no defined sideways axis.
    camera_->setTarget(core::vector3df(0.0f, 1.0f, -0.001f));
    pixels = frame();
    EXPECT_TRUE(isFaceColor(pixels[static_cast<size_t>((kSize / 2) * kSize + kSize / 2)], 4));
    // A face given a texture is clamped at its edges.
    EXPECT_EQ(textures_[4]->getWrap(0), video::ETW_CLAMP_TO_EDGE);
}

// With this camera the sky is one image laid over the whole target, and the choice of face differs
// from the cube: looking along -z shows face 3 here, but face 0 in perspective.
TEST_F(SkyBoxGL, AnOrthographicCameraShowsTheLookedAtFaceOverTheTarget) {
    Ref<CSkyBoxSceneNode> sky = fullSky();
    manager_->getRootSceneNode()->addChild(sky.get());
    camera_->setIsOrthogonal(true);
    ASSERT_NE(driver->getCurrentRenderTarget(), nullptr);
    struct SCase {
        core::vector3df target;
        uint32_t face;
    };
    // Along +x the face on z = -10 shows, along +z the one on x = +10.
    const SCase cases[] = {
        {{1.0f, 0.0f, 0.0f}, 0},  {{-1.0f, 0.0f, 0.0f}, 2}, {{0.0f, 1.0f, 0.001f}, 4},
        {{0.0f, -1.0f, 0.0f}, 5}, {{0.0f, 0.0f, 1.0f}, 1},  {{0.0f, 0.0f, -1.0f}, 3},
    };
    for (const SCase& c : cases) {
        camera_->setTarget(c.target);
        const std::vector<uint32_t> pixels = frame();
        // Nine points, the centre and others 4 pixels in from the borders, stand for the whole
        // picture: a face that left a margin wider than that would miss one of them.
        for (int y : {4, kSize / 2, kSize - 5}) {
            for (int x : {4, kSize / 2, kSize - 5}) {
                EXPECT_TRUE(isFaceColor(pixels[static_cast<size_t>(y * kSize + x)], c.face))
                    << "face " << c.face << " at " << x << "," << y << ": " << std::hex
                    << pixels[static_cast<size_t>(y * kSize + x)];
            }
        }
    }
}

// Needs no context, as faceForDirection is static and works on the vector alone.
TEST(SkyBoxFaces, TheLargestComponentOfTheViewChoosesTheFace) {
    struct SCase {
        core::vector3df d;
        uint32_t face;
    };
    // Some rows fix the ties. (1, 1, 0) gives face 0, so x wins over y; (0, 1, 1) gives face 4, so
    // y wins over z; the null vector falls through to face 2, as if it pointed along -x.
    const SCase cases[] = {
        {{1, 0, 0}, 0},  {{-1, 0, 0}, 2}, {{0, 1, 0}, 4}, {{0, -1, 0}, 5},          {{0, 0, 1}, 1},
        {{0, 0, -1}, 3}, {{1, 1, 0}, 0},  {{0, 1, 1}, 4}, {{0.2f, 0.1f, -0.9f}, 3}, {{0, 0, 0}, 2},
    };
    for (const SCase& c : cases) {
        EXPECT_EQ(CSkyBoxSceneNode::faceForDirection(c.d), c.face)
            << c.d.x << "," << c.d.y << "," << c.d.z;
    }
}

// A clone shares the original's material objects rather than copying them, so a change made to a
// material through one node shows on the other.
TEST_F(SkyBoxGL, AClonesFacesAreTheOriginalsMaterials) {
    Ref<CSkyBoxSceneNode> sky = fullSky();
    manager_->getRootSceneNode()->addChild(sky.get());
    Ref<ISceneNode> copy = sky->clone();
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->getType(), kTypeSkyBox);
    EXPECT_EQ(copy->getID(), 7);
    for (uint32_t face = 0; face < 6; ++face) {
        EXPECT_EQ(copy->getMaterial(face), sky->getMaterial(face)) << face;
    }
    EXPECT_EQ(copy->getMaterial(6), nullptr);
    const core::STypeId own = core::registerTypeName("CSkyBoxSceneNode");
    EXPECT_EQ(copy->getObjectOfType(own), copy.get());
    EXPECT_EQ(copy->getObjectOfType(core::registerTypeName("ISceneNode")), copy.get());
    EXPECT_EQ(copy->getObjectOfType(core::registerTypeName("CMeshSceneNode")), nullptr);
    // The box is empty and sits at the origin: it says nothing about where the sky is seen, and
    // the node is drawn all the same.
    EXPECT_EQ(sky->getBoundingBox(), core::aabbox3df(0, 0, 0, 0, 0, 0));

    // Registered in the sky-box pass and drawn before everything else.
    sky->remove();
    Ref<CSkyBoxSceneNode> cloneNode(static_cast<CSkyBoxSceneNode*>(copy.get()));
    manager_->getRootSceneNode()->addChild(cloneNode.get());
    const std::vector<uint32_t> pixels = frame();
    EXPECT_TRUE(isFaceColor(pixels[static_cast<size_t>((kSize / 2) * kSize + kSize / 2)], 0));
}

}  // namespace
}  // namespace vertix::scene
