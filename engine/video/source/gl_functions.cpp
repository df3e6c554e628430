#include "vertix/video/gl_functions.h"

#include <atomic>
#include <cstdio>
#include <cstring>

#include "platform/gl_context.h"
#include "platform/settings.h"

namespace vertix::video {
namespace {

// Runs that set "gl.skipUnreadFrames" (the program's tests) leave the pixels
// of a frame nobody reads undrawn: every call still reaches GL as it would,
// but a draw or clear into the screen's renderbuffer whose next present is
// neither captured nor written is made with the rasterizer discarding (ES
// 3.0 and later) or through an empty viewport (ES 1.1), so that the software
// rasterizer shades no fragment. Off-screen targets always draw: their
// pixels may be read in a later frame. A drawn frame that goes on from
// undrawn pixels (drawing before it clears the screen, or reading it back)
// would be wrong, so it is reported as a fault rather than passed over.
struct SSkipping {
    SGLFunctions real;  // the loaded entries the wrappers call
    PFNGLISENABLEDPROC isEnabled = nullptr;
};

SSkipping& Skipping() {
    static SSkipping skipping;
    return skipping;
}

// Reported once until the screen is cleared again.
std::atomic<bool> g_reported{false};

void ReportUndrawnPixelsUsed(const char* how) {
    if (!g_reported.exchange(true)) {
        std::fprintf(stderr,
                     "[video] a read frame %s pixels an unread frame left undrawn "
                     "(gl.skipUnreadFrames)\n",
                     how);
    }
}

// Whether the current context has GL_RASTERIZER_DISCARD (ES 3.0 and later;
// Mesa answers an ES 2.0 request with a later version), asked once a context.
bool CanDiscard() {
    thread_local const platform::GLContext* asked = nullptr;
    thread_local platform::GLApi askedApi = platform::GLApi::kOpenGLES1;
    thread_local bool can = false;
    const platform::GLContext* context = platform::GLContext::Current();
    if (context != asked || (context != nullptr && context->Api() != askedApi)) {
        asked = context;
        askedApi = context != nullptr ? context->Api() : platform::GLApi::kOpenGLES1;
        const char* version =
            reinterpret_cast<const char*>(Skipping().real.glGetString(GL_VERSION));
        const char* prefix = "OpenGL ES ";
        can = context != nullptr && context->Api() != platform::GLApi::kOpenGLES1 &&
              version != nullptr && std::strncmp(version, prefix, std::strlen(prefix)) == 0 &&
              version[std::strlen(prefix)] >= '3' && version[std::strlen(prefix)] <= '9';
    }
    return can;
}

// Makes one draw or clear as GL would, with its fragments discarded when it
// lands in a frame nobody reads.
template <typename Call>
void DrawOrSkip(bool clear, GLbitfield mask, Call&& call) {
    const SGLFunctions& gl = Skipping().real;
    const platform::GLContext::BoundColor bound = platform::GLContext::BoundColorTarget(false);
    if (bound == platform::GLContext::BoundColor::kOther) {
        call();
        return;
    }
    if (bound == platform::GLContext::BoundColor::kReadDrawable) {
        if (clear && (mask & GL_COLOR_BUFFER_BIT) != 0) {
            // A clear of the whole screen (or of the viewport it shows)
            // starts the frame afresh.
            bool whole = Skipping().isEnabled(GL_SCISSOR_TEST) == GL_FALSE;
            if (!whole) {
                GLint box[4] = {};
                GLint view[4] = {};
                gl.glGetIntegerv(GL_SCISSOR_BOX, box);
                gl.glGetIntegerv(GL_VIEWPORT, view);
                whole = std::memcmp(box, view, sizeof(box)) == 0;
            }
            if (whole) {
                platform::GLContext::SetUndrawnPixels(false);
                g_reported = false;
            }
        } else if (!clear && platform::GLContext::UndrawnPixels()) {
            ReportUndrawnPixelsUsed("draws over");
        }
        call();
        return;
    }
    platform::GLContext::SetUndrawnPixels(true);
    if (CanDiscard()) {
        if (Skipping().isEnabled(GL_RASTERIZER_DISCARD) != GL_FALSE) {
            call();
            return;
        }
        gl.glEnable(GL_RASTERIZER_DISCARD);
        call();
        gl.glDisable(GL_RASTERIZER_DISCARD);
        return;
    }
    if (clear) {
        call();  // a viewport does not bound a clear
        return;
    }
    GLint view[4] = {};
    gl.glGetIntegerv(GL_VIEWPORT, view);
    gl.glViewport(view[0], view[1], 0, 0);
    call();
    gl.glViewport(view[0], view[1], view[2], view[3]);
}

void CheckRead() {
    if (platform::GLContext::UndrawnPixels() &&
        platform::GLContext::BoundColorTarget(true) != platform::GLContext::BoundColor::kOther) {
        ReportUndrawnPixelsUsed("reads");
    }
}

void GL_APIENTRY SkipClear(GLbitfield mask) {
    DrawOrSkip(true, mask, [&] { Skipping().real.glClear(mask); });
}
void GL_APIENTRY SkipDrawArrays(GLenum mode, GLint first, GLsizei count) {
    DrawOrSkip(false, 0, [&] { Skipping().real.glDrawArrays(mode, first, count); });
}
void GL_APIENTRY SkipDrawElements(GLenum mode, GLsizei count, GLenum type, const void* indices) {
    DrawOrSkip(false, 0, [&] { Skipping().real.glDrawElements(mode, count, type, indices); });
}
void GL_APIENTRY SkipDrawArraysInstanced(GLenum mode, GLint first, GLsizei count, GLsizei n) {
    DrawOrSkip(false, 0, [&] { Skipping().real.glDrawArraysInstanced(mode, first, count, n); });
}
void GL_APIENTRY SkipDrawElementsInstanced(GLenum mode, GLsizei count, GLenum type,
                                           const void* indices, GLsizei n) {
    DrawOrSkip(false, 0,
               [&] { Skipping().real.glDrawElementsInstanced(mode, count, type, indices, n); });
}
void GL_APIENTRY SkipDrawArraysInstancedEXT(GLenum mode, GLint first, GLsizei count, GLsizei n) {
    DrawOrSkip(false, 0, [&] { Skipping().real.glDrawArraysInstancedEXT(mode, first, count, n); });
}
void GL_APIENTRY SkipDrawElementsInstancedEXT(GLenum mode, GLsizei count, GLenum type,
                                              const void* indices, GLsizei n) {
    DrawOrSkip(false, 0,
               [&] { Skipping().real.glDrawElementsInstancedEXT(mode, count, type, indices, n); });
}
void GL_APIENTRY SkipReadPixels(GLint x, GLint y, GLsizei width, GLsizei height, GLenum format,
                                GLenum type, void* pixels) {
    CheckRead();
    Skipping().real.glReadPixels(x, y, width, height, format, type, pixels);
}
void GL_APIENTRY SkipCopyTexSubImage2D(GLenum target, GLint level, GLint xoffset, GLint yoffset,
                                       GLint x, GLint y, GLsizei width, GLsizei height) {
    CheckRead();
    Skipping().real.glCopyTexSubImage2D(target, level, xoffset, yoffset, x, y, width, height);
}
void GL_APIENTRY SkipBlitFramebuffer(GLint srcX0, GLint srcY0, GLint srcX1, GLint srcY1,
                                     GLint dstX0, GLint dstY0, GLint dstX1, GLint dstY1,
                                     GLbitfield mask, GLenum filter) {
    CheckRead();
    Skipping().real.glBlitFramebuffer(srcX0, srcY0, srcX1, srcY1, dstX0, dstY0, dstX1, dstY1, mask,
                                      filter);
}

// Puts the wrappers in place of the entries just loaded (those the context
// has: a missing entry stays missing).
void WrapForSkipping(SGLFunctions& table) {
    SSkipping& skipping = Skipping();
    skipping.isEnabled =
        reinterpret_cast<PFNGLISENABLEDPROC>(platform::GetGLProcAddress("glIsEnabled"));
    if (skipping.isEnabled == nullptr) {
        return;
    }
    skipping.real = table;
    auto wrap = [](auto& entry, auto wrapper) {
        if (entry != nullptr) {
            entry = wrapper;
        }
    };
    wrap(table.glClear, &SkipClear);
    wrap(table.glDrawArrays, &SkipDrawArrays);
    wrap(table.glDrawElements, &SkipDrawElements);
    wrap(table.glDrawArraysInstanced, &SkipDrawArraysInstanced);
    wrap(table.glDrawElementsInstanced, &SkipDrawElementsInstanced);
    wrap(table.glDrawArraysInstancedEXT, &SkipDrawArraysInstancedEXT);
    wrap(table.glDrawElementsInstancedEXT, &SkipDrawElementsInstancedEXT);
    wrap(table.glReadPixels, &SkipReadPixels);
    wrap(table.glCopyTexSubImage2D, &SkipCopyTexSubImage2D);
    wrap(table.glBlitFramebuffer, &SkipBlitFramebuffer);
}

}  // namespace

bool SGLFunctions::load() {
#define VERTIX_GL_LOAD(name, type) name = reinterpret_cast<type>(platform::GetGLProcAddress(#name));
    VERTIX_GL_FUNCTIONS(VERTIX_GL_LOAD)
#undef VERTIX_GL_LOAD
    // The ES 2.0 core calls are what every driver needs; the later entries
    // are only called once the capabilities have said they exist.
    const bool complete = glActiveTexture && glBindBuffer && glBufferData && glClear &&
                          glDrawArrays && glDrawElements && glGetString && glGetIntegerv &&
                          glReadPixels && glViewport && glUseProgram;
    if (complete && this == &gl() && platform::GetSettingBool("gl.skipUnreadFrames", false)) {
        WrapForSkipping(*this);
    }
    return complete;
}

SGLFunctions& gl() {
    static SGLFunctions table;
    return table;
}

}  // namespace vertix::video
