// The programmable GL driver on a real context: a material drawn through a
// GLSL shader from a shader pak, the uniforms the parameter commit uploads,
// the vertex-array and program caches, the shadow-state restore and the
// matrix cache. Built twice: against an ES 3.0 context and, in a program of
// its own, against a real ES 2.0 context.
#include "vertix/video/gl_programmable_driver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "gl_call_recorder.h"
#include "gl_programmable_fixture.h"
#include "resource_descriptions.h"
#include "shader_pak/shader_pak_writer.h"
#include "shader_test_support.h"
#include "vertix/idevice.h"
#include "vertix/io/attributes.h"
#include "vertix/timer.h"
#include "vertix/video/gl_buffer.h"
#include "vertix/video/gl_query.h"
#include "vertix/video/material.h"
#include "vertix/video/shader_manager.h"
#include "vertix/video/texture.h"
#include "vertix/video/vertex_streams.h"

namespace vertix::video {
namespace {

using test::kSize;
using TDriver = test::TProgrammableTestDriver;

using test::kRGBA8;

constexpr const char* kMaterialColorVertex =
    "attribute vec4 Position;\n"
    "uniform mat4 WorldViewProjectionMatrix;\n"
    "void main() { gl_Position = WorldViewProjectionMatrix * Position; }\n";
constexpr const char* kMaterialColorFragment =
    "precision mediump float;\n"
    "uniform vec4 Color;\n"
    "VERTIX_ALPHA_REF_UNIFORM\n"
    "void main() { vec4 c = Color; VERTIX_ALPHA_TEST(c.a) gl_FragColor = c; }\n";

class GLProgrammableDriver : public test::GLProgrammableFixture {
protected:
    GLProgrammableDriver() : GLProgrammableFixture("vertix-prog") {}

    void TearDown() override {
        material = nullptr;
        renderer = nullptr;
        GLProgrammableFixture::TearDown();
    }

    // Writes a pak whose index maps the names "t" of both stages to sources.
    void writePak(const std::string& vertex, const std::string& fragment) {
        kqtools::ShaderPakWriter writer;
        writer.addSource("GLSL/t.vert", vertex);
        writer.addSource("GLSL/t.frag", fragment);
        addShaderVariant(writer, "t", "GLSL/t.vert", "GLSL/t.frag");
        ASSERT_TRUE(writer.write(pakRoot_));
    }
    Ref<IShader> buildShader() { return createShader("t"); }
    // A one-pass material over the shader; parameters named as the
    // definitions are bound per draw.
    void makeMaterial(Ref<IShader> shader, std::vector<SShaderParameterDef> defs) {
        renderer = onePassRenderer(std::move(shader), std::move(defs));
        material = Ref<CMaterial>(new CMaterial(renderer, 0));
    }
    // The colour material over the colour shader.
    void makeColorMaterial(SColor color) {
        writePak(kMaterialColorVertex, kMaterialColorFragment);
        Ref<IShader> shader = buildShader();
        ASSERT_NE(shader, nullptr) << logger_->all();
        makeMaterial(shader, {def("Color", ESPVT_COLOR, 0)});
        ASSERT_TRUE(material->setParameter(0, 0, color));
    }

    Ref<CMaterialRenderer> renderer;
    Ref<CMaterial> material;
};

using test::kBlue;
constexpr uint32_t kOrange = 0xFF0080FFu;

TEST_F(GLProgrammableDriver, DrawsTheMaterialColourThroughThePakShader) {
    makeColorMaterial(SColor(255, 128, 0, 255));
    ASSERT_NE(material, nullptr);
    ASSERT_TRUE(driver->setMaterial(material.get()));
    driver->setClearColor(SColor(0, 0, 255, 255));
    driver->clearBuffers(ECB_COLOR | ECB_DEPTH);
    Ref<CVertexStreams> streams = triangle(0.0f);
    driver->drawVertexPrimitiveList(streams.get(), triangles(3), 0);

    EXPECT_EQ(readPixel(kSize / 2, kSize / 2), kOrange);
    EXPECT_EQ(readPixel(0, kSize - 1), kBlue);
    const std::vector<uint32_t> shot = screenshot();
    EXPECT_EQ(shot[(kSize / 2) * kSize + kSize / 2], kOrange);
    EXPECT_EQ(shot[0], kBlue);
    // The colour arrives converted with the factor 1/255.
    const std::vector<float> color = uniform("Color", 4);
    EXPECT_FLOAT_EQ(color[0], 1.0f);
    EXPECT_NEAR(color[1], 0.50196f, 1e-5f);
    EXPECT_FLOAT_EQ(color[2], 0.0f);
    EXPECT_FLOAT_EQ(color[3], 1.0f);
    EXPECT_EQ(driver->getFrameCounter(IVideoDriver::EFC_DRAW_3D_A), 1u);
    EXPECT_EQ(driver->getDriverType(), static_cast<E_DRIVER_TYPE>(test::kTestDriverType));
    if (test::kTestDriverType == 8) {
        EXPECT_LT(driver->getContextVersion(), 300u);
        EXPECT_EQ(driver->getShadingLanguageVersion(), 100u);
    }
}

TEST_F(GLProgrammableDriver, TheWorldTransformMovesTheTriangle) {
    makeColorMaterial(SColor(255, 128, 0, 255));
    ASSERT_TRUE(driver->setMaterial(material.get()));
    Ref<CVertexStreams> streams = triangle(0.0f);
    // Half size, moved into the right half of the target.
    core::CMatrix4<float> world;
    world[0] = 0.5f;
    world[5] = 0.5f;
    world[12] = 0.5f;
    for (int frame = 0; frame < 2; ++frame) {
        driver->setTransform(ETS_WORLD, frame == 0 ? core::CMatrix4<float>() : world, 0);
        driver->setClearColor(SColor(0, 0, 255, 255));
        driver->clearBuffers(ECB_COLOR | ECB_DEPTH);
        driver->drawVertexPrimitiveList(streams.get(), triangles(3), 0);
        EXPECT_EQ(readPixel(kSize / 2 - 2, kSize / 2), frame == 0 ? kOrange : kBlue) << frame;
        EXPECT_EQ(readPixel(kSize * 3 / 4, kSize / 2), frame == 0 ? kBlue : kOrange) << frame;
    }
}

TEST_F(GLProgrammableDriver, AQuantisedPositionStreamMovesThatDrawOnly) {
    makeColorMaterial(SColor(255, 128, 0, 255));
    ASSERT_TRUE(driver->setMaterial(material.get()));
    Ref<CVertexStreams> quantised = triangle(0.0f);
    // Positions dequantised as 0.5 * value + (0.5, 0, 0): the right half.
    quantised->setFlags(quantised->getFlags() | CVertexStreams::kQuantizedPosition);
    const float record[6] = {0.5f, 0.5f, 1.0f, 0.5f, 0.0f, 0.0f};
    std::memcpy(quantised->getDequantization(), record, sizeof record);
    Ref<CVertexStreams> plain = triangle(0.0f);
    for (CVertexStreams* streams : {quantised.get(), plain.get()}) {
        const bool moved = streams == quantised.get();
        driver->setClearColor(SColor(0, 0, 255, 255));
        driver->clearBuffers(ECB_COLOR | ECB_DEPTH);
        driver->drawVertexPrimitiveList(streams, triangles(3), 0);
        EXPECT_EQ(readPixel(kSize / 2 - 2, kSize / 2), moved ? kBlue : kOrange) << moved;
        EXPECT_EQ(readPixel(kSize * 3 / 4, kSize / 2), moved ? kOrange : kBlue) << moved;
        // Outside the commit the cached world is the interface's again.
        EXPECT_EQ(driver->getCachedMatrix(70), driver->getTransform(ETS_WORLD));
    }
}

TEST_F(GLProgrammableDriver, AShaderThatFailsToCompileIsLoggedAndDrawnAsPinkWireframe) {
    writePak(kMaterialColorVertex,
             "precision mediump float;\nvoid main() { gl_FragColor = nope; }\n");
    Ref<IShader> shader = buildShader();
    EXPECT_TRUE(shader == nullptr || !shader->isComplete());
    EXPECT_GE(logger_->count("compiling GLSL fragment shader"), 1) << logger_->all();
    makeMaterial(shader, {def("Color", ESPVT_COLOR, 0)});
    ASSERT_TRUE(driver->setMaterial(material.get()));
    driver->setClearColor(SColor(0, 0, 255, 255));
    driver->clearBuffers(ECB_COLOR | ECB_DEPTH);
    Ref<CVertexStreams> streams = triangle(0.0f);
    driver->drawVertexPrimitiveList(streams.get(), triangles(3), 0);
    // The diagnostic renderer draws the edges only: the middle stays clear.
    EXPECT_EQ(readPixel(kSize / 2, kSize / 2), kBlue);
    const std::vector<uint32_t> pixels = screenshot();
    EXPECT_EQ(pixels[(kSize / 2) * kSize + kSize / 2], kBlue);
    EXPECT_TRUE(
        std::any_of(pixels.begin(), pixels.end(), [](uint32_t p) { return near(p, 0xFF7F4CCCu); }));
    EXPECT_EQ(driver->getFrameCounter(IVideoDriver::EFC_DRAW_3D_A), 1u);
    EXPECT_EQ(gl().glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(GLProgrammableDriver, ValuesOutsideTheMaterialsBlockAreNotRead) {
    makeColorMaterial(SColor(255, 128, 0, 255));
    ASSERT_TRUE(driver->setMaterial(material.get()));
    Ref<CVertexStreams> streams = triangle(0.0f);
    driver->drawVertexPrimitiveList(streams.get(), triangles(3), 0);
    // The renderer's definitions change under a material made for the old
    // ones: its block is too small for an offset of 4096, and for a count
    // of 8 colours.
    for (const SShaderParameterDef& d :
         {def("Color", ESPVT_COLOR, 4096), def("Color", ESPVT_COLOR, 0, 8)}) {
        renderer->setParameterDefinitions({d});
        test::CGLCallRecorder recorder;
        driver->drawVertexPrimitiveList(streams.get(), triangles(3), 0);
        EXPECT_EQ(test::glCallLog().count("glUniform4fv"), 0u);
    }
    EXPECT_NEAR(uniform("Color", 4)[1], 0.50196f, 1e-5f);
}

TEST_F(GLProgrammableDriver, RepeatedDrawsSendNoRedundantArrayOrProgramCalls) {
    makeColorMaterial(SColor(255, 128, 0, 255));
    ASSERT_TRUE(driver->setMaterial(material.get()));
    Ref<CVertexStreams> streams = triangle(0.0f);
    driver->clearBuffers(ECB_COLOR);
    driver->drawVertexPrimitiveList(streams.get(), triangles(3), 0);

    // What the context holds already is not sent again: a repeated draw is
    // the draw call alone; a new world matrix sends the matrix, a new colour
    // the colour.
    test::CGLCallRecorder recorder;
    const test::SGLCallLog& log = test::glCallLog();
    struct Step {
        const char* change;
        size_t pointers, colours, matrices;
    };
    core::CMatrix4<float> moved;
    moved[12] = 0.25f;
    for (const Step& step : {Step{"none", 0, 0, 0}, Step{"world", 0, 0, 1}, Step{"colour", 0, 1, 0},
                             Step{"none", 0, 0, 0}}) {
        if (std::strcmp(step.change, "world") == 0) {
            driver->setTransform(ETS_WORLD, moved, 0);
        } else if (std::strcmp(step.change, "colour") == 0) {
            ASSERT_TRUE(material->setParameter(0, 0, SColor(255, 0, 0, 255)));
        }
        test::glCallLog() = test::SGLCallLog();
        driver->drawVertexPrimitiveList(streams.get(), triangles(3), 0);
        EXPECT_EQ(log.count("glUseProgram"), 0u) << step.change;
        EXPECT_EQ(log.count("glBindBuffer"), 0u) << step.change;
        EXPECT_EQ(log.count("glEnableVertexAttribArray"), 0u) << step.change;
        EXPECT_EQ(log.count("glDisableVertexAttribArray"), 0u) << step.change;
        EXPECT_EQ(log.count("glVertexAttribPointer"), step.pointers) << step.change;
        EXPECT_EQ(log.count("glUniform4fv"), step.colours) << step.change;
        EXPECT_EQ(log.count("glUniformMatrix4fv"), step.matrices) << step.change;
        EXPECT_EQ(log.count("glDrawArrays"), 1u) << step.change;
    }
}

// A draw that repeats the one before it sends only the matrix and the draw
// (from the third draw in a row with one material: the second records the
// road); every change since that draw, by this object or another, must still
// reach GL. Six positions: the middle triangle (vertices 0-2) and one left of
// it (3-5), drawn indexed. After three draws, one change, then a draw that
// must show it.
TEST_F(GLProgrammableDriver, ARepeatedDrawFollowsEveryChangeSinceTheDrawBefore) {
    makeColorMaterial(SColor(255, 128, 0, 255));
    ASSERT_TRUE(driver->setMaterial(material.get()));
    driver->setClearColor(SColor(0, 0, 255, 255));
    const float positions[18] = {-0.8f, -0.8f, 0, 0.8f,  -0.8f, 0, 0.0f,  0.8f, 0,
                                 -1.0f, -0.8f, 0, -0.2f, -0.8f, 0, -0.6f, 0.8f, 0};
    const float leftOnly[9] = {-1.0f, -0.8f, 0, -0.2f, -0.8f, 0, -0.6f, 0.8f, 0};
    const uint16_t middle[3] = {0, 1, 2};
    const uint16_t left[3] = {3, 4, 5};
    auto indexBuffer = [&](const uint16_t* indices) {
        return driver->createBuffer(test::bufferDescription(EBT_INDEX, EBU_STATIC_DRAW, 6, indices));
    };
    auto glName = [](IBuffer* buffer) { return static_cast<CBuffer*>(buffer)->getGLName(); };
    const int leftX = kSize / 5;
    const int leftY = kSize / 3;
    const int midX = kSize / 2;
    const int midY = kSize / 2;
    auto* shader = static_cast<TDriver::CShader*>(driver->getCurrentShader());
    const GLint position = gl().glGetAttribLocation(shader->getGLProgram(), "Position");
    ASSERT_GE(position, 0);
    // Not among the driver's entry points.
    using TGetAttribute = void (*)(GLuint, GLenum, GLint*);
    auto getAttribute =
        reinterpret_cast<TGetAttribute>(platform::GetGLProcAddress("glGetVertexAttribiv"));
    ASSERT_NE(getAttribute, nullptr);

    struct Case {
        const char* change;
        // Where the last draw lands: left of the middle, or (false) in the
        // middle with the left still clear.
        bool drawnLeft;
        // Whether the last draw still repeats the state of the one before.
        bool repeated;
    };
    for (const Case& c : {Case{"nothing", false, true}, Case{"vertex buffer rewritten", true, true},
                          Case{"vertex buffer mapped", true, true},
                          Case{"stream re-pointed", true, true}, Case{"stream offset", true, true},
                          Case{"index buffer rewritten", true, true},
                          Case{"another index buffer uploaded", false, true},
                          Case{"another object drawn between", false, true},
                          Case{"view moved", true, true}, Case{"material switched back", true, true},
                          Case{"per-pass material set between", false, false},
                          Case{"index buffer replaced after another object", true, true},
                          Case{"vertex buffer rewritten after another object", true, true},
                          Case{"state restored", false, false}}) {
        SCOPED_TRACE(c.change);
        Ref<CVertexStreams> streams = positionStreams(positions, 6);
        CPrimitiveStream primitives(indexBuffer(middle), EIT_16BIT, EPT_TRIANGLES);
        primitives.setIndexRange(0, 3);
        primitives.setVertexRange(0, 6, 6);
        driver->setTransform(ETS_VIEW, core::CMatrix4<float>(), 0);
        driver->clearBuffers(ECB_COLOR | ECB_DEPTH);
        driver->drawVertexPrimitiveList(streams.get(), primitives, 0);
        driver->drawVertexPrimitiveList(streams.get(), primitives, 0);
        const uint64_t before = driver->getRepeatedDrawCount();
        driver->drawVertexPrimitiveList(streams.get(), primitives, 0);
        ASSERT_EQ(driver->getRepeatedDrawCount(), before + 1);
        ASSERT_EQ(readPixel(midX, midY), kOrange);
        ASSERT_EQ(readPixel(leftX, leftY), kBlue);

        const std::string change = c.change;
        // Read through the const view, so that only the buffer's own stamp
        // tells of its writes.
        const CVertexStreams& view = *streams;
        IBuffer* vertices = view.getStream(0).buffer.get();
        Ref<IBuffer> otherIndices;
        Ref<CVertexStreams> other;
        Ref<CMaterial> green;
        if (change == "vertex buffer rewritten") {
            vertices->setSubData(0, sizeof leftOnly, leftOnly, 0, 0);
        } else if (change == "vertex buffer mapped") {
            void* p = vertices->map(EBMA_WRITE, 0, sizeof leftOnly, 0);
            ASSERT_NE(p, nullptr);
            std::memcpy(p, leftOnly, sizeof leftOnly);
            vertices->unmap();
        } else if (change == "stream re-pointed") {
            other = positionStreams(leftOnly, 3);
            streams->getStream(0).buffer = other->getStream(0).buffer;
        } else if (change == "stream offset") {
            streams->getStream(0).offset = 36;
            primitives.setVertexRange(0, 3, 3);
        } else if (change == "index buffer rewritten") {
            primitives.getIndexBuffer()->setSubData(0, sizeof left, left, 0, 0);
        } else if (change == "another index buffer uploaded") {
            // Its upload binds it to the index target the draw reads.
            otherIndices = indexBuffer(middle);
            otherIndices->bind(0, 0);
            otherIndices->setSubData(0, sizeof left, left, EBMF_UPLOAD_NOW, 0);
            ASSERT_EQ(driver->getBoundBuffer(EBT_INDEX), glName(otherIndices.get()));
        } else if (change == "another object drawn between") {
            // Same material, other streams and indices: the arrays and the
            // index binding are the other object's now.
            other = positionStreams(leftOnly, 3);
            CPrimitiveStream otherPrimitives(indexBuffer(middle), EIT_16BIT, EPT_TRIANGLES);
            otherPrimitives.setIndexRange(0, 3);
            otherPrimitives.setVertexRange(0, 3, 3);
            driver->drawVertexPrimitiveList(other.get(), otherPrimitives, 0);
            ASSERT_EQ(readPixel(leftX, leftY), kOrange);
            otherIndices = otherPrimitives.getIndexBuffer();
        } else if (change == "view moved") {
            core::CMatrix4<float> view;
            view[12] = -0.8f;
            view[0] = 0.5f;
            driver->setTransform(ETS_VIEW, view, 0);
        } else if (change == "material switched back") {
            // Another material over the same program, then this one again,
            // while the vertices are rewritten.
            Ref<CMaterial> between(new CMaterial(renderer, 0));
            ASSERT_TRUE(between->setParameter(0, 0, SColor(255, 0, 255, 0)));
            ASSERT_TRUE(driver->setMaterial(between.get()));
            ASSERT_TRUE(driver->setMaterial(material.get()));
            vertices->setSubData(0, sizeof leftOnly, leftOnly, 0, 0);
        } else if (change == "per-pass material set between") {
            // A material that sends green to the same uniform when it is set,
            // never drawn: the program holds green until this material's
            // draw sends its colour again.
            const std::vector<SShaderParameterDef> defs = {def("Color", ESPVT_COLOR, 0)};
            STechnique technique;
            technique.passes.resize(1);
            technique.passes[0].shader = Ref<IShader>(driver->getCurrentShader());
            buildPassBindings(technique.passes[0], defs, driver->getGlobalParameters());
            technique.passes[0].perPassCount = technique.passes[0].perDrawCount;
            technique.passes[0].perDrawCount = 0;
            Ref<CMaterialRenderer> perPass(
                new CMaterialRenderer({technique}, {ESPT_UNKNOWN}, nullptr));
            perPass->setParameterDefinitions(defs);
            Ref<CMaterial> between(new CMaterial(perPass, 0));
            ASSERT_TRUE(between->setParameter(0, 0, SColor(255, 0, 255, 0)));
            ASSERT_TRUE(driver->setMaterial(between.get()));
            ASSERT_TRUE(driver->setMaterial(material.get()));
        } else if (change == "index buffer replaced after another object") {
            // Another object right of the middle and this one drawn in
            // turn (each through arrays of its own), then this object's
            // index buffer is dropped for one drawing the left triangle,
            // which may get the freed GL name back.
            const float right[9] = {0.2f, -0.8f, 0, 1.0f, -0.8f, 0, 0.6f, 0.8f, 0};
            other = positionStreams(right, 3);
            CPrimitiveStream otherPrimitives(indexBuffer(middle), EIT_16BIT, EPT_TRIANGLES);
            otherPrimitives.setIndexRange(0, 3);
            otherPrimitives.setVertexRange(0, 3, 3);
            other->getStream(0).buffer->bind(0, 0);
            otherPrimitives.getIndexBuffer()->bind(0, 0);
            driver->drawVertexPrimitiveList(other.get(), otherPrimitives, 0);
            driver->drawVertexPrimitiveList(streams.get(), primitives, 0);
            driver->drawVertexPrimitiveList(other.get(), otherPrimitives, 0);
            otherIndices = otherPrimitives.getIndexBuffer();
            primitives = CPrimitiveStream(indexBuffer(left), EIT_16BIT, EPT_TRIANGLES);
            primitives.setIndexRange(0, 3);
            primitives.setVertexRange(0, 6, 6);
            primitives.getIndexBuffer()->bind(0, 0);
            ASSERT_EQ(readPixel(leftX, leftY), kBlue);
        } else if (change == "vertex buffer rewritten after another object") {
            // This object drawn through arrays of its own between another
            // object's draws, then its vertices rewritten: its arrays do not
            // hold them any more, though nothing else changed.
            const float right[9] = {0.2f, -0.8f, 0, 1.0f, -0.8f, 0, 0.6f, 0.8f, 0};
            other = positionStreams(right, 3);
            CPrimitiveStream otherPrimitives(indexBuffer(middle), EIT_16BIT, EPT_TRIANGLES);
            otherPrimitives.setIndexRange(0, 3);
            otherPrimitives.setVertexRange(0, 3, 3);
            other->getStream(0).buffer->bind(0, 0);
            otherPrimitives.getIndexBuffer()->bind(0, 0);
            driver->drawVertexPrimitiveList(other.get(), otherPrimitives, 0);
            driver->drawVertexPrimitiveList(streams.get(), primitives, 0);
            driver->drawVertexPrimitiveList(other.get(), otherPrimitives, 0);
            otherIndices = otherPrimitives.getIndexBuffer();
            ASSERT_EQ(readPixel(leftX, leftY), kBlue);
            vertices->setSubData(0, sizeof leftOnly, leftOnly, 0, 0);
        } else if (change == "state restored") {
            // Foreign code points the position elsewhere and hands the
            // context back.
            gl().glBindBuffer(GL_ARRAY_BUFFER, 0);
            const float far[9] = {5, 5, 0, 6, 5, 0, 5, 6, 0};
            gl().glVertexAttribPointer(static_cast<GLuint>(position), 3, GL_FLOAT, GL_FALSE, 12,
                                       far);
            driver->restoreShadowState();
        }
        const uint64_t beforeLast = driver->getRepeatedDrawCount();
        driver->drawVertexPrimitiveList(streams.get(), primitives, 0);
        EXPECT_EQ(driver->getRepeatedDrawCount(), beforeLast + (c.repeated ? 1 : 0));
        if (c.drawnLeft) {
            EXPECT_EQ(readPixel(leftX, leftY), kOrange);
        } else if (change != "another object drawn between") {
            EXPECT_EQ(readPixel(leftX, leftY), kBlue);
        }
        EXPECT_EQ(readPixel(midX, midY), kOrange);
        // What the draw read: this object's vertex and index buffers.
        GLint arrayBuffer = -1;
        getAttribute(static_cast<GLuint>(position), GL_VERTEX_ATTRIB_ARRAY_BUFFER_BINDING,
                     &arrayBuffer);
        EXPECT_EQ(static_cast<uint32_t>(arrayBuffer), glName(view.getStream(0).buffer.get()));
        GLint elementBuffer = -1;
        gl().glGetIntegerv(GL_ELEMENT_ARRAY_BUFFER_BINDING, &elementBuffer);
        EXPECT_EQ(static_cast<uint32_t>(elementBuffer), glName(primitives.getIndexBuffer()));
    }
}

// A draw with nothing changed skips the material's list; each kind of change
// since the last draw must still reach the program. The material has two
// colours: "Color" (bound) and "Other"; technique 1 binds the uniform to
// "Other" through the same program.
TEST_F(GLProgrammableDriver, EachChangeSinceTheLastDrawReachesTheProgram) {
    writePak(kMaterialColorVertex, kMaterialColorFragment);
    Ref<IShader> shader = buildShader();
    ASSERT_NE(shader, nullptr) << logger_->all();
    const std::vector<SShaderParameterDef> defs = {def("Color", ESPVT_COLOR, 0),
                                                   def("Other", ESPVT_COLOR, 4)};
    auto makeRenderer = [&](uint32_t passes, bool secondTechnique, bool perPass = false) {
        std::vector<STechnique> techniques(secondTechnique ? 2 : 1);
        for (STechnique& technique : techniques) {
            technique.passes.resize(passes);
            for (SRenderPass& pass : technique.passes) {
                pass.shader = shader;
                buildPassBindings(pass, defs, driver->getGlobalParameters());
                if (perPass) {
                    pass.perPassCount = pass.perDrawCount;
                    pass.perDrawCount = 0;
                }
            }
        }
        // The last pass of a two-pass technique, and technique 1, read "Other".
        auto readOther = [](SRenderPass& pass) {
            for (SShaderParameterBinding& binding : pass.bindings) {
                binding.definition = 1;
            }
        };
        if (passes > 1) {
            readOther(techniques[0].passes.back());
        }
        if (secondTechnique) {
            readOther(techniques[1].passes[0]);
        }
        Ref<CMaterialRenderer> made(
            new CMaterialRenderer(techniques, {ESPT_UNKNOWN, ESPT_UNKNOWN}, nullptr));
        made->setParameterDefinitions(defs);
        return made;
    };
    auto makeColors = [](const Ref<CMaterialRenderer>& with, SColor color, SColor other) {
        Ref<CMaterial> made(new CMaterial(with, 0));
        EXPECT_TRUE(made->setParameter(0, 0, color));
        EXPECT_TRUE(made->setParameter(1, 0, other));
        return made;
    };
    const SColor orange(255, 128, 0, 255);
    const SColor green(0, 255, 0, 255);
    const SColor red(255, 0, 0, 255);
    const SColor white(255, 255, 255, 255);
    Ref<CVertexStreams> streams = triangle(0.0f);
    const float left[9] = {-1.0f, -0.8f, 0, -0.2f, -0.8f, 0, -0.6f, 0.8f, 0};
    Ref<CVertexStreams> leftStreams = positionStreams(left, 3);

    struct Case {
        const char* change;
        SColor expected;
    };
    for (const Case& c : {Case{"parameter", red}, Case{"written value", white},
                          Case{"renderer switch", green}, Case{"renderer definitions", green},
                          Case{"technique", green}, Case{"stream", orange},
                          Case{"per-pass material between", orange}}) {
        SCOPED_TRACE(c.change);
        renderer = makeRenderer(1, true);
        material = makeColors(renderer, orange, green);
        ASSERT_TRUE(driver->setMaterial(material.get()));
        CVertexStreams* drawn = streams.get();
        driver->clearBuffers(ECB_COLOR | ECB_DEPTH);
        driver->drawVertexPrimitiveList(drawn, triangles(3), 0);
        driver->drawVertexPrimitiveList(drawn, triangles(3), 0);
        ASSERT_EQ(readPixel(kSize / 2, kSize / 2), kOrange);

        const std::string change = c.change;
        if (change == "parameter") {
            ASSERT_TRUE(material->setParameter(0, 0, red));
        } else if (change == "written value") {
            Ref<CMaterial> source = makeColors(renderer, white, white);
            IVideoDriver::copyParameter(material.get(), 0, source.get(), 0);
        } else if (change == "renderer switch") {
            // Another renderer over the same program whose material holds
            // green where this one holds orange.
            Ref<CMaterialRenderer> other = makeRenderer(1, false);
            material = makeColors(other, green, orange);
            renderer = other;
            ASSERT_TRUE(driver->setMaterial(material.get()));
        } else if (change == "renderer definitions") {
            // The same renderer now lays "Color" where "Other" was.
            std::vector<SShaderParameterDef> swapped = defs;
            std::swap(swapped[0].offset, swapped[1].offset);
            renderer->setParameterDefinitions(swapped);
        } else if (change == "technique") {
            material->setTechnique(1);
            ASSERT_TRUE(driver->setMaterial(material.get()));
        } else if (change == "stream") {
            drawn = leftStreams.get();
        } else {
            // A material whose pass sends the colour once when it is set
            // draws in between, then the first material again.
            Ref<CMaterialRenderer> other = makeRenderer(1, false, true);
            Ref<CMaterial> between = makeColors(other, green, green);
            ASSERT_TRUE(driver->setMaterial(between.get()));
            driver->drawVertexPrimitiveList(drawn, triangles(3), 0);
            ASSERT_TRUE(driver->setMaterial(material.get()));
        }
        driver->clearBuffers(ECB_COLOR | ECB_DEPTH);
        driver->drawVertexPrimitiveList(drawn, triangles(3), 0);
        const std::vector<float> color = uniform("Color", 4);
        EXPECT_NEAR(color[0], c.expected.getRed() / 255.0f, 1e-5f);
        EXPECT_NEAR(color[1], c.expected.getGreen() / 255.0f, 1e-5f);
        EXPECT_NEAR(color[2], c.expected.getBlue() / 255.0f, 1e-5f);
        if (change == "stream") {
            EXPECT_EQ(readPixel(kSize / 5, kSize / 3), kOrange);
        }
    }

    // Two passes of one program, each with its own colour: the second pass's
    // upload replaces the first's, so every draw sends both again.
    renderer = makeRenderer(2, false);
    material = makeColors(renderer, orange, green);
    ASSERT_TRUE(driver->setMaterial(material.get()));
    driver->drawVertexPrimitiveList(streams.get(), triangles(3), 0);
    test::CGLCallRecorder recorder;
    driver->drawVertexPrimitiveList(streams.get(), triangles(3), 0);
    EXPECT_EQ(test::glCallLog().count("glUniform4fv"), 2u);
}

TEST_F(GLProgrammableDriver, StateAnotherHandChangedOrADeletedBufferIsSentAgain) {
    makeColorMaterial(SColor(255, 128, 0, 255));
    ASSERT_TRUE(driver->setMaterial(material.get()));
    driver->setClearColor(SColor(0, 0, 255, 255));
    Ref<CVertexStreams> streams = triangle(0.0f);
    driver->clearBuffers(ECB_COLOR | ECB_DEPTH);
    driver->drawVertexPrimitiveList(streams.get(), triangles(3), 0);
    ASSERT_EQ(readPixel(kSize / 2, kSize / 2), kOrange);

    // Foreign code sets the program's colour and points the position
    // elsewhere, then hands the context back: the driver's draw must not
    // trust what it sent before.
    auto* shader = static_cast<TDriver::CShader*>(driver->getCurrentShader());
    const GLint color = gl().glGetUniformLocation(shader->getGLProgram(), "Color");
    gl().glUseProgram(shader->getGLProgram());
    const float green[4] = {0, 1, 0, 1};
    gl().glUniform4fv(color, 1, green);
    gl().glBindBuffer(GL_ARRAY_BUFFER, 0);
    const float far[9] = {5, 5, 0, 6, 5, 0, 5, 6, 0};
    const GLint position = gl().glGetAttribLocation(shader->getGLProgram(), "Position");
    ASSERT_GE(position, 0);
    gl().glVertexAttribPointer(static_cast<GLuint>(position), 3, GL_FLOAT, GL_FALSE, 12, far);
    driver->restoreShadowState();
    driver->clearBuffers(ECB_COLOR | ECB_DEPTH);
    driver->drawVertexPrimitiveList(streams.get(), triangles(3), 0);
    EXPECT_EQ(readPixel(kSize / 2, kSize / 2), kOrange);

    // Streams dropped with their buffer, and new ones whose buffer may get the
    // freed name back: the new triangle, left of the middle, is drawn.
    streams = nullptr;
    const float left[9] = {-1.0f, -0.8f, 0, -0.2f, -0.8f, 0, -0.6f, 0.8f, 0};
    Ref<CVertexStreams> other = positionStreams(left, 3);
    driver->clearBuffers(ECB_COLOR | ECB_DEPTH);
    driver->drawVertexPrimitiveList(other.get(), triangles(3), 0);
    EXPECT_EQ(readPixel(kSize / 5, kSize / 3), kOrange);
    EXPECT_EQ(readPixel(kSize / 2, kSize / 2), kBlue);
}

TEST_F(GLProgrammableDriver, UnsuppliedAttributesReadTheirConstantAndArraysTurnOff) {
    makeColorMaterial(SColor(255, 128, 0, 255));
    ASSERT_TRUE(driver->setMaterial(material.get()));
    Ref<CVertexStreams> streams = triangle(0.0f);
    driver->clearBuffers(ECB_COLOR);
    driver->drawVertexPrimitiveList(streams.get(), triangles(3), 0);

    // A client-memory buffer after a GL buffer unbinds the target; a map
    // without the position gives the position its constant instead.
    test::CGLCallRecorder recorder;
    uint8_t map[EVA_COUNT];
    std::memset(map, 255, sizeof map);
    auto* shader = static_cast<TDriver::CShader*>(driver->getCurrentShader());
    EXPECT_FALSE(driver->setupArrays(shader, streams.get(), map));
    EXPECT_EQ(test::glCallLog().count("glVertexAttrib4fv"), 1u);
    EXPECT_EQ(test::glCallLog().count("glDisableVertexAttribArray"), 1u);
    EXPECT_EQ(test::glCallLog().count("glVertexAttribPointer"), 0u);

    test::glCallLog() = test::SGLCallLog();
    Ref<CVertexStreams> client = triangle(0.0f, EBU_NONE);
    streams->buildAttributeMap(map);
    EXPECT_FALSE(driver->setupArrays(shader, client.get(), map));
    EXPECT_EQ(test::glCallLog().count("glBindBuffer"), 1u);
    EXPECT_EQ(test::glCallLog().count("glEnableVertexAttribArray"), 1u);
    EXPECT_EQ(driver->getBoundBuffer(EBT_VERTEX), 0u);
}

// Reaches the driver's feature set, to draw as a context without
// per-instance attributes would.
struct FeatureAccess : IVideoDriver {
    static SDriverFeatures& of(IVideoDriver& d) { return d.*(&FeatureAccess::features); }
};

TEST_F(GLProgrammableDriver, PerInstanceStreamsStepOncePerInstance) {
    // Each instance of a small triangle is moved by its own offset from the
    // second stream; read per vertex, the same values bend one triangle.
    writePak(
        "attribute vec4 Position;\n"
        "attribute vec2 TexCoord0;\n"
        "uniform mat4 WorldViewProjectionMatrix;\n"
        "void main() {\n"
        "  gl_Position = WorldViewProjectionMatrix * (Position + vec4(TexCoord0, 0.0, 0.0));\n"
        "}\n",
        kMaterialColorFragment);
    Ref<IShader> shader = buildShader();
    ASSERT_NE(shader, nullptr) << logger_->all();
    makeMaterial(shader, {def("Color", ESPVT_COLOR, 0)});
    ASSERT_TRUE(material->setParameter(0, 0, SColor(255, 128, 0, 255)));
    ASSERT_TRUE(driver->setMaterial(material.get()));
    driver->setClearColor(SColor(0, 0, 255, 255));
    const float small[9] = {-0.2f, -0.2f, 0, 0.2f, -0.2f, 0, 0.0f, 0.2f, 0};
    Ref<CVertexStreams> streams = CVertexStreams::allocate(1, 0);
    streams->getStream(0) = positionStreams(small, 3)->getStream(0);
    const float offsets[6] = {-0.5f, 0, 0.5f, 0, 0.5f, 0};
    SVertexStream& offset = streams->getStream(1);
    offset.attribute = EVA_TEXCOORD0;
    offset.buffer =
        driver->createBuffer(test::bufferDescription(EBT_VERTEX, EBU_STATIC_DRAW, 24, offsets));
    offset.type = EVVT_FLOAT;
    offset.count = 2;
    offset.stride = 8;
    streams->setVertexCount(3);

    const int32_t left = kSize / 4, middle = kSize / 2, right = kSize * 3 / 4;
    const int32_t row = kSize / 2;
    SDriverFeatures& features = FeatureAccess::of(*driver);
    if (test::kTestDriverType == 16) {
        ASSERT_TRUE(features.test(EDF_INSTANCED_ARRAYS));
    }
    const bool instancedArrays = features.test(EDF_INSTANCED_ARRAYS);
    struct Case {
        const char* name;
        uint8_t divisor;
        bool instancedArrays;
        uint32_t instances;
        bool leftLit, middleLit, rightLit;
        size_t divisorCalls;
    };
    // Without per-instance attributes (ES 2.0 lacking the extension) the
    // per-instance stream is replaced by its constant: each instance sits
    // unmoved in the middle. The last case puts the stream back to per
    // vertex over the very same pointer: only the divisor is sent, and the
    // one triangle stretches from the middle to the right.
    const Case cases[] = {
        {"no instanced arrays", 1, false, 2, false, true, false, 0},
        {"per instance", 1, true, 2, true, false, true, 1},
        {"per instance again", 1, true, 2, true, false, true, 0},
        {"per vertex", 0, true, 0, false, true, true, 1},
    };
    for (const Case& c : cases) {
        if (c.instancedArrays && !instancedArrays) {
            continue;
        }
        features.set(EDF_INSTANCED_ARRAYS, c.instancedArrays);
        offset.extra = c.divisor;
        driver->clearBuffers(ECB_COLOR | ECB_DEPTH);
        test::CGLCallRecorder recorder;
        driver->drawVertexPrimitiveList(streams.get(), triangles(3), c.instances);
        const size_t divisorCalls = test::glCallLog().count("glVertexAttribDivisor") +
                                    test::glCallLog().count("glVertexAttribDivisorEXT");
        EXPECT_EQ(divisorCalls, c.divisorCalls) << c.name;
        if (std::strcmp(c.name, "per vertex") == 0) {
            EXPECT_EQ(test::glCallLog().count("glVertexAttribPointer"), 0u) << c.name;
        }
        if (c.instancedArrays && c.instances > 1) {
            EXPECT_EQ(test::glCallLog().count("glDrawArraysInstanced") +
                          test::glCallLog().count("glDrawArraysInstancedEXT"),
                      1u)
                << c.name;
        }
        EXPECT_EQ(readPixel(left, row), c.leftLit ? kOrange : kBlue) << c.name;
        EXPECT_EQ(readPixel(middle, row), c.middleLit ? kOrange : kBlue) << c.name;
        EXPECT_EQ(readPixel(right, row), c.rightLit ? kOrange : kBlue) << c.name;
    }
    if (!instancedArrays) {
        return;
    }
    // Foreign code makes the stream per instance behind the driver's back;
    // the restore puts the cached per-vertex divisor back.
    auto* current = static_cast<TDriver::CShader*>(driver->getCurrentShader());
    const GLint location = gl().glGetAttribLocation(current->getGLProgram(), "TexCoord0");
    ASSERT_GE(location, 0);
    if (test::kTestDriverType == 16) {
        gl().glVertexAttribDivisor(static_cast<GLuint>(location), 1);
    } else {
        gl().glVertexAttribDivisorEXT(static_cast<GLuint>(location), 1);
    }
    driver->restoreShadowState();
    driver->clearBuffers(ECB_COLOR | ECB_DEPTH);
    driver->drawVertexPrimitiveList(streams.get(), triangles(3), 0);
    EXPECT_EQ(readPixel(left, row), kBlue);
    EXPECT_EQ(readPixel(middle, row), kOrange);
}

TEST_F(GLProgrammableDriver, RestoreShadowStateResendsStateProgramAndParameters) {
    makeColorMaterial(SColor(255, 128, 0, 255));
    ASSERT_TRUE(driver->setMaterial(material.get()));
    Ref<CVertexStreams> streams = triangle(0.0f);
    driver->clearBuffers(ECB_COLOR);
    driver->drawVertexPrimitiveList(streams.get(), triangles(3), 0);
    // Foreign code disturbs the context.
    gl().glUseProgram(0);
    gl().glDisable(GL_DEPTH_TEST);
    {
        test::CGLCallRecorder recorder;
        driver->restoreShadowState();
        EXPECT_EQ(test::glCallLog().count("glUseProgram"), 1u);
        EXPECT_GE(test::glCallLog().count("glEnableVertexAttribArray"), 1u);
        EXPECT_GE(test::glCallLog().count("glBlendFuncSeparate"), 1u);
        EXPECT_GE(test::glCallLog().count("glStencilOp"), 1u);
    }
    GLint program = 0;
    gl().glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    auto* shader = static_cast<TDriver::CShader*>(driver->getCurrentShader());
    EXPECT_EQ(static_cast<GLuint>(program), shader->getGLProgram());
    GLint depthTest = 0;
    gl().glGetIntegerv(GL_DEPTH_TEST, &depthTest);
    EXPECT_EQ(depthTest, GL_TRUE);

    // Without a current shader neither the program nor the arrays are sent.
    ASSERT_TRUE(driver->setMaterial(nullptr));
    test::CGLCallRecorder recorder;
    driver->restoreShadowState();
    EXPECT_EQ(test::glCallLog().count("glUseProgram"), 0u);
    EXPECT_EQ(test::glCallLog().count("glEnableVertexAttribArray"), 0u);
    EXPECT_EQ(test::glCallLog().count("glDisableVertexAttribArray"), 0u);
    EXPECT_GE(test::glCallLog().count("glBindBuffer"), 1u);
}

TEST_F(GLProgrammableDriver, RestoringTheStateRebindsTheActiveTransformFeedbackObject) {
    if (test::kTestDriverType != 16 || !driver->queryFeature(EDF_TRANSFORM_FEEDBACK)) {
        GTEST_SKIP() << "transform feedback objects need OpenGL ES 3.0";
    }
    Ref<IBuffer> buffer =
        driver->createBuffer(test::bufferDescription(EBT_VERTEX, EBU_DYNAMIC_COPY, 64));
    STransformFeedbackOutput output{buffer, 0, 0};
    STransformFeedbackDescription d;
    d.outputs = &output;
    d.outputCount = 1;
    Ref<ITransformFeedback> feedback = driver->createTransformFeedback("tf", d);
    ASSERT_TRUE(feedback);
    // Bound once without capturing: the object gets its GL name.
    driver->beginTransformFeedback(EPT_POINTS, feedback.get(), false, false);
    driver->endTransformFeedback();
    const uint32_t name = static_cast<CGLTransformFeedback<16>*>(feedback.get())->getGLName();
    ASSERT_NE(name, 0u);
    // Foreign GL work unbinds it; the restore binds the active capture's
    // object again, and none without one.
    driver->setActiveTransformFeedback(feedback.get(), EPT_POINTS);
    gl().glBindTransformFeedback(GL_TRANSFORM_FEEDBACK, 0);
    driver->restoreShadowState();
    GLint bound = -1;
    gl().glGetIntegerv(GL_TRANSFORM_FEEDBACK_BINDING, &bound);
    EXPECT_EQ(bound, static_cast<GLint>(name));
    driver->setActiveTransformFeedback(nullptr, 0);
    driver->restoreShadowState();
    gl().glGetIntegerv(GL_TRANSFORM_FEEDBACK_BINDING, &bound);
    EXPECT_EQ(bound, 0);
}

TEST_F(GLProgrammableDriver, AutomaticParametersTakeTheirValues) {
    writePak(
        "attribute vec4 Position;\n"
        "uniform mat4 WorldViewProjectionMatrix;\n"
        "uniform vec2 camera_near_and_far;\n"
        "uniform vec4 viewport;\n"
        "uniform float time;\n"
        "uniform vec2 texcoord_scale;\n"
        "void main() { gl_Position = WorldViewProjectionMatrix * Position\n"
        "    + vec4(camera_near_and_far, texcoord_scale) + viewport * time; }\n",
        "precision mediump float;\nvoid main() { gl_FragColor = vec4(1.0); }\n");
    Ref<IShader> shader = buildShader();
    ASSERT_NE(shader, nullptr) << logger_->all();
    makeMaterial(shader, {});
    ASSERT_TRUE(driver->setMaterial(material.get()));
    // A perspective projection with near 1 and far 100.
    core::CMatrix4<float> projection;
    projection[10] = -101.0f / 99.0f;
    projection[11] = -1.0f;
    projection[14] = -200.0f / 99.0f;
    projection[15] = 0.0f;
    driver->setTransform(ETS_PROJECTION, projection, 0);
    CTimer::setTime(2500);
    Ref<CVertexStreams> streams = triangle(0.0f);
    driver->drawVertexPrimitiveList(streams.get(), triangles(3), 0);

    const std::vector<float> nearFar = uniform("camera_near_and_far", 2);
    EXPECT_NEAR(nearFar[0], 1.0f, 1e-4f);
    EXPECT_NEAR(nearFar[1], 100.0f, 1e-2f);
    EXPECT_EQ(uniform("viewport", 4), (std::vector<float>{0, 0, kSize, kSize}));
    EXPECT_FLOAT_EQ(uniform("time", 1)[0], 2.5f);
    // No stream quantises the texture coordinates: the scale is (1, 1).
    EXPECT_EQ(uniform("texcoord_scale", 2), (std::vector<float>{1, 1}));
    const std::vector<float> mvp = uniform("WorldViewProjectionMatrix", 16);
    EXPECT_FLOAT_EQ(mvp[10], projection[10]);
    EXPECT_FLOAT_EQ(mvp[14], projection[14]);
}

TEST_F(GLProgrammableDriver, WriteFramebufferFailsAndKeepsTheProgram) {
    makeColorMaterial(SColor(255, 128, 0, 255));
    ASSERT_TRUE(driver->setMaterial(material.get()));
    uint32_t pixel = 0;
    EXPECT_FALSE(
        driver->writeFramebufferImpl(core::rect<int32_t>(0, 0, 1, 1), kRGBA8, 4, 0, &pixel));
    EXPECT_EQ(logger_->count("writeFramebufferImpl: writing color/depth/stencil not supported"), 1);
    GLint program = 0;
    gl().glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    auto* shader = static_cast<TDriver::CShader*>(driver->getCurrentShader());
    EXPECT_EQ(static_cast<GLuint>(program), shader->getGLProgram());
    EXPECT_EQ(driver->getMaxUserClipPlanes(), 6u);
    EXPECT_EQ(driver->getLimits().lightCount, 8);
}

TEST_F(GLProgrammableDriver, ProgramBinariesCannotBeSwitchedOn) {
    ASSERT_FALSE(driver->hasOption(EDO_PROGRAM_BINARIES));
    driver->setOption(EDO_PROGRAM_BINARIES, true);
    EXPECT_FALSE(driver->hasOption(EDO_PROGRAM_BINARIES));
    driver->setOption(EDO_GLSL_HIGHP, true);
    EXPECT_TRUE(driver->hasOption(EDO_GLSL_HIGHP));
}

// ---- The matrix cache (no GL call is made) ----

using Matrix = core::CMatrix4<float>;

Matrix translation(float x, float y, float z) {
    Matrix m;
    m[12] = x;
    m[13] = y;
    m[14] = z;
    return m;
}

TEST(GLProgrammableMatrixCache, DerivedMatricesFollowTheirInputsLazily) {
    Ref<TDriver> driver(new TDriver(nullptr));
    // Before any transform every matrix type is the identity.
    for (uint32_t type = 67; type <= 94; ++type) {
        EXPECT_TRUE(driver->updateMatrixForShader(type, 0).isIdentity()) << type;
    }
    EXPECT_EQ(driver->getMatrixDirty(), 0u);

    const Matrix view = translation(0, 0, -5);
    driver->setTransform(ETS_VIEW, view, 0);
    const uint32_t dirty = driver->getMatrixDirty();
    EXPECT_TRUE(dirty & (1u << (71 - 67)));
    EXPECT_TRUE(dirty & (1u << (75 - 67)));
    EXPECT_FALSE(dirty & (1u << (74 - 67)));
    EXPECT_EQ(dirty, 0x003BEF70u);

    Matrix projection;
    projection[0] = 2.0f;
    projection[5] = 3.0f;
    driver->setTransform(ETS_PROJECTION, projection, 0);
    const Matrix world = translation(1, 2, 3);
    driver->setTransform(ETS_WORLD, world, 0);
    // The chain 84 <- 78 <- 72 <- 73 is refreshed by one request.
    const Matrix mvpInverseTranspose = driver->updateMatrixForShader(84, 0);
    for (uint32_t type : {72u, 73u, 78u, 84u}) {
        EXPECT_FALSE(driver->getMatrixDirty() & (1u << (type - 67))) << type;
    }
    Matrix expected;
    ASSERT_TRUE((projection * view * world).getInverse(expected));
    expected = expected.getTransposed();
    for (int i = 0; i < 16; ++i) {
        EXPECT_NEAR(mvpInverseTranspose[i], expected[i], 1e-5f) << i;
    }
    EXPECT_EQ(driver->getCachedMatrix(72), projection * view * world);
    EXPECT_EQ(driver->getCachedMatrix(70), world);
    EXPECT_EQ(driver->getCachedMatrix(69), view);
}

TEST(GLProgrammableMatrixCache, FlippedProjectionsAndSingularInverses) {
    Ref<TDriver> driver(new TDriver(nullptr));
    driver->setFlipY(true);
    Matrix projection;
    for (int i = 0; i < 16; ++i) {
        projection[i] = static_cast<float>(i + 1);
    }
    projection[15] = 1.0f;
    driver->setTransform(ETS_PROJECTION, projection, 0);
    Matrix compensation;
    compensation[5] = -1.0f;
    EXPECT_EQ(driver->getCachedMatrix(67), compensation);
    Matrix flipped = projection;
    for (int i : {1, 5, 9, 13}) {
        flipped[i] = -flipped[i];
    }
    EXPECT_EQ(driver->getCachedMatrix(68), flipped);
    // The interface keeps the projection as it was given.
    EXPECT_EQ(driver->getTransform(ETS_PROJECTION), projection);

    // A singular projection leaves its inverse as it was.
    driver->setFlipY(false);
    Matrix scale;
    scale[0] = 2.0f;
    driver->setTransform(ETS_PROJECTION, scale, 0);
    const Matrix before = driver->updateMatrixForShader(89, 0);
    Matrix singular;
    singular[0] = 0.0f;
    driver->setTransform(ETS_PROJECTION, singular, 0);
    EXPECT_EQ(driver->updateMatrixForShader(89, 0), before);
    EXPECT_EQ(driver->updateMatrixForShader(91, 0), before.getTransposed());
    EXPECT_FALSE(driver->getMatrixDirty() & (1u << (89 - 67)));
}

TEST(GLProgrammableMatrixCache, TheCompensationIsSerialised) {
    Ref<TDriver> driver(new TDriver(nullptr));
    driver->setFlipY(true);
    driver->setTransform(ETS_PROJECTION, Matrix(), 0);
    Ref<io::IAttributes> attributes = io::createAttributes();
    driver->serializeExtraTransforms(attributes.get());
    Matrix compensation;
    compensation[5] = -1.0f;
    EXPECT_EQ(attributes->getMatrix("Projection Compensation"), compensation);
}

// Each element of a sampler array samples its own texture: red from the
// first, green from the second, so the triangle is yellow only when both
// elements reach their own units.
TEST_F(GLProgrammableDriver, SamplerArraysBindEachElementsOwnTexture) {
    writePak(kMaterialColorVertex,
             "precision mediump float;\n"
             "uniform sampler2D Textures[2];\n"
             "void main() { gl_FragColor = vec4(texture2D(Textures[0], vec2(0.5)).r,\n"
             "  texture2D(Textures[1], vec2(0.5)).g, 0.0, 1.0); }\n");
    Ref<IShader> shader = buildShader();
    ASSERT_NE(shader, nullptr) << logger_->all();
    makeMaterial(shader, {def("Textures", ESPVT_SAMPLER2D, 0, 2)});
    boost::intrusive_ptr<ITexture> textures[2];
    const uint32_t colors[2] = {test::kRed, test::kGreen};
    for (int e = 0; e < 2; ++e) {
        STextureDescription d;
        d.pixelFormat = EPF_R8G8B8A8;
        d.width = 1;
        d.height = 1;
        textures[e] = driver->createTextureImpl("element", d);
        ASSERT_TRUE(textures[e]);
        *static_cast<uint32_t*>(textures[e]->map(1, 0, 0)) = colors[e];
        textures[e]->unmap();
        ITexture* raw = textures[e].get();
        ASSERT_TRUE(material->setParameter(0, e, &raw, sizeof raw));
    }
    ASSERT_TRUE(driver->setMaterial(material.get()));
    driver->setClearColor(SColor(0, 0, 255, 255));
    driver->clearBuffers(ECB_COLOR | ECB_DEPTH);
    Ref<CVertexStreams> streams = triangle(0.0f);
    driver->drawVertexPrimitiveList(streams.get(), triangles(3), 0);
    EXPECT_EQ(readPixel(kSize / 2, kSize / 2), 0xFF00FFFFu);
    EXPECT_EQ(driver->getBoundTexture(ETT_2D, 0), textures[0].get());
    EXPECT_EQ(driver->getBoundTexture(ETT_2D, 1), textures[1].get());
    material = nullptr;
    driver->releaseMaterialBinding();
}

// A sampler without a texture, or with one whose GL object failed, samples
// the texture manager's placeholder of its kind, never the texture an
// earlier draw left on its unit.
TEST_F(GLProgrammableDriver, AMissingOrFailedTextureDrawsThePlaceholderOfItsKind) {
    writePak(kMaterialColorVertex,
             "precision mediump float;\n"
             "uniform sampler2D Texture;\n"
             "void main() { gl_FragColor = texture2D(Texture, vec2(0.5)); }\n");
    Ref<IShader> shader = buildShader();
    ASSERT_NE(shader, nullptr) << logger_->all();
    makeMaterial(shader, {def("Texture", ESPVT_SAMPLER2D, 0)});
    STextureDescription d;
    d.pixelFormat = EPF_R8G8B8A8;
    d.width = 1;
    d.height = 1;
    boost::intrusive_ptr<ITexture> red = driver->createTextureImpl("red", d);
    boost::intrusive_ptr<ITexture> broken = driver->createTextureImpl("broken", d);
    ASSERT_TRUE(red && broken);
    *static_cast<uint32_t*>(red->map(1, 0, 0)) = test::kRed;
    red->unmap();
    *static_cast<uint32_t*>(broken->map(1, 0, 0)) = test::kBlue;
    broken->unmap();
    broken->getState().stateFlags |= ETXS_FAILED;
    const struct SCase {
        ITexture* texture;
        uint32_t expected;
    } cases[] = {
        {red.get(), test::kRed},
        {nullptr, 0xFF8000FFu},  // "vertix.texture-not-found": magenta
        {red.get(), test::kRed},
        {broken.get(), 0xFF37D737u},  // "vertix.texture-bind-failed": green
    };
    Ref<CVertexStreams> streams = triangle(0.0f);
    for (const SCase& k : cases) {
        ITexture* raw = k.texture;
        ASSERT_TRUE(material->setParameter(0, 0, &raw, sizeof raw));
        ASSERT_TRUE(driver->setMaterial(material.get()));
        driver->setClearColor(SColor(0, 0, 0, 255));
        driver->clearBuffers(ECB_COLOR | ECB_DEPTH);
        driver->drawVertexPrimitiveList(streams.get(), triangles(3), 0);
        const uint32_t centre = readPixel(kSize / 2, kSize / 2);
        EXPECT_EQ(centre, k.expected)
            << std::hex << centre << " for " << (raw != nullptr ? raw->getName() : "none");
    }
    EXPECT_EQ(driver->getBoundTexture(ETT_2D, 0)->getName(), "vertix.texture-bind-failed-2d");
    material = nullptr;
    driver->releaseMaterialBinding();
}

// The texture's own properties reach the uniforms named after the sampler:
// its size and inverse size, its level count and its coordinate scale.
TEST_F(GLProgrammableDriver, TextureSubParametersCarryTheTexturesProperties) {
    writePak(kMaterialColorVertex,
             "precision mediump float;\n"
             "uniform sampler2D Texture;\n"
             "uniform vec2 Texture_size;\n"
             "uniform vec2 Texture_sizeinv;\n"
             "uniform float Texture_mipmapcount;\n"
             "void main() { gl_FragColor = vec4(Texture_size.x / 8.0, Texture_sizeinv.y,\n"
             "  Texture_mipmapcount / 4.0, texture2D(Texture, vec2(0.5)).a); }\n");
    Ref<IShader> shader = buildShader();
    ASSERT_NE(shader, nullptr) << logger_->all();
    makeMaterial(shader,
                 {def("Texture", ESPVT_SAMPLER2D, 0), def("Texture_size", ESPVT_SAMPLER2D, 8),
                  def("Texture_sizeinv", ESPVT_SAMPLER2D, 16),
                  def("Texture_mipmapcount", ESPVT_SAMPLER2D, 24)});
    // 4 x 2 with its chain: three levels.
    STextureDescription d;
    d.pixelFormat = EPF_R8G8B8A8;
    d.width = 4;
    d.height = 2;
    d.mipmaps = 1;
    boost::intrusive_ptr<ITexture> texture = driver->createTextureImpl("sized", d);
    ASSERT_TRUE(texture);
    ASSERT_EQ(texture->getLevelCount(), 3u);
    for (uint32_t level = 0; level < 3; ++level) {
        auto* texels = static_cast<uint32_t*>(texture->map(1, 0, level));
        ASSERT_NE(texels, nullptr);
        for (uint32_t i = 0; i < (8u >> (2 * level)) + (level == 2 ? 1u : 0u); ++i) {
            texels[i] = 0xFFFFFFFFu;
        }
        texture->unmap();
    }
    ITexture* raw = texture.get();
    for (uint16_t p = 0; p < 4; ++p) {
        ASSERT_TRUE(material->setParameter(p, 0, &raw, sizeof raw));
    }
    ASSERT_TRUE(driver->setMaterial(material.get()));
    driver->setClearColor(SColor(0, 0, 0, 255));
    driver->clearBuffers(ECB_COLOR | ECB_DEPTH);
    Ref<CVertexStreams> streams = triangle(0.0f);
    driver->drawVertexPrimitiveList(streams.get(), triangles(3), 0);
    // Red 4 / 8, green 1 / 2, blue 3 / 4.
    const uint32_t centre = readPixel(kSize / 2, kSize / 2);
    EXPECT_TRUE(near(centre, 0xFFBF8080u)) << std::hex << centre;
    material = nullptr;
    driver->releaseMaterialBinding();
}

}  // namespace
}  // namespace vertix::video
