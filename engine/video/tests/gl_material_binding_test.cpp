// Materials made current through the driver interface on a real context: the
// first-pass commit, the error material, clearing, parameter copies and
// comparisons, the driver's global parameters and a dynamic light lighting a
// triangle as N·L predicts. Built for ES 3.0 and, in a program of its own,
// for a real ES 2.0 context.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "gl_programmable_fixture.h"
#include "kqf/task_manager.h"
#include "resource_descriptions.h"
#include "shader_pak/shader_pak_writer.h"
#include "shader_test_support.h"
#include "vertix/idevice.h"
#include "vertix/task_threads.h"
#include "vertix/video/gl_programmable_driver.h"
#include "vertix/video/light.h"
#include "vertix/video/material.h"
#include "vertix/video/material_renderer_manager.h"
#include "vertix/video/material_vertex_attribute_map.h"
#include "vertix/video/shader_manager.h"
#include "vertix/video/texture.h"
#include "vertix/video/transform_feedback.h"
#include "vertix/video/vertex_streams.h"

namespace vertix::video {
namespace {

using test::kSize;

// Builds small shaders from source at run time, draws one triangle through the driver and checks
// what arrived by reading back the centre pixel, GL's uniform values, the driver's getters and its
// log. A typical test writes a pak, creates shaders from it by name, wraps them in a renderer,
// puts a material on that and makes it current with setMaterial before drawing. That order
// matters, because shaders are looked up in the pak and a pass's bindings are built from its
// shader. Uniforms which the material's definitions do not name are bound to the driver's global
// parameters, so lights, fog and matrices need no definition. Driver, log and pak folder come from
// the fixture and are shared by the helpers and the test body.
constexpr const char* kBindingPlainVertex =
    "attribute vec4 Position;\n"
    "uniform mat4 WorldViewProjectionMatrix;\n"
    "void main() { gl_Position = WorldViewProjectionMatrix * Position; }\n";
// Lambert lighting of a surface facing the viewer (N = +z) by the first
// dynamic light.
constexpr const char* kBindingLambertFragment =
    "precision mediump float;\n"
    "uniform vec4 Light0Direction;\n"
    "uniform vec4 Light0DiffuseColor;\n"
    "void main() {\n"
    "  vec3 n = vec3(0.0, 0.0, 1.0);\n"
    "  float d = max(dot(n, normalize(Light0Direction.xyz)), 0.0);\n"
    "  gl_FragColor = vec4(Light0DiffuseColor.rgb * d, 1.0);\n"
    "}\n";
// The uniform goes straight to the output, so the pixel or the uniform's value tells which
// material is bound. Tests which only need some valid shader use it without defining Color.
constexpr const char* kBindingColorFragment =
    "precision mediump float;\n"
    "uniform vec4 Color;\n"
    "void main() { gl_FragColor = Color; }\n";
// A colour array, a light position declared vec2 and the fog density of
// fog 2.
constexpr const char* kBindingSamplerFragment =
    "precision mediump float;\n"
    "uniform sampler2D Texture;\n"
    "void main() { gl_FragColor = texture2D(Texture, vec2(0.5)); }\n";
// Reading element 3 keeps the array active up to its last element, so a test can query
// GIBasisColors[3].
constexpr const char* kBindingGIFragment =
    "precision mediump float;\n"
    "uniform vec3 GIBasisColors[4];\n"
    "uniform vec3 GIHotspotColor;\n"
    "void main() { gl_FragColor = vec4(GIBasisColors[3] + GIHotspotColor, 1.0); }\n";
// Every uniform contributes to the colour, because a linker may drop unused ones and the test
// counts on four bindings. Colors is declared with three elements while the test defines two.
constexpr const char* kBindingMixedFragment =
    "precision mediump float;\n"
    "uniform vec4 Colors[3];\n"
    "uniform vec2 Light0Position;\n"
    "uniform float Fog2Density;\n"
    "uniform vec4 global_Tint;\n"
    "void main() { gl_FragColor = Colors[0] + Colors[1] + Colors[2] + vec4(Light0Position, "
    "Fog2Density, 0.0) + global_Tint; }\n";

class GLMaterialBinding : public test::GLProgrammableFixture {
protected:
    GLMaterialBinding() : GLProgrammableFixture("vertix-binding") {}

    // Writes a pak with the shader pairs, each under its own name.
    void writePak(const std::vector<std::pair<std::string, std::string>>& fragments) {
        kqtools::ShaderPakWriter writer;
        // The vertex shader is added once and shared by all fragments, so a fragment used here
        // cannot expect any varying.
        writer.addSource("GLSL/plain.vert", kBindingPlainVertex);
        for (const auto& [name, source] : fragments) {
            writer.addSource("GLSL/" + name + ".frag", source);
            // The name given here is the one shader() asks for later: "color" pairs
            // GLSL/plain.vert with GLSL/color.frag.
            addShaderVariant(writer, name, "GLSL/plain.vert", "GLSL/" + name + ".frag");
        }
        // A failed ASSERT leaves this helper and not the calling test, which goes on to its own
        // null check of the shader.
        ASSERT_TRUE(writer.write(pakRoot_));
    }
    Ref<IShader> shader(const char* name) {
        Ref<IShader> s = createShader(name);
        // EXPECT rather than ASSERT, since ASSERT returns without a value and does not compile in
        // a function that returns one. Callers therefore check the result for null themselves; the
        // log is printed to show why creation failed.
        EXPECT_NE(s, nullptr) << name << ": " << logger_->all();
        return s;
    }
    // A renderer whose techniques each have one pass over the given shader
    // (null: a pass without a shader).
    Ref<CMaterialRenderer> makeRenderer(std::vector<Ref<IShader>> shaders,
                                        std::vector<SShaderParameterDef> defs, uint16_t perPass = 0,
                                        std::vector<uint8_t> types = {}) {
        std::vector<STechnique> techniques;
        for (Ref<IShader>& s : shaders) {
            STechnique t;
            t.passes.resize(1);
            t.passes[0].shader = s;
            // The shader has to be in the pass before this call, which matches its uniforms with
            // defs by name and then with the driver's globals. It runs per technique because each
            // shader has its own uniforms.
            buildPassBindings(t.passes[0], defs, driver->getGlobalParameters());
            t.passes[0].perPassCount = perPass;
            if (perPass > 0) {
                // The bindings start out counted as per draw, so the ones declared per pass are
                // taken off again and the sum stays the same: one binding with perPass 1 gives 1
                // per pass and 0 per draw. perPass must not exceed the number of bindings, or the
                // unsigned count wraps.
                t.passes[0].perDrawCount =
                    static_cast<uint16_t>(t.passes[0].perDrawCount - perPass);
            }
            techniques.push_back(std::move(t));
        }
        // Gives exactly one type per definition: a caller that passes no types gets ESPT_UNKNOWN
        // for each, and surplus entries are cut off.
        types.resize(defs.size(), ESPT_UNKNOWN);
        Ref<CMaterialRenderer> r(new CMaterialRenderer(std::move(techniques), types, nullptr));
        // defs is moved from last, because the loop and the resize above still read it.
        r->setParameterDefinitions(std::move(defs));
        return r;
    }
    uint32_t drawCentre() {
        // Opaque black reads back as 0xFF000000, so a triangle drawn with an all-zero colour,
        // alpha included, gives 0 and can be told from the cleared background.
        driver->setClearColor(SColor(0, 0, 0, 255));
        driver->clearBuffers(ECB_COLOR | ECB_DEPTH);
        Ref<CVertexStreams> streams = triangle(0.0f);
        // Per-draw uniforms are sent by this call, so tests also use drawCentre() just to bring
        // them up to date before reading them.
        driver->drawVertexPrimitiveList(streams.get(), triangles(3), 0);
        return readPixel(kSize / 2, kSize / 2);
    }
};

TEST_F(GLMaterialBinding, ADynamicLightLightsTheSurfaceAsNDotL) {
    writePak({{"lambert", kBindingLambertFragment}});
    Ref<IShader> lambert = shader("lambert");
    ASSERT_NE(lambert, nullptr);
    // With no definitions nothing can come from the material, so both light uniforms must find
    // their values in the driver's globals.
    Ref<CMaterialRenderer> renderer = makeRenderer({lambert}, {});
    // Both light uniforms read DynamicLight0.
    ASSERT_EQ(renderer->getPass(0, 0)->bindings.size(), 2u);
    // One light parameter serves several uniforms: direction and diffuse colour are two bindings
    // with the same definition id.
    for (const SShaderParameterBinding& b : renderer->getPass(0, 0)->bindings) {
        EXPECT_EQ(b.definition, driver->getFirstDynamicLightParameter());
    }
    Ref<CMaterial> material(new CMaterial(renderer, 0));
    ASSERT_TRUE(driver->setMaterial(material.get()));

    core::CMatrix4<float>** slot = nullptr;
    // The light keeps the address of this matrix, not a copy, so later writes to world turn the
    // light. Being declared before the light, it is destroyed after it.
    core::CMatrix4<float> world;
    Ref<CLight> sun = CLight::create(&slot);
    *slot = &world;
    sun->type = ELT_DIRECTIONAL;
    sun->diffuse = SColorf(1.0f, 0.5f, 1.0f, 1.0f);
    // All three have length 1 (0.36 + 0.64 = 1), so with N = +z the dot product is simply the z
    // part: 0.8, 0.6 and 1.
    const float directions[][3] = {{0.0f, 0.6f, 0.8f}, {0.8f, 0.0f, 0.6f}, {0.0f, 0.0f, 1.0f}};
    for (const auto& d : directions) {
        // Elements 8 to 10 are the matrix's third column, from which the light's direction is
        // taken.
        world[8] = d[0];
        world[9] = d[1];
        world[10] = d[2];
        // Without the reset the light would be added again in the next slot, while the shader
        // reads slot 0.
        driver->resetDynamicLights();
        driver->addDynamicLight(sun.get());
        const float nDotL = d[2];
        const auto expected = [nDotL](float c) {
            return static_cast<uint32_t>(std::lround(255.0f * c * nDotL));
        };
        // The pixel has red in its lowest byte. For N·L = 0.8 the channels are 255 * 0.8 = 204 and
        // 255 * 0.5 * 0.8 = 102, which gives 0xFFCC66CC.
        const uint32_t want =
            expected(1.0f) | expected(0.5f) << 8 | expected(1.0f) << 16 | 0xFF000000u;
        // Compared with a tolerance, since mediump arithmetic and the framebuffer's rounding may
        // shift a channel slightly.
        EXPECT_TRUE(near(drawCentre(), want)) << std::hex << drawCentre() << " vs " << want;
    }
    // After a reset the default light (black) is bound again.
    driver->resetDynamicLights();
    EXPECT_EQ(drawCentre(), 0xFF000000u);
}

TEST_F(GLMaterialBinding, DynamicLightsBeyondTheLimitAreIgnored) {
    const uint32_t limit = driver->getLimits().dynamicLightCount;
    ASSERT_GE(limit, 1u);
    // Keeps every light alive for the whole test, so the pointer comparison below stays
    // meaningful.
    std::vector<Ref<CLight>> lights;
    // One light more than the limit: the last call has to leave both the count and the slots as
    // they are.
    for (uint32_t i = 0; i < limit + 1; ++i) {
        lights.push_back(CLight::create());
        driver->addDynamicLight(lights.back().get());
    }
    EXPECT_EQ(driver->getBoundDynamicLightCount(), limit);
    CGlobalMaterialParameterManager* g = driver->getGlobalParameters();
    const uint16_t first = driver->getFirstDynamicLightParameter();
    CLight* held = nullptr;
    // The last slot still holds the light added at position limit - 1, so the surplus light did
    // not push it out.
    ASSERT_TRUE(g->getParameter(static_cast<uint16_t>(first + limit - 1), 0, &held, sizeof held));
    EXPECT_EQ(held, lights[limit - 1].get());
    driver->resetDynamicLights();
    EXPECT_EQ(driver->getBoundDynamicLightCount(), 0u);
    // An empty slot holds the default light and not null, and a reset has to put it back in every
    // slot.
    for (uint32_t i = 0; i < limit; ++i) {
        ASSERT_TRUE(g->getParameter(static_cast<uint16_t>(first + i), 0, &held, sizeof held));
        EXPECT_EQ(held, driver->getDefaultLight()) << i;
    }
    // Registered in the documented order: three fog parameters per fog.
    EXPECT_EQ(g->getId("FogDensity2"), driver->getFirstFogParameter() + 7);
    EXPECT_EQ(g->getId("DynamicLight0"), first);
    // Each framebuffer takes two consecutive ids, so the depth of framebuffer 1 is at 2 * 1 + 1 =
    // 3. That name is looked up only if the driver registers more than one.
    const uint32_t framebuffers = driver->getLimits().framebufferParameterCount;
    if (framebuffers > 1) {
        EXPECT_EQ(g->getId("FramebufferDepth1"), driver->getFirstFramebufferParameter() + 3);
    }
    uint8_t fog[4] = {};
    ASSERT_TRUE(g->getParameter(g->getId("FogColor3"), 0, fog, sizeof fog));
    EXPECT_EQ(fog[1], 128);
    EXPECT_EQ(fog[2], 255);
}

// Uniform values the parameters do not define never reach GL: the third
// element of a colour array with two defined elements and a light position
// declared vec2 keep GL's initial zeros.
TEST_F(GLMaterialBinding, UndefinedValuesNeverReachGL) {
    writePak({{"mixed", kBindingMixedFragment}});
    Ref<IShader> mixed = shader("mixed");
    ASSERT_NE(mixed, nullptr);
    // Two elements are defined for an array the shader declares with three, so index 2 has no
    // value behind it.
    Ref<CMaterialRenderer> renderer = makeRenderer({mixed}, {def("Colors", ESPVT_COLOR, 0, 2)});
    const SRenderPass* pass = renderer->getPass(0, 0);
    // Colors from the material; the light, fog 2 and the "global_" tint from
    // the driver's globals.
    ASSERT_EQ(pass->bindings.size(), 4u) << logger_->all();
    CGlobalMaterialParameterManager* g = driver->getGlobalParameters();
    // The manager knows the uniform global_Tint without its prefix, and its value type follows
    // from the shader's vec4 declaration.
    const uint16_t tint = g->getId("Tint");
    ASSERT_NE(tint, kInvalidParameterId);
    EXPECT_EQ(g->getDefinition(tint).valueType, ESPVT_FLOAT4);
    bool fogBound = false;
    for (const SShaderParameterBinding& b : pass->bindings) {
        // Fog parameters come in threes with the density second, so fog 2's density is at 2 * 3 +
        // 1 = 7.
        fogBound |= b.definition == driver->getFirstFogParameter() + 7;
    }
    EXPECT_TRUE(fogBound);
    const float tintValue[4] = {0.0f, 0.0f, 0.0f, 0.25f};
    ASSERT_TRUE(g->setParameter(tint, 0, tintValue, sizeof tintValue));

    Ref<CMaterial> material(new CMaterial(renderer, 0));
    ASSERT_TRUE(material->setParameter(0, 0, SColor(255, 0, 0, 255)));
    ASSERT_TRUE(material->setParameter(0, 1, SColor(0, 255, 0, 255)));
    ASSERT_TRUE(driver->setMaterial(material.get()));
    Ref<CLight> point = CLight::create();
    driver->addDynamicLight(point.get());
    // The pixel does not matter here; the draw is needed because it sends the uniforms that are
    // read next.
    drawCentre();
    // Colour bytes reach the shader scaled to 0..1, so the second element's green of 255 arrives
    // as 1.
    EXPECT_EQ(uniform("Colors[1]", 4), (std::vector<float>{0.0f, 1.0f, 0.0f, 1.0f}));
    EXPECT_EQ(uniform("Colors[2]", 4), (std::vector<float>{0.0f, 0.0f, 0.0f, 0.0f}));
    EXPECT_EQ(uniform("Light0Position", 2), (std::vector<float>{0.0f, 0.0f}));
    EXPECT_EQ(uniform("Fog2Density", 1), (std::vector<float>{1.0f}));
    EXPECT_EQ(uniform("global_Tint", 4)[3], 0.25f);
}

TEST_F(GLMaterialBinding, AMaterialWithoutAShaderIsDrawnWithTheErrorMaterial) {
    writePak({{"color", kBindingColorFragment}});
    Ref<IShader> color = shader("color");
    ASSERT_NE(color, nullptr);
    // The error renderer: magenta.
    Ref<CMaterialRenderer> errorRenderer = makeRenderer({color}, {def("Color", ESPVT_COLOR, 0)});
    driver->getMaterialRendererManager()->setBuiltInRenderer(
        CMaterialRendererManager::kErrorRenderer, errorRenderer);
    // Technique 0 has a shader and technique 1 has none. Selecting technique 1 shows that the
    // check looks at the chosen technique and not at the renderer as a whole.
    Ref<CMaterialRenderer> broken = makeRenderer({color, nullptr}, {});
    Ref<CMaterial> material(new CMaterial(broken, 1));
    CMaterial* original = material.get();
    // setMaterial() replaces the caller's reference when it falls back to the error material. This
    // second reference keeps the old material alive, so its address cannot be reused and the
    // comparison with original holds.
    Ref<CMaterial> keep = material;
    // Passes the reference itself and not the raw pointer, so that the driver can put the error
    // material into it.
    ASSERT_TRUE(driver->setMaterial(material));
    ASSERT_NE(material.get(), original);
    EXPECT_EQ(material->getRenderer(), errorRenderer.get());
    EXPECT_EQ(driver->getCurrentMaterial(), material.get());
    // The error material is used with its own technique 0, not with the technique 1 that was asked
    // for.
    EXPECT_EQ(driver->getCurrentTechnique(), 0);
    EXPECT_EQ(driver->getCurrentShader(), color.get());
    // The error material's colour is still all zero.
    EXPECT_EQ(drawCentre(), 0u);
    // Without an installed error renderer the driver builds the pink
    // diagnostic one ("Invalid") and records it.
    driver->getMaterialRendererManager()->setBuiltInRenderer(
        CMaterialRendererManager::kErrorRenderer, nullptr);
    // A new material is needed because the first reference now points to the error material.
    Ref<CMaterial> second(new CMaterial(broken, 1));
    CMaterial* secondRaw = second.get();
    ASSERT_TRUE(driver->setMaterial(second));
    ASSERT_NE(second.get(), secondRaw);
    EXPECT_STREQ(second->getRenderer()->getName(), "Invalid");
    // The renderer the driver built is stored in the manager's slot and is the same object the
    // replaced material uses.
    EXPECT_EQ(driver->getMaterialRendererManager()->getBuiltInRenderer(
                  CMaterialRendererManager::kErrorRenderer),
              second->getRenderer());
}

TEST_F(GLMaterialBinding, ClearingTheMaterialDropsTheWholeBinding) {
    writePak({{"color", kBindingColorFragment}});
    Ref<IShader> color = shader("color");
    ASSERT_NE(color, nullptr);
    Ref<CMaterial> material(new CMaterial(makeRenderer({color}, {}), 0));
    ASSERT_TRUE(driver->setMaterial(material.get()));
    EXPECT_EQ(driver->getCommittedMaterial(), material.get());
    // Asks GL directly, because the driver's own getters would not show a program left bound in
    // the context.
    GLint program = 0;
    gl().glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    EXPECT_NE(program, 0);
    ASSERT_TRUE(driver->setMaterial(nullptr));
    EXPECT_EQ(driver->getCurrentMaterial(), nullptr);
    EXPECT_EQ(driver->getCommittedMaterial(), nullptr);
    // 255 stands for no technique, since 0 is a valid index.
    EXPECT_EQ(driver->getCurrentTechnique(), 255);
    EXPECT_EQ(driver->getCommittedTechnique(), 255);
    EXPECT_EQ(driver->getCurrentShader(), nullptr);
    EXPECT_EQ(driver->getCurrentAttributeMap(), nullptr);
    gl().glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    EXPECT_EQ(program, 0);
    // The local reference is the last one left: the driver has let go of the material both as
    // current and as committed.
    EXPECT_EQ(material->getReferenceCount(), 1);
}

TEST_F(GLMaterialBinding, RecommittingTheSameMaterialSkipsUnchangedWork) {
    writePak({{"color", kBindingColorFragment}});
    Ref<IShader> color = shader("color");
    ASSERT_NE(color, nullptr);
    // Color is a per-pass binding: sent only when the pass's shader is
    // applied.
    Ref<CMaterialRenderer> renderer = makeRenderer({color}, {def("Color", ESPVT_COLOR, 0)}, 1);
    Ref<CMaterial> material(new CMaterial(renderer, 0));
    ASSERT_TRUE(material->setParameter(0, 0, SColor(255, 0, 0, 255)));
    ASSERT_TRUE(driver->setMaterial(material.get()));
    // No draw has happened yet, so the value was sent by setMaterial() itself, as a per-pass
    // binding should be.
    EXPECT_EQ(uniform("Color", 4)[0], 1.0f);
    EXPECT_FALSE(material->isHashDirty(0));

    // Same material, hash clean: neither the shader nor the state again.
    ASSERT_TRUE(material->setParameter(0, 0, SColor(0, 255, 0, 255)));
    // A marker written straight into the driver's state: it survives as long as the pass's state
    // is not copied over it, and disappears when it is.
    driver->getRenderState().lineWidth = 7.0f;
    ASSERT_TRUE(driver->setMaterial(material.get()));
    // The material already holds green, but GL still has the old red, because setting a parameter
    // did not make the hash dirty.
    EXPECT_EQ(uniform("Color", 4)[0], 1.0f);
    EXPECT_EQ(driver->getRenderState().lineWidth, 7.0f);

    // The pass's state marked changed: copied, the shader still not applied.
    renderer->getPass(0, 0)->renderStateChanged = 1;
    ASSERT_TRUE(driver->setMaterial(material.get()));
    EXPECT_EQ(driver->getRenderState().lineWidth, renderer->getPass(0, 0)->renderState.lineWidth);
    // The commit clears the mark, so the state is copied once per change.
    EXPECT_EQ(renderer->getPass(0, 0)->renderStateChanged, 0);
    EXPECT_EQ(uniform("Color", 4)[0], 1.0f);

    // Hash dirty: the shader is applied again and the new value sent.
    driver->getRenderState().lineWidth = 7.0f;
    material->setHashDirty(0, true);
    ASSERT_TRUE(driver->setMaterial(material.get()));
    EXPECT_EQ(uniform("Color", 4)[1], 1.0f);
    // The marker is still there: a dirty hash applies the shader again but does not copy a render
    // state that is not marked as changed.
    EXPECT_EQ(driver->getRenderState().lineWidth, 7.0f);
}

TEST_F(GLMaterialBinding, CopyAndCompareParameters) {
    // The offsets are packed: f takes bytes 0 to 3, the two int4 of v 4 to 35, c 36 to 51 and g
    // starts at 52. No shader is needed, as the material is never made current.
    Ref<CMaterialRenderer> renderer =
        makeRenderer({nullptr}, {def("f", ESPVT_FLOAT, 0), def("v", ESPVT_INT4, 4, 2),
                                 def("c", ESPVT_COLORF, 36), def("g", ESPVT_FLOAT, 52)});
    Ref<CMaterial> a(new CMaterial(renderer, 0));
    Ref<CMaterial> b(new CMaterial(renderer, 0));
    const float one = 1.0f;
    const float two = 2.0f;
    ASSERT_TRUE(a->setParameter(0, 0, &one, 4));
    ASSERT_TRUE(b->setParameter(0, 0, &two, 4));
    EXPECT_FALSE(IVideoDriver::compareParameter(a.get(), 0, b.get(), 0));
    EXPECT_TRUE(IVideoDriver::copyParameter(b.get(), 0, a.get(), 0));
    EXPECT_TRUE(IVideoDriver::compareParameter(a.get(), 0, b.get(), 0));
    // Different types never compare equal.
    EXPECT_FALSE(IVideoDriver::compareParameter(a.get(), 0, b.get(), 1));
    // Here the types agree and the values decide: f has been set to a number other than zero, g
    // was never written.
    EXPECT_FALSE(IVideoDriver::compareParameter(a.get(), 0, b.get(), 3));

    const int32_t v1[4] = {1, 2, 3, 4};
    const int32_t v2[4] = {1, 2, 3, 5};
    // Writes element 1 and leaves element 0 alone. The values differ in their last integer (4 and
    // 5), so the comparison has to cover the whole array to notice.
    ASSERT_TRUE(a->setParameter(1, 1, v1, 16));
    ASSERT_TRUE(b->setParameter(1, 1, v2, 16));
    EXPECT_FALSE(IVideoDriver::compareParameter(a.get(), 1, b.get(), 1));
    IVideoDriver::copyParameter(b.get(), 1, a.get(), 1);
    EXPECT_TRUE(IVideoDriver::compareParameter(a.get(), 1, b.get(), 1));

    // colorf within 1e-6.
    const float c1[4] = {0.5f, 0.5f, 0.5f, 1.0f};
    // Floats near 0.5 are about 6e-8 apart, so adding 5e-7 really changes the value while staying
    // inside the tolerance; 1e-4 is well outside it.
    const float c2[4] = {0.5f, 0.5f, 0.5f + 5e-7f, 1.0f};
    const float c3[4] = {0.5f, 0.5f, 0.5f + 1e-4f, 1.0f};
    ASSERT_TRUE(a->setParameter(2, 0, c1, 16));
    ASSERT_TRUE(b->setParameter(2, 0, c2, 16));
    EXPECT_TRUE(IVideoDriver::compareParameter(a.get(), 2, b.get(), 2));
    ASSERT_TRUE(b->setParameter(2, 0, c3, 16));
    EXPECT_FALSE(IVideoDriver::compareParameter(a.get(), 2, b.get(), 2));
    // A copy between parameters of different sizes copies nothing.
    int32_t before[8];
    // Eight integers are the 32 bytes of both elements of v, so a partial write anywhere in the
    // array would show.
    std::memcpy(before, b->getValue(1), sizeof before);
    // The result is true although f has 4 bytes and v has 32, so the return value does not tell
    // whether anything was copied.
    EXPECT_TRUE(IVideoDriver::copyParameter(b.get(), 1, a.get(), 0));
    EXPECT_EQ(std::memcmp(before, b->getValue(1), sizeof before), 0);
}

TEST_F(GLMaterialBinding, ATransformFeedbackMismatchRefusesTheMaterial) {
    writePak({{"color", kBindingColorFragment}});
    Ref<IShader> color = shader("color");
    ASSERT_NE(color, nullptr);
    // Stays current through all the refusals below, which shows that a refused material leaves the
    // previous binding in place.
    Ref<CMaterial> first(new CMaterial(makeRenderer({color}, {}), 0));
    ASSERT_TRUE(driver->setMaterial(first.get()));
    // The shader captures nothing: no types, no semantic list.
    const core::SConstString position("Position");
    const core::SConstStringArray names(&position, 1);
    Ref<CTransformFeedbackVaryingSet> none(new CTransformFeedbackVaryingSet({}));
    Ref<CTransformFeedbackVaryingSet> one(new CTransformFeedbackVaryingSet({ESPVT_FLOAT4}));
    // The shader has neither types nor names, so each case departs from that in one or both: only
    // names, only a type, then both. The last field is the wording expected in the log.
    struct {
        Ref<CTransformFeedbackVaryingSet> varyings;
        core::SConstStringArray names;
        const char* what;
    } cases[] = {
        {none, names, "semantics"}, {one, {}, "types"}, {one, names, "types and semantics"}};
    STransformFeedbackOutput output;
    for (const auto& c : cases) {
        STransformFeedbackDescription d;
        d.outputs = &output;
        d.outputCount = 1;
        d.interleaved = true;
        d.varyings = c.varyings;
        d.names = c.names;
        Ref<ITransformFeedback> feedback(new ITransformFeedback("capture", d));
        // A new material per case, so the refusal cannot be confused with the skipping of one that
        // is already bound.
        Ref<CMaterial> second(new CMaterial(makeRenderer({color}, {}), 0));
        // The log keeps growing over the cases; remembering its length limits the search to what
        // this case wrote.
        const size_t mark = logger_->all().size();
        EXPECT_FALSE(driver->setMaterial(second, nullptr, feedback.get())) << c.what;
        EXPECT_EQ(driver->getCurrentMaterial(), first.get()) << c.what;
        const std::string log = logger_->all().substr(mark);
        EXPECT_NE(log.find(std::string("Shader transform feedback output ") + c.what +
                           " mismatch, ignore material change."),
                  std::string::npos)
            << log;
        EXPECT_NE(log.find("  Transform Feedback structure output:"), std::string::npos) << log;
        // The structure lists one line per type, so the case without types is left out. Where the
        // names are missing, the semantic is printed empty.
        if (c.varyings == one) {
            EXPECT_NE(
                log.find("    Semantic: " + std::string(c.names ? "Position" : "") + ", Type: 11"),
                std::string::npos)
                << log;
        }
    }
    STransformFeedbackDescription d;
    d.outputs = &output;
    d.outputCount = 1;
    d.interleaved = true;
    d.varyings = none;
    Ref<ITransformFeedback> matching(new ITransformFeedback("capture", d));
    Ref<CMaterial> third(new CMaterial(makeRenderer({color}, {}), 0));
    // With no types and no names the feedback agrees with the shader, so the same call now
    // succeeds and replaces the current material.
    EXPECT_TRUE(driver->setMaterial(third, nullptr, matching.get()));
    EXPECT_EQ(driver->getCurrentMaterial(), third.get());
}

TEST_F(GLMaterialBinding, ATextureWarmUpDrawsAndRestoresTheBinding) {
    writePak({{"color", kBindingColorFragment}, {"sampler", kBindingSamplerFragment}});
    Ref<IShader> color = shader("color");
    Ref<IShader> sampler = shader("sampler");
    ASSERT_NE(color, nullptr);
    ASSERT_NE(sampler, nullptr);
    // The warm-up draws with the built-in renderer for the texture's type, found at kFirstBuiltIn
    // plus that type. The test installs one whose single parameter is the texture.
    driver->getMaterialRendererManager()->setBuiltInRenderer(
        CMaterialRendererManager::kFirstBuiltIn + ETT_2D,
        makeRenderer({sampler}, {def("Texture", ESPVT_SAMPLER2D, 0)}, 0, {ESPT_TEXTURE}));
    // Two techniques, with the second selected, so that restoring the binding can be told from
    // falling back to technique 0.
    Ref<CMaterialRenderer> renderer = makeRenderer({color, color}, {});
    Ref<CMaterial> current(new CMaterial(renderer, 1));
    Ref<CMaterialVertexAttributeMap> map = CMaterialVertexAttributeMap::allocate(renderer);
    ASSERT_TRUE(driver->setMaterial(current, map.get()));
    ASSERT_EQ(driver->getCurrentTechnique(), 1);

    STextureDescription description;
    description.type = ETT_2D;
    description.pixelFormat = test::kRGBA8;
    description.width = 2;
    description.height = 2;
    Ref<ITexture> texture = driver->createTextureImpl("warm", description);
    ASSERT_NE(texture, nullptr) << logger_->all();

    // Off: nothing happens.
    driver->setOption(EDO_TEXTURE_WARM_UP, false);
    // The counter rises by one per warm-up draw and so shows whether and when a draw took place.
    const uint32_t before = driver->getFrameCounter(IVideoDriver::EFC_DRAW_3D_A);
    driver->warmUpTexture(texture);
    EXPECT_EQ(driver->getFrameCounter(IVideoDriver::EFC_DRAW_3D_A), before);

    driver->setOption(EDO_TEXTURE_WARM_UP, true);
    driver->warmUpTexture(texture);
    EXPECT_EQ(driver->getFrameCounter(IVideoDriver::EFC_DRAW_3D_A), before + 1);
    EXPECT_EQ(driver->getCurrentMaterial(), current.get());
    EXPECT_EQ(driver->getCurrentTechnique(), 1);
    EXPECT_EQ(driver->getCurrentAttributeMap(), map.get());
    EXPECT_EQ(driver->getCurrentShader(), color.get());

    // From a loading thread the warm-up only queues a task holding the
    // texture; the frame thread runs it.
    std::thread loader([&] { driver->warmUpTexture(texture); });
    // Joining first makes sure the other thread has finished before the counter and the reference
    // count are read.
    loader.join();
    EXPECT_EQ(driver->getFrameCounter(IVideoDriver::EFC_DRAW_3D_A), before + 1);
    // One reference is the test's, the other belongs to the queued task, which keeps the texture
    // alive until it runs.
    EXPECT_EQ(texture->getReferenceCount(), 2);
    kqf::TaskManager* queue = kqf::TaskManager::GetInstance<CPU_GRAPHICS_TASK>();
    // The test's own thread acts as the frame thread here and empties the queue; only then does
    // the second draw happen.
    while (queue->RunOne()) {
    }
    EXPECT_EQ(driver->getFrameCounter(IVideoDriver::EFC_DRAW_3D_A), before + 2);
    EXPECT_EQ(texture->getReferenceCount(), 1);
    EXPECT_EQ(driver->getCurrentMaterial(), current.get());
}

// Global illumination of the object's bounding box, from a provider.
class CBindingGIProvider : public IVideoDriver::IGlobalIlluminationProvider {
public:
    void evaluate(const core::aabbox3d<float>&, float basisColors[12], float hotspotPosition[3],
                  float hotspotColor[3]) override {
        ++calls;
        for (int i = 0; i < 12; ++i) {
            // The twelve floats are four colours of three, so GIBasisColors[3] gets numbers 9 to
            // 11: 0.45, 0.5 and 0.55.
            basisColors[i] = 0.05f * static_cast<float>(i);
        }
        hotspotPosition[0] = 1.0f;
        hotspotColor[0] = 0.25f;
        hotspotColor[1] = 0.5f;
        hotspotColor[2] = 0.75f;
    }
    int calls = 0;
};

TEST_F(GLMaterialBinding, GlobalIlluminationComesFromTheProvider) {
    writePak({{"gi", kBindingGIFragment}});
    Ref<IShader> gi = shader("gi");
    ASSERT_NE(gi, nullptr);
    Ref<CMaterial> material(new CMaterial(makeRenderer({gi}, {}), 0));
    ASSERT_TRUE(driver->setMaterial(material.get()));
    // Without a provider both stay zero.
    drawCentre();
    EXPECT_EQ(uniform("GIHotspotColor", 3), (std::vector<float>{0.0f, 0.0f, 0.0f}));
    CBindingGIProvider provider;
    driver->setGlobalIlluminationProvider(&provider);
    drawCentre();
    // The driver was given a plain pointer to a local object, so it is cleared as soon as the draw
    // is done.
    driver->setGlobalIlluminationProvider(nullptr);
    // One request serves both uniforms of the draw.
    EXPECT_EQ(provider.calls, 1);
    EXPECT_EQ(uniform("GIHotspotColor", 3), (std::vector<float>{0.25f, 0.5f, 0.75f}));
    const std::vector<float> last = uniform("GIBasisColors[3]", 3);
    // 0.05f * 9 is rounded, hence a comparison that allows a few units in the last place.
    EXPECT_FLOAT_EQ(last[0], 0.45f);
    EXPECT_FLOAT_EQ(last[2], 0.55f);
}

TEST_F(GLMaterialBinding, ALightBelowTheMaterialsLightBaseBindsTheFirstLight) {
    writePak({{"lambert", kBindingLambertFragment}});
    Ref<IShader> lambert = shader("lambert");
    ASSERT_NE(lambert, nullptr);
    const uint16_t index = lambert->getParameterIndex("Light0Direction", 0);
    ASSERT_NE(index, IShader::kNotFound);
    // The last argument is the number of the material's first light. With 0, the shader's light 0
    // maps to the first dynamic light.
    EXPECT_EQ(driver->getGlobalParameterID(lambert.get(), index, 0, 0),
              driver->getFirstDynamicLightParameter());
    const size_t mark = logger_->all().size();
    // With a base of 1, light 0 would come out at -1. The driver uses the first dynamic light
    // instead and logs a warning, so the id stays in the light range.
    EXPECT_EQ(driver->getGlobalParameterID(lambert.get(), index, 0, 1),
              driver->getFirstDynamicLightParameter());
    EXPECT_NE(
        logger_->all().substr(mark).find(
            "binding dynamic light with ID value less than IDs of lights in material instance"),
        std::string::npos);
}

TEST_F(GLMaterialBinding, MaterialTexcoordScaleAndOffsetCombineWithTheStream) {
    const char* vertex =
        "attribute vec4 Position;\n"
        "attribute vec2 TexCoord0;\n"
        "uniform mat4 WorldViewProjectionMatrix;\n"
        "uniform vec2 TexCoord0_scale;\n"
        "uniform vec2 TexCoord0_offset;\n"
        "varying vec2 uv;\n"
        "void main() { uv = TexCoord0 * TexCoord0_scale + TexCoord0_offset;\n"
        "  gl_Position = WorldViewProjectionMatrix * Position; }\n";
    const char* fragment =
        "precision mediump float;\n"
        "varying vec2 uv;\n"
        "void main() { gl_FragColor = vec4(uv, 0.0, 1.0); }\n";
    kqtools::ShaderPakWriter writer;
    writer.addSource("GLSL/tc.vert", vertex);
    writer.addSource("GLSL/tc.frag", fragment);
    addShaderVariant(writer, "tc", "GLSL/tc.vert", "GLSL/tc.frag");
    ASSERT_TRUE(writer.write(pakRoot_));
    Ref<IShader> tc = shader("tc");
    ASSERT_NE(tc, nullptr);
    // Both definitions carry the uniforms' names, so the material supplies the values; the second
    // starts at byte 8, after the two floats of the first.
    Ref<CMaterial> material(
        new CMaterial(makeRenderer({tc}, {def("TexCoord0_scale", ESPVT_FLOAT2, 0),
                                          def("TexCoord0_offset", ESPVT_FLOAT2, 8)}),
                      0));
    const float scale[2] = {3.0f, 5.0f};
    const float offset[2] = {0.1f, 0.2f};
    ASSERT_TRUE(material->setParameter(0, 0, scale, sizeof scale));
    ASSERT_TRUE(material->setParameter(1, 0, offset, sizeof offset));
    ASSERT_TRUE(driver->setMaterial(material.get()));

    // Positions and quantised texture coordinates (record: scale (2, 4),
    // offset (0.5, 0.25)).
    Ref<CVertexStreams> streams = CVertexStreams::allocate(1, 0);
    Ref<CVertexStreams> positions = triangle(0.0f);
    // Borrows the triangle's position stream; stream 1 is then filled by hand with the texture
    // coordinates.
    streams->getStream(0) = positions->getStream(0);
    // All zero, because the test reads the combined uniforms and never looks at the pixels.
    const float uvs[6] = {0, 0, 0, 0, 0, 0};
    SVertexStream& t = streams->getStream(1);
    ASSERT_EQ(t.attribute, EVA_TEXCOORD0);
    t.buffer =
        driver->createBuffer(test::bufferDescription(EBT_VERTEX, EBU_STATIC_DRAW, sizeof uvs, uvs));
    t.type = EVVT_FLOAT;
    t.count = 2;
    t.stride = 8;
    streams->setVertexCount(3);
    // This flag makes the driver combine the stream's record with the material's values; the last
    // part of the test clears it again.
    streams->setFlags(streams->getFlags() | CVertexStreams::quantizedTexcoordFlag(0));
    // Three scale factors followed by three offsets; a two-component coordinate uses the first two
    // of each.
    const float record[6] = {2.0f, 4.0f, 1.0f, 0.5f, 0.25f, 0.0f};
    std::memcpy(streams->getDequantization() + 6, record, sizeof record);
    driver->clearBuffers(ECB_COLOR);
    driver->drawVertexPrimitiveList(streams.get(), triangles(3), 0);

    // The scales are multiplied per component: 3 * 2 = 6 and 5 * 4 = 20.
    EXPECT_EQ(uniform("TexCoord0_scale", 2), (std::vector<float>{6.0f, 20.0f}));
    // The offset combines with the scale when the scale's binding comes
    // first in the list.
    const bool scaleFirst =
        tc->getParameterIndex("TexCoord0_scale", 0) < tc->getParameterIndex("TexCoord0_offset", 0);
    // With the scale bound first, the stream's offset is scaled as well: 3 * 0.5 + 0.1 = 1.6 and 5
    // * 0.25 + 0.2 = 1.45. Otherwise the offsets are just added: 0.6 and 0.45.
    const std::vector<float> o = uniform("TexCoord0_offset", 2);
    EXPECT_FLOAT_EQ(o[0], scaleFirst ? 3.0f * 0.5f + 0.1f : 0.5f + 0.1f);
    EXPECT_FLOAT_EQ(o[1], scaleFirst ? 5.0f * 0.25f + 0.2f : 0.25f + 0.2f);

    // Without the quantised flag the material values go unchanged.
    streams->setFlags(streams->getFlags() & ~CVertexStreams::quantizedTexcoordFlag(0));
    driver->drawVertexPrimitiveList(streams.get(), triangles(3), 0);
    EXPECT_EQ(uniform("TexCoord0_scale", 2), (std::vector<float>{3.0f, 5.0f}));
    EXPECT_EQ(uniform("TexCoord0_offset", 2), (std::vector<float>{0.1f, 0.2f}));
}

// A global 4x4 matrix lives in a pooled block: until it is written the
// shader gets the identity, afterwards the written matrix.
TEST_F(GLMaterialBinding, GlobalMatricesReachTheShader) {
    // The colour is the matrix's column 3, elements 12 to 15, so the pixel shows directly which
    // matrix arrived.
    writePak({{"xform",
               "precision mediump float;\n"
               "uniform mat4 global_Xform;\n"
               "void main() { gl_FragColor = global_Xform[3]; }\n"}});
    Ref<IShader> xform = shader("xform");
    ASSERT_NE(xform, nullptr);
    Ref<CMaterialRenderer> renderer = makeRenderer({xform}, {});
    CGlobalMaterialParameterManager* g = driver->getGlobalParameters();
    const uint16_t id = g->getId("Xform");
    ASSERT_NE(id, kInvalidParameterId) << logger_->all();
    ASSERT_EQ(g->getDefinition(id).valueType, ESPVT_FLOAT4X4);
    Ref<CMaterial> material(new CMaterial(renderer, 0));
    ASSERT_TRUE(driver->setMaterial(material.get()));
    // Column 3 of the identity is (0, 0, 0, 1), which is opaque black.
    EXPECT_EQ(drawCentre(), 0xFF000000u);
    EXPECT_EQ(uniform("global_Xform", 16)[0], 1.0f);

    // A new matrix is the identity, so just the elements that should differ are written. Element 0
    // lies outside the drawn column and is checked through the uniform.
    core::CMatrix4<float> m;
    m[0] = 0.5f;
    m[12] = 1.0f;
    m[13] = 0.0f;
    m[14] = 1.0f;
    m[15] = 1.0f;
    // Set while the material is current: the next draw picks the new matrix up without another
    // setMaterial().
    ASSERT_TRUE(g->setParameter(id, 0, m));
    EXPECT_EQ(drawCentre(), 0xFFFF00FFu);
    const std::vector<float> uploaded = uniform("global_Xform", 16);
    EXPECT_EQ(uploaded[0], 0.5f);
    EXPECT_EQ(uploaded[12], 1.0f);
}

// A material's 4x4 matrices live in pooled blocks as well: an element never
// written reaches the shader as the identity, a written one as its matrix.
TEST_F(GLMaterialBinding, MaterialMatricesReachTheShader) {
    writePak({{"pose",
               "precision mediump float;\n"
               "uniform mat4 Pose[2];\n"
               "void main() { gl_FragColor = Pose[0][3] * 0.5 + Pose[1][3] * 0.5; }\n"}});
    Ref<IShader> pose = shader("pose");
    ASSERT_NE(pose, nullptr);
    // Two matrices are defined and neither is written before the first draw.
    Ref<CMaterialRenderer> renderer = makeRenderer({pose}, {def("Pose", ESPVT_FLOAT4X4, 0, 2)});
    Ref<CMaterial> material(new CMaterial(renderer, 0));
    ASSERT_TRUE(driver->setMaterial(material.get()));
    // Two identities: (0, 0, 0, 1) from each column 3.
    EXPECT_EQ(drawCentre(), 0xFF000000u);
    const core::CMatrix4<float> identity;
    EXPECT_EQ(uniform("Pose[0]", 16),
              std::vector<float>(identity.pointer(), identity.pointer() + 16));
    EXPECT_EQ(uniform("Pose[1]", 16)[15], 1.0f);

    core::CMatrix4<float> m;
    m[12] = 2.0f;
    m[14] = 2.0f;
    // Writes element 1 alone, so element 0 must go on reaching the shader as the identity.
    ASSERT_TRUE(material->setParameter(0, 1, m));
    // (0, 0, 0, 1) / 2 + (2, 0, 2, 1) / 2: red and blue saturate.
    EXPECT_EQ(drawCentre(), 0xFFFF00FFu);
    EXPECT_EQ(uniform("Pose[0]", 16)[12], 0.0f);
    EXPECT_EQ(uniform("Pose[1]", 16)[12], 2.0f);
}

}  // namespace
}  // namespace vertix::video
