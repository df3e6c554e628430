/*
 * Compiles and links small GLSL programs on a real OpenGL ES context and checks the shaders, log
 * lines and error texts that come out. The typed tests run once per handler type, on the context
 * version that its kIsES3 flag selects. Most of them write two sources into a pak and ask the
 * manager for a shader by their names; the manager uses the handler to compile and link. Some call
 * the handler's createShaderCode directly, with a text of their own. The context must be current
 * before the handler is set up and must outlive the manager's shaders. The two plain tests at the
 * end check text parsing and need no context.
 */
#include "vertix/video/glsl_shader_handler.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "platform/gl_context.h"
#include "shader_pak/shader_pak_writer.h"
#include "shader_test_support.h"
#include "vertix/core/heap.h"
#include "vertix/io/attributes.h"
#include "vertix/video/gl_functions.h"

namespace vertix::video {
namespace {

// The handler as a driver would derive it, with the driver's answers fixed.
template <uint32_t T>
class CTestHandler : public CGLSLShaderHandler<T> {
public:
    bool hasAlphaTestFeature() const override { return false; }
    // Transform feedback is offered by the handler for 16 alone, so the test that needs it skips
    // the other one.
    bool hasTransformFeedbackFeature() const override { return T == 16; }
    uint32_t options = 0;

protected:
    // Without a driver the handler has to do its work from the answers above and the current GL
    // context. The manager is likewise initialised with null.
    IVideoDriver* getShaderDriver() const override { return nullptr; }
    uint32_t getShaderDriverOptions() const override { return options; }
};

constexpr const char* kColorVertex =
    "attribute vec4 Position;\n"
    "uniform mat4 WorldViewProjectionMatrix;\n"
    "void main() { gl_Position = WorldViewProjectionMatrix * Position; }\n";
// The two VERTIX_ALPHA names are not defined in this text, so they have to be supplied before it
// is compiled. With the alpha test off the first must declare no uniform: the colour shader test
// counts exactly two parameters.
constexpr const char* kColorFragment =
    "precision mediump float;\n"
    "uniform vec4 MaterialColor;\n"
    "VERTIX_ALPHA_REF_UNIFORM\n"
    "void main() { vec4 c = MaterialColor; VERTIX_ALPHA_TEST(c.a) gl_FragColor = c; }\n";

// Holds one context, handler and manager per test, so no registered shader or code carries over
// from one test to the next.
template <class THandler>
class GLSLHandlerTest : public testing::ShaderSandboxTest {
protected:
    void SetUp() override {
        ShaderSandboxTest::SetUp();
        bool es3 = THandler::kIsES3;
        context_ = platform::GLContext::Create(es3 ? platform::GLApi::kOpenGLES3
                                                   : platform::GLApi::kOpenGLES2);
        ASSERT_TRUE(context_);
        ASSERT_TRUE(platform::GLContext::SetCurrent(context_.get()));
        // GL entry points are loaded with the new context current. The handler setup after this
        // relies on both.
        ASSERT_TRUE(gl().load());
        // The handler is given the context version, 300 or 200, and answers the GLSL version it
        // will use. GLSL ES 1.00, written 100, is the lowest there is.
        uint32_t glsl = handler_.setup(es3 ? 300 : 200);
        ASSERT_GE(glsl, 100u);
#ifdef VERTIX_TEST_GLES2
        EXPECT_EQ(glsl, 100u);
#endif
        // The warning state belongs to the class and not to one manager. Without the reset, the
        // log counts in a test could depend on the tests that ran before it.
        CProgrammableShaderManager::resetWarningsForTesting();
        manager_ = std::make_unique<CProgrammableShaderManager>(fileSystem_.get(), &handler_, true);
        manager_->init(nullptr, true);
    }
    void TearDown() override {
        // Shaders and codes own GL objects, so the manager goes first, while the context is still
        // current. The context is then released from the thread before it is destroyed.
        manager_.reset();
        platform::GLContext::SetCurrent(nullptr);
        context_.reset();
        ShaderSandboxTest::TearDown();
    }

    // Both sources go into the pak under fixed names, and a second call replaces the first pair.
    // Codes already registered by the manager are not affected, so a test that changes its sources
    // also has to change its request.
    void writeSources(const std::string& vertex, const std::string& fragment) {
        kqtools::ShaderPakWriter writer;
        writer.addSource("t.vert", vertex);
        writer.addSource("t.frag", fragment);
        ASSERT_TRUE(writer.write(pakRoot_));
    }

    // Index 0 is the vertex stage and index 1 the fragment stage, in the descriptions as in the
    // error slots. Both stages get the same defines. The shader's name is made of the two joined
    // code names, which is why the messages speak of "t.vertt.frag".
    Ref<IShader> build(bool alphaTest = false, uint8_t func = ECF_ALWAYS,
                       SShaderCodeDesc::TDefines defines = {}, char** const* errors = nullptr) {
        SShaderCodeDesc descs[2];
        descs[0].name = "t.vert";
        descs[0].defines = defines;
        descs[1].name = "t.frag";
        descs[1].defines = defines;
        core::SConstStringArray varyings;
        core::SConstStringArray semantics;
        return manager_->createShaderForCodes(descs, alphaTest, func, false, varyings, semantics,
                                              nullptr, nullptr, errors);
    }

    // Members are destroyed in reverse order: the manager before the handler it points to, and
    // both before the context.
    std::unique_ptr<platform::GLContext> context_;
    THandler handler_;
    std::unique_ptr<CProgrammableShaderManager> manager_;
};

#ifdef VERTIX_TEST_GLES2
// The process runs a real OpenGL ES 2.0 context (GLSL ES 1.00 only).
using Handlers = ::testing::Types<CTestHandler<8>>;
#else
using Handlers = ::testing::Types<CTestHandler<8>, CTestHandler<16>>;
#endif
TYPED_TEST_SUITE(GLSLHandlerTest, Handlers);

TYPED_TEST(GLSLHandlerTest, ColourShaderLinksWithItsAttributeAndUniforms) {
    this->writeSources(kColorVertex, kColorFragment);
    Ref<IShader> shader = this->build();
    ASSERT_TRUE(shader) << this->logger_->all();
    EXPECT_TRUE(shader->isComplete());
    EXPECT_TRUE(shader->isLinked());
    ASSERT_EQ(shader->getVertexAttributeCount(), 1);
    EXPECT_EQ(shader->getVertexAttributes()[0].semantic, EVA_POSITION);
    // The size counts components: 4 for the vec4. The mask has one bit per semantic, and position
    // is bit 0.
    EXPECT_EQ(shader->getVertexAttributes()[0].arraySize, 4);
    EXPECT_EQ(shader->getVertexAttributeMask(), 1u);
    const SShaderStageParameters& stage = shader->getStage(0);
    // Uniforms belong to the linked program and not to one stage. The fragment shader's
    // MaterialColor is therefore listed under stage 0 with the vertex matrix, and stage 1 stays
    // empty.
    ASSERT_EQ(stage.count, 2);
    uint16_t color = shader->getParameterIndex("MaterialColor", 0);
    ASSERT_NE(color, IShader::kNotFound);
    EXPECT_EQ(stage.records[color].valueType, ESPVT_FLOAT4);
    uint16_t matrix = shader->getParameterIndex("WorldViewProjectionMatrix", 0);
    ASSERT_NE(matrix, IShader::kNotFound);
    EXPECT_EQ(stage.records[matrix].valueType, ESPVT_FLOAT4X4);
    // The matrix is one the driver supplies: it is recognised by its name
    // and placed in front of the material's parameters.
    EXPECT_EQ(stage.records[matrix].type, ESPT_MODEL_VIEW_PROJECTION_MATRIX);
    // One parameter stands in front, so the matrix has index 0 and MaterialColor follows at 1.
    EXPECT_EQ(stage.frontCount, 1);
    EXPECT_EQ(matrix, 0);
    // The manager gets its shaders from this handler, so the concrete type is known and the cast
    // is valid.
    auto* glsl = static_cast<typename TypeParam::CShader*>(shader.get());
    EXPECT_NE(glsl->getGLProgram(), 0u);
    EXPECT_EQ(shader->getStage(1).count, 0);
}

// An empty uniform list is a normal result: it must neither fail the link nor be logged as missing
// uniform information.
TYPED_TEST(GLSLHandlerTest, ProgramWithoutUniformsLinks) {
    this->writeSources("attribute vec4 Position;\nvoid main() { gl_Position = Position; }\n",
                       "precision mediump float;\nvoid main() { gl_FragColor = vec4(1.0); }\n");
    Ref<IShader> shader = this->build();
    ASSERT_TRUE(shader) << this->logger_->all();
    EXPECT_EQ(shader->getStage(0).count, 0);
    EXPECT_EQ(this->logger_->count("failed to find uniform information"), 0);
}

TYPED_TEST(GLSLHandlerTest, FailedCompileIsLoggedAndHandedToTheErrorSlot) {
    this->writeSources(kColorVertex, "void main() { this is not glsl }\n");
    char* errors[2] = {nullptr, nullptr};
    // One slot per stage. The vertex stage compiles, so its slot stays null; the fragment slot
    // receives the compiler's text.
    char** slots[2] = {&errors[0], &errors[1]};
    EXPECT_FALSE(this->build(false, ECF_ALWAYS, {}, slots));
    EXPECT_EQ(this->logger_->count("compiling GLSL fragment shader \"t.frag\": failed:"), 1)
        << this->logger_->all();
    EXPECT_EQ(errors[0], nullptr);
    ASSERT_NE(errors[1], nullptr);
    EXPECT_GT(std::strlen(errors[1]), 0u);
    // The text was allocated for the caller, who has to give it back with this function.
    core::releaseProcessBuffer(errors[1]);
    EXPECT_EQ(this->manager_->getShaderCount(), 0u);
}

// Both programs are valid GLSL. They are refused because each attribute needs a known semantic and
// no two may share one.
TYPED_TEST(GLSLHandlerTest, UnknownAndDoubledAttributesFailTheLink) {
    this->writeSources("attribute vec4 inPosition;\nvoid main() { gl_Position = inPosition; }\n",
                       "precision mediump float;\nvoid main() { gl_FragColor = vec4(1.0); }\n");
    EXPECT_FALSE(this->build());
    EXPECT_EQ(this->logger_->count("Shader t.vertt.frag use an attribute (inPosition) which "
                                   "isn't recognised by vertix."),
              1)
        << this->logger_->all();
    // Both names stand for the first colour semantic, so the two attributes would compete for the
    // same vertex stream.
    this->writeSources(
        "attribute vec4 color;\nattribute vec4 diffuse;\n"
        "void main() { gl_Position = color + diffuse; }\n",
        "precision mediump float;\nvoid main() { gl_FragColor = vec4(1.0); }\n");
    // Another request name (a define) so that nothing registered is reused.
    EXPECT_FALSE(this->build(false, ECF_ALWAYS, {{"AGAIN", ""}}));
    EXPECT_EQ(this->logger_->count("has multiple attributes which resolve to the same attribute"),
              1);
}

TYPED_TEST(GLSLHandlerTest, AlphaTestVariantsCompile) {
    this->writeSources(kColorVertex, kColorFragment);
    // Greater-or-equal compares with a reference value and needs the AlphaRef uniform. Never and
    // always are decided without one, so the uniform must be absent.
    for (uint8_t func : {ECF_GEQUAL, ECF_NEVER, ECF_ALWAYS}) {
        Ref<IShader> shader = this->build(true, func);
        ASSERT_TRUE(shader) << this->logger_->all();
        bool hasReference = shader->getParameterIndex("AlphaRef", 0) != IShader::kNotFound;
        EXPECT_EQ(hasReference, func == ECF_GEQUAL);
        // The three requests have the same names and defines. If the function were not part of the
        // request, the second build would answer the first shader and report ECF_GEQUAL.
        EXPECT_EQ(shader->getAlphaFunc(), func);
    }
}

TYPED_TEST(GLSLHandlerTest, ShadingLanguageSettingChoosesTheVersion) {
    this->writeSources(kColorVertex, kColorFragment);
    // The setting travels as a define, which makes each value a separate request. A value that is
    // not a number stops the build with a message.
    EXPECT_FALSE(this->build(false, ECF_ALWAYS, {{"VERTIX_SHADING_LANGUAGE", "abc"}}));
    EXPECT_EQ(this->logger_->count("invalid VERTIX_SHADING_LANGUAGE value: \"abc\", expected a "
                                   "number followed optionally by spaces and \"es\""),
              1);
    // 400 is well formed and read as version 4.00, but it has no GLSL ES counterpart, so it fails
    // at the mapping and not at the parsing.
    EXPECT_FALSE(this->build(false, ECF_ALWAYS, {{"VERTIX_SHADING_LANGUAGE", "400"}}));
    EXPECT_EQ(this->logger_->count("can not map GLSL version 4.00 to a GLSL ES version"), 1);
    // 120 is desktop GLSL mapped to GLSL ES 1.00: the source compiles as is.
    EXPECT_TRUE(this->build(false, ECF_ALWAYS, {{"VERTIX_SHADING_LANGUAGE", "120"}}))
        << this->logger_->all();
#ifdef VERTIX_TEST_GLES2
    // On GLSL ES 1.00 both an ES request and a mapped desktop one fall back
    // to 1.00: no version line, and the 1.00 source compiles.
    EXPECT_TRUE(this->build(false, ECF_ALWAYS, {{"VERTIX_SHADING_LANGUAGE", "300 es"}}))
        << this->logger_->all();
    EXPECT_TRUE(this->build(false, ECF_ALWAYS, {{"VERTIX_SHADING_LANGUAGE", "150"}}))
        << this->logger_->all();
#endif
}

TYPED_TEST(GLSLHandlerTest, SourceVersionDirectiveIsReplacedAndTheTextRestored) {
    if (!TypeParam::kIsES3) {
        GTEST_SKIP() << "GLSL ES 3.00 needs the ES 3.0 handler";
    }
    std::string source =
        "#version 300 es\nin vec4 Position;\nvoid main() { gl_Position = Position; }\n";
    // The handler gets a writable buffer and may change it while it works. The original is kept
    // aside to show that the text is whole again after the call.
    std::string copy = source;
    SShaderCodeDesc desc;
    desc.name = "v";
    // Called without the manager, so nothing is registered and the returned code belongs to the
    // caller, who drops it at the end.
    IShaderCode* code = this->handler_.createShaderCode(0, copy.data(), uint32_t(copy.size()), "v",
                                                        "v", desc, "", 0, nullptr, 0, false,
                                                        ECF_ALWAYS, nullptr, nullptr, nullptr);
    ASSERT_NE(code, nullptr) << this->logger_->all();
    // The source uses "in", which GLSL ES 1.00 does not know, so a successful compile shows that
    // version 3.00 was in force.
    EXPECT_TRUE(code->isCompiled());
    EXPECT_EQ(copy, source);
    code->drop();
}

TYPED_TEST(GLSLHandlerTest, UniformArraysLoseTheirFirstIndex) {
    // The shader reads lights[3], the last element. GL may report an array just up to the highest
    // element in use, so a lower index could give a size below 4.
    this->writeSources(
        "attribute vec4 Position;\nuniform vec4 lights[4];\nuniform vec4 one[1];\n"
        "void main() { gl_Position = Position + lights[3] + one[0]; }\n",
        "precision mediump float;\nvoid main() { gl_FragColor = vec4(1.0); }\n");
    Ref<IShader> shader = this->build();
    ASSERT_TRUE(shader) << this->logger_->all();
    // GL reports this array as "lights[0]". The index is cut off, so the material finds the whole
    // array under its plain name, in one record of size 4.
    uint16_t lights = shader->getParameterIndex("lights", 0);
    ASSERT_NE(lights, IShader::kNotFound);
    EXPECT_EQ(shader->getStage(0).records[lights].arraySize, 4);
    // A one-element array keeps the name GL gives it.
    EXPECT_NE(shader->getParameterIndex("one[0]", 0), IShader::kNotFound);
}

TYPED_TEST(GLSLHandlerTest, LinkFailureIsLoggedAndNothingIsRegistered) {
    // Each stage is valid by itself. The fragment shader reads a varying that the vertex shader
    // does not declare, which GL can notice no earlier than at the link.
    this->writeSources("attribute vec4 Position;\nvoid main() { gl_Position = Position; }\n",
                       "precision mediump float;\nvarying vec4 neverWritten;\nuniform vec4 c;\n"
                       "void main() { gl_FragColor = neverWritten * c; }\n");
    char* linkError = nullptr;
    SShaderCodeDesc descs[2];
    descs[0].name = "t.vert";
    descs[1].name = "t.frag";
    core::SConstStringArray varyings;
    core::SConstStringArray semantics;
    EXPECT_FALSE(this->manager_->createShaderForCodes(descs, false, ECF_ALWAYS, false, varyings,
                                                      semantics, nullptr, nullptr, nullptr,
                                                      &linkError));
    EXPECT_EQ(this->logger_->count("t.vertt.frag : GLSL shader program failed to link"), 1)
        << this->logger_->all();
    // The link text has its own slot, separate from the two compile slots, and is also released by
    // the caller.
    ASSERT_NE(linkError, nullptr);
    core::releaseProcessBuffer(linkError);
    EXPECT_EQ(this->manager_->getShaderCount(), 0u);
    // The two codes compiled and stay registered for the next request.
    EXPECT_EQ(this->manager_->getShaderCodeCount(), 2u);
}

TYPED_TEST(GLSLHandlerTest, ShaderTreeRoundTripRelinksTheProgram) {
    this->writeSources(kColorVertex, kColorFragment);
    Ref<IShader> shader = this->build();
    ASSERT_TRUE(shader) << this->logger_->all();
    Ref<io::IAttributes> tree = io::createAttributes();
    shader->serializeAttributes(tree.get());
    // Each group opened here is closed again, so that the tree stands at its root when it is read
    // back.
    tree->beginGroup("VertexShader");
    EXPECT_STREQ(tree->getEnum("Type"), "GLSL ES Vertex");
    // The tree carries the source text itself, which is what makes recompiling from it possible.
    EXPECT_NE(tree->getString("Code").find("WorldViewProjectionMatrix"), std::string::npos);
    tree->endGroup();
    tree->beginGroup("FragmentShader");
    EXPECT_STREQ(tree->getEnum("Type"), "GLSL ES Fragment");
    tree->endGroup();
    tree->beginGroup("Stage 0");
    EXPECT_EQ(tree->getInt("ParameterCount"), 2);
    tree->endGroup();
    // Reading the tree back recompiles and relinks; the tables survive.
    shader->deserializeAttributes(tree.get());
    EXPECT_TRUE(shader->isLinked()) << this->logger_->all();
    EXPECT_NE(shader->getParameterIndex("MaterialColor", 0), IShader::kNotFound);
    // The uniforms found by the new link are compared with the table from the tree, and the same
    // program must give no difference.
    EXPECT_EQ(this->logger_->count("uniform definition mismatch"), 0);
}

TYPED_TEST(GLSLHandlerTest, DesktopVersionMapsToTheContextsGLSLES) {
    if (!TypeParam::kIsES3) {
        GTEST_SKIP() << "GLSL ES 3.00 needs the ES 3.0 handler";
    }
    // 150 becomes "#version 300 es": the source then needs the 3.00 forms.
    this->writeSources("in vec4 Position;\nvoid main() { gl_Position = Position; }\n",
                       "precision mediump float;\nout vec4 color;\n"
                       "void main() { color = vec4(1.0); }\n");
    // The sources have no version line. Without the mapping from 150 they would be taken as 1.00,
    // where "in" and "out" at this place do not compile.
    Ref<IShader> shader = this->build(false, ECF_ALWAYS, {{"VERTIX_SHADING_LANGUAGE", "150"}});
    ASSERT_TRUE(shader) << this->logger_->all();
    // A program that reads no attribute at all links too.
    this->writeSources("void main() { gl_Position = vec4(float(gl_VertexID), 0.0, 0.0, 1.0); }\n",
                       "precision mediump float;\nout vec4 color;\n"
                       "void main() { color = vec4(1.0); }\n");
    // "300 es" in place of 150 makes this a new request, so the rewritten sources are read instead
    // of the codes registered above.
    Ref<IShader> noAttributes =
        this->build(false, ECF_ALWAYS, {{"VERTIX_SHADING_LANGUAGE", "300 es"}});
    ASSERT_TRUE(noAttributes) << this->logger_->all();
    // gl_VertexID is a built-in input. GL may list it among the active attributes, but it has no
    // vertex stream and must not be counted.
    EXPECT_EQ(noAttributes->getVertexAttributeCount(), 0);
}

TYPED_TEST(GLSLHandlerTest, TransformFeedbackOutputsGetTheirTypes) {
    if (!TypeParam::kIsES3) {
        GTEST_SKIP() << "transform feedback needs the ES 3.0 handler";
    }
    // Both texts carry the directive: they use the 3.00 forms, and GL ES does not link stages of
    // different versions.
    this->writeSources(
        "#version 300 es\nin vec4 Position;\nout vec4 captured;\n"
        "out float weight;\n"
        "void main() { captured = Position; weight = 1.0; "
        "gl_Position = Position; }\n",
        "#version 300 es\nprecision mediump float;\nout vec4 color;\n"
        "void main() { color = vec4(1.0); }\n");
    SShaderCodeDesc descs[2];
    descs[0].name = "t.vert";
    descs[1].name = "t.frag";
    core::SConstString names[2] = {core::SConstString("captured"), core::SConstString("weight")};
    core::SConstString meaning[2] = {core::SConstString("position"), core::SConstString("w")};
    // The two arrays run in parallel: "captured" has the semantic "position" and "weight" has "w".
    core::SConstStringArray varyings(names, 2);
    core::SConstStringArray semantics(meaning, 2);
    Ref<IShader> shader =
        this->manager_->createShaderForCodes(descs, false, ECF_ALWAYS, false, varyings, semantics);
    ASSERT_TRUE(shader) << this->logger_->all();
    // The outputs become part of the shader's name: after "-tf=S" the two output names are joined
    // without a separator.
    EXPECT_STREQ(shader->getName(), "t.vertt.frag-tf=Scapturedweight");
    EXPECT_FALSE(shader->getFlags() & IShader::kInterleavedOutput);
    ASSERT_EQ(shader->getOutputTypes().size(), 2u);
    // The types are not in the request; they come from the outputs themselves, vec4 giving four
    // floats and float giving one.
    EXPECT_EQ(shader->getOutputTypes()[0], ETFOT_FLOAT4);
    EXPECT_EQ(shader->getOutputTypes()[1], ETFOT_FLOAT);
    Ref<io::IAttributes> tree = io::createAttributes();
    shader->serializeAttributes(tree.get());
    tree->beginGroup("TransformFeedback");
    tree->beginGroup("captured");
    EXPECT_EQ(tree->getString("Semantic"), "position");
    EXPECT_STREQ(tree->getEnum("Type"), "float4");
}

TYPED_TEST(GLSLHandlerTest, UnloadGivesUpTheProgramAndItsCodes) {
    this->writeSources(kColorVertex, kColorFragment);
    Ref<IShader> shader = this->build();
    ASSERT_TRUE(shader);
    auto* glsl = static_cast<typename TypeParam::CShader*>(shader.get());
    // This reference keeps the code alive through the unload, so its count can still be read
    // afterwards.
    Ref<IShaderCode> vertex(glsl->getCode(0));
    ASSERT_TRUE(vertex);
    int32_t before = vertex->getReferenceCount();
    this->manager_->unloadShaders();
    EXPECT_EQ(glsl->getGLProgram(), 0u);
    EXPECT_EQ(glsl->getCode(0), nullptr);
    // Exactly one reference goes, the one the shader held. The code object itself is not
    // destroyed.
    EXPECT_EQ(vertex->getReferenceCount(), before - 1);
    // Preparing an unloaded shader has nothing to link and does no harm.
    glsl->prepare();
    EXPECT_FALSE(shader->isLinked());
    // The shader is marked as used even though there was nothing to link.
    EXPECT_TRUE(shader->getFlags() & IShader::kUsed);
    // Still registered: the same request answers it.
    EXPECT_EQ(this->build().get(), shader.get());
}

TYPED_TEST(GLSLHandlerTest, UniformPropertiesMacroRenamesTheUniformForItsProperties) {
    this->writeSources(
        "attribute vec4 Position;\n"
        "VERTIX_UNIFORM_PROPERTIES(uOffset, (instancing=1, id=3))\n"
        "uniform vec4 uOffset;\n"
        "void main() { gl_Position = Position + uOffset; }\n",
        "precision mediump float;\nvoid main() { gl_FragColor = vec4(1.0); }\n");
    Ref<IShader> shader = this->build();
    ASSERT_TRUE(shader) << this->logger_->all();
    // The uniform is renamed for the compiler to carry its properties, yet the lookup still works
    // with the name written in the source.
    uint16_t offset = shader->getParameterIndex("uOffset", 0);
    ASSERT_NE(offset, IShader::kNotFound) << this->logger_->all();
    const SShaderParameter& record = shader->getStage(0).records[offset];
    // "id=3" arrives as the sub id and "instancing=1" as the per-instance flag.
    EXPECT_EQ(record.subId, 3);
    EXPECT_TRUE(record.flags & SShaderParameter::kPerInstance);
}

TYPED_TEST(GLSLHandlerTest, MacroErrorsFailTheStageAndPreprocessedSourcesSkipTheMacros) {
    const std::string source =
        "attribute vec4 Position;\n"
        "VERTIX_UNIFORM_PROPERTIES(uOffset, (id=3))\n"
        "uniform vec4 uOffset;\n"
        "void main() { gl_Position = Position + uOffset; }\n";
    SShaderCodeDesc desc;
    desc.name = "v";
    // Cut into pieces for the compiler, the caller's text comes back whole.
    std::string copy = source;
    IShaderCode* code = this->handler_.createShaderCode(0, copy.data(), uint32_t(copy.size()), "v",
                                                        "v", desc, "", 0, nullptr, 0, false,
                                                        ECF_ALWAYS, nullptr, nullptr, nullptr);
    ASSERT_NE(code, nullptr) << this->logger_->all();
    EXPECT_EQ(copy, source);
    code->drop();

    // The bad line stands in front of a source that is otherwise good. An id of 0 is refused, the
    // stage is given up before it reaches the compiler, and one error is logged. The result is
    // null, so there is nothing to drop.
    std::string bad = "VERTIX_UNIFORM_PROPERTIES(uOffset, (id=0))\n" + source;
    EXPECT_EQ(this->handler_.createShaderCode(0, bad.data(), uint32_t(bad.size()), "bad.vert", "v",
                                              desc, "", 0, nullptr, 0, false, ECF_ALWAYS, nullptr,
                                              nullptr, nullptr),
              nullptr);
    EXPECT_EQ(this->logger_->count("integer parsing error"), 1);
    EXPECT_EQ(this->logger_->count("loading GLSL source \"bad.vert\": error while preprocessing"),
              1);

    // Marked as preprocessed in the pak: the macro reaches the compiler,
    // which cannot read it.
    SShaderPakEntry entry;
    entry.preprocessed = true;
    copy = source;
    EXPECT_EQ(
        this->handler_.createShaderCode(0, copy.data(), uint32_t(copy.size()), "v", "v", desc, "",
                                        0, nullptr, 0, false, ECF_ALWAYS, &entry, nullptr, nullptr),
        nullptr);
    // The count of one also shows that the bad source above did not get as far as the compiler:
    // its failure was logged as a loading error.
    EXPECT_EQ(this->logger_->count("compiling GLSL"), 1);
}

#ifndef VERTIX_TEST_GLES2
// Works on plain strings, so it needs neither the fixture nor a context.
TEST(GLSLDefineLines, ReadsOneDefinePerCall) {
    struct SCase {
        const char* text;
        const char* name;
        const char* value;
        int rest;  // offset of the answer, -1 for null
    };
    // The answer points at the end of the define's line and not past it: "#define A 1" has 11
    // characters, so 11 is the newline. Blank lines and comments in front are skipped. Trailing
    // blanks stay in the value, but the blank before a comment does not. For a macro with
    // parameters the value starts at the bracket. "A-1" is refused because a name must not run
    // into another character.
    const SCase cases[] = {
        {"#define A 1\n#define B", "A", "1", 11},
        {"  // comment\n\t# \\ define\tNAME  value with spaces  \nx", "NAME", "value with spaces  ",
         50},
        {"#define F(x) ((x)+1) // why\nnext", "F", "(x) ((x)+1)", 27},
        {"#define EMPTY", "EMPTY", "", 13},
        {"#undef A\n", nullptr, nullptr, -1},
        {"#define\n", nullptr, nullptr, -1},
        {"#define A-1\n", nullptr, nullptr, -1},
        {"/ #define A\n", nullptr, nullptr, -1},
    };
    for (const SCase& c : cases) {
        std::string name;
        std::string value;
        const char* next = parseDefineLine(c.text, &name, &value);
        // A line that is no define gives null, and name and value are then not looked at.
        if (c.rest < 0) {
            EXPECT_EQ(next, nullptr) << c.text;
            continue;
        }
        ASSERT_NE(next, nullptr) << c.text;
        EXPECT_EQ(next - c.text, c.rest) << c.text;
        EXPECT_EQ(name, c.name);
        EXPECT_EQ(value, c.value);
    }
}

TEST(GLSLAttributeNames, NamesResolveToSemantics) {
    // Texture coordinates come right after position, so coordinate n has the value n + 1: 1 gives
    // 2 and 13 gives 14. Unknown and empty names give EVA_NONE, which is what made the link with
    // "inPosition" fail above.
    const std::pair<const char*, uint8_t> cases[] = {{"Position", EVA_POSITION},
                                                     {"Normal", EVA_NORMAL},
                                                     {"TexCoord[1]", 2},
                                                     {"coord13", 14},
                                                     {"diffuse", EVA_COLOR0},
                                                     {"SkinWeights", EVA_SKIN_WEIGHTS},
                                                     {"instanceid", EVA_INSTANCE_ID},
                                                     {"inPosition", EVA_NONE},
                                                     {"", EVA_NONE}};
    for (auto [name, semantic] : cases) {
        EXPECT_EQ(findVertexAttributeSemantic(name), semantic) << name;
    }
}

#endif  // VERTIX_TEST_GLES2

}  // namespace
}  // namespace vertix::video
