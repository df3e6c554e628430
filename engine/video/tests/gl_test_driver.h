// A small driver on the common GL layer for tests and benchmarks: a fixed
// GLSL program (position attribute, colour uniform) stands in for the shader
// side. Its context must be current when it initialises.
#pragma once

#include <cstring>

#include "platform/gl_context.h"
#include "vertix/video/gl_buffer.h"
#include "vertix/video/gl_common_driver.h"
#include "vertix/video/gl_functions.h"
#include "vertix/video/vertex_streams.h"

namespace vertix::video::test {

// The context API the test program was built for: the ES 2.0 test program
// forces a real ES 2.0 context before EGL starts.
#if defined(VERTIX_TEST_GLES1)
inline constexpr platform::GLApi kTestApi = platform::GLApi::kOpenGLES1;
inline constexpr uint32_t kTestDriverType = 2;
#elif defined(VERTIX_TEST_GLES2)
inline constexpr platform::GLApi kTestApi = platform::GLApi::kOpenGLES2;
inline constexpr uint32_t kTestDriverType = 8;
#else
inline constexpr platform::GLApi kTestApi = platform::GLApi::kOpenGLES3;
inline constexpr uint32_t kTestDriverType = 16;
#endif

inline constexpr int kSize = 32;

// Compiles and links a program whose attribute "a_position" is location 0;
// 0 where a stage does not compile or the program does not link.
inline GLuint linkTestProgram(const char* vertexSource, const char* fragmentSource) {
    const auto compile = [](GLenum type, const char* source) -> GLuint {
        GLuint shader = gl().glCreateShader(type);
        gl().glShaderSource(shader, 1, &source, nullptr);
        gl().glCompileShader(shader);
        GLint ok = 0;
        gl().glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
        if (ok != GL_TRUE) {
            gl().glDeleteShader(shader);
            return 0;
        }
        return shader;
    };
    const GLuint vs = compile(GL_VERTEX_SHADER, vertexSource);
    const GLuint fs = compile(GL_FRAGMENT_SHADER, fragmentSource);
    if (vs == 0 || fs == 0) {
        if (vs != 0) {
            gl().glDeleteShader(vs);
        }
        if (fs != 0) {
            gl().glDeleteShader(fs);
        }
        return 0;
    }
    GLuint p = gl().glCreateProgram();
    gl().glAttachShader(p, vs);
    gl().glAttachShader(p, fs);
    gl().glBindAttribLocation(p, 0, "a_position");
    gl().glLinkProgram(p);
    gl().glDeleteShader(vs);
    gl().glDeleteShader(fs);
    GLint ok = 0;
    gl().glGetProgramiv(p, GL_LINK_STATUS, &ok);
    if (ok != GL_TRUE) {
        gl().glDeleteProgram(p);
        return 0;
    }
    return p;
}

class CTestGLDriver : public CCommonGLDriver<kTestDriverType> {
public:
    CTestGLDriver() : CCommonGLDriver<kTestDriverType>(nullptr, nullptr) { driverLimit = 8; }

    bool initPlatform(const kqf::PlatformInfo*) override { return true; }
    bool setTransformImpl(E_TRANSFORMATION_STATE, const core::CMatrix4<float>&,
                          const core::aabbox3d<float>&, uint32_t) override {
        return true;
    }
    // The shadow starts from the interface defaults: GL is told them once.
    void restoreShadowState() override {
        gl().glEnable(GL_DEPTH_TEST);
        gl().glDepthFunc(GL_LEQUAL);
        gl().glDepthMask(GL_TRUE);
    }
    uint32_t getMaxUserClipPlanes() const override { return 6; }
    void onClearMaterial() override {}

    void setColor(float r, float g, float b, float a) {
        color_[0] = r;
        color_[1] = g;
        color_[2] = b;
        color_[3] = a;
    }
    GLuint program() const { return program_; }
    SDriverFeatures& getFeaturesForTest() { return features; }
    // The capabilities of another context, decided as initialisation would.
    void emulateContext(uint32_t type, const char* version, const char* extensionText) {
        extensions.clear();
        contextVersion = initGLExtensions(type, 0, version, extensionText, extensions);
        applyGLExtensionMask(type, extensions);
        features = SDriverFeatures();
        computeGLFeatures(type, contextVersion, extensions, {8, 8, 0}, features);
        initPixelFormats();
    }

protected:
    ~CTestGLDriver() override {
        releaseDriverResources();
        if (program_ != 0) {
            gl().glDeleteProgram(program_);
        }
    }

    uint32_t setupShaderHandler(uint32_t contextVersion) override {
        if (contextVersion < 200) {
            return 0;
        }
        program_ = buildProgram();
        return program_ != 0 ? 100 : 0;
    }
    void applyPassShader(uint32_t) override {}
    bool setupArrays(CVertexStreams* streams, const uint8_t* map) override {
        gl().glUseProgram(program_);
        gl().glUniform4fv(colorLocation_, 1, color_);
        setExtraUniforms();
        const uint8_t index = map[EVA_POSITION];
        if (streams == nullptr || index == 255) {
            return false;
        }
        const SVertexStream& s = streams->getStream(index);
        const uint8_t* base = bindBufferObject(s.buffer.get());
        if (base != nullptr) {
            bindBufferCached(EBT_VERTEX, 0);
        }
        gl().glEnableVertexAttribArray(0);
        gl().glVertexAttribPointer(
            0, s.count, GL_FLOAT, GL_FALSE, s.stride,
            reinterpret_cast<const void*>(reinterpret_cast<uintptr_t>(base) + s.offset));
        return false;
    }

    // The program's sources: a derived driver may draw with another program
    // that keeps the position attribute and the colour uniform.
    virtual const char* vertexSource() const {
        return "attribute vec3 a_position;\n"
               "void main() { gl_Position = vec4(a_position, 1.0); }\n";
    }
    virtual const char* fragmentSource() const {
        return "precision mediump float;\n"
               "uniform vec4 u_color;\n"
               "void main() { gl_FragColor = u_color; }\n";
    }
    // Where a derived program's own uniforms are looked up, once linked.
    virtual void onProgramLinked(GLuint) {}
    // Where they are set, at each draw after the colour.
    virtual void setExtraUniforms() {}

    float color_[4] = {1, 1, 1, 1};

private:
    GLuint buildProgram() {
        const GLuint p = linkTestProgram(vertexSource(), fragmentSource());
        if (p != 0) {
            colorLocation_ = gl().glGetUniformLocation(p, "u_color");
            onProgramLinked(p);
        }
        return p;
    }

    GLuint program_ = 0;
    GLint colorLocation_ = -1;
};

}  // namespace vertix::video::test
