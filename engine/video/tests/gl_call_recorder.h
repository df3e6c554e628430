// Records the GL calls the driver makes: while installed, every entry of the
// GL table goes through a wrapper that notes the call's name and forwards it
// to the real entry point (or does nothing when the table was not loaded).
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "vertix/video/gl_functions.h"

namespace vertix::video::test {

struct SGLCallLog {
    std::vector<std::string> calls;
    // Arguments of the last glFrontFace and glBlendColor calls.
    GLenum frontFace = 0;
    float blendColor[4] = {};

    size_t count(const std::string& name) const {
        return static_cast<size_t>(std::count(calls.begin(), calls.end(), name));
    }
};

inline SGLCallLog& glCallLog() {
    static SGLCallLog log;
    return log;
}

namespace detail {
inline SGLFunctions& realGL() {
    static SGLFunctions real;
    return real;
}

#define VERTIX_GL_WRAPPER(name, type)               \
    template <class... A>                           \
    auto wrap_##name(A... a) {                      \
        glCallLog().calls.push_back(#name);         \
        if (realGL().name == nullptr) {             \
            return decltype(realGL().name(a...))(); \
        }                                           \
        return realGL().name(a...);                 \
    }
VERTIX_GL_FUNCTIONS(VERTIX_GL_WRAPPER)
#undef VERTIX_GL_WRAPPER
}  // namespace detail

// Installs the wrappers for its lifetime and puts the real table back.
class CGLCallRecorder {
public:
    CGLCallRecorder() {
        detail::realGL() = gl();
        glCallLog() = SGLCallLog();
#define VERTIX_GL_INSTALL(name, type) gl().name = detail::wrap_##name;
        VERTIX_GL_FUNCTIONS(VERTIX_GL_INSTALL)
#undef VERTIX_GL_INSTALL
        gl().glFrontFace = [](GLenum mode) {
            glCallLog().calls.push_back("glFrontFace");
            glCallLog().frontFace = mode;
            if (detail::realGL().glFrontFace != nullptr) {
                detail::realGL().glFrontFace(mode);
            }
        };
        gl().glBlendColor = [](GLfloat r, GLfloat g, GLfloat b, GLfloat a) {
            glCallLog().calls.push_back("glBlendColor");
            glCallLog().blendColor[0] = r;
            glCallLog().blendColor[1] = g;
            glCallLog().blendColor[2] = b;
            glCallLog().blendColor[3] = a;
            if (detail::realGL().glBlendColor != nullptr) {
                detail::realGL().glBlendColor(r, g, b, a);
            }
        };
    }
    ~CGLCallRecorder() {
        gl() = detail::realGL();
    }
    CGLCallRecorder(const CGLCallRecorder&) = delete;
    CGLCallRecorder& operator=(const CGLCallRecorder&) = delete;

    const std::vector<std::string>& calls() const {
        return glCallLog().calls;
    }
    void reset() {
        glCallLog().calls.clear();
    }
};

}  // namespace vertix::video::test
