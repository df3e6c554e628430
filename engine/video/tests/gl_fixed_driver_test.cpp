// The OpenGL ES 1.1 fixed-function driver on a real ES-CM 1.1 context: its
// initialisation, its state cache, its clears, and the shader descriptions
// it builds from fixed-function state.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "../../core/tests/capturing_logger.h"
#include "gl_fixed_fixture.h"
#include "gl_test_support.h"
#include "vertix/core/heap.h"
#include "vertix/io/attributes.h"
#include "vertix/video/builtin_renderers.h"
#include "vertix/video/c2d_drawer.h"
#include "vertix/video/gl_fixed_driver.h"
#include "vertix/video/gl_fixed_functions.h"
#include "vertix/video/gl_programmable_driver.h"
#include "vertix/video/gl_render_state.h"
#include "vertix/video/gl_texture.h"
#include "vertix/video/light.h"
#include "vertix/video/material.h"
#include "vertix/video/material_vertex_attribute_map.h"
#include "vertix/video/query.h"
#include "vertix/video/texture.h"

namespace vertix::video {
namespace {

using test::kRed;
using test::kSize;

// The driver with its cache open to the tests.
class CProbeFixedDriver final : public CFixedGLDriver<2> {
public:
    CProbeFixedDriver() : CFixedGLDriver<2>(nullptr) {}
    bool initPlatform(const kqf::PlatformInfo*) override { return true; }
    SFixedShadowState& cache() { return shadow; }
    void clearMatrixDirty() { matrixDirty = 0; }
    const core::aabbox3d<float>& boundingBox() const { return currentBoundingBox; }
    void dropFramebufferObjects() { features.set(EDF_FRAMEBUFFER_OBJECT, false); }
    void pretendRenderer(const char* renderer) {
        rendererName = renderer;
        mbxQuirk = false;
    }

private:
    ~CProbeFixedDriver() override { releaseDriverResources(); }
};

class GLFixedDriver : public test::GLFixedFixture {
protected:
    static GLint integer(GLenum name) {
        GLint value = -1;
        gl().glGetIntegerv(name, &value);
        return value;
    }

    // The driver binds no "texture" parameter yet: a 2x1 texture (red,
    // white), sampled nearest, is bound to unit 0 by hand, in GL and in the
    // driver's record. The caller deletes the answered name.
    GLuint bindRedWhiteTexture() {
        GLuint name = 0;
        gl().glGenTextures(1, &name);
        driver->selectTextureUnit(0);
        gl().glActiveTexture(GL_TEXTURE0);
        gl().glBindTexture(GL_TEXTURE_2D, name);
        const uint8_t texels[8] = {255, 0, 0, 255, 255, 255, 255, 255};
        gl().glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 2, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
        gl().glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        gl().glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        return name;
    }

    // A 2x1 texture of the driver's (red, white), sampled nearest; null
    // when it cannot be made.
    Ref<ITexture> redWhiteImage() {
        STextureDescription d;
        d.pixelFormat = EPF_R8G8B8A8;
        d.width = 2;
        d.height = 1;
        Ref<ITexture> image = driver->createTexture("red-white", d);
        auto* texels = image ? static_cast<uint32_t*>(image->map(1, 0, 0)) : nullptr;
        if (texels == nullptr) {
            return nullptr;
        }
        texels[0] = kRed;
        texels[1] = 0xFFFFFFFFu;
        image->unmap();
        image->setMinFilter(ETFT_NEAREST);
        image->setMagFilter(ETFT_NEAREST);
        return image;
    }

    // A quad over the whole target with float coordinates, u running left
    // to right.
    Ref<CVertexStreams> texturedQuad() {
        const float uv[12] = {0, 0, 1, 0, 0, 1, 1, 0, 1, 1, 0, 1};
        return fullTargetQuad(EVA_TEXCOORD0, uv, 2);
    }
};

TEST_F(GLFixedDriver, InitialisesOnAnES11ContextAndClears) {
    EXPECT_EQ(driver->getDriverType(), EDT_OGLES1);
    const GLint planes = integer(GL_MAX_CLIP_PLANES);
    EXPECT_EQ(driver->getMaxUserClipPlanes(), static_cast<uint32_t>(planes >= 6 ? 6 : planes));
    const GLint lights = integer(GL_MAX_LIGHTS);
    EXPECT_EQ(driver->getLimits().lightCount, static_cast<uint16_t>(lights));
    EXPECT_EQ(driver->getLimits().dynamicLightCount, lights > 8 ? 8 : lights);
    const GLint units = integer(GL_MAX_TEXTURE_UNITS);
    EXPECT_EQ(driver->getLimits().textureUnits, units > 8 ? 8 : units);
    // driverInit: the start value 0.2 of the light-model ambient is zeroed
    // in the cache and in GL; the vertex array is on; all matrices dirty.
    GLfloat ambient[4] = {1, 1, 1, 1};
    gl().glGetFloatv(GL_LIGHT_MODEL_AMBIENT, ambient);
    for (float c : ambient) {
        EXPECT_EQ(c, 0.0f);
    }
    EXPECT_EQ(driver->getShadowState().lightModelAmbient[0], 0.0f);
    EXPECT_TRUE(glFixed().glIsEnabled(GL_VERTEX_ARRAY));
    EXPECT_EQ(integer(GL_MATRIX_MODE), GL_MODELVIEW);
    EXPECT_EQ(driver->getMatrixDirty(), 7u);
    GLfloat attenuation[3] = {};
    gl().glGetFloatv(GL_POINT_DISTANCE_ATTENUATION, attenuation);
    EXPECT_FLOAT_EQ(attenuation[2], 10.01f);

    driver->setClearColor(SColor(255, 0, 0, 255));
    driver->clearBuffers(ECB_COLOR | ECB_DEPTH);
    const std::vector<uint32_t> shot = screenshot();
    EXPECT_EQ(shot[0], kRed);
    EXPECT_EQ(shot[kSize * kSize / 2 + kSize / 2], kRed);
    EXPECT_EQ(readPixel(kSize - 1, kSize - 1), kRed);
}

TEST_F(GLFixedDriver, DriverInitZeroesOnlyASetLightModelAmbient) {
    Ref<CProbeFixedDriver> probe(new CProbeFixedDriver());
    ASSERT_TRUE(probe->genericDriverInit(kSize, kSize));
    struct SCase {
        float cached[4];
        bool replaced;
    } cases[] = {{{1e-7f, 0.0f, 0.0f, 0.0f}, false},
                 {{0.0f, 0.0f, 0.0f, -1e-7f}, false},
                 {{0.2f, 0.2f, 0.2f, 1.0f}, true},
                 {{0.0f, 0.0f, 0.0f, 1.0f}, true}};
    const GLfloat marker[4] = {0.5f, 0.5f, 0.5f, 0.5f};
    for (const SCase& k : cases) {
        std::memcpy(probe->cache().lightModelAmbient, k.cached, sizeof(k.cached));
        glFixed().glLightModelfv(GL_LIGHT_MODEL_AMBIENT, marker);
        EXPECT_TRUE(probe->driverInit({kSize, kSize}));
        GLfloat sent[4] = {};
        gl().glGetFloatv(GL_LIGHT_MODEL_AMBIENT, sent);
        for (int c = 0; c < 4; ++c) {
            EXPECT_EQ(probe->cache().lightModelAmbient[c], k.replaced ? 0.0f : k.cached[c]);
            EXPECT_EQ(sent[c], k.replaced ? 0.0f : 0.5f);
        }
    }
}

const char* g_fixedFakeVersion = "";
const GLubyte* GL_APIENTRY fixedFakeVersionString(GLenum) {
    return reinterpret_cast<const GLubyte*>(g_fixedFakeVersion);
}

TEST_F(GLFixedDriver, OnlyEarlyPowerVRMBXDriversGetTheCompressedUploadQuirk) {
    Ref<CProbeFixedDriver> probe(new CProbeFixedDriver());
    ASSERT_TRUE(probe->genericDriverInit(kSize, kSize));
    struct SCase {
        const char* renderer;
        const char* version;
        bool quirk;
    } cases[] = {
        {"PowerVR MBX", "OpenGL ES-CM 1.1 (48)", true},
        {"PowerVR MBX HW", "OpenGL ES-CM 1.1 (12)", true},
        {"PowerVR MBX", "OpenGL ES-CM 1.1 (49)", false},
        {"PowerVR MBX", "OpenGL ES-CM 1.1", false},
        {"PowerVR SGX", "OpenGL ES-CM 1.1 (12)", false},
        {"Mesa", "OpenGL ES-CM 1.1 (12)", false},
    };
    const auto original = gl().glGetString;
    for (const SCase& k : cases) {
        probe->pretendRenderer(k.renderer);
        g_fixedFakeVersion = k.version;
        gl().glGetString = fixedFakeVersionString;
        probe->driverInit({kSize, kSize});
        gl().glGetString = original;
        EXPECT_EQ(probe->isMBXQuirk(), k.quirk) << k.renderer << " / " << k.version;
    }
}

TEST_F(GLFixedDriver, DrawsWithoutAFixedShaderOnlyCommitTheClears) {
    driver->setClearColor(SColor(255, 0, 0, 255));
    driver->clearBuffers(ECB_COLOR);
    Ref<CVertexStreams> streams = triangle(0.0f);
    driver->drawVertexPrimitiveList(streams.get(), triangles(3), 0);
    EXPECT_EQ(readPixel(kSize / 2, kSize / 2), kRed);
    EXPECT_EQ(readPixel(0, 0), kRed);
}

TEST_F(GLFixedDriver, RestoringTheShadowStateUndoesForeignChanges) {
    SGLFixedFunctions& f = glFixed();
    gl().glEnable(GL_LIGHTING);
    gl().glEnable(GL_LIGHT0);
    gl().glEnable(GL_FOG);
    gl().glEnable(GL_CLIP_PLANE0);
    gl().glEnable(GL_TEXTURE_2D);
    f.glShadeModel(GL_FLAT);
    f.glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    f.glFogf(GL_FOG_START, 5.0f);
    gl().glEnable(GL_ALPHA_TEST);

    driver->restoreShadowState();
    EXPECT_FALSE(glFixed().glIsEnabled(GL_LIGHTING));
    EXPECT_FALSE(glFixed().glIsEnabled(GL_LIGHT0));
    EXPECT_FALSE(glFixed().glIsEnabled(GL_FOG));
    EXPECT_FALSE(glFixed().glIsEnabled(GL_CLIP_PLANE0));
    EXPECT_FALSE(glFixed().glIsEnabled(GL_ALPHA_TEST));
    // Every unit was visited: the last one stays selected, in GL and in
    // the driver's record.
    const uint32_t last = driver->getLimits().textureUnits - 1u;
    EXPECT_EQ(integer(GL_ACTIVE_TEXTURE), static_cast<GLint>(GL_TEXTURE0 + last));
    gl().glActiveTexture(GL_TEXTURE0);
    EXPECT_FALSE(glFixed().glIsEnabled(GL_TEXTURE_2D));
    EXPECT_EQ(integer(GL_SHADE_MODEL), GL_SMOOTH);
    GLfloat start = -1.0f;
    gl().glGetFloatv(GL_FOG_START, &start);
    EXPECT_EQ(start, 0.0f);
}

TEST_F(GLFixedDriver, TransformsMarkTheirMatricesDirty) {
    Ref<CProbeFixedDriver> probe(new CProbeFixedDriver());
    ASSERT_TRUE(probe->genericDriverInit(kSize, kSize));
    EXPECT_EQ(probe->getMatrixDirty(), 7u);
    const core::CMatrix4<float> identity;
    core::aabbox3d<float> box;
    box.minEdge = {-1, -2, -3};
    box.maxEdge = {1, 2, 3};
    struct SCase {
        E_TRANSFORMATION_STATE state;
        uint32_t bit;
    } cases[] = {{ETS_PROJECTION, 1u},
                 {ETS_VIEW, 2u},
                 {ETS_WORLD, 4u},
                 {static_cast<E_TRANSFORMATION_STATE>(5), 0u}};
    for (const SCase& k : cases) {
        probe->clearMatrixDirty();
        EXPECT_FALSE(probe->setTransformImpl(k.state, identity, box, 0));
        EXPECT_EQ(probe->getMatrixDirty(), k.bit) << k.state;
    }
    // The world transform's box becomes the current bounding box; the
    // view's does not.
    EXPECT_EQ(probe->boundingBox().maxEdge.y, 2.0f);
    box.maxEdge.y = 7.0f;
    probe->setTransformImpl(ETS_VIEW, identity, box, 0);
    EXPECT_EQ(probe->boundingBox().maxEdge.y, 2.0f);
    probe->setTransformImpl(ETS_WORLD, identity, box, 0);
    EXPECT_EQ(probe->boundingBox().maxEdge.y, 7.0f);
}

TEST_F(GLFixedDriver, QueriesAndFencesNeverAnswerAndFramebufferWritesAreRefused) {
    Ref<IQuery> query = driver->createQuery(0);
    ASSERT_NE(query, nullptr);
    driver->beginQuery(query.get());
    driver->endQuery(query.get());
    EXPECT_FALSE(query->isResultAvailable());
    EXPECT_EQ(query->getResult(), 0u);
    Ref<IFence> fence = driver->createFence(0);
    ASSERT_NE(fence, nullptr);
    driver->insertFence(fence.get());
    EXPECT_FALSE(fence->wait(0));
    const uint32_t pixel = 0xFFFFFFFFu;
    EXPECT_FALSE(
        driver->writeFramebufferImpl(core::rect<int32_t>(0, 0, 1, 1), test::kRGBA8, 4, 0, &pixel));
}

// ES 1.1 refuses every usage hint but static and dynamic draw; a buffer
// asking for another one must still get its GL object.
TEST_F(GLFixedDriver, BuffersOfEveryUsageGetTheirGLObjects) {
    const uint8_t bytes[16] = {};
    for (uint32_t usage = EBU_STATIC_DRAW; usage <= EBU_STREAM_COPY; ++usage) {
        SCOPED_TRACE(usage);
        Ref<IBuffer> buffer =
            driver->createBuffer(test::bufferDescription(EBT_VERTEX, usage, sizeof bytes, bytes));
        ASSERT_NE(buffer, nullptr);
        buffer->bind(0, 0);
        EXPECT_TRUE(buffer->isBound());
        EXPECT_EQ(buffer->getFlags() & IBuffer::kFailed, 0u);
        driver->setBoundBuffer(EBT_VERTEX, 0);
    }
}

TEST_F(GLFixedDriver, RenderStatesUseTheES11FormsOfBlendingStencilAndPointSize) {
    struct SCase {
        bool separate;
        GLint alphaSource;
    } cases[] = {{false, GL_SRC_ALPHA}, {true, GL_ONE}};
    for (const SCase& k : cases) {
        SRenderState applied;
        SRenderState pending;
        pending.setBlend(true);
        // EBF 4/5: source alpha, one minus source alpha; alpha parts 1/0.
        pending.setBlendFunc(4, 5, 1, 0);
        pending.setStencilTest(true);
        pending.setStencilOps(0, 0, 0);
        pending.pointSize = 3.0f;
        SGLRenderStateContext context;
        context.fixedFunction = true;
        context.blendSeparate = k.separate;
        uint8_t alphaOn = 0;
        uint8_t alphaFunction = 7;
        context.alphaTestEnabled = &alphaOn;
        context.alphaFunction = &alphaFunction;
        context.hasAlphaTestFeature = true;
        context.shaderCurrent = true;
        context.shaderFlags = 0x100u | 4u;  // alpha test on, "greater"
        while (gl().glGetError() != GL_NO_ERROR) {
        }
        applyRenderState(pending, applied, context);
        EXPECT_EQ(gl().glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << k.separate;
        EXPECT_TRUE(glFixed().glIsEnabled(GL_BLEND));
        EXPECT_EQ(integer(GL_BLEND_SRC), GL_SRC_ALPHA);
        EXPECT_EQ(integer(GL_BLEND_DST), GL_ONE_MINUS_SRC_ALPHA);
        if (k.separate) {
            EXPECT_EQ(integer(GL_BLEND_SRC_ALPHA_OES), k.alphaSource);
        }
        EXPECT_TRUE(glFixed().glIsEnabled(GL_ALPHA_TEST));
        EXPECT_EQ(integer(GL_ALPHA_TEST_FUNC), GL_GREATER);
        GLfloat size = 0.0f;
        gl().glGetFloatv(GL_POINT_SIZE, &size);
        EXPECT_EQ(size, 3.0f);
        driver->restoreShadowState();
    }
}

// Default texture environments on the first `activeUnits` units.
SPixelStateRecord fixedPixelStateOf(uint32_t activeUnits, uint32_t extraWord = 0);

// Off-screen targets through the OES framebuffer objects, with each kind of
// depth and stencil buffer ES 1.1 offers, the depth and stencil tests doing
// visible work in them: a triangle drawn first keeps its colour where a
// full-target quad drawn after it is refused by the depth test (the quad
// lies behind) or by the stencil test (the triangle marked its pixels).
TEST_F(GLFixedDriver, OffscreenTargetsDepthAndStencilBuffersTestFragments) {
    ASSERT_TRUE(driver->queryFeature(EDF_FRAMEBUFFER_OBJECT));
    Ref<CFixedGLShader> unlit =
        driver->getFixedShaderManager()->getShader(nullptr, 0, fixedPixelStateOf(0));
    ASSERT_NE(unlit, nullptr);
    const float quad[18] = {-1, -1, 0.5f, 1, -1, 0.5f, -1, 1, 0.5f,
                            1,  -1, 0.5f, 1, 1,  0.5f, -1, 1, 0.5f};
    Ref<CVertexStreams> behind = positionStreams(quad, 6);
    Ref<CVertexStreams> front = triangle(0.0f);
    const float green[4] = {0.0f, 1.0f, 0.0f, 1.0f};
    const float red[4] = {1.0f, 0.0f, 0.0f, 1.0f};
    struct SCase {
        uint32_t format;
        uint32_t attachment;
        bool depth;
        bool stencil;
    } cases[] = {{EPF_DEPTH24, EAT_DEPTH, true, false},
                 {EPF_STENCIL8, EAT_STENCIL, false, true},
                 {EPF_DEPTH24_STENCIL8, EAT_DEPTH_STENCIL, true, true}};
    for (const SCase& k : cases) {
        Ref<IRenderBuffer> color = driver->createRenderBuffer({16, 16}, EPF_R8G8B8A8, false);
        Ref<IRenderBuffer> depth = driver->createRenderBuffer({16, 16}, k.format, false);
        Ref<IRenderTarget> target = driver->createRenderTargetWithSamples(EAAM_NONE);
        ASSERT_TRUE(color && depth && target) << k.format;
        auto* offscreen = static_cast<IOffscreenRenderTarget*>(target.get());
        ASSERT_TRUE(offscreen->setRenderBuffer(EAT_COLOR, color.get(), 255, false));
        ASSERT_TRUE(offscreen->setRenderBuffer(k.attachment, depth.get(), 255, false)) << k.format;
        driver->beginScene(0);
        driver->pushRenderTarget(target.get());
        driver->setFixedShader(unlit.get());
        // Each test on its own: 0 depth, 1 stencil.
        for (int test = 0; test < 2; ++test) {
            const bool depthTest = test == 0;
            if ((depthTest && !k.depth) || (!depthTest && !k.stencil)) {
                continue;
            }
            SRenderState& state = driver->getRenderState();
            state.setDepthTest(depthTest);
            state.setDepthWrite(depthTest);
            state.setDepthFunc(1);  // less
            state.setStencilTest(!depthTest);
            state.setStencilRef(1);
            state.setStencilFunc(7);       // always
            state.setStencilOps(0, 0, 2);  // replace where drawn
            driver->setRenderStateDirty();
            driver->setClearColor(SColor(0, 0, 0, 255));
            driver->clearBuffers(ECB_COLOR | ECB_DEPTH | ECB_STENCIL);
            EXPECT_TRUE(driver->setFixedValueParameter(ESPT_DIFFUSE_COLOR, 0, green));
            driver->drawVertexPrimitiveList(front.get(), triangles(3), 0);
            state.setStencilFunc(5);  // not equal
            state.setStencilOps(0, 0, 0);
            driver->setRenderStateDirty();
            EXPECT_TRUE(driver->setFixedValueParameter(ESPT_DIFFUSE_COLOR, 0, red));
            driver->drawVertexPrimitiveList(behind.get(), triangles(6), 0);
            uint32_t centre = 0;
            uint32_t corner = 0;
            EXPECT_TRUE(driver->readFramebuffer(core::rect<int32_t>(8, 8, 9, 9), test::kRGBA8, 4, 0,
                                                &centre));
            EXPECT_TRUE(driver->readFramebuffer(core::rect<int32_t>(1, 1, 2, 2), test::kRGBA8, 4, 0,
                                                &corner));
            EXPECT_EQ(centre, test::kGreen) << k.format << (depthTest ? " depth" : " stencil");
            EXPECT_EQ(corner, test::kRed) << k.format << (depthTest ? " depth" : " stencil");
        }
        EXPECT_EQ(gl().glCheckFramebufferStatus(GL_FRAMEBUFFER),
                  static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE))
            << k.format;
        driver->setFixedShader(nullptr);
        driver->popRenderTarget();
        driver->endScene();
    }
    driver->getRenderState() = SRenderState();
    driver->setRenderStateDirty();
}

// ---- Shader descriptions ----

SPixelStateRecord fixedPixelStateOf(uint32_t activeUnits, uint32_t extraWord) {
    SPixelStateRecord p;
    for (STexEnvRecord& r : p.texEnv) {
        setDefaultTexEnv(r);
    }
    p.word = (activeUnits << 4) | extraWord;
    return p;
}

std::string fixedParameterName(const IShader& shader, uint32_t i) {
    return shader.getStage(0).records[i].name.c_str();
}

TEST_F(GLFixedDriver, EqualRecordsShareOneShaderUnderEveryName) {
    CFixedGLShaderManager* manager = driver->getFixedShaderManager();
    const SPixelStateRecord p = fixedPixelStateOf(1);
    Ref<CFixedGLShader> a = manager->getShader("first", 0x10u, p);
    Ref<CFixedGLShader> b = manager->getShader("second", 0x10u, fixedPixelStateOf(1));
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a.get(), b.get());
    EXPECT_EQ(manager->findShader("first").get(), a.get());
    EXPECT_EQ(manager->findShader("second").get(), a.get());
    EXPECT_EQ(manager->findShader(a->getName()).get(), a.get());
    EXPECT_EQ(manager->getShader(a->getId()).get(), a.get());
    EXPECT_TRUE(a->isComplete());
    // A different pixel word is a different shader.
    Ref<CFixedGLShader> c = manager->getShader(nullptr, 0x10u, fixedPixelStateOf(2));
    EXPECT_NE(c.get(), a.get());
}

TEST_F(GLFixedDriver, LitShadersDeclareLightParametersAndInputs) {
    ASSERT_GE(driver->getLimits().lightCount, 3);
    CFixedGLShaderManager* manager = driver->getFixedShaderManager();
    // Three lights with colour material.
    Ref<CFixedGLShader> s = manager->getShader(nullptr, (3u << 4) | 1u, fixedPixelStateOf(0));
    EXPECT_EQ(s->getVertexAttributeMask(),
              (1u << EVA_POSITION) | (1u << EVA_NORMAL) | (1u << EVA_COLOR0));
    EXPECT_EQ(s->getStage(0).count, 5u + 24u);
    EXPECT_EQ(s->getLowestLightIndex(), 0);
    EXPECT_EQ(fixedParameterName(*s, 0), "diffuse_color");
    EXPECT_EQ(fixedParameterName(*s, 1), "specular_color");
    EXPECT_EQ(fixedParameterName(*s, 5), "light_position [0]");
    EXPECT_EQ(fixedParameterName(*s, 5 + 8 + 7), "light_spot_cutoff [1]");
    EXPECT_EQ(s->getStage(0).records[5 + 16].subId, 2);
    // Without colour material: no "color0", "ambient_color" second.
    Ref<CFixedGLShader> t = manager->getShader(nullptr, 3u << 4, fixedPixelStateOf(0));
    EXPECT_EQ(t->getVertexAttributeMask(), (1u << EVA_POSITION) | (1u << EVA_NORMAL));
    EXPECT_EQ(fixedParameterName(*t, 1), "ambient_color");
    EXPECT_EQ(t->getStage(0).count, 6u + 24u);
    // Unlit: one parameter, no light index.
    Ref<CFixedGLShader> u = manager->getShader(nullptr, 0, fixedPixelStateOf(0));
    EXPECT_EQ(u->getStage(0).count, 1u);
    EXPECT_EQ(u->getLowestLightIndex(), 255);
}

TEST_F(GLFixedDriver, TextureUnitsTakeStreamOrGeneratedCoordinates) {
    ASSERT_GE(driver->getLimits().textureUnits, 2);
    CFixedGLShaderManager* manager = driver->getFixedShaderManager();
    // Unit 0 samples nothing (Combine with colour sources only), unit 1
    // samples without generation: "texcoord0" feeds unit 1.
    SPixelStateRecord p = fixedPixelStateOf(2);
    p.texEnv[0].envMode = ETEM_COMBINE;
    p.texEnv[0].combiner = (1u << 0) | (1u << 3) | (2u << 18) | (2u << 24);  // Replace, Previous
    updateTexEnvDerivedBits(p.texEnv[0]);
    ASSERT_EQ(p.texEnv[0].combiner & fixed_state::kSamplesTexture, 0u);
    Ref<CFixedGLShader> s = manager->getShader(nullptr, 0, p);
    EXPECT_EQ(s->getVertexAttributeMask(),
              (1u << EVA_POSITION) | (1u << EVA_TEXCOORD0) | (1u << EVA_COLOR0));
    ASSERT_EQ(s->getVertexAttributeCount(), 3);
    const SShaderVertexAttribute& texcoord = s->getVertexAttributes()[1];
    EXPECT_EQ(texcoord.semantic, EVA_TEXCOORD0);
    ASSERT_LT(texcoord.parameterLink, s->getStage(0).count);
    EXPECT_EQ(fixedParameterName(*s, texcoord.parameterLink), "texture_matrix1");
    EXPECT_EQ(s->getStreamUnits()[0], 1);
    EXPECT_EQ(s->getStreamUnits()[1], CFixedGLShader::kNoUnit);
    EXPECT_EQ(s->getClientArrayMask() & (1u << 2), 1u << 2);

    // "Sphere Map" on unit 0: a "texture" parameter, no matrix, no input,
    // listed as generated on the processor; it needs normals.
    Ref<CFixedGLShader> g = manager->getShader(nullptr, 2u << 16, fixedPixelStateOf(1));
    EXPECT_EQ(g->getVertexAttributeMask() & (1u << EVA_TEXCOORD0), 0u);
    EXPECT_NE(g->getVertexAttributeMask() & (1u << EVA_NORMAL), 0u);
    EXPECT_EQ(g->getGeneratedUnits()[0], 0);
    EXPECT_EQ(g->getStreamUnits()[0], CFixedGLShader::kNoUnit);
    ASSERT_EQ(g->getStage(0).count, 2u);
    EXPECT_EQ(fixedParameterName(*g, 1), "texture0");
}

TEST_F(GLFixedDriver, ClipPlanesFogAndColourGenerationAddTheirParameters) {
    CFixedGLShaderManager* manager = driver->getFixedShaderManager();
    ASSERT_GE(driver->getMaxUserClipPlanes(), 3u);
    // Planes 0 and 2 enabled (a gap at 1): each keeps its own plane number.
    Ref<CFixedGLShader> c =
        manager->getShader(nullptr, 0, fixedPixelStateOf(0, (1u << 7) | (1u << 9)));
    ASSERT_EQ(c->getStage(0).count, 3u);
    EXPECT_EQ(fixedParameterName(*c, 1), "clip_plane0");
    EXPECT_EQ(fixedParameterName(*c, 2), "clip_plane2");
    EXPECT_EQ(c->getStage(0).records[2].subId, 2);

    struct SCase {
        uint32_t fogMode;
        const char* first;
    } cases[] = {
        {EFGM_LINEAR, "fog_start_end0"}, {EFGM_EXP, "fog_density0"}, {EFGM_EXP2, "fog_density0"}};
    for (const SCase& k : cases) {
        Ref<CFixedGLShader> f = manager->getShader(nullptr, k.fogMode << 12, fixedPixelStateOf(0));
        ASSERT_EQ(f->getStage(0).count, 3u);
        EXPECT_EQ(fixedParameterName(*f, 1), k.first);
        EXPECT_EQ(fixedParameterName(*f, 2), "fog_color0");
        EXPECT_EQ(f->getStage(0).records[2].subId, 0);
    }

    // Tangent-space colour generation: tangent and binormal inputs and the
    // position of light 0.
    Ref<CFixedGLShader> t = manager->getShader(nullptr, 5u << 28, fixedPixelStateOf(0));
    const uint32_t want = (1u << EVA_POSITION) | (1u << EVA_NORMAL) | (1u << EVA_COLOR0) |
                          (1u << EVA_TANGENT0) | (1u << EVA_BINORMAL0);
    EXPECT_EQ(t->getVertexAttributeMask(), want);
    EXPECT_EQ(fixedParameterName(*t, t->getStage(0).count - 1u), "light_position [0]");
    // Constant colour: no colour input, the "color_gen_color" parameter.
    Ref<CFixedGLShader> k = manager->getShader(nullptr, 7u << 28, fixedPixelStateOf(0));
    EXPECT_EQ(k->getVertexAttributeMask() & (1u << EVA_COLOR0), 0u);
    EXPECT_EQ(fixedParameterName(*k, k->getStage(0).count - 1u), "color_gen_color");
}

// ---- Stored forms ----

TEST(FixedShaderState, DerivedBitsFollowTheEnvironmentMode) {
    struct SCase {
        uint32_t mode;
        uint32_t combiner;
        bool samples;
        bool usesColor;
    } cases[] = {
        {ETEM_BLEND, 0, true, true},
        {ETEM_REPLACE, 0, true, false},
        // Combine, RGB Interpolate with source 2 Constant, sources 0/1
        // Previous; alpha Replace of Previous.
        {ETEM_COMBINE, 4u | (1u << 3) | (2u << 18) | (2u << 20) | (1u << 22) | (2u << 24), false,
         true},
        // The same with every source Previous: neither.
        {ETEM_COMBINE, 4u | (1u << 3) | (2u << 18) | (2u << 20) | (2u << 22) | (2u << 24), false,
         false},
    };
    for (const SCase& k : cases) {
        STexEnvRecord r;
        r.envMode = k.mode;
        r.combiner = k.combiner;
        updateTexEnvDerivedBits(r);
        EXPECT_EQ((r.combiner & fixed_state::kSamplesTexture) != 0, k.samples) << k.combiner;
        EXPECT_EQ((r.combiner & fixed_state::kUsesEnvColor) != 0, k.usesColor) << k.combiner;
    }
}

TEST(FixedShaderState, StoredTreesReadBackIntoTheSameRecords) {
    Ref<io::IAttributes> tree = io::createAttributes();
    const uint32_t word =
        1u | (1u << 2) | (3u << 4) | (1u << 12) | (2u << 14) | (2u << 19) | (6u << 28);
    SPixelStateRecord p;
    p.texEnv[2].envMode = ETEM_COMBINE;
    p.texEnv[2].combiner = 4u | (1u << 22) | (3u << 8);
    p.texEnv[2].rgbScale = 2.0f;
    updateTexEnvDerivedBits(p.texEnv[2]);
    p.word = 1u | (4u << 1) | (3u << 4) | (1u << 8) | (1u << 12) | (1u << 13);
    tree->beginGroup("V");
    writeVertexState(word, tree.get());
    tree->endGroup();
    tree->beginGroup("P");
    writePixelState(p, tree.get());
    tree->endGroup();
    // The default record's first argument names.
    tree->beginGroup("P");
    tree->beginGroup("TexEnv0");
    EXPECT_STREQ(tree->getEnum("EnvMode"), "Modulate");
    tree->beginGroup("CombinerState0");
    EXPECT_STREQ(tree->getEnum("RGBOperand"), "Source Color");
    EXPECT_STREQ(tree->getEnum("AlphaOperand"), "Source Alpha");
    EXPECT_STREQ(tree->getEnum("RGBSource"), "Texture");
    tree->endGroup();
    tree->endGroup();
    tree->endGroup();
    tree->beginGroup("V");
    EXPECT_STREQ(tree->getEnum("ColorGen"), "TangentSpace Point Light ");
    tree->endGroup();

    uint32_t readWord = 0;
    SPixelStateRecord q;
    q.word = 0;
    tree->beginGroup("V");
    readVertexState(readWord, tree.get());
    tree->endGroup();
    tree->beginGroup("P");
    readPixelState(q, tree.get());
    tree->endGroup();
    EXPECT_EQ(readWord, word);
    // The point-sprite bit (13) is not stored.
    EXPECT_EQ(q.word, p.word & ~(1u << 13));
    EXPECT_EQ(std::memcmp(q.texEnv, p.texEnv, sizeof(p.texEnv)), 0);
}

TEST(FixedShaderState, ReadsMaskValuesToTheirFields) {
    Ref<io::IAttributes> tree = io::createAttributes();
    tree->addInt("ActiveUnitCount", 9, false);
    tree->addInt("LightCount", 0x1FF, false);
    SPixelStateRecord p;
    p.word = 0;
    readPixelState(p, tree.get());
    EXPECT_EQ(p.word, 1u << 4);
    uint32_t word = 0;
    readVertexState(word, tree.get());
    EXPECT_EQ(word, 0xFFu << 4);
}

// ---- The draw path on the context: shader, parameters, matrices, arrays ----

constexpr float kGreen4[4] = {0.0f, 1.0f, 0.0f, 1.0f};
// Read-back pixels, 0xAABBGGRR.
constexpr uint32_t kGreenPixel = 0xFF00FF00u;
constexpr uint32_t kBlackPixel = 0xFF000000u;

TEST_F(GLFixedDriver, UnlitTriangleTakesTheDiffuseColour) {
    Ref<CFixedGLShader> unlit =
        driver->getFixedShaderManager()->getShader(nullptr, 0, fixedPixelStateOf(0));
    ASSERT_NE(unlit, nullptr);
    driver->setClearColor(SColor(0, 0, 0, 255));
    driver->clearBuffers(ECB_COLOR | ECB_DEPTH);
    // No parameter is taken while no shader is current.
    EXPECT_FALSE(driver->setFixedValueParameter(ESPT_DIFFUSE_COLOR, 0, kGreen4));
    driver->setFixedShader(unlit.get());
    EXPECT_EQ(driver->getCurrentShader(), unlit.get());
    EXPECT_TRUE(driver->setFixedValueParameter(ESPT_DIFFUSE_COLOR, 0, kGreen4));
    Ref<CVertexStreams> streams = triangle(0.0f);
    driver->drawVertexPrimitiveList(streams.get(), triangles(3), 0);
    EXPECT_TRUE(near(readPixel(kSize / 2, kSize / 2), kGreenPixel))
        << std::hex << readPixel(kSize / 2, kSize / 2);
    EXPECT_EQ(readPixel(0, 0), kBlackPixel);
    // The matrices were loaded: no dirty bit is left.
    EXPECT_EQ(driver->getMatrixDirty(), 0u);
    // A world transform moves the next draw: shifted right by a whole
    // target width, the triangle leaves the target.
    driver->clearBuffers(ECB_COLOR | ECB_DEPTH);
    core::CMatrix4<float> shift;
    shift.setTranslation(core::vector3d<float>(2.0f, 0.0f, 0.0f));
    driver->setTransform(ETS_WORLD, shift, 0);
    driver->drawVertexPrimitiveList(streams.get(), triangles(3), 0);
    EXPECT_EQ(readPixel(kSize / 2, kSize / 2), kBlackPixel);
}

TEST_F(GLFixedDriver, LinearFogBlendsTowardsTheFogColourWithEyeDistance) {
    constexpr uint32_t kLinearFog = static_cast<uint32_t>(EFGM_LINEAR) << 12;
    Ref<CFixedGLShader> fogged =
        driver->getFixedShaderManager()->getShader(nullptr, kLinearFog, fixedPixelStateOf(0));
    ASSERT_NE(fogged, nullptr);
    driver->setClearColor(SColor(0, 0, 0, 255));
    driver->clearBuffers(ECB_COLOR | ECB_DEPTH);
    driver->setFixedShader(fogged.get());
    const float red[4] = {1.0f, 0.0f, 0.0f, 1.0f};
    const float blue[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    const float startEnd[4] = {0.0f, 1.0f, 0.0f, 0.0f};
    EXPECT_TRUE(driver->setFixedValueParameter(ESPT_DIFFUSE_COLOR, 0, red));
    EXPECT_TRUE(driver->setFixedValueParameter(ESPT_FOG_COLOR, 0, blue));
    EXPECT_TRUE(driver->setFixedValueParameter(ESPT_FOG_START_END, 0, startEnd));
    EXPECT_TRUE(glFixed().glIsEnabled(GL_FOG));
    // Eye distance 0.5 of a fog running from 0 to 1: half of each colour.
    Ref<CVertexStreams> streams = triangle(-0.5f);
    driver->drawVertexPrimitiveList(streams.get(), triangles(3), 0);
    const uint32_t centre = readPixel(kSize / 2, kSize / 2);
    EXPECT_TRUE(near(centre, 0xFF800080u, 3)) << std::hex << centre;
    // Switching to the unlit shader turns fog off again.
    Ref<CFixedGLShader> unlit =
        driver->getFixedShaderManager()->getShader(nullptr, 0, fixedPixelStateOf(0));
    driver->setFixedShader(unlit.get());
    EXPECT_FALSE(glFixed().glIsEnabled(GL_FOG));
}

TEST_F(GLFixedDriver, DirectionalLightShadesByTheCosineToTheNormal) {
    // One light, no colour material; no normal stream: the normal is (0, 0, 1).
    Ref<CFixedGLShader> lit =
        driver->getFixedShaderManager()->getShader(nullptr, 1u << 4, fixedPixelStateOf(0));
    ASSERT_NE(lit, nullptr);
    driver->setClearColor(SColor(0, 0, 0, 255));
    driver->clearBuffers(ECB_COLOR | ECB_DEPTH);
    driver->setFixedShader(lit.get());
    EXPECT_TRUE(glFixed().glIsEnabled(GL_LIGHTING));
    EXPECT_TRUE(glFixed().glIsEnabled(GL_LIGHT0));
    const float white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    const float black[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    EXPECT_TRUE(driver->setFixedValueParameter(ESPT_DIFFUSE_COLOR, 0, white));
    EXPECT_TRUE(driver->setFixedValueParameter(ESPT_AMBIENT_COLOR, 0, black));
    struct SCase {
        float y, z;  // the direction towards the light
        uint8_t expected;
    } cases[] = {{0.8f, 0.6f, 153}, {0.0f, 1.0f, 255}, {0.0f, -1.0f, 0}};
    for (const SCase& k : cases) {
        core::CMatrix4<float> world;
        world[8] = 0.0f;
        world[9] = k.y;
        world[10] = k.z;
        core::CMatrix4<float>** slot = nullptr;
        Ref<CLight> light = CLight::create(&slot);
        *slot = &world;
        light->type = ELT_DIRECTIONAL;
        light->diffuse = SColorf(1.0f, 1.0f, 1.0f, 1.0f);
        light->ambient = SColorf(0.0f, 0.0f, 0.0f, 1.0f);
        for (uint8_t type :
             {ESPT_LIGHT_POSITION, ESPT_LIGHT_DIFFUSE_COLOR, ESPT_LIGHT_AMBIENT_COLOR}) {
            EXPECT_TRUE(driver->setFixedLightParameter(0, *light, type));
        }
        driver->clearBuffers(ECB_COLOR | ECB_DEPTH);
        Ref<CVertexStreams> streams = triangle(0.0f);
        driver->drawVertexPrimitiveList(streams.get(), triangles(3), 0);
        const uint32_t grey = 0xFF000000u | k.expected * 0x010101u;
        const uint32_t centre = readPixel(kSize / 2, kSize / 2);
        EXPECT_TRUE(near(centre, grey, 3)) << std::hex << centre << " for y " << k.y;
        *slot = nullptr;
    }
}

TEST_F(GLFixedDriver, ModulateTexturedQuadTakesFloatOrDecodedByteCoordinates) {
    // Unit 0 modulates; its coordinates come from "texcoord0".
    Ref<CFixedGLShader> textured =
        driver->getFixedShaderManager()->getShader(nullptr, 0, fixedPixelStateOf(1));
    ASSERT_NE(textured, nullptr);
    GLuint name = bindRedWhiteTexture();

    driver->setClearColor(SColor(0, 0, 0, 255));
    driver->clearBuffers(ECB_COLOR | ECB_DEPTH);
    driver->setFixedShader(textured.get());
    EXPECT_TRUE(glFixed().glIsEnabled(GL_TEXTURE_2D));
    const float tint[4] = {1.0f, 0.5f, 1.0f, 1.0f};
    EXPECT_TRUE(driver->setFixedValueParameter(ESPT_DIFFUSE_COLOR, 0, tint));
    // A quad over the whole target, u running left to right.
    const float xy[18] = {-1, -1, 0, 1, -1, 0, -1, 1, 0, 1, -1, 0, 1, 1, 0, -1, 1, 0};
    const float uv[12] = {0, 0, 1, 0, 0, 1, 1, 0, 1, 1, 0, 1};
    Ref<CVertexStreams> streams = CVertexStreams::allocate(1, 0);
    Ref<CVertexStreams> positions = positionStreams(xy, 6);
    streams->getStream(0) = positions->getStream(0);
    SVertexStream& t = streams->getStream(1);
    ASSERT_EQ(t.attribute, EVA_TEXCOORD0);
    t.buffer =
        driver->createBuffer(test::bufferDescription(EBT_VERTEX, EBU_STATIC_DRAW, sizeof uv, uv));
    t.type = EVVT_FLOAT;
    t.count = 2;
    t.stride = 8;
    streams->setVertexCount(6);
    driver->drawVertexPrimitiveList(streams.get(), triangles(6), 0);
    const uint32_t left = readPixel(kSize / 4, kSize / 2);
    const uint32_t right = readPixel(3 * kSize / 4, kSize / 2);
    EXPECT_TRUE(near(left, 0xFF0000FFu)) << std::hex << left;
    EXPECT_TRUE(near(right, 0xFFFF80FFu)) << std::hex << right;

    // Signed byte coordinates decode through the texture matrix to
    // (2c + 1) / 255: 31 and 95 become 0.247 and 0.749. Undecoded, u would
    // run from 31 to 95 and the right quarter (u = 79) would sample red.
    const int8_t bytes[24] = {31, 0, 0, 0, 95, 0, 0, 0, 31, 0, 0, 0,
                              95, 0, 0, 0, 95, 0, 0, 0, 31, 0, 0, 0};
    t.buffer = driver->createBuffer(
        test::bufferDescription(EBT_VERTEX, EBU_STATIC_DRAW, sizeof bytes, bytes));
    t.type = EVVT_BYTE;
    t.stride = 4;
    driver->clearBuffers(ECB_COLOR | ECB_DEPTH);
    driver->drawVertexPrimitiveList(streams.get(), triangles(6), 0);
    const uint32_t byteLeft = readPixel(kSize / 4, kSize / 2);
    const uint32_t byteRight = readPixel(3 * kSize / 4, kSize / 2);
    EXPECT_TRUE(near(byteLeft, 0xFF0000FFu)) << std::hex << byteLeft;
    EXPECT_TRUE(near(byteRight, 0xFFFF80FFu)) << std::hex << byteRight;
    // The pushed decoding is popped after the draw: GL's texture matrix of
    // unit 0 is the identity again and the modelview matrix is current.
    GLint mode = 0;
    gl().glGetIntegerv(GL_MATRIX_MODE, &mode);
    EXPECT_EQ(mode, GL_MODELVIEW);
    driver->setFixedShader(nullptr);
    gl().glDeleteTextures(1, &name);
}

TEST_F(GLFixedDriver, AlphaTestOfThePixelStateDropsTransparentFragments) {
    // Alpha test "greater" (against 0): alpha 0 is dropped, alpha 1 drawn.
    constexpr uint32_t kGreater = 4u;
    Ref<CFixedGLShader> tested = driver->getFixedShaderManager()->getShader(
        nullptr, 0, fixedPixelStateOf(0, fixed_state::kAlphaTest | (kGreater << 1)));
    ASSERT_NE(tested, nullptr);
    driver->setClearColor(SColor(0, 0, 0, 255));
    driver->setFixedShader(tested.get());
    Ref<CVertexStreams> streams = triangle(0.0f);
    struct SCase {
        float alpha;
        uint32_t expected;
    } cases[] = {{0.0f, kBlackPixel}, {1.0f, kGreenPixel}};
    for (const SCase& k : cases) {
        const float colour[4] = {0.0f, 1.0f, 0.0f, k.alpha};
        EXPECT_TRUE(driver->setFixedValueParameter(ESPT_DIFFUSE_COLOR, 0, colour));
        driver->clearBuffers(ECB_COLOR | ECB_DEPTH);
        driver->drawVertexPrimitiveList(streams.get(), triangles(3), 0);
        const uint32_t centre = readPixel(kSize / 2, kSize / 2);
        EXPECT_TRUE(near(centre, k.expected)) << std::hex << centre << " alpha " << k.alpha;
    }
    EXPECT_TRUE(glFixed().glIsEnabled(GL_ALPHA_TEST));
}

TEST_F(GLFixedDriver, SphereMapCoordinatesAreGeneratedOnTheProcessor) {
    // "Sphere Map" on unit 0 (modulate, white): coordinates from positions
    // and normals. Normals (0, 0, 1) on the z = 0 quad reflect the eye
    // direction itself, so the corners get s = 0.5 -+ 0.25.
    constexpr uint32_t kSphereMap = static_cast<uint32_t>(ETGT_SPHERE_MAP) << 16;
    Ref<CFixedGLShader> mapped =
        driver->getFixedShaderManager()->getShader(nullptr, kSphereMap, fixedPixelStateOf(1));
    ASSERT_NE(mapped, nullptr);
    ASSERT_EQ(mapped->getGeneratedUnits()[0], 0);
    GLuint name = bindRedWhiteTexture();

    driver->setClearColor(SColor(0, 0, 0, 255));
    driver->clearBuffers(ECB_COLOR | ECB_DEPTH);
    driver->setFixedShader(mapped.get());
    const float white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    EXPECT_TRUE(driver->setFixedValueParameter(ESPT_DIFFUSE_COLOR, 0, white));
    const float normals[18] = {0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1};
    Ref<CVertexStreams> streams = fullTargetQuad(EVA_NORMAL, normals, 3, EBU_NONE);
    driver->drawVertexPrimitiveList(streams.get(), triangles(6), 0);
    // Without the generated array every coordinate would be (0, 0): red.
    const uint32_t left = readPixel(kSize / 4, kSize / 2);
    const uint32_t right = readPixel(3 * kSize / 4, kSize / 2);
    EXPECT_TRUE(near(left, 0xFF0000FFu)) << std::hex << left;
    EXPECT_TRUE(near(right, 0xFFFFFFFFu)) << std::hex << right;

    // A primitive stream whose vertex range runs past the six normals held
    // in client memory: the generation reads none of them and the unit
    // falls back to the coordinate (0, 0), which samples red everywhere.
    CPrimitiveStream beyond = triangles(6);
    beyond.setVertexRange(0, 6, 64);
    driver->clearBuffers(ECB_COLOR | ECB_DEPTH);
    driver->drawVertexPrimitiveList(streams.get(), beyond, 0);
    for (const int x : {kSize / 4, 3 * kSize / 4}) {
        const uint32_t shown = readPixel(x, kSize / 2);
        EXPECT_TRUE(near(shown, 0xFF0000FFu)) << std::hex << shown << " at " << x;
    }
    driver->setFixedShader(nullptr);
    gl().glDeleteTextures(1, &name);
}

TEST_F(GLFixedDriver, RedrawAfterGeneratedArraysDrawsNothing) {
    // The sphere map's coordinates are generated for one draw and freed
    // after it, while GL keeps the pointer: a redraw must not read them.
    constexpr uint32_t kSphereMap = static_cast<uint32_t>(ETGT_SPHERE_MAP) << 16;
    Ref<CFixedGLShader> mapped =
        driver->getFixedShaderManager()->getShader(nullptr, kSphereMap, fixedPixelStateOf(1));
    ASSERT_NE(mapped, nullptr);
    GLuint name = bindRedWhiteTexture();
    driver->setClearColor(SColor(0, 0, 0, 255));
    driver->setFixedShader(mapped.get());
    const float white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    EXPECT_TRUE(driver->setFixedValueParameter(ESPT_DIFFUSE_COLOR, 0, white));
    const float normals[18] = {0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1};
    Ref<CVertexStreams> streams = fullTargetQuad(EVA_NORMAL, normals, 3, EBU_NONE);
    driver->clearBuffers(ECB_COLOR | ECB_DEPTH);
    driver->drawVertexPrimitiveList(streams.get(), triangles(6), 0);
    ASSERT_TRUE(near(readPixel(3 * kSize / 4, kSize / 2), 0xFFFFFFFFu));

    // Overwrite what the freed coordinates held, as the next user of the
    // process buffer would, so that a read of them would show.
    {
        core::SScopedProcessArray<uint8_t> reuse(4096);
        if (reuse.get() != nullptr) {
            std::memset(reuse.get(), 0xFF, 4096);
        }
    }
    // Cleared in GL at once: the driver's clears wait for the next commit,
    // which a redraw does not make.
    auto clearNow = [] {
        gl().glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        gl().glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    };
    clearNow();
    {
        vertix::test::ScopedCapture capture;
        driver->redrawPrimitives(triangles(6), 0);
        EXPECT_NE(capture->all().find("redraw after a draw with generated arrays"),
                  std::string::npos)
            << capture->all();
    }
    for (const int x : {kSize / 4, 3 * kSize / 4}) {
        const uint32_t shown = readPixel(x, kSize / 2);
        EXPECT_TRUE(near(shown, kBlackPixel)) << std::hex << shown << " at " << x;
    }

    // A draw fed by its streams alone can be drawn again.
    Ref<CFixedGLShader> plain =
        driver->getFixedShaderManager()->getShader(nullptr, 0, fixedPixelStateOf(0));
    ASSERT_NE(plain, nullptr);
    driver->setFixedShader(plain.get());
    const float green[4] = {0.0f, 1.0f, 0.0f, 1.0f};
    EXPECT_TRUE(driver->setFixedValueParameter(ESPT_DIFFUSE_COLOR, 0, green));
    driver->drawVertexPrimitiveList(streams.get(), triangles(6), 0);
    clearNow();
    ASSERT_TRUE(near(readPixel(kSize / 2, kSize / 2), kBlackPixel));
    driver->redrawPrimitives(triangles(6), 0);
    const uint32_t redrawn = readPixel(kSize / 2, kSize / 2);
    EXPECT_TRUE(near(redrawn, kGreenPixel)) << std::hex << redrawn;
    driver->setFixedShader(nullptr);
    gl().glDeleteTextures(1, &name);
}

// ---- Materials: parameters reach GL through the pass's bindings ----

SShaderParameterDef fixedDefinition(const char* name, uint8_t type, uint8_t valueType,
                                    uint32_t offset) {
    SShaderParameterDef d;
    d.name = name;
    d.type = type;
    d.valueType = valueType;
    d.arraySize = 1;
    d.offset = offset;
    return d;
}

// A renderer of one technique with one pass over `shader`, bound as the
// programmable driver's passes are.
Ref<CMaterialRenderer> fixedRenderer(IVideoDriver* driver, Ref<CFixedGLShader> shader,
                                     std::vector<SShaderParameterDef> definitions) {
    STechnique technique;
    technique.passes.resize(1);
    technique.passes[0].shader = shader;
    technique.passes[0].renderState.setCull(false);
    buildPassBindings(technique.passes[0], definitions, driver->getGlobalParameters());
    std::vector<uint8_t> types;
    for (const SShaderParameterDef& d : definitions) {
        types.push_back(d.type);
    }
    Ref<CMaterialRenderer> renderer(new CMaterialRenderer({technique}, types, nullptr));
    renderer->setParameterDefinitions(std::move(definitions));
    return renderer;
}

TEST_F(GLFixedDriver, AMaterialColoursTexturesAndTransformsTheDraw) {
    // Unlit, unit 0 modulating "texture0" with its "texture_matrix0".
    Ref<CFixedGLShader> textured =
        driver->getFixedShaderManager()->getShader(nullptr, 0, fixedPixelStateOf(1));
    ASSERT_NE(textured, nullptr);
    Ref<CMaterialRenderer> renderer = fixedRenderer(
        driver.get(), textured,
        {fixedDefinition("diffuse_color", ESPT_DIFFUSE_COLOR, ESPVT_COLOR, 0),
         fixedDefinition("texture0", ESPT_TEXTURE, ESPVT_SAMPLER2D, 8),
         fixedDefinition("texture_matrix0", ESPT_TEXTURE_MATRIX, ESPVT_FLOAT4X4, 16)});
    ASSERT_EQ(renderer->getPass(0, 0)->bindings.size(), 3u);

    // Texels: red, white; sampled nearest.
    STextureDescription d;
    d.pixelFormat = EPF_R8G8B8A8;
    d.width = 2;
    d.height = 1;
    Ref<ITexture> image = driver->createTexture("red-white", d);
    ASSERT_TRUE(image);
    auto* texels = static_cast<uint32_t*>(image->map(1, 0, 0));
    ASSERT_NE(texels, nullptr);
    texels[0] = kRed;
    texels[1] = 0xFFFFFFFFu;
    image->unmap();
    image->setMinFilter(ETFT_NEAREST);
    image->setMagFilter(ETFT_NEAREST);

    Ref<CMaterial> material(new CMaterial(renderer, 0));
    ASSERT_TRUE(material->setParameter(0, 0, SColor(255, 128, 255, 255)));
    ITexture* raw = image.get();
    ASSERT_TRUE(material->setParameter(1, 0, &raw, sizeof raw));
    ASSERT_TRUE(driver->setMaterial(material.get()));
    EXPECT_EQ(driver->getCurrentShader(), textured.get());

    Ref<CVertexStreams> streams = texturedQuad();
    const struct SCase {
        bool mirrored;
        uint32_t left, right;
    } cases[] = {{false, 0xFF0000FFu, 0xFFFF80FFu}, {true, 0xFFFF80FFu, 0xFF0000FFu}};
    for (const SCase& k : cases) {
        // The mirror u' = 1 - u: scale -1, translation 1 (in element 8, as
        // texture transforms keep it).
        core::CMatrix4<float> transform;
        if (k.mirrored) {
            transform[0] = -1.0f;
            transform[8] = 1.0f;
        }
        ASSERT_TRUE(material->setParameter(2, 0, transform.pointer(), 64));
        driver->setClearColor(SColor(0, 0, 0, 255));
        driver->clearBuffers(ECB_COLOR | ECB_DEPTH);
        driver->drawVertexPrimitiveList(streams.get(), triangles(6), 0);
        const uint32_t left = readPixel(kSize / 4, kSize / 2);
        const uint32_t right = readPixel(3 * kSize / 4, kSize / 2);
        EXPECT_TRUE(near(left, k.left)) << std::hex << left << " mirrored " << k.mirrored;
        EXPECT_TRUE(near(right, k.right)) << std::hex << right << " mirrored " << k.mirrored;
    }
    GLint mode = 0;
    gl().glGetIntegerv(GL_MATRIX_MODE, &mode);
    EXPECT_EQ(mode, GL_MODELVIEW);

    // Without its texture, or with one whose GL object failed, the unit
    // samples the placeholder of that kind (magenta (255, 0, 128), green
    // (55, 215, 55)) tinted by the diffuse colour, never the texture the
    // previous draw left bound.
    Ref<ITexture> broken = driver->createTexture("broken", d);
    ASSERT_TRUE(broken);
    broken->getState().stateFlags |= ETXS_FAILED;
    const struct SStandIn {
        ITexture* texture;
        uint32_t expected;
    } standIns[] = {{nullptr, 0xFF8000FFu}, {broken.get(), 0xFF376C37u}};
    for (const SStandIn& k : standIns) {
        raw = image.get();
        ASSERT_TRUE(material->setParameter(1, 0, &raw, sizeof raw));
        driver->clearBuffers(ECB_COLOR | ECB_DEPTH);
        driver->drawVertexPrimitiveList(streams.get(), triangles(6), 0);
        raw = k.texture;
        ASSERT_TRUE(material->setParameter(1, 0, &raw, sizeof raw));
        driver->clearBuffers(ECB_COLOR | ECB_DEPTH);
        driver->drawVertexPrimitiveList(streams.get(), triangles(6), 0);
        for (const int x : {kSize / 4, 3 * kSize / 4}) {
            const uint32_t shown = readPixel(x, kSize / 2);
            EXPECT_TRUE(near(shown, k.expected)) << std::hex << shown << " at " << x;
        }
    }
    driver->releaseMaterialBinding();
}

// An effects file whose every effect is one unlit fixed-function pass: the
// colour array when the streams have one, else the diffuse colour.
class CUnlitFixedEffects : public IEffectDatabaseFactory {
public:
    class CDatabase : public IEffectDatabase {
    public:
        explicit CDatabase(CUnlitFixedEffects& owner) : owner_(owner) {}
        Ref<CMaterialRenderer> constructMaterialRenderer(IVideoDriver* driver,
                                                         const char* effectName) override {
            owner_.built.push_back(effectName);
            Ref<CFixedGLShader> unlit = static_cast<CFixedGLDriver<2>*>(driver)
                                            ->getFixedShaderManager()
                                            ->getShader(nullptr, 0, fixedPixelStateOf(0));
            return fixedRenderer(
                driver, unlit,
                {fixedDefinition("diffuse_color", ESPT_DIFFUSE_COLOR, ESPVT_COLOR, 0)});
        }

    private:
        CUnlitFixedEffects& owner_;
    };

    Ref<IEffectDatabase> open(IVideoDriver*, const char*) override {
        return Ref<IEffectDatabase>(new CDatabase(*this));
    }

    std::vector<std::string> built;
};

TEST_F(GLFixedDriver, TwoDimensionalLinesDrawInTheirVertexColoursWithThe2DMaterial) {
    // ES 1.1 cannot build the GLSL 2D renderers: the 2D material comes from
    // the built-in effects' fixed-function profiles. It used to be missing,
    // so lines drawn with it (the demo's debug lines) showed nothing.
    CUnlitFixedEffects effects;
    setDefaultEffectDatabaseFactory(&effects);
    Ref<C2DDrawer> drawer(new C2DDrawer(driver.get()));
    CMaterial* material = drawer->getMaterial(nullptr, true);
    setDefaultEffectDatabaseFactory(nullptr);
    ASSERT_NE(material, nullptr);
    EXPECT_NE(std::find(effects.built.begin(), effects.built.end(),
                        "Unlit Non Textured Blend No Depth"),
              effects.built.end());

    driver->setClearColor(SColor(0, 0, 0, 255));
    driver->clearBuffers(ECB_COLOR | ECB_DEPTH);
    ASSERT_TRUE(driver->enter2DMode());
    ASSERT_TRUE(driver->setMaterial(material));
    // A band of five horizontal green lines through the middle, in pixels.
    int32_t positions[20];
    uint16_t indices[10];
    SColor colours[10];
    for (int i = 0; i < 5; ++i) {
        const int32_t y = kSize / 2 - 2 + i;
        const int32_t line[4] = {0, y, kSize, y};
        std::memcpy(positions + 4 * i, line, sizeof line);
        indices[2 * i] = static_cast<uint16_t>(2 * i);
        indices[2 * i + 1] = static_cast<uint16_t>(2 * i + 1);
        colours[2 * i] = colours[2 * i + 1] = SColor(kGreenPixel);
    }
    driver->draw2DLines(positions, indices, colours, 10, 5);
    ASSERT_TRUE(driver->leave2DMode());
    const uint32_t middle = readPixel(kSize / 2, kSize / 2);
    EXPECT_TRUE(near(middle, kGreenPixel)) << std::hex << middle;
    EXPECT_EQ(readPixel(kSize / 2, 2), kBlackPixel);
    driver->releaseMaterialBinding();
}

// Effects whose "Non Textured" ones are unlit and untextured and whose
// others sample "texture0" on unit 0 through its "texture_matrix0".
class CTexturedFixedEffects : public IEffectDatabaseFactory {
public:
    class CDatabase : public IEffectDatabase {
    public:
        Ref<CMaterialRenderer> constructMaterialRenderer(IVideoDriver* driver,
                                                         const char* effectName) override {
            const bool textured = std::strstr(effectName, "Non Textured") == nullptr;
            Ref<CFixedGLShader> shader =
                static_cast<CFixedGLDriver<2>*>(driver)->getFixedShaderManager()->getShader(
                    nullptr, 0, fixedPixelStateOf(textured));
            std::vector<SShaderParameterDef> definitions = {
                fixedDefinition("diffuse_color", ESPT_DIFFUSE_COLOR, ESPVT_COLOR, 0)};
            if (textured) {
                definitions.push_back(
                    fixedDefinition("texture0", ESPT_TEXTURE, ESPVT_SAMPLER2D, 8));
                definitions.push_back(
                    fixedDefinition("texture_matrix0", ESPT_TEXTURE_MATRIX, ESPVT_FLOAT4X4, 16));
            }
            return fixedRenderer(driver, shader, std::move(definitions));
        }
    };
    Ref<IEffectDatabase> open(IVideoDriver*, const char*) override {
        return Ref<IEffectDatabase>(new CDatabase());
    }
};

TEST_F(GLFixedDriver, ATextured2DImageIsNotDrawnThroughAnotherRenderersMap) {
    // The untextured 2D material made current with a map of its own, built
    // for streams without texture coordinates (as a draw before the image
    // leaves it): the image's material must not take that map, or its
    // quad loses its coordinates and shows texel 0 all over.
    CTexturedFixedEffects effects;
    setDefaultEffectDatabaseFactory(&effects);
    Ref<C2DDrawer> drawer(new C2DDrawer(driver.get()));
    Ref<CMaterial> untextured(drawer->getMaterial(nullptr, false));
    setDefaultEffectDatabaseFactory(nullptr);
    ASSERT_NE(untextured, nullptr);
    const float xy[9] = {-1, -1, 0, 1, -1, 0, -1, 1, 0};
    Ref<CVertexStreams> plain = positionStreams(xy, 3);
    Ref<CMaterialVertexAttributeMap> map = CMaterialVertexAttributeMap::allocate(
        Ref<CMaterialRenderer>(untextured->getRenderer()), plain.get());
    ASSERT_TRUE(driver->setMaterial(untextured, map.get()));

    Ref<ITexture> image = redWhiteImage();
    ASSERT_TRUE(image);

    vertix::test::ScopedCapture capture;
    driver->setClearColor(SColor(0, 0, 0, 255));
    driver->clearBuffers(ECB_COLOR | ECB_DEPTH);
    ASSERT_TRUE(driver->enter2DMode());
    const core::rect<int32_t> whole(0, 0, kSize, kSize);
    drawer->drawImageRect(image.get(), whole, core::rect<int32_t>(0, 0, 2, 1), nullptr, nullptr,
                          false);
    ASSERT_TRUE(driver->leave2DMode());
    driver->flush(1);
    EXPECT_FALSE(capture->saw("missing tex coord")) << capture->all();
    const uint32_t left = readPixel(kSize / 4, kSize / 2);
    const uint32_t right = readPixel(3 * kSize / 4, kSize / 2);
    EXPECT_TRUE(near(left, kRed)) << std::hex << left;
    EXPECT_TRUE(near(right, 0xFFFFFFFFu)) << std::hex << right;
    driver->releaseMaterialBinding();
}

TEST_F(GLFixedDriver, EveryPassOfTheTechniqueDrawsWithItsOwnStateAndParameters) {
    // Pass 0 draws red; pass 1 adds green (blending one, one): yellow.
    // Each pass binds its own "diffuse_color" parameter.
    Ref<CFixedGLShader> unlit =
        driver->getFixedShaderManager()->getShader(nullptr, 0, fixedPixelStateOf(0));
    std::vector<SShaderParameterDef> definitions = {
        fixedDefinition("diffuse_color", ESPT_DIFFUSE_COLOR, ESPVT_COLOR, 0)};
    STechnique technique;
    technique.passes.resize(2);
    for (SRenderPass& pass : technique.passes) {
        pass.shader = unlit;
        buildPassBindings(pass, definitions, driver->getGlobalParameters());
    }
    technique.passes[1].renderState.setBlend(true);
    technique.passes[1].renderState.setBlendFunc(1, 1);
    // The second pass reads the colour from a parameter of its own.
    definitions.push_back(fixedDefinition("second", ESPT_DIFFUSE_COLOR, ESPVT_COLOR, 4));
    ASSERT_EQ(technique.passes[1].bindings.size(), 1u);
    technique.passes[1].bindings[0].definition = 1;
    Ref<CMaterialRenderer> renderer(
        new CMaterialRenderer({technique}, {ESPT_DIFFUSE_COLOR, ESPT_DIFFUSE_COLOR}, nullptr));
    renderer->setParameterDefinitions(std::move(definitions));
    Ref<CMaterial> material(new CMaterial(renderer, 0));
    ASSERT_TRUE(material->setParameter(0, 0, SColor(255, 0, 0, 255)));
    ASSERT_TRUE(material->setParameter(1, 0, SColor(0, 255, 0, 255)));
    ASSERT_TRUE(driver->setMaterial(material.get()));
    driver->setClearColor(SColor(0, 0, 0, 255));
    driver->clearBuffers(ECB_COLOR | ECB_DEPTH);
    Ref<CVertexStreams> streams = triangle(0.0f);
    driver->drawVertexPrimitiveList(streams.get(), triangles(3), 0);
    EXPECT_EQ(readPixel(kSize / 2, kSize / 2), 0xFF00FFFFu);
    EXPECT_EQ(readPixel(0, 0), kBlackPixel);
    driver->releaseMaterialBinding();
}

TEST_F(GLFixedDriver, ADynamicLightReachesALitMaterialThroughTheGlobalParameters) {
    // One light, no colour material; the normal is (0, 0, 1).
    Ref<CFixedGLShader> lit =
        driver->getFixedShaderManager()->getShader(nullptr, 1u << 4, fixedPixelStateOf(0));
    ASSERT_NE(lit, nullptr);
    Ref<CMaterialRenderer> renderer =
        fixedRenderer(driver.get(), lit,
                      {fixedDefinition("diffuse_color", ESPT_DIFFUSE_COLOR, ESPVT_COLOR, 0),
                       fixedDefinition("ambient_color", ESPT_AMBIENT_COLOR, ESPVT_COLOR, 4)});
    // The eight light records read DynamicLight0; the scene ambient light
    // its own global.
    const SRenderPass* pass = renderer->getPass(0, 0);
    ASSERT_EQ(pass->bindings.size(), 2u + 8u + 1u);
    Ref<CMaterial> material(new CMaterial(renderer, 0));
    ASSERT_TRUE(material->setParameter(0, 0, SColor(255, 255, 255, 255)));
    ASSERT_TRUE(material->setParameter(1, 0, SColor(0, 0, 0, 255)));

    core::CMatrix4<float>** slot = nullptr;
    core::CMatrix4<float> frame;
    Ref<CLight> sun = CLight::create(&slot);
    *slot = &frame;
    sun->type = ELT_DIRECTIONAL;
    sun->diffuse = SColorf(1.0f, 1.0f, 1.0f, 1.0f);
    sun->ambient = SColorf(0.0f, 0.0f, 0.0f, 1.0f);
    driver->resetDynamicLights();
    driver->addDynamicLight(sun.get());
    ASSERT_TRUE(driver->setMaterial(material.get()));

    // The light's direction is in world space, whatever the object's world
    // transform: a surface turned half a turn about y faces away from it.
    // The turned draw runs twice, so a light given under the previous
    // draw's modelview matrix would show.
    struct SCase {
        float y, z;
        bool turned;
        uint8_t expected;
    } cases[] = {{0.8f, 0.6f, false, 153},
                 {0.0f, 1.0f, false, 255},
                 {0.0f, 1.0f, true, 0},
                 {0.0f, 1.0f, true, 0}};
    Ref<CVertexStreams> streams = triangle(0.0f);
    for (const SCase& k : cases) {
        frame[8] = 0.0f;
        frame[9] = k.y;
        frame[10] = k.z;
        core::CMatrix4<float> world;
        if (k.turned) {
            world[0] = -1.0f;
            world[10] = -1.0f;
        }
        driver->setTransform(ETS_WORLD, world, 0);
        driver->setClearColor(SColor(0, 0, 0, 255));
        driver->clearBuffers(ECB_COLOR | ECB_DEPTH);
        driver->drawVertexPrimitiveList(streams.get(), triangles(3), 0);
        const uint32_t grey = 0xFF000000u | k.expected * 0x010101u;
        const uint32_t centre = readPixel(kSize / 2, kSize / 2);
        EXPECT_TRUE(near(centre, grey, 3))
            << std::hex << centre << " y " << k.y << " turned " << k.turned;
    }
    driver->setTransform(ETS_WORLD, core::CMatrix4<float>(), 0);
    driver->resetDynamicLights();
    driver->releaseMaterialBinding();
    *slot = nullptr;
}

TEST_F(GLFixedDriver, ANewlyBoundTextureBringsItsLevelOfDetailBias) {
    Ref<CFixedGLShader> textured =
        driver->getFixedShaderManager()->getShader(nullptr, 0, fixedPixelStateOf(1));
    Ref<CMaterialRenderer> renderer = fixedRenderer(
        driver.get(), textured, {fixedDefinition("texture0", ESPT_TEXTURE, ESPVT_SAMPLER2D, 0)});
    STextureDescription d;
    d.pixelFormat = EPF_R8G8B8A8;
    d.width = 2;
    d.height = 2;
    Ref<ITexture> sharp = driver->createTexture("sharp", d);
    Ref<ITexture> blurred = driver->createTexture("blurred", d);
    ASSERT_TRUE(sharp && blurred);
    blurred->getState().lodBias = 1.5f;
    Ref<CMaterial> material(new CMaterial(renderer, 0));
    Ref<CVertexStreams> streams = texturedQuad();
    const bool biasable = driver->hasExtension(EGLE_EXT_texture_lod_bias);
    // Each draw binds the texture anew on unit 0; the unit's bias follows
    // the texture where the context has the extension and stays 0 where
    // it has none.
    for (ITexture* texture : {blurred.get(), sharp.get(), blurred.get()}) {
        ASSERT_TRUE(material->setParameter(0, 0, &texture, sizeof texture));
        ASSERT_TRUE(driver->setMaterial(material.get()));
        while (gl().glGetError() != GL_NO_ERROR) {
        }
        driver->drawVertexPrimitiveList(streams.get(), triangles(6), 0);
        EXPECT_EQ(gl().glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        if (biasable) {
            gl().glActiveTexture(GL_TEXTURE0);
            GLfloat bias = -1.0f;
            using TGetTexEnv = void (*)(GLenum, GLenum, GLfloat*);
            const auto getTexEnv =
                reinterpret_cast<TGetTexEnv>(platform::GetGLProcAddress("glGetTexEnvfv"));
            ASSERT_NE(getTexEnv, nullptr);
            getTexEnv(GL_TEXTURE_FILTER_CONTROL_EXT, GL_TEXTURE_LOD_BIAS_EXT, &bias);
            EXPECT_EQ(bias, texture->getState().lodBias) << texture->getName();
            driver->selectTextureUnit(0);
        }
    }
    driver->releaseMaterialBinding();
}

int g_fixedCopyTexImageCalls = 0;
decltype(SGLFixedFunctions::glCopyTexImage2D) g_fixedRealCopyTexImage = nullptr;
void GL_APIENTRY countingCopyTexImage(GLenum target, GLint level, GLenum format, GLint x, GLint y,
                                      GLsizei width, GLsizei height, GLint border) {
    ++g_fixedCopyTexImageCalls;
    g_fixedRealCopyTexImage(target, level, format, x, y, width, height, border);
}

// Without framebuffer objects a texture target draws into the view's
// framebuffer, and leaving the target copies the pixels into the texture
// with glCopyTexImage2D (which gives level 0 its size whatever it held).
TEST_F(GLFixedDriver, WithoutFramebufferObjectsATextureTargetTakesACopyOfThePixels) {
    Ref<CProbeFixedDriver> probe(new CProbeFixedDriver());
    ASSERT_TRUE(probe->genericDriverInit(kSize, kSize));
    probe->dropFramebufferObjects();
    STextureDescription d;
    d.pixelFormat = EPF_R8G8B8A8;
    d.width = 16;
    d.height = 16;
    Ref<ITexture> texture = probe->createTexture("copied", d);
    Ref<IRenderTarget> target = probe->createRenderTargetWithSamples(EAAM_NONE);
    ASSERT_TRUE(texture && target);
    auto* offscreen = static_cast<IOffscreenRenderTarget*>(target.get());
    ASSERT_TRUE(offscreen->setTexture(EAT_COLOR, texture.get(), 0, 0, 255));
    // Depth attachments need framebuffer objects.
    Ref<ITexture> depth = probe->createTexture("depth", d);
    EXPECT_FALSE(offscreen->setTexture(EAT_DEPTH, depth.get(), 0, 0, 255));

    Ref<CFixedGLShader> unlit =
        probe->getFixedShaderManager()->getShader(nullptr, 0, fixedPixelStateOf(0));
    const float xy[18] = {-1, -1, 0, 1, -1, 0, -1, 1, 0, 1, -1, 0, 1, 1, 0, -1, 1, 0};
    drawingDriver_ = probe.get();
    Ref<CVertexStreams> quad = positionStreams(xy, 6);
    drawingDriver_ = driver.get();
    g_fixedRealCopyTexImage = glFixed().glCopyTexImage2D;
    glFixed().glCopyTexImage2D = countingCopyTexImage;
    g_fixedCopyTexImageCalls = 0;
    probe->beginScene(0);
    probe->pushRenderTarget(target.get());
    probe->setClearColor(SColor(0, 0, 0, 255));
    probe->clearBuffers(ECB_COLOR | ECB_DEPTH);
    probe->setFixedShader(unlit.get());
    EXPECT_TRUE(probe->setFixedValueParameter(ESPT_DIFFUSE_COLOR, 0, kGreen4));
    probe->drawVertexPrimitiveList(quad.get(), triangles(6), 0);
    probe->popRenderTarget();
    probe->endScene();
    glFixed().glCopyTexImage2D = g_fixedRealCopyTexImage;
    EXPECT_EQ(g_fixedCopyTexImageCalls, 1);
    probe->setFixedShader(nullptr);

    // The texture's pixels, read through a framebuffer of the test's own.
    const GLuint name = static_cast<CTexture*>(texture.get())->getGLName();
    ASSERT_NE(name, 0u);
    GLuint reader = 0;
    gl().glGenFramebuffers(1, &reader);
    gl().glBindFramebuffer(GL_FRAMEBUFFER, reader);
    gl().glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, name, 0);
    uint32_t pixels[2] = {};
    gl().glReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, &pixels[0]);
    gl().glReadPixels(15, 15, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, &pixels[1]);
    gl().glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    gl().glDeleteFramebuffers(1, &reader);
    EXPECT_EQ(pixels[0], kGreenPixel) << std::hex << pixels[0];
    EXPECT_EQ(pixels[1], kGreenPixel) << std::hex << pixels[1];
}

// ---- Several passes in one draw ----

// A renderer of one technique whose passes draw with the given shaders and
// render states over `definitions`. `own[p]` redirects pass p's bindings of
// the definition `shared` to a definition of its own (255: none), so that
// two passes can read one record name from two parameters.
Ref<CMaterialRenderer> fixedPassesRenderer(IVideoDriver* driver,
                                           const std::vector<Ref<CFixedGLShader>>& shaders,
                                           const std::vector<SRenderState>& states,
                                           std::vector<SShaderParameterDef> definitions,
                                           uint16_t shared, const std::vector<uint16_t>& own) {
    STechnique technique;
    technique.passes.resize(shaders.size());
    for (size_t p = 0; p < shaders.size(); ++p) {
        SRenderPass& pass = technique.passes[p];
        pass.shader = shaders[p];
        pass.renderState = states[p];
        buildPassBindings(pass, definitions, driver->getGlobalParameters());
        // Only the material's bindings: the global ones after them name
        // global parameters by their own ids.
        const size_t material = size_t(pass.perPassCount) + pass.perDrawCount;
        for (size_t b = 0; b < material && b < pass.bindings.size(); ++b) {
            if (p < own.size() && own[p] != 255 && pass.bindings[b].definition == shared) {
                pass.bindings[b].definition = own[p];
            }
        }
    }
    std::vector<uint8_t> types;
    for (const SShaderParameterDef& d : definitions) {
        types.push_back(d.type);
    }
    Ref<CMaterialRenderer> renderer(new CMaterialRenderer({technique}, types, nullptr));
    renderer->setParameterDefinitions(std::move(definitions));
    return renderer;
}

// A render state that leaves what the earlier passes drew untouched
// (blending zero, one) or adds to it (one, one).
SRenderState blendedState(uint32_t source, uint32_t destination) {
    SRenderState state;
    state.setCull(false);
    state.setBlend(true);
    state.setBlendFunc(source, destination);
    return state;
}

SRenderState opaqueState() {
    SRenderState state;
    state.setCull(false);
    return state;
}

// Drops the errors earlier calls left, so that the next check sees only
// what the draw under test raised.
void drainGLErrors() {
    while (gl().glGetError() != GL_NO_ERROR) {
    }
}

TEST_F(GLFixedDriver, EachPassPopsItsTextureMatricesInTextureModeBeforeTheNext) {
    // Pass 0 modulates unit 0 by signed byte coordinates, which a texture
    // matrix pushed for the pass decodes. Pass 1 maps unit 0 as a simple
    // sphere map from the normals (its matrix is loaded in texture mode)
    // and writes nothing (blending zero, one).
    Ref<CFixedGLShader> textured =
        driver->getFixedShaderManager()->getShader(nullptr, 0, fixedPixelStateOf(1));
    constexpr uint32_t kSimpleSphereMap = static_cast<uint32_t>(ETGT_SIMPLE_SPHERE_MAP) << 16;
    Ref<CFixedGLShader> mapped =
        driver->getFixedShaderManager()->getShader(nullptr, kSimpleSphereMap, fixedPixelStateOf(1));
    ASSERT_TRUE(textured && mapped);
    Ref<CMaterialRenderer> renderer = fixedPassesRenderer(
        driver.get(), {textured, mapped}, {opaqueState(), blendedState(0, 1)},
        {fixedDefinition("diffuse_color", ESPT_DIFFUSE_COLOR, ESPVT_COLOR, 0),
         fixedDefinition("texture0", ESPT_TEXTURE, ESPVT_SAMPLER2D, 8),
         fixedDefinition("texture_matrix0", ESPT_TEXTURE_MATRIX, ESPVT_FLOAT4X4, 16)},
        0, {});
    Ref<ITexture> image = redWhiteImage();
    ASSERT_TRUE(image);
    Ref<CMaterial> material(new CMaterial(renderer, 0));
    ASSERT_TRUE(material->setParameter(0, 0, SColor(255, 128, 255, 255)));
    ITexture* raw = image.get();
    ASSERT_TRUE(material->setParameter(1, 0, &raw, sizeof raw));
    // The sphere map leaves its matrix on unit 0; pass 0 loads its own.
    const core::CMatrix4<float> identity;
    ASSERT_TRUE(material->setParameter(2, 0, identity.pointer(), 64));

    // Positions, signed byte coordinates (31 and 95 decode to 0.247 and
    // 0.749) and float normals facing the eye.
    const float xy[18] = {-1, -1, 0, 1, -1, 0, -1, 1, 0, 1, -1, 0, 1, 1, 0, -1, 1, 0};
    const int8_t uv[24] = {31, 0, 0, 0, 95, 0, 0, 0, 31, 0, 0, 0,
                           95, 0, 0, 0, 95, 0, 0, 0, 31, 0, 0, 0};
    const float normals[18] = {0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1};
    Ref<CVertexStreams> streams = CVertexStreams::allocate(1, 1u << EVA_NORMAL);
    Ref<CVertexStreams> positions = positionStreams(xy, 6);
    streams->getStream(streams->findStream(EVA_POSITION)) = positions->getStream(0);
    SVertexStream& t = streams->getStream(streams->findStream(EVA_TEXCOORD0));
    t.buffer =
        driver->createBuffer(test::bufferDescription(EBT_VERTEX, EBU_STATIC_DRAW, sizeof uv, uv));
    t.type = EVVT_BYTE;
    t.count = 2;
    t.stride = 4;
    SVertexStream& n = streams->getStream(streams->findStream(EVA_NORMAL));
    n.buffer = driver->createBuffer(
        test::bufferDescription(EBT_VERTEX, EBU_STATIC_DRAW, sizeof normals, normals));
    n.type = EVVT_FLOAT;
    n.count = 3;
    n.stride = 12;
    streams->setVertexCount(6);

    driver->setClearColor(SColor(0, 0, 0, 255));
    // More draws than the texture stack is deep: a push left behind by one
    // draw would overflow it and the decoding would then pile up.
    const GLint depth = integer(GL_MAX_TEXTURE_STACK_DEPTH);
    ASSERT_GE(depth, 2);
    for (GLint draw = 0; draw <= depth; ++draw) {
        // Each draw starts from pass 0, as the scene's draws do.
        ASSERT_TRUE(driver->setMaterial(material.get()));
        drainGLErrors();
        driver->clearBuffers(ECB_COLOR | ECB_DEPTH);
        driver->drawVertexPrimitiveList(streams.get(), triangles(6), 0);
        ASSERT_EQ(gl().glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << "draw " << draw;
        const uint32_t left = readPixel(kSize / 4, kSize / 2);
        const uint32_t right = readPixel(3 * kSize / 4, kSize / 2);
        ASSERT_TRUE(near(left, 0xFF0000FFu)) << std::hex << left << " draw " << draw;
        ASSERT_TRUE(near(right, 0xFFFF80FFu)) << std::hex << right << " draw " << draw;
    }
    // Every stack is back at its bottom, the modelview matrix current.
    EXPECT_EQ(integer(GL_MATRIX_MODE), GL_MODELVIEW);
    EXPECT_EQ(integer(GL_MODELVIEW_STACK_DEPTH), 1);
    gl().glActiveTexture(GL_TEXTURE0);
    EXPECT_EQ(integer(GL_TEXTURE_STACK_DEPTH), 1);
    driver->selectTextureUnit(0);
    driver->releaseMaterialBinding();
}

TEST_F(GLFixedDriver, LitPassesWithColourMaterialOnThenOffKeepTheMaterialColours) {
    // Pass 0 is lit with colour material: the colour stream (red) is its
    // material. Pass 1 is lit without it, its diffuse colour green, and adds
    // to pass 0 (blending one, one): yellow where the light falls straight.
    constexpr uint32_t kOneLight = 1u << 4;
    Ref<CFixedGLShader> tracking = driver->getFixedShaderManager()->getShader(
        nullptr, kOneLight | fixed_state::kColorMaterial, fixedPixelStateOf(0));
    Ref<CFixedGLShader> lit =
        driver->getFixedShaderManager()->getShader(nullptr, kOneLight, fixedPixelStateOf(0));
    ASSERT_TRUE(tracking && lit);
    ASSERT_NE(tracking->getClientArrayMask() & CFixedGLShader::kColorArray, 0u);
    ASSERT_EQ(lit->getClientArrayMask() & CFixedGLShader::kColorArray, 0u);
    Ref<CMaterialRenderer> renderer =
        fixedPassesRenderer(driver.get(), {tracking, lit}, {opaqueState(), blendedState(1, 1)},
                            {fixedDefinition("diffuse_color", ESPT_DIFFUSE_COLOR, ESPVT_COLOR, 0),
                             fixedDefinition("ambient_color", ESPT_AMBIENT_COLOR, ESPVT_COLOR, 4),
                             fixedDefinition("second", ESPT_DIFFUSE_COLOR, ESPVT_COLOR, 8)},
                            0, {255, 2});
    Ref<CMaterial> material(new CMaterial(renderer, 0));
    ASSERT_TRUE(material->setParameter(0, 0, SColor(255, 255, 255, 255)));
    ASSERT_TRUE(material->setParameter(1, 0, SColor(0, 0, 0, 255)));
    ASSERT_TRUE(material->setParameter(2, 0, SColor(0, 255, 0, 255)));

    core::CMatrix4<float>** slot = nullptr;
    core::CMatrix4<float> frame;
    frame[8] = 0.0f;
    frame[9] = 0.0f;
    frame[10] = 1.0f;
    Ref<CLight> sun = CLight::create(&slot);
    *slot = &frame;
    sun->type = ELT_DIRECTIONAL;
    sun->diffuse = SColorf(1.0f, 1.0f, 1.0f, 1.0f);
    sun->ambient = SColorf(0.0f, 0.0f, 0.0f, 1.0f);
    driver->resetDynamicLights();
    driver->addDynamicLight(sun.get());

    const float normals[18] = {0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1};
    Ref<CVertexStreams> streams = fullTargetQuad(EVA_NORMAL, normals, 3);
    uint8_t red[24];
    for (int v = 0; v < 6; ++v) {
        red[4 * v] = 255;
        red[4 * v + 1] = 0;
        red[4 * v + 2] = 0;
        red[4 * v + 3] = 255;
    }
    Ref<CVertexStreams> coloured = CVertexStreams::allocate(0, 1u << EVA_NORMAL | 1u << EVA_COLOR0);
    coloured->getStream(coloured->findStream(EVA_POSITION)) = streams->getStream(0);
    coloured->getStream(coloured->findStream(EVA_NORMAL)) = streams->getStream(1);
    SVertexStream& c = coloured->getStream(coloured->findStream(EVA_COLOR0));
    c.buffer =
        driver->createBuffer(test::bufferDescription(EBT_VERTEX, EBU_STATIC_DRAW, sizeof red, red));
    c.type = EVVT_UBYTE;
    c.count = 4;
    c.stride = 4;
    coloured->setVertexCount(6);

    driver->setClearColor(SColor(0, 0, 0, 255));
    // The second draw switches colour material on and off again: the
    // material colours GL gets back must be the ones pass 1 sent.
    for (int draw = 0; draw < 2; ++draw) {
        ASSERT_TRUE(driver->setMaterial(material.get()));
        driver->clearBuffers(ECB_COLOR | ECB_DEPTH);
        driver->drawVertexPrimitiveList(coloured.get(), triangles(6), 0);
        const uint32_t centre = readPixel(kSize / 2, kSize / 2);
        EXPECT_TRUE(near(centre, 0xFF00FFFFu, 3)) << std::hex << centre << " draw " << draw;
        GLfloat diffuse[4] = {};
        GLfloat ambient[4] = {};
        using TGetMaterial = void (*)(GLenum, GLenum, GLfloat*);
        const auto getMaterial =
            reinterpret_cast<TGetMaterial>(platform::GetGLProcAddress("glGetMaterialfv"));
        ASSERT_NE(getMaterial, nullptr);
        getMaterial(GL_FRONT, GL_DIFFUSE, diffuse);
        getMaterial(GL_FRONT, GL_AMBIENT, ambient);
        EXPECT_EQ(diffuse[0], 0.0f) << "draw " << draw;
        EXPECT_EQ(diffuse[1], 1.0f) << "draw " << draw;
        EXPECT_EQ(ambient[0], 0.0f) << "draw " << draw;
        EXPECT_FALSE(glFixed().glIsEnabled(GL_COLOR_MATERIAL));
        // Pass 1 reads no colours: the array pass 0 switched on is off.
        EXPECT_FALSE(glFixed().glIsEnabled(GL_COLOR_ARRAY)) << "draw " << draw;
        EXPECT_TRUE(glFixed().glIsEnabled(GL_NORMAL_ARRAY)) << "draw " << draw;
    }
    driver->resetDynamicLights();
    driver->releaseMaterialBinding();
    *slot = nullptr;
}

TEST_F(GLFixedDriver, ALitPassThenAnUnlitOneSwitchOffTheNormalArray) {
    // Pass 0 is lit (normals, no colours), pass 1 unlit and adds its colour:
    // the shader change switches the normal array off, and the next draw's
    // lit pass switches it on again.
    constexpr uint32_t kOneLight = 1u << 4;
    Ref<CFixedGLShader> lit =
        driver->getFixedShaderManager()->getShader(nullptr, kOneLight, fixedPixelStateOf(0));
    Ref<CFixedGLShader> unlit =
        driver->getFixedShaderManager()->getShader(nullptr, 0, fixedPixelStateOf(0));
    ASSERT_TRUE(lit && unlit);
    ASSERT_EQ(unlit->getClientArrayMask() & CFixedGLShader::kNormalArray, 0u);
    Ref<CMaterialRenderer> renderer =
        fixedPassesRenderer(driver.get(), {lit, unlit}, {opaqueState(), blendedState(1, 1)},
                            {fixedDefinition("diffuse_color", ESPT_DIFFUSE_COLOR, ESPVT_COLOR, 0),
                             fixedDefinition("ambient_color", ESPT_AMBIENT_COLOR, ESPVT_COLOR, 4),
                             fixedDefinition("second", ESPT_DIFFUSE_COLOR, ESPVT_COLOR, 8)},
                            0, {255, 2});
    Ref<CMaterial> material(new CMaterial(renderer, 0));
    ASSERT_TRUE(material->setParameter(0, 0, SColor(255, 0, 0, 255)));
    ASSERT_TRUE(material->setParameter(1, 0, SColor(0, 0, 0, 255)));
    ASSERT_TRUE(material->setParameter(2, 0, SColor(0, 0, 255, 255)));
    core::CMatrix4<float>** slot = nullptr;
    core::CMatrix4<float> frame;
    Ref<CLight> sun = CLight::create(&slot);
    *slot = &frame;
    sun->type = ELT_DIRECTIONAL;
    sun->diffuse = SColorf(1.0f, 1.0f, 1.0f, 1.0f);
    sun->ambient = SColorf(0.0f, 0.0f, 0.0f, 1.0f);
    driver->resetDynamicLights();
    driver->addDynamicLight(sun.get());
    const float normals[18] = {0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1};
    Ref<CVertexStreams> streams = fullTargetQuad(EVA_NORMAL, normals, 3);
    driver->setClearColor(SColor(0, 0, 0, 255));
    for (int draw = 0; draw < 2; ++draw) {
        ASSERT_TRUE(driver->setMaterial(material.get()));
        driver->clearBuffers(ECB_COLOR | ECB_DEPTH);
        driver->drawVertexPrimitiveList(streams.get(), triangles(6), 0);
        // Red lit straight on, plus blue unlit: magenta.
        const uint32_t centre = readPixel(kSize / 2, kSize / 2);
        EXPECT_TRUE(near(centre, 0xFFFF00FFu, 3)) << std::hex << centre << " draw " << draw;
        EXPECT_FALSE(glFixed().glIsEnabled(GL_NORMAL_ARRAY)) << "draw " << draw;
        EXPECT_FALSE(glFixed().glIsEnabled(GL_LIGHTING)) << "draw " << draw;
    }
    driver->resetDynamicLights();
    driver->releaseMaterialBinding();
    *slot = nullptr;
}

TEST_F(GLFixedDriver, TheAlphaTestComparesWithThePassReference) {
    // "greater" against the pass's reference 0.5: alpha 0.4 is dropped,
    // alpha 0.6 drawn.
    constexpr uint32_t kGreater = 4u;
    Ref<CFixedGLShader> tested = driver->getFixedShaderManager()->getShader(
        nullptr, 0, fixedPixelStateOf(0, fixed_state::kAlphaTest | (kGreater << 1)));
    ASSERT_NE(tested, nullptr);
    SRenderState state = opaqueState();
    state.alphaReference = 0.5f;
    Ref<CMaterialRenderer> renderer = fixedPassesRenderer(
        driver.get(), {tested}, {state},
        {fixedDefinition("diffuse_color", ESPT_DIFFUSE_COLOR, ESPVT_COLOR, 0)}, 0, {});
    Ref<CMaterial> material(new CMaterial(renderer, 0));
    Ref<CVertexStreams> streams = triangle(0.0f);
    driver->setClearColor(SColor(0, 0, 0, 255));
    const struct SCase {
        uint8_t alpha;
        uint32_t expected;
    } cases[] = {{102, kBlackPixel}, {153, 0x9900FF00u}};
    for (const SCase& k : cases) {
        ASSERT_TRUE(material->setParameter(0, 0, SColor(0, 255, 0, k.alpha)));
        ASSERT_TRUE(driver->setMaterial(material.get()));
        driver->clearBuffers(ECB_COLOR | ECB_DEPTH);
        driver->drawVertexPrimitiveList(streams.get(), triangles(3), 0);
        const uint32_t centre = readPixel(kSize / 2, kSize / 2);
        EXPECT_TRUE(near(centre & 0xFFFFFFu, k.expected & 0xFFFFFFu))
            << std::hex << centre << " alpha " << int(k.alpha);
        GLfloat reference = -1.0f;
        gl().glGetFloatv(GL_ALPHA_TEST_REF, &reference);
        EXPECT_EQ(reference, 0.5f);
        EXPECT_EQ(integer(GL_ALPHA_TEST_FUNC), GL_GREATER);
    }
    // Re-applying the driver's cache (after foreign GL work) keeps it.
    gl().glDisable(GL_ALPHA_TEST);
    driver->restoreShadowState();
    GLfloat reference = -1.0f;
    gl().glGetFloatv(GL_ALPHA_TEST_REF, &reference);
    EXPECT_EQ(reference, 0.5f);
    driver->releaseMaterialBinding();
}

}  // namespace
}  // namespace vertix::video
