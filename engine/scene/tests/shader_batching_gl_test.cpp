// Batching by shader on a real OpenGL ES context: the batch vertex layout a
// shader's attributes give, the dynamic mesh buffer it is declared on, the
// batch material made from a source material, which materials may share a
// batch, and draws of compatible materials reaching GL as one draw with the
// pixels they have when drawn one by one.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "gl_call_recorder.h"
#include "gl_programmable_fixture.h"
#include "resource_descriptions.h"
#include "shader_pak/shader_pak_writer.h"
#include "vertix/scene/dynamic_mesh_buffer.h"
#include "vertix/scene/shader_batching_adapter.h"
#include "vertix/video/material.h"
#include "vertix/video/material_renderer_creation.h"
#include "vertix/video/material_renderer_manager.h"
#include "vertix/video/shader_manager.h"

namespace vertix::video {
namespace {

using test::kSize;

// The texture coordinate set is number 3 with no lower set present, which lets the layout test see
// a set being renumbered. It is a vec2, so two floats are expected for it.
constexpr const char* kLayoutVertex =
    "attribute vec4 Position;\n"
    "attribute vec2 TexCoord3;\n"
    "attribute vec4 Color0;\n"
    "uniform mat4 WorldViewProjectionMatrix;\n"
    "varying vec4 vColor;\n"
    "void main() {\n"
    "  vColor = Color0 + vec4(TexCoord3, 0.0, 0.0);\n"
    "  gl_Position = WorldViewProjectionMatrix * Position;\n"
    "}\n";
// Skin weights stand between position and normal, so the expected layout shows whether leaving
// them out also closes the gap: the normal must follow the position directly.
constexpr const char* kSkinnedVertex =
    "attribute vec4 Position;\n"
    "attribute vec4 Skin_Weights;\n"
    "attribute vec3 Normal;\n"
    "uniform mat4 WorldViewProjectionMatrix;\n"
    "varying vec4 vColor;\n"
    "void main() {\n"
    "  vColor = Skin_Weights + vec4(Normal, 0.0);\n"
    "  gl_Position = WorldViewProjectionMatrix * Position;\n"
    "}\n";
// Only BoneMatrices.x reaches the colour. rock() keeps x at 1 and puts its bones argument in y, so
// materials with different bone values still draw alike.
constexpr const char* kBatchVertex =
    "attribute vec4 Position;\n"
    "attribute vec4 Color0;\n"
    "uniform mat4 WorldViewProjectionMatrix;\n"
    "uniform vec4 BoneMatrices;\n"
    "varying vec4 vColor;\n"
    "void main() {\n"
    "  vColor = Color0 * BoneMatrices.x;\n"
    "  gl_Position = WorldViewProjectionMatrix * Position;\n"
    "}\n";
// Shared by all three shader variants, which is why each vertex shader above writes vColor.
constexpr const char* kBatchFragment =
    "precision mediump float;\n"
    "uniform vec4 Tint;\n"
    "varying vec4 vColor;\n"
    "void main() { gl_FragColor = vColor * Tint; }\n";

// Writes a small shader pak for each test and offers helpers that build a renderer, materials,
// adapters and vertex streams from it.
class ShaderBatchingGL : public test::GLProgrammableFixture {
protected:
    ShaderBatchingGL() : GLProgrammableFixture("vertix-shader-batching") {}

    void SetUp() override {
        GLProgrammableFixture::SetUp();
        // A fatal assertion in the base SetUp returns only from that function, so it has to be
        // checked here before the driver is used.
        if (HasFatalFailure()) {
            return;
        }
        kqtools::ShaderPakWriter writer;
        writer.addSource("GLSL/layout.vert", kLayoutVertex);
        writer.addSource("GLSL/skinned.vert", kSkinnedVertex);
        writer.addSource("GLSL/batch.vert", kBatchVertex);
        writer.addSource("GLSL/batch.frag", kBatchFragment);
        addShaderVariant(writer, "layout", "GLSL/layout.vert", "GLSL/batch.frag");
        addShaderVariant(writer, "skinned", "GLSL/skinned.vert", "GLSL/batch.frag");
        addShaderVariant(writer, "batch", "GLSL/batch.vert", "GLSL/batch.frag");
        ASSERT_TRUE(writer.write(pakRoot_));
        // Installed before any test creates a shader: adapterFor() expects to find the object this
        // factory makes as the shader's extension.
        driver->getShaderManager()->setExtensionFactory(&createShaderBatchingAdapter);
    }

    // "Rock": one technique over the batch shader with the material
    // parameters Tint (plain) and BoneMatrices.
    Ref<CMaterialRenderer> rockRenderer() {
        // The checks in this helper are non-fatal because it returns a value. It returns null when
        // the shader or the creation handle is missing, so callers must assert on the result.
        Ref<IShader> shader = createShader("batch");
        EXPECT_NE(shader, nullptr) << logger_->all();
        CMaterialRendererManager* manager = driver->getMaterialRendererManager();
        CMaterialRendererManager::CreationHandle handle;
        manager->beginMaterialRenderer(handle, driver.get(), "Rock", nullptr, true);
        EXPECT_NE(handle, nullptr);
        if (handle == nullptr || shader == nullptr) {
            return nullptr;
        }
        EXPECT_TRUE(handle->beginTechnique("Batched", true));
        // With the depth test off, what is drawn depends on draw order alone and not on what the
        // depth buffer holds.
        SRenderState state;
        state.setDepthTest(false);
        EXPECT_TRUE(handle->addRenderPass(shader.get(), state));
        // Parameters are declared while the technique is open. Binding them takes the technique
        // pointer that endTechnique returns, so the bindings can only come after it.
        SCreationParameter* tint = handle->addParameter("Tint", ESPT_CONSTANT, ESPVT_FLOAT4, 1);
        SCreationParameter* bones =
            handle->addParameter("BoneMatrices", ESPT_BONE_MATRICES, ESPVT_FLOAT4, 1);
        SCreationTechnique* technique = handle->endTechnique(false, 0);
        EXPECT_NE(technique, nullptr) << logger_->all();
        // Each binding takes its parameter's own type.
        EXPECT_TRUE(handle->bindParameter(tint, ESPT_CONSTANT, technique, 0, "Tint", 0));
        EXPECT_TRUE(
            handle->bindParameter(bones, ESPT_BONE_MATRICES, technique, 0, "BoneMatrices", 0))
            << logger_->all();
        Ref<CMaterialRenderer> renderer = manager->endMaterialRenderer(handle);
        EXPECT_NE(renderer, nullptr) << logger_->all();
        if (renderer != nullptr && renderer->getTechnique(0) != nullptr) {
            // Scene files mark their batchable techniques; the creation
            // protocol used here has no such switch.
            const_cast<STechnique*>(renderer->getTechnique(0))->batchable = true;
        }
        return renderer;
    }

    // Two calls with equal arguments give separate material objects with equal name and values,
    // which is what the batching tests need. The tint goes to red, green and blue, with alpha
    // fixed at 1.
    Ref<CMaterial> rock(const Ref<CMaterialRenderer>& renderer, float tint, float bones = 1.0f) {
        Ref<CMaterial> material(new CMaterial(renderer, 0));
        material->setName("Rock");
        EXPECT_TRUE(material->setParameter(id(renderer, "Tint"), 0,
                                           core::vector4d<float>(tint, tint, tint, 1)));
        // The bones argument lands in y. For example, 7 gives (1, 7, 0, 0): a different parameter
        // value, but the same factor of 1 in the batch shader.
        EXPECT_TRUE(material->setParameter(id(renderer, "BoneMatrices"), 0,
                                           core::vector4d<float>(1, bones, 0, 0)));
        return material;
    }
    // Looks the id up in the renderer it is given, so use the renderer of the material being read
    // or written. An unknown name fails the test but still returns the invalid id.
    static uint16_t id(const Ref<CMaterialRenderer>& renderer, const char* name) {
        const uint16_t found = renderer->getParameterID(name);
        EXPECT_NE(found, kInvalidParameterId) << name;
        return found;
    }

    Ref<CShaderBatchingAdapter> adapterFor(const char* shaderName) {
        Ref<IShader> shader = createShader(shaderName);
        EXPECT_NE(shader, nullptr) << logger_->all();
        if (shader == nullptr) {
            return nullptr;
        }
        Ref<IShaderExtension> extension = shader->getExtension();
        // Gives null when the extension is of another class, so callers assert on the result. The
        // new Ref takes its own reference before the local one is released.
        return Ref<CShaderBatchingAdapter>(dynamic_cast<CShaderBatchingAdapter*>(extension.get()));
    }

    // A triangle in client memory: interleaved position and colour.
    Ref<CVertexStreams> colouredTriangle(float x, float y, SColor colour) {
        // Three floats take 12 bytes and the packed colour 4, so the colour starts at byte 12 and
        // the stride is 16. The stream offset set below must follow any change here.
        struct SVertex {
            float position[3];
            uint32_t colour;
        };
        // The corners lie 0.3 to each side of (x, y), with the tip at the top. All three carry the
        // same colour, so the triangle is filled evenly.
        const SVertex vertices[3] = {{{x - 0.3f, y - 0.3f, 0}, colour.color},
                                     {{x + 0.3f, y - 0.3f, 0}, colour.color},
                                     {{x, y + 0.3f, 0}, colour.color}};
        Ref<CVertexStreams> streams = CVertexStreams::allocate(0, 1u << EVA_COLOR0);
        Ref<IBuffer> buffer = driver->createBuffer(
            test::bufferDescription(EBT_VERTEX, EBU_NONE, sizeof vertices, vertices));
        SVertexStream& position = streams->getStream(streams->findStream(EVA_POSITION));
        position.buffer = buffer;
        position.type = EVVT_FLOAT;
        position.count = 3;
        position.stride = sizeof(SVertex);
        SVertexStream& colours = streams->getStream(streams->findStream(EVA_COLOR0));
        colours.buffer = buffer;
        colours.offset = 12;
        // The four colour bytes are read as four separate components, not as one 32-bit number.
        colours.type = EVVT_UBYTE;
        colours.count = 4;
        colours.stride = sizeof(SVertex);
        streams->setVertexCount(3);
        return streams;
    }
};

TEST_F(ShaderBatchingGL, TheShaderAttributesGiveTheBatchLayout) {
    // attribute is the id the shader uses and readAs the id the batch streams file it under. They
    // differ only for the texture coordinates, where set 3 becomes set 0.
    struct SExpected {
        uint8_t attribute;
        uint8_t readAs;
        uint32_t offset;
        uint8_t type;
        uint8_t count;
    };
    struct SCase {
        const char* shader;
        std::vector<SExpected> layout;
        uint32_t stride;
    };
    // Offsets are running sums of the sizes before them. In the first case position takes 12 bytes
    // and the two texture floats 8, so colour starts at 20, and its 4 bytes end the vertex at 24.
    // In the second, two float triples make 12 + 12 = 24.
    const SCase cases[] = {
        {"layout",
         {{EVA_POSITION, EVA_POSITION, 0, EVVT_FLOAT, 3},
          {EVA_TEXCOORD0 + 3, EVA_TEXCOORD0, 12, EVVT_FLOAT, 2},
          {EVA_COLOR0, EVA_COLOR0, 20, EVVT_UBYTE, 4}},
         24},
        // Skin weights are not stored.
        {"skinned",
         {{EVA_POSITION, EVA_POSITION, 0, EVVT_FLOAT, 3},
          {EVA_NORMAL, EVA_NORMAL, 12, EVVT_FLOAT, 3}},
         24},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.shader);
        Ref<CShaderBatchingAdapter> adapter = adapterFor(c.shader);
        ASSERT_NE(adapter, nullptr);
        EXPECT_EQ(adapter->getIgnoredParameterTypes(), 0x3000u);
        EXPECT_EQ(adapter->getStride(), c.stride);
        // Fatal because the loop below indexes the adapter's layout by the expected count.
        ASSERT_EQ(adapter->getLayout().size(), c.layout.size());
        CShaderBatchingAdapter::SBatchStreams streams = adapter->createBatchVertexStreams();
        EXPECT_EQ(streams.stride, c.stride);
        for (size_t i = 0; i < c.layout.size(); ++i) {
            const CShaderBatchingAdapter::SBatchAttribute& got = adapter->getLayout()[i];
            EXPECT_EQ(got.attribute, c.layout[i].attribute);
            EXPECT_EQ(got.readAs, c.layout[i].readAs);
            EXPECT_EQ(got.offset, c.layout[i].offset);
            EXPECT_EQ(got.type, c.layout[i].type);
            EXPECT_EQ(got.count, c.layout[i].count);
            // The description reads the attribute through its renumbered id.
            EXPECT_EQ(streams.readAs[c.layout[i].attribute], c.layout[i].readAs);
            // The streams are searched by the renumbered id, not the shader's. A result of 255
            // means there is no such stream, so it has to be ruled out before getStream takes it
            // as an index.
            const uint8_t record = streams.streams->findStream(c.layout[i].readAs);
            ASSERT_NE(record, 255);
            EXPECT_EQ(streams.streams->getStream(record).offset, c.layout[i].offset);
            EXPECT_EQ(streams.streams->getStream(record).count, c.layout[i].count);
            EXPECT_EQ(streams.streams->getStream(record).stride, c.stride);
        }
        // Holds for both shaders: one has no skin weights at all, and the other has them but they
        // are left out of the batch.
        EXPECT_EQ(streams.readAs[EVA_SKIN_WEIGHTS], 255);
    }
}

TEST_F(ShaderBatchingGL, ADynamicMeshBufferTakesTheBatchLayout) {
    Ref<CShaderBatchingAdapter> adapter = adapterFor("layout");
    ASSERT_NE(adapter, nullptr);
    // The capacities are in bytes, vertices first and indices second: 0x200 is the index buffer
    // size checked below.
    Ref<scene::CDynamicMeshBuffer> buffer(
        new scene::CDynamicMeshBuffer(0x1000, 0x200, driver.get(), EBU_NONE, ~0u, EIT_16BIT));
    ASSERT_NE(buffer->getVertexBuffer(), nullptr);
    EXPECT_TRUE(buffer->ownsClientMemory());
    EXPECT_NE(buffer->getVertexBuffer()->getClientData(), nullptr);
    EXPECT_EQ(buffer->getIndexBuffer()->getSize(), 0x200u);
    EXPECT_EQ(buffer->indexBuffer, buffer->getIndexBuffer());
    EXPECT_EQ(buffer->indexType, EIT_16BIT);
    EXPECT_EQ(buffer->getIndexSize(), 2u);
    // Until a layout is set up the stride is 1, so the 24 checked later can only come from the
    // adapter.
    EXPECT_EQ(buffer->getVertexStride(), 1u);

    adapter->setupBatchVertexStreams(*buffer);
    // Unlike the streams in the layout test, the mesh buffer's own streams are looked up by the
    // shader's attribute ids, so the texture coordinates are still found under set 3.
    const uint32_t offsets[3][2] = {{EVA_POSITION, 0}, {EVA_TEXCOORD0 + 3, 12}, {EVA_COLOR0, 20}};
    for (const auto& [attribute, offset] : offsets) {
        const SVertexStream& s = buffer->streams->getStream(buffer->streams->findStream(attribute));
        EXPECT_EQ(s.buffer, buffer->getVertexBuffer()) << attribute;
        EXPECT_EQ(s.offset, offset) << attribute;
        EXPECT_EQ(s.stride, 24u) << attribute;
    }
    EXPECT_EQ(buffer->getVertexStride(), 24u);
    EXPECT_EQ(buffer->getActiveAttributes().size(), 3u);

    // A cleared layout: no stream reads the buffer, and a stride alone
    // changes none.
    buffer->setVertexBytesUsed(48);
    buffer->clearStreams();
    EXPECT_EQ(buffer->getVertexBytesUsed(), 0u);
    EXPECT_TRUE(buffer->getActiveAttributes().empty());
    // 40 differs from the 24 set up earlier, so a stride written into any stream would show up in
    // the loop below.
    buffer->setStride(40);
    for (const SVertexStream& s : *buffer->streams) {
        EXPECT_EQ(s.buffer, nullptr);
        EXPECT_NE(s.stride, 40u);
    }
}

TEST_F(ShaderBatchingGL, AZeroVertexCapacityGetsNoClientMemory) {
    // Only the vertex capacity is zero. The buffer object must still exist, and the index side
    // must still get its client memory.
    Ref<scene::CDynamicMeshBuffer> buffer(
        new scene::CDynamicMeshBuffer(0, 0x100, driver.get(), EBU_NONE, ~0u, EIT_32BIT));
    ASSERT_NE(buffer->getVertexBuffer(), nullptr);
    EXPECT_EQ(buffer->getVertexBuffer()->getClientData(), nullptr);
    EXPECT_NE(buffer->getIndexBuffer()->getClientData(), nullptr);
    EXPECT_EQ(buffer->getIndexSize(), 4u);
    // Twelve bytes are three 32-bit indices, so resetUsage has something to set back to zero.
    buffer->setIndexBytesUsed(12);
    buffer->resetUsage();
    EXPECT_EQ(buffer->getIndexBytesUsed(), 0u);
}

TEST_F(ShaderBatchingGL, TheBatchMaterialIsNamedAfterTheSourceAndTakesItsValues) {
    Ref<CMaterialRenderer> renderer = rockRenderer();
    ASSERT_NE(renderer, nullptr);
    Ref<CShaderBatchingAdapter> adapter = adapterFor("batch");
    ASSERT_NE(adapter, nullptr);
    // 0xFFFF stands for no batch renderer yet. The first getBatchMaterial call below replaces it,
    // so this check must come before that call.
    EXPECT_EQ(adapter->getBatchRendererId(), 0xFFFF);
    Ref<CMaterial> source = rock(renderer, 0.5f);

    Ref<CMaterial> batch = adapter->getBatchMaterial(source.get(), 0);
    ASSERT_NE(batch, nullptr) << logger_->all();
    EXPECT_NE(adapter->getBatchRendererId(), 0xFFFF);
    const std::string name = batch->getName();
    // Five characters of "Rock_" plus ten generated ones make 15. The tail is checked only for
    // being letters or digits, not for a certain value.
    ASSERT_EQ(name.size(), 15u) << name;
    EXPECT_EQ(name.substr(0, 5), "Rock_");
    for (char c : name.substr(5)) {
        // isalnum is undefined for negative values other than EOF, and plain char may be signed,
        // hence the cast.
        EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(c))) << name;
    }
    // The batch material has a renderer of its own, so its Tint id is looked up in batchRenderer
    // below and not taken from the source's renderer.
    EXPECT_NE(batch->getRenderer(), renderer.get());
    Ref<CMaterialRenderer> batchRenderer(batch->getRenderer());
    core::vector4d<float> tint;
    ASSERT_TRUE(batch->getParameter(id(batchRenderer, "Tint"), 0, tint));
    EXPECT_EQ(tint, core::vector4d<float>(0.5f, 0.5f, 0.5f, 1));
    ASSERT_NE(adapter->getAttributeMap(nullptr), nullptr);

    // Later calls answer the same material with the new source's values.
    Ref<CMaterial> brighter = rock(renderer, 0.75f);
    // The same object comes back and its values are overwritten: Tint goes from 0.5 to 0.75.
    // Whoever still holds the batch material from the earlier call sees the new values too.
    EXPECT_EQ(adapter->getBatchMaterial(brighter.get(), 0), batch);
    ASSERT_TRUE(batch->getParameter(id(batchRenderer, "Tint"), 0, tint));
    EXPECT_EQ(tint, core::vector4d<float>(0.75f, 0.75f, 0.75f, 1));
}

TEST_F(ShaderBatchingGL, OnlyBoneValuesMayDifferInsideABatch) {
    Ref<CMaterialRenderer> renderer = rockRenderer();
    ASSERT_NE(renderer, nullptr);
    Ref<CShaderBatchingAdapter> adapter = adapterFor("batch");
    ASSERT_NE(adapter, nullptr);
    // Each of the other two materials differs from this one in a single parameter: otherBones in
    // BoneMatrices (7 against 1), otherTint in Tint (0.25 against 0.5). Each answer below
    // therefore depends on one parameter.
    Ref<CMaterial> a = rock(renderer, 0.5f, 1.0f);
    Ref<CMaterial> otherBones = rock(renderer, 0.5f, 7.0f);
    Ref<CMaterial> otherTint = rock(renderer, 0.25f, 1.0f);
    EXPECT_TRUE(adapter->canBatch(a.get(), 0, otherBones.get(), 0));
    EXPECT_FALSE(adapter->canBatch(a.get(), 0, otherTint.get(), 0));
    EXPECT_FALSE(adapter->canBatch(a.get(), 0, nullptr, 0));
    // The next two checks compare against the adapter's batch material, so it has to be made
    // first, and from a. otherTint then fails because the batch holds a tint of 0.5.
    ASSERT_NE(adapter->getBatchMaterial(a.get(), 0), nullptr);
    EXPECT_TRUE(adapter->canBatchWithBatchMaterial(otherBones.get(), 0));
    EXPECT_FALSE(adapter->canBatchWithBatchMaterial(otherTint.get(), 0));
}

// Three triangles, each its own material of equal values, its own world
// position and its own vertex colour.
TEST_F(ShaderBatchingGL, CompatibleMaterialsDrawAsOneGLDrawWithTheSamePixels) {
    Ref<CMaterialRenderer> renderer = rockRenderer();
    ASSERT_NE(renderer, nullptr);
    struct SDraw {
        Ref<CMaterial> material;
        Ref<CVertexStreams> streams;
        float x;
    };
    const SColor colours[3] = {SColor(255, 0, 0, 255), SColor(0, 255, 0, 255),
                               SColor(0, 0, 255, 255)};
    std::vector<SDraw> draws;
    // All triangles are built around the origin, and only the world matrix moves them, to x =
    // -0.6, 0 and 0.6. A batch that lost the matrix of each draw would stack them in the middle.
    for (int i = 0; i < 3; ++i) {
        draws.push_back(
            {rock(renderer, 1.0f), colouredTriangle(0, 0, colours[i]), -0.6f + 0.6f * i});
    }
    // Draws the same scene with batching on or off and returns the pixels. Both runs clear to the
    // same colour first, so the two images can be compared.
    auto drawAll = [&](bool batched) {
        driver->setOption(EDO_BATCH_2D, batched);
        driver->setClearColor(SColor(0, 0, 0, 255));
        driver->clearBuffers(ECB_COLOR | ECB_DEPTH);
        for (const SDraw& d : draws) {
            EXPECT_TRUE(driver->setMaterial(d.material.get()));
            core::CMatrix4<float> world;
            // Element 12 is the x translation.
            world[12] = d.x;
            driver->setTransform(ETS_WORLD, world, 0);
            // No index buffer is given, so each draw simply takes vertices 0 to 2 in order.
            CPrimitiveStream primitives(nullptr, EIT_16BIT, EPT_TRIANGLES);
            primitives.setIndexRange(0, 3);
            primitives.setVertexRange(0, 3, 3);
            driver->drawPrimitives(d.streams.get(), primitives);
        }
        // Batched draws may still be held back at this point, so they are flushed while the option
        // is on and before the pixels are read.
        driver->flush(1);
        driver->setMaterial(static_cast<CMaterial*>(nullptr));
        driver->setOption(EDO_BATCH_2D, false);
        driver->commitRenderTarget();
        return screenshot();
    };

    std::vector<uint32_t> unbatched;
    std::vector<uint32_t> batched;
    {
        // The recorder lives only for this block, so the two runs are counted apart: three draws
        // here, one in the next block.
        test::CGLCallRecorder calls;
        unbatched = drawAll(false);
        // Both GL entry points are summed because a batch may be drawn with indices even though
        // its source draws have none. Only the number of draws matters.
        EXPECT_EQ(
            test::glCallLog().count("glDrawArrays") + test::glCallLog().count("glDrawElements"),
            3u);
    }
    {
        test::CGLCallRecorder calls;
        batched = drawAll(true);
        EXPECT_EQ(
            test::glCallLog().count("glDrawArrays") + test::glCallLog().count("glDrawElements"), 1u)
            << logger_->all();
    }

    // Each triangle shows where its world matrix put it, in its colour.
    const size_t row = static_cast<size_t>(kSize / 2) * kSize;
    const uint32_t opaqueBlack = 0xFF000000u;
    // The outer samples are mirrored columns, 6 pixels in from each edge. That distance is fixed,
    // so check that it still hits the outer triangles if kSize changes.
    EXPECT_NE(unbatched[row + 6], opaqueBlack);
    EXPECT_NE(unbatched[row + kSize / 2], opaqueBlack);
    EXPECT_NE(unbatched[row + kSize - 7], opaqueBlack);
    // Two triangles with different colours must differ here, which a picture filled with one
    // colour would not pass.
    EXPECT_NE(unbatched[row + 6], unbatched[row + kSize / 2]);
    int differing = 0;
    for (size_t i = 0; i < unbatched.size(); ++i) {
        // The comparison covers the whole image, background included, and lets near() accept small
        // differences of up to 2. The mismatches are counted so that a failure reports one number,
        // not one line per pixel.
        differing += near(unbatched[i], batched[i], 2) ? 0 : 1;
    }
    EXPECT_EQ(differing, 0);
}

}  // namespace
}  // namespace vertix::video
