// Queries, fences and transform feedback captures of the common GL layer on
// a real context. Built for ES 3.0 and, in the ES 2.0 test program, against a
// real ES 2.0 context, where what the context lacks is skipped.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "gl_call_recorder.h"
#include "gl_test_support.h"
#include "kqf/task_manager.h"
#include "resource_descriptions.h"
#include "vertix/core/const_string.h"
#include "vertix/task_threads.h"
#include "vertix/video/gl_query.h"

namespace vertix::video {
namespace {

using test::kSize;

class GLQueries : public test::GLDriverFixture<> {
protected:
    void SetUp() override {
        core::SConstStringArray::initHeap();
        GLDriverFixture::SetUp();
    }

    void draw(float z) {
        Ref<CVertexStreams> streams = triangle(z);
        driver->drawVertexPrimitiveList(streams.get(), triangles(3), 0);
    }

    // A vertex buffer of `bytes` zeroed bytes the GPU may write.
    Ref<IBuffer> captureBuffer(uint32_t bytes) {
        return driver->createBuffer(test::bufferDescription(EBT_VERTEX, EBU_DYNAMIC_COPY, bytes));
    }
    // A transform feedback object with one output: the buffer from `offset`
    // to its end.
    Ref<ITransformFeedback> feedbackInto(const Ref<IBuffer>& buffer, uint32_t offset) {
        STransformFeedbackOutput output{buffer, offset, 0};
        STransformFeedbackDescription d;
        d.outputs = &output;
        d.outputCount = 1;
        return driver->createTransformFeedback("tf", d);
    }
};

// An occlusion query counts the samples of a visible triangle and none of
// one hidden behind it.
TEST_F(GLQueries, OcclusionQuerySeesVisibleAndHiddenDraws) {
    uint8_t type = EQT_ANY_SAMPLES_PASSED;
    if (!driver->queryFeature(EDF_OCCLUSION_QUERY_BOOLEAN)) {
        GTEST_SKIP() << "the context has no occlusion queries";
    }
    driver->setClearColor(SColor(0, 0, 0, 255));
    driver->clearBuffers(ECB_COLOR | ECB_DEPTH);
    Ref<IQuery> query = driver->createQuery(type);
    ASSERT_NE(query, nullptr);
    EXPECT_EQ(query->getQueryType(), type);
    EXPECT_NE(static_cast<CGLQuery<test::kTestDriverType>*>(query.get())->getGLName(), 0u);

    driver->commitRenderTarget();
    driver->beginQuery(query.get());
    draw(-0.5f);
    driver->endQuery(query.get());
    EXPECT_EQ(query->getResult(), 1u);
    EXPECT_TRUE(query->isResultAvailable());

    // Behind the first triangle: the depth test rejects every sample.
    driver->beginQuery(query.get());
    draw(0.5f);
    driver->endQuery(query.get());
    EXPECT_EQ(query->getResult(), 0u);
}

// Counts the sync deletions reaching GL.
int gDeletedSyncs = 0;
PFNGLDELETESYNCPROC gRealDeleteSync = nullptr;
PFNGLDELETESYNCAPPLEPROC gRealDeleteSyncApple = nullptr;
void GL_APIENTRY countDeleteSync(GLsync sync) {
    ++gDeletedSyncs;
    gRealDeleteSync(sync);
}
void GL_APIENTRY countDeleteSyncApple(GLsync sync) {
    ++gDeletedSyncs;
    gRealDeleteSyncApple(sync);
}

TEST_F(GLQueries, FenceIsSpentByASuccessfulWaitAndReplacedByAnInsert) {
    if (!driver->queryFeature(EDF_SYNC)) {
        GTEST_SKIP() << "the context has no sync objects";
    }
    Ref<IFence> fence = driver->createFence(7);
    ASSERT_NE(fence, nullptr);
    EXPECT_EQ(fence->getValue(), 7);
    // Never inserted: nothing to wait for.
    EXPECT_FALSE(fence->wait(0));
    EXPECT_FALSE(fence->wait(1000000));

    gDeletedSyncs = 0;
    gRealDeleteSync = gl().glDeleteSync;
    gRealDeleteSyncApple = gl().glDeleteSyncAPPLE;
    gl().glDeleteSync = countDeleteSync;
    gl().glDeleteSyncAPPLE = countDeleteSyncApple;

    driver->commitRenderTarget();
    draw(0.0f);
    driver->insertFence(fence.get());
    // A second insert replaces (and deletes) the first sync object.
    driver->insertFence(fence.get());
    EXPECT_EQ(gDeletedSyncs, 1);
    auto* glFence = static_cast<CGLFence<test::kTestDriverType>*>(fence.get());
    EXPECT_TRUE(glFence->hasSync());
    EXPECT_TRUE(fence->wait(2000000000ull));
    EXPECT_EQ(gDeletedSyncs, 2);
    EXPECT_FALSE(glFence->hasSync());
    // Spent: a second wait without a new insert answers false.
    EXPECT_FALSE(fence->wait(2000000000ull));

    driver->insertFence(fence.get());
    gl().glFinish();
    // Finished commands: even a zero time-out succeeds.
    EXPECT_TRUE(fence->wait(0));

    gl().glDeleteSync = gRealDeleteSync;
    gl().glDeleteSyncAPPLE = gRealDeleteSyncApple;
}

// A program that writes its input position doubled (and the vertex index as
// a float in a second output) for capture.
GLuint buildCaptureProgram(bool interleaved) {
    const char* vertex =
        "#version 300 es\n"
        "in vec3 a_position;\n"
        "out vec4 vDoubled;\n"
        "out float vIndex;\n"
        "void main() {\n"
        "  vDoubled = vec4(a_position * 2.0, 1.0);\n"
        "  vIndex = float(gl_VertexID);\n"
        "  gl_Position = vec4(a_position, 1.0);\n"
        "}\n";
    const char* fragment =
        "#version 300 es\nprecision mediump float;\nout vec4 c;\n"
        "void main() { c = vec4(1.0); }\n";
    GLuint vs = gl().glCreateShader(GL_VERTEX_SHADER);
    gl().glShaderSource(vs, 1, &vertex, nullptr);
    gl().glCompileShader(vs);
    GLuint fs = gl().glCreateShader(GL_FRAGMENT_SHADER);
    gl().glShaderSource(fs, 1, &fragment, nullptr);
    gl().glCompileShader(fs);
    GLuint program = gl().glCreateProgram();
    gl().glAttachShader(program, vs);
    gl().glAttachShader(program, fs);
    gl().glBindAttribLocation(program, 0, "a_position");
    const char* varyings[2] = {"vDoubled", "vIndex"};
    gl().glTransformFeedbackVaryings(program, 2, varyings,
                                     interleaved ? GL_INTERLEAVED_ATTRIBS : GL_SEPARATE_ATTRIBS);
    gl().glLinkProgram(program);
    gl().glDeleteShader(vs);
    gl().glDeleteShader(fs);
    GLint ok = 0;
    gl().glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (ok != GL_TRUE) {
        gl().glDeleteProgram(program);
        return 0;
    }
    return program;
}

std::vector<float> readCapturedFloats(IBuffer* buffer, uint32_t floats) {
    std::vector<float> values(floats, -1.0f);
    GLuint name = static_cast<CBuffer*>(buffer)->getGLName();
    gl().glBindBuffer(GL_COPY_READ_BUFFER, name);
    const void* p = gl().glMapBufferRange(GL_COPY_READ_BUFFER, 0, floats * 4, GL_MAP_READ_BIT);
    if (p) {
        std::memcpy(values.data(), p, floats * 4);
        gl().glUnmapBuffer(GL_COPY_READ_BUFFER);
    }
    gl().glBindBuffer(GL_COPY_READ_BUFFER, 0);
    return values;
}

// Captures three points through the driver's begin and end, interleaved
// into one buffer or separately into two, and reads the values back.
TEST_F(GLQueries, TransformFeedbackCapturesAndReadsBack) {
    if (test::kTestDriverType != 16 || !driver->queryFeature(EDF_TRANSFORM_FEEDBACK)) {
        GTEST_SKIP() << "transform feedback needs OpenGL ES 3.0";
    }
    for (bool interleaved : {true, false}) {
        SCOPED_TRACE(interleaved ? "interleaved" : "separate");
        GLuint program = buildCaptureProgram(interleaved);
        ASSERT_NE(program, 0u);
        Ref<IBuffer> first = captureBuffer(interleaved ? 3 * 20 : 3 * 16);
        Ref<IBuffer> second = captureBuffer(3 * 4);
        STransformFeedbackOutput outputs[2] = {{first, 0, 0}, {second, 0, 0}};
        STransformFeedbackDescription description;
        description.outputs = outputs;
        description.outputCount = interleaved ? 1 : 2;
        description.interleaved = interleaved;
        description.varyings = Ref<CTransformFeedbackVaryingSet>(
            new CTransformFeedbackVaryingSet({ETFOT_FLOAT4, ETFOT_FLOAT}));
        Ref<ITransformFeedback> feedback = driver->createTransformFeedback("capture", description);
        ASSERT_NE(feedback, nullptr);
        EXPECT_STREQ(feedback->getName(), "capture");
        EXPECT_EQ(feedback->getStride(), interleaved ? 20 : 0);
        Ref<IQuery> written = driver->createQuery(EQT_TRANSFORM_FEEDBACK_PRIMITIVES_WRITTEN);

        Ref<CVertexStreams> streams = triangle(0.25f);
        const uint8_t* base = driver->bindBufferObject(streams->getStream(0).buffer.get());
        ASSERT_EQ(base, nullptr);
        gl().glUseProgram(program);
        gl().glEnableVertexAttribArray(0);
        gl().glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 12, nullptr);

        driver->beginQuery(written.get());
        driver->beginTransformFeedback(EPT_POINTS, feedback.get(), true, true);
        gl().glDrawArrays(GL_POINTS, 0, 3);
        driver->endTransformFeedback();
        driver->endQuery(written.get());
        EXPECT_EQ(written->getResult(), 3u);
        GLint discard = 1;
        gl().glGetIntegerv(GL_RASTERIZER_DISCARD, &discard);
        EXPECT_EQ(discard, 0);

        const float positions[9] = {-0.8f, -0.8f, 0.25f, 0.8f, -0.8f, 0.25f, 0.0f, 0.8f, 0.25f};
        if (interleaved) {
            std::vector<float> v = readCapturedFloats(first.get(), 15);
            for (int i = 0; i < 3; ++i) {
                EXPECT_FLOAT_EQ(v[i * 5 + 0], positions[i * 3 + 0] * 2);
                EXPECT_FLOAT_EQ(v[i * 5 + 1], positions[i * 3 + 1] * 2);
                EXPECT_FLOAT_EQ(v[i * 5 + 2], positions[i * 3 + 2] * 2);
                EXPECT_FLOAT_EQ(v[i * 5 + 3], 1.0f);
                EXPECT_FLOAT_EQ(v[i * 5 + 4], static_cast<float>(i));
            }
        } else {
            std::vector<float> v = readCapturedFloats(first.get(), 12);
            std::vector<float> index = readCapturedFloats(second.get(), 3);
            for (int i = 0; i < 3; ++i) {
                EXPECT_FLOAT_EQ(v[i * 4 + 0], positions[i * 3 + 0] * 2);
                EXPECT_FLOAT_EQ(v[i * 4 + 3], 1.0f);
                EXPECT_FLOAT_EQ(index[i], static_cast<float>(i));
            }
        }
        gl().glDisableVertexAttribArray(0);
        gl().glUseProgram(0);
        gl().glDeleteProgram(program);
    }
}

// The ES 3.0 object gets its GL name at the first begin and keeps it; the
// end resets the discard and capture states whatever the begin asked.
TEST_F(GLQueries, TransformFeedbackBeginAndEndCalls) {
    if (test::kTestDriverType != 16 || !driver->queryFeature(EDF_TRANSFORM_FEEDBACK)) {
        GTEST_SKIP() << "transform feedback needs OpenGL ES 3.0";
    }
    Ref<IBuffer> buffer = captureBuffer(64);
    Ref<ITransformFeedback> feedback = feedbackInto(buffer, 16);
    auto* glFeedback = static_cast<CGLTransformFeedback<16>*>(feedback.get());
    EXPECT_EQ(glFeedback->getGLName(), 0u);
    {
        test::CGLCallRecorder recorder;
        // Bound without capturing: no begin call, nothing to end.
        driver->beginTransformFeedback(EPT_POINTS, feedback.get(), false, false);
        driver->endTransformFeedback();
        EXPECT_EQ(test::glCallLog().count("glGenTransformFeedbacks"), 1u);
        EXPECT_EQ(test::glCallLog().count("glBindBufferRange"), 1u);
        EXPECT_EQ(test::glCallLog().count("glBeginTransformFeedback"), 0u);
        EXPECT_EQ(test::glCallLog().count("glEndTransformFeedback"), 0u);
        EXPECT_EQ(test::glCallLog().count("glEnable"), 0u);
    }
    const uint32_t name = glFeedback->getGLName();
    EXPECT_NE(name, 0u);
    EXPECT_FALSE(feedback->areBindingsDirty());
    // GL begins a capture only with a program that has outputs to capture.
    GLuint program = buildCaptureProgram(true);
    ASSERT_NE(program, 0u);
    gl().glUseProgram(program);
    while (gl().glGetError() != GL_NO_ERROR) {
    }
    {
        test::CGLCallRecorder recorder;
        driver->beginTransformFeedback(EPT_POINTS, feedback.get(), true, true);
        driver->endTransformFeedback();
        // A second end finds nothing left to end.
        driver->endTransformFeedback();
        EXPECT_EQ(test::glCallLog().count("glGenTransformFeedbacks"), 0u);
        EXPECT_EQ(test::glCallLog().count("glBeginTransformFeedback"), 1u);
        EXPECT_EQ(test::glCallLog().count("glEndTransformFeedback"), 1u);
        EXPECT_EQ(test::glCallLog().count("glEnable"), 1u);
        EXPECT_EQ(test::glCallLog().count("glDisable"), 1u);
    }
    EXPECT_EQ(glFeedback->getGLName(), name);
    EXPECT_EQ(gl().glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    gl().glUseProgram(0);
    gl().glDeleteProgram(program);
}

// The last reference going on a thread without a context: the GL objects
// are deleted by tasks on the frame thread, not by calls without a context.
TEST_F(GLQueries, ObjectsReleasedWithoutAContextAreDeletedByTheFrameThread) {
    bool sync = driver->queryFeature(EDF_SYNC);
    bool feedback = test::kTestDriverType == 16 && driver->queryFeature(EDF_TRANSFORM_FEEDBACK);
    Ref<IQuery> query = driver->createQuery(EQT_ANY_SAMPLES_PASSED);
    Ref<IFence> fence = driver->createFence(0);
    if (sync) {
        driver->insertFence(fence.get());
    }
    Ref<IBuffer> buffer = captureBuffer(16);
    Ref<ITransformFeedback> capture = feedbackInto(buffer, 0);
    if (feedback) {
        driver->beginTransformFeedback(EPT_POINTS, capture.get(), false, false);
        driver->endTransformFeedback();
    }
    test::CGLCallRecorder recorder;
    std::thread releaser([&] {
        query = nullptr;
        fence = nullptr;
        capture = nullptr;
    });
    releaser.join();
    EXPECT_TRUE(test::glCallLog().calls.empty());
    kqf::TaskManager* queue = kqf::TaskManager::GetInstance<CPU_GRAPHICS_TASK>();
    while (queue->RunOne()) {
    }
    const char* deleteQuery =
        test::kTestDriverType == 16 ? "glDeleteQueries" : "glDeleteQueriesEXT";
    const char* deleteSync = test::kTestDriverType == 16 ? "glDeleteSync" : "glDeleteSyncAPPLE";
    EXPECT_EQ(test::glCallLog().count(deleteQuery), 1u);
    EXPECT_EQ(test::glCallLog().count(deleteSync), sync ? 1u : 0u);
    EXPECT_EQ(test::glCallLog().count("glDeleteTransformFeedbacks"), feedback ? 1u : 0u);
}

// The object keeps one entry for an interleaved capture, one dirty bit per
// separate output, and holds its buffers until it goes.
TEST_F(GLQueries, TransformFeedbackObjectEntriesDirtyBitsAndStride) {
    Ref<IBuffer> buffer = captureBuffer(64);
    std::vector<STransformFeedbackOutput> outputs(33, STransformFeedbackOutput{buffer, 0, 0});
    const int32_t before = buffer->getReferenceCount();
    Ref<CTransformFeedbackVaryingSet> varyings(
        new CTransformFeedbackVaryingSet({ETFOT_FLOAT3, ETFOT_FLOAT4}));

    STransformFeedbackDescription d;
    d.outputs = outputs.data();
    d.varyings = varyings;
    d.outputCount = 3;
    d.interleaved = true;
    Ref<ITransformFeedback> interleaved = driver->createTransformFeedback("i", d);
    EXPECT_EQ(interleaved->getEntryCount(), 1u);
    EXPECT_EQ(interleaved->getDirtyWordCount(), 1u);
    EXPECT_EQ(interleaved->getDirtyWord(0), 1u);
    EXPECT_EQ(interleaved->getStride(), 28);
    EXPECT_TRUE(interleaved->areBindingsDirty());
    EXPECT_EQ(interleaved->getVaryingSet(), varyings);

    d.interleaved = false;
    d.outputCount = 2;
    Ref<ITransformFeedback> two = driver->createTransformFeedback("two", d);
    EXPECT_EQ(two->getStride(), 0);
    EXPECT_EQ(two->getEntryCount(), 2u);

    d.outputCount = 33;
    Ref<ITransformFeedback> many = driver->createTransformFeedback("many", d);
    ASSERT_EQ(many->getDirtyWordCount(), 2u);
    EXPECT_EQ(many->getDirtyWord(0), 0xFFFFFFFFu);
    EXPECT_EQ(many->getDirtyWord(1), 1u);
    many->clearOutputDirty();
    many->setOutputDirty(32);
    EXPECT_EQ(many->getDirtyWord(0), 0u);
    EXPECT_EQ(many->getDirtyWord(1), 1u);
    many->setOutputDirty(33);  // past the last entry: ignored
    EXPECT_EQ(many->getDirtyWord(1), 1u);

    EXPECT_EQ(buffer->getReferenceCount(), before + 1 + 2 + 33);
    interleaved = nullptr;
    two = nullptr;
    many = nullptr;
    EXPECT_EQ(buffer->getReferenceCount(), before);
}

}  // namespace
}  // namespace vertix::video
