#include "vertix/video/gl_functions.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "platform/gl_context.h"
#include "platform/settings.h"

namespace vertix::video {
namespace {

// Runs that set "gl.skipUnreadFrames" (the program's tests) leave the pixels
// of a frame nobody reads undrawn: every call still reaches GL as it would,
// but a draw or clear made while no present that follows is captured or
// written is made with the rasterizer discarding (ES 3.0 and later), through
// an empty viewport (a draw before ES 3.0) or through an empty scissor box (a
// clear before ES 3.0, which a viewport does not bound), so that the
// software rasterizer shades no fragment. That holds for the screen's
// renderbuffer and, on the programmable drivers, for an off-screen target
// its owner says it redraws whole in every frame (a shadow map): its images
// are remembered as left undrawn until a drawn frame clears them whole. Any
// other off-screen target always draws: a texture drawn once may be shown
// for many frames, and a target may be read back by the program. A drawn
// frame that goes on from undrawn pixels (drawing before it clears them,
// sampling such a texture, or reading them back) would be wrong, so it is
// reported as a fault rather than passed over.

// What of an image a skipped call left undrawn.
enum : uint8_t { kColorAspect = 1, kDepthAspect = 2, kStencilAspect = 4 };

// A texture or renderbuffer of a share group and the aspects of it left
// undrawn.
struct SUndrawnImage {
    uint64_t group = 0;
    GLenum type = GL_NONE;  // GL_TEXTURE or GL_RENDERBUFFER
    GLuint name = 0;
    uint8_t aspects = 0;
};

struct SSkipping {
    SGLFunctions real;  // the loaded entries the wrappers call
    // Entries the drivers' table does not hold.
    PFNGLISENABLEDPROC isEnabled = nullptr;
    std::atomic<bool> wrapped{false};
    PFNGLGETBOOLEANVPROC getBooleanv = nullptr;
    PFNGLGETFRAMEBUFFERATTACHMENTPARAMETERIVPROC getAttachment = nullptr;
    PFNGLGETUNIFORMIVPROC getUniformiv = nullptr;
    std::mutex mutex;  // guards `undrawn`: shared contexts draw on other threads
    std::vector<SUndrawnImage> undrawn;
    // The framebuffers (of a context) their owners redraw whole in every
    // frame: only those of the off-screen ones are left undrawn.
    std::vector<std::pair<const platform::GLContext*, GLuint>> redrawn;
    // How many entries `undrawn` has, and how many of them are textures: a
    // draw samples none of them while the second is 0, which spares it the
    // look at the texture units.
    std::atomic<size_t> undrawnImages{0};
    std::atomic<size_t> undrawnTextures{0};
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

// The texture units the current context has, asked once a context.
GLint TextureUnits() {
    thread_local const platform::GLContext* asked = nullptr;
    thread_local GLint units = 0;
    const platform::GLContext* context = platform::GLContext::Current();
    if (context != asked) {
        asked = context;
        units = 0;
        Skipping().real.glGetIntegerv(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS, &units);
    }
    return units;
}

// An image attached to a framebuffer, with the aspect it gives it.
struct SAttached {
    GLenum type = GL_NONE;
    GLuint name = 0;
    uint8_t aspect = 0;
};

// The images attached to the framebuffer bound to `target` (null when
// framebuffer 0 is bound); `count` says how many. Only points the context
// has are asked about, and the name only of a point that holds something,
// so that no query leaves an error behind for the driver's own checks.
bool Attachments(GLenum target, SAttached (&out)[6], int& count) {
    const SGLFunctions& gl = Skipping().real;
    count = 0;
    GLint bound = 0;
    gl.glGetIntegerv(target == GL_READ_FRAMEBUFFER   ? GL_READ_FRAMEBUFFER_BINDING
                     : target == GL_DRAW_FRAMEBUFFER ? GL_DRAW_FRAMEBUFFER_BINDING
                                                     : GL_FRAMEBUFFER_BINDING,
                     &bound);
    if (bound == 0) {
        return false;
    }
    // ES 3.0 has at least four colour attachments; ES 2.0 has one.
    const int colors = CanDiscard() ? 4 : 1;
    GLenum points[6] = {};
    uint8_t aspects[6] = {};
    int n = 0;
    for (int i = 0; i < colors; ++i) {
        points[n] = GL_COLOR_ATTACHMENT0 + static_cast<GLenum>(i);
        aspects[n++] = kColorAspect;
    }
    points[n] = GL_DEPTH_ATTACHMENT;
    aspects[n++] = kDepthAspect;
    points[n] = GL_STENCIL_ATTACHMENT;
    aspects[n++] = kStencilAspect;
    for (int i = 0; i < n; ++i) {
        GLint type = GL_NONE;
        Skipping().getAttachment(target, points[i], GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE, &type);
        if (type != GL_TEXTURE && type != GL_RENDERBUFFER) {
            continue;
        }
        GLint name = 0;
        Skipping().getAttachment(target, points[i], GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME, &name);
        out[count++] = {static_cast<GLenum>(type), static_cast<GLuint>(name), aspects[i]};
    }
    return true;
}

uint64_t CurrentShareGroup() {
    const platform::GLContext* context = platform::GLContext::Current();
    return context != nullptr ? context->ShareGroup() : 0;
}

// Adds (or, with `undrawn` false, takes away) `aspects` of an image to
// what was left undrawn.
void MarkUndrawn(uint64_t group, GLenum type, GLuint name, uint8_t aspects, bool undrawn) {
    SSkipping& skipping = Skipping();
    std::lock_guard<std::mutex> lock(skipping.mutex);
    auto it = std::find_if(
        skipping.undrawn.begin(), skipping.undrawn.end(), [&](const SUndrawnImage& image) {
            return image.group == group && image.type == type && image.name == name;
        });
    if (it == skipping.undrawn.end()) {
        if (!undrawn || aspects == 0) {
            return;
        }
        skipping.undrawn.push_back({group, type, name, aspects});
        ++skipping.undrawnImages;
        if (type == GL_TEXTURE) {
            ++skipping.undrawnTextures;
        }
        return;
    }
    it->aspects = undrawn ? (it->aspects | aspects) : (it->aspects & ~aspects);
    if (it->aspects == 0) {
        if (type == GL_TEXTURE) {
            --skipping.undrawnTextures;
        }
        skipping.undrawn.erase(it);
        --skipping.undrawnImages;
    }
}

// The aspects of an image left undrawn.
uint8_t UndrawnAspects(uint64_t group, GLenum type, GLuint name) {
    SSkipping& skipping = Skipping();
    std::lock_guard<std::mutex> lock(skipping.mutex);
    for (const SUndrawnImage& image : skipping.undrawn) {
        if (image.group == group && image.type == type && image.name == name) {
            return image.aspects;
        }
    }
    return 0;
}

// The aspects left undrawn of the images attached to the framebuffer bound
// to `target`, among `aspects`.
uint8_t UndrawnAttached(GLenum target, uint8_t aspects) {
    SAttached attached[6];
    int count = 0;
    if (Skipping().undrawnImages == 0 || !Attachments(target, attached, count)) {
        return 0;
    }
    const uint64_t group = CurrentShareGroup();
    uint8_t found = 0;
    for (int i = 0; i < count; ++i) {
        if ((attached[i].aspect & aspects) != 0 &&
            (UndrawnAspects(group, attached[i].type, attached[i].name) & attached[i].aspect) != 0) {
            found |= attached[i].aspect;
        }
    }
    return found;
}

// Marks the images attached to the framebuffer bound to `target` left
// undrawn (or drawn afresh) in `aspects`.
void MarkAttached(GLenum target, uint8_t aspects, bool undrawn) {
    SAttached attached[6];
    int count = 0;
    if (!Attachments(target, attached, count)) {
        return;
    }
    const uint64_t group = CurrentShareGroup();
    for (int i = 0; i < count; ++i) {
        if ((attached[i].aspect & aspects) != 0) {
            MarkUndrawn(group, attached[i].type, attached[i].name, attached[i].aspect, undrawn);
        }
    }
}

// Whether the texture bound to `unit` (as any kind the context has) was
// left undrawn by an unread frame. Leaves that unit active.
bool UnitHoldsUndrawn(GLint unit, uint64_t group) {
    const SGLFunctions& gl = Skipping().real;
    const GLenum bindings[] = {GL_TEXTURE_BINDING_2D, GL_TEXTURE_BINDING_CUBE_MAP,
                               GL_TEXTURE_BINDING_3D, GL_TEXTURE_BINDING_2D_ARRAY};
    const int kinds = CanDiscard() ? 4 : 2;
    gl.glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
    for (int k = 0; k < kinds; ++k) {
        GLint name = 0;
        gl.glGetIntegerv(bindings[k], &name);
        if (name != 0 && UndrawnAspects(group, GL_TEXTURE, static_cast<GLuint>(name)) != 0) {
            return true;
        }
    }
    return false;
}

bool IsSampler(GLenum type) {
    switch (type) {
        case GL_SAMPLER_2D:
        case GL_SAMPLER_3D:
        case GL_SAMPLER_CUBE:
        case GL_SAMPLER_2D_SHADOW:
        case GL_SAMPLER_2D_ARRAY:
        case GL_SAMPLER_2D_ARRAY_SHADOW:
        case GL_SAMPLER_CUBE_SHADOW:
        case GL_INT_SAMPLER_2D:
        case GL_INT_SAMPLER_3D:
        case GL_INT_SAMPLER_CUBE:
        case GL_INT_SAMPLER_2D_ARRAY:
        case GL_UNSIGNED_INT_SAMPLER_2D:
        case GL_UNSIGNED_INT_SAMPLER_3D:
        case GL_UNSIGNED_INT_SAMPLER_CUBE:
        case GL_UNSIGNED_INT_SAMPLER_2D_ARRAY:
            return true;
        default:
            return false;
    }
}

// Whether the draw about to be made samples a texture an unread frame left
// undrawn: one bound to a unit a sampler of the current program reads.
// Only asked while such a texture exists.
bool SamplesUndrawn() {
    SSkipping& skipping = Skipping();
    if (skipping.undrawnTextures == 0 || skipping.getUniformiv == nullptr) {
        return false;
    }
    const SGLFunctions& gl = skipping.real;
    GLint program = 0;
    gl.glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    if (program == 0) {
        return false;
    }
    const uint64_t group = CurrentShareGroup();
    GLint active = GL_TEXTURE0;
    gl.glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
    GLint uniforms = 0;
    gl.glGetProgramiv(static_cast<GLuint>(program), GL_ACTIVE_UNIFORMS, &uniforms);
    const GLint units = TextureUnits();
    bool found = false;
    for (GLint i = 0; i < uniforms && !found; ++i) {
        char name[256] = {};
        GLsizei length = 0;
        GLint size = 0;
        GLenum type = GL_NONE;
        gl.glGetActiveUniform(static_cast<GLuint>(program), static_cast<GLuint>(i), sizeof(name),
                              &length, &size, &type, name);
        if (!IsSampler(type) || length <= 0 || length >= static_cast<GLsizei>(sizeof(name))) {
            continue;
        }
        // An array's elements each name a unit: "s[0]", "s[1]" and so on.
        std::string base(name, static_cast<size_t>(length));
        if (size > 1 && base.size() > 3 && base.compare(base.size() - 3, 3, "[0]") == 0) {
            base.resize(base.size() - 3);
        }
        for (GLint element = 0; element < size && !found; ++element) {
            const std::string uniform =
                size > 1 ? base + "[" + std::to_string(element) + "]" : base;
            const GLint location =
                gl.glGetUniformLocation(static_cast<GLuint>(program), uniform.c_str());
            if (location < 0) {
                continue;
            }
            GLint unit = 0;
            skipping.getUniformiv(static_cast<GLuint>(program), location, &unit);
            found = unit >= 0 && unit < units && UnitHoldsUndrawn(unit, group);
        }
    }
    gl.glActiveTexture(static_cast<GLenum>(active));
    return found;
}

// Makes `call` with no fragment shaded: the rasterizer discarding where the
// context has that, else through an empty viewport (a draw) or an empty
// scissor box (a clear, which a viewport does not bound).
template <typename Call>
void Unshaded(bool clear, Call&& call) {
    SSkipping& skipping = Skipping();
    const SGLFunctions& gl = skipping.real;
    if (CanDiscard()) {
        if (skipping.isEnabled(GL_RASTERIZER_DISCARD) != GL_FALSE) {
            call();
            return;
        }
        gl.glEnable(GL_RASTERIZER_DISCARD);
        call();
        gl.glDisable(GL_RASTERIZER_DISCARD);
        return;
    }
    if (clear) {
        const bool scissor = skipping.isEnabled(GL_SCISSOR_TEST) != GL_FALSE;
        GLint box[4] = {};
        gl.glGetIntegerv(GL_SCISSOR_BOX, box);
        gl.glScissor(box[0], box[1], 0, 0);
        if (!scissor) {
            gl.glEnable(GL_SCISSOR_TEST);
        }
        call();
        if (!scissor) {
            gl.glDisable(GL_SCISSOR_TEST);
        }
        gl.glScissor(box[0], box[1], box[2], box[3]);
        return;
    }
    GLint view[4] = {};
    gl.glGetIntegerv(GL_VIEWPORT, view);
    gl.glViewport(view[0], view[1], 0, 0);
    call();
    gl.glViewport(view[0], view[1], view[2], view[3]);
}

// The aspects of a clear's mask that reach every pixel of the bound
// framebuffer: nothing when the scissor test bounds it, a colour only with
// every channel written, depth only with depth writes on, stencil only with
// every bit of it written.
uint8_t WholeClearAspects(GLbitfield mask) {
    SSkipping& skipping = Skipping();
    const SGLFunctions& gl = skipping.real;
    if (skipping.isEnabled(GL_SCISSOR_TEST) != GL_FALSE) {
        return 0;
    }
    uint8_t aspects = 0;
    if ((mask & GL_COLOR_BUFFER_BIT) != 0) {
        GLboolean channels[4] = {};
        skipping.getBooleanv(GL_COLOR_WRITEMASK, channels);
        if (channels[0] && channels[1] && channels[2] && channels[3]) {
            aspects |= kColorAspect;
        }
    }
    if ((mask & GL_DEPTH_BUFFER_BIT) != 0) {
        GLboolean depth = GL_FALSE;
        skipping.getBooleanv(GL_DEPTH_WRITEMASK, &depth);
        if (depth) {
            aspects |= kDepthAspect;
        }
    }
    if ((mask & GL_STENCIL_BUFFER_BIT) != 0) {
        GLint bits = 0;
        gl.glGetIntegerv(GL_STENCIL_WRITEMASK, &bits);
        if ((bits & 0xFF) == 0xFF) {
            aspects |= kStencilAspect;
        }
    }
    return aspects;
}

bool IsRedrawnEachFrame(const platform::GLContext* context, GLuint name) {
    SSkipping& skipping = Skipping();
    std::lock_guard<std::mutex> lock(skipping.mutex);
    return std::find(skipping.redrawn.begin(), skipping.redrawn.end(),
                     std::make_pair(context, name)) != skipping.redrawn.end();
}

// A draw or clear into an off-screen target (or framebuffer 0): in an
// unread frame on a programmable driver, into a target its owner redraws
// whole in every frame, it shades nothing and leaves the target's images
// undrawn; otherwise it is made, and a draw that goes on from undrawn
// pixels is reported.
template <typename Call>
void DrawOrSkipOffScreen(bool clear, GLbitfield mask, Call&& call) {
    const platform::GLContext* context = platform::GLContext::Current();
    GLint bound = 0;
    const bool programmable = context != nullptr && context->Api() != platform::GLApi::kOpenGLES1 &&
                              Skipping().getAttachment != nullptr &&
                              Skipping().getBooleanv != nullptr;
    if (programmable) {
        Skipping().real.glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
    }
    if (bound == 0 || !IsRedrawnEachFrame(context, static_cast<GLuint>(bound)) ||
        platform::GLContext::DrawingReadFrame()) {
        if (bound != 0 && clear) {
            if (const uint8_t whole = WholeClearAspects(mask); whole != 0) {
                MarkAttached(GL_FRAMEBUFFER, whole, false);
            }
        } else if (!clear) {
            const bool depthTest = bound != 0 && Skipping().isEnabled(GL_DEPTH_TEST) != GL_FALSE;
            const bool stencilTest =
                bound != 0 && Skipping().isEnabled(GL_STENCIL_TEST) != GL_FALSE;
            const uint8_t used =
                kColorAspect | (depthTest ? kDepthAspect : 0) | (stencilTest ? kStencilAspect : 0);
            if (bound != 0 && UndrawnAttached(GL_FRAMEBUFFER, used) != 0) {
                ReportUndrawnPixelsUsed("draws over");
            } else if (SamplesUndrawn()) {
                ReportUndrawnPixelsUsed("samples");
            }
        }
        call();
        return;
    }
    // What the call would have written is what it leaves undrawn: a clear
    // its buffers, a draw its colour and the depth and stencil its tests
    // reach. A depth-stencil image keeps the stencil a clear of the colour
    // and depth does not touch.
    uint8_t touched = 0;
    if (clear) {
        touched = ((mask & GL_COLOR_BUFFER_BIT) != 0 ? kColorAspect : 0) |
                  ((mask & GL_DEPTH_BUFFER_BIT) != 0 ? kDepthAspect : 0) |
                  ((mask & GL_STENCIL_BUFFER_BIT) != 0 ? kStencilAspect : 0);
    } else {
        touched = kColorAspect |
                  (Skipping().isEnabled(GL_DEPTH_TEST) != GL_FALSE ? kDepthAspect : 0) |
                  (Skipping().isEnabled(GL_STENCIL_TEST) != GL_FALSE ? kStencilAspect : 0);
    }
    MarkAttached(GL_FRAMEBUFFER, touched, true);
    Unshaded(clear, call);
}

// Makes one draw or clear as GL would, with its fragments discarded when it
// lands in a frame nobody reads.
template <typename Call>
void DrawOrSkip(bool clear, GLbitfield mask, Call&& call) {
    const SGLFunctions& gl = Skipping().real;
    const platform::GLContext::BoundColor bound = platform::GLContext::BoundColorTarget(false);
    if (bound == platform::GLContext::BoundColor::kOther) {
        DrawOrSkipOffScreen(clear, mask, call);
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
        } else if (!clear && SamplesUndrawn()) {
            ReportUndrawnPixelsUsed("samples");
        }
        call();
        return;
    }
    platform::GLContext::SetUndrawnPixels(true);
    Unshaded(clear, call);
}

// A read of the framebuffer bound for reading: of the screen's pixels an
// unread frame left undrawn, or of an off-screen target's in a frame that is
// read (or always, by `always`: the pixels come back to the program), is
// reported. In an unread frame a copy from undrawn pixels leaves what it
// writes undrawn in turn, and a copy into the screen leaves the screen so.
// Returns whether the pixels read were left undrawn.
bool CheckRead(bool always, GLbitfield aspects = GL_COLOR_BUFFER_BIT) {
    if (platform::GLContext::UndrawnPixels() &&
        platform::GLContext::BoundColorTarget(true) != platform::GLContext::BoundColor::kOther) {
        ReportUndrawnPixelsUsed("reads");
        return true;
    }
    const platform::GLContext* context = platform::GLContext::Current();
    if (context == nullptr || context->Api() == platform::GLApi::kOpenGLES1 ||
        Skipping().undrawnImages == 0) {
        return false;
    }
    const uint8_t wanted = ((aspects & GL_COLOR_BUFFER_BIT) != 0 ? kColorAspect : 0) |
                           ((aspects & GL_DEPTH_BUFFER_BIT) != 0 ? kDepthAspect : 0) |
                           ((aspects & GL_STENCIL_BUFFER_BIT) != 0 ? kStencilAspect : 0);
    if (UndrawnAttached(CanDiscard() ? GL_READ_FRAMEBUFFER : GL_FRAMEBUFFER, wanted) == 0) {
        return false;
    }
    if (always || platform::GLContext::DrawingReadFrame()) {
        ReportUndrawnPixelsUsed("reads");
    }
    return true;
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
    CheckRead(true);
    Skipping().real.glReadPixels(x, y, width, height, format, type, pixels);
}
void GL_APIENTRY SkipCopyTexSubImage2D(GLenum target, GLint level, GLint xoffset, GLint yoffset,
                                       GLint x, GLint y, GLsizei width, GLsizei height) {
    if (CheckRead(false)) {
        // The texture bound where the copy lands holds undrawn pixels now.
        GLint name = 0;
        Skipping().real.glGetIntegerv(
            target == GL_TEXTURE_2D ? GL_TEXTURE_BINDING_2D : GL_TEXTURE_BINDING_CUBE_MAP, &name);
        if (name != 0) {
            MarkUndrawn(CurrentShareGroup(), GL_TEXTURE, static_cast<GLuint>(name), kColorAspect,
                        true);
        }
    }
    Skipping().real.glCopyTexSubImage2D(target, level, xoffset, yoffset, x, y, width, height);
}
void GL_APIENTRY SkipBlitFramebuffer(GLint srcX0, GLint srcY0, GLint srcX1, GLint srcY1,
                                     GLint dstX0, GLint dstY0, GLint dstX1, GLint dstY1,
                                     GLbitfield mask, GLenum filter) {
    if (CheckRead(false, mask)) {
        if (platform::GLContext::BoundColorTarget(false) !=
            platform::GLContext::BoundColor::kOther) {
            platform::GLContext::SetUndrawnPixels(true);
        } else {
            MarkAttached(GL_DRAW_FRAMEBUFFER,
                         ((mask & GL_COLOR_BUFFER_BIT) != 0 ? kColorAspect : 0) |
                             ((mask & GL_DEPTH_BUFFER_BIT) != 0 ? kDepthAspect : 0) |
                             ((mask & GL_STENCIL_BUFFER_BIT) != 0 ? kStencilAspect : 0),
                         true);
        }
    }
    Skipping().real.glBlitFramebuffer(srcX0, srcY0, srcX1, srcY1, dstX0, dstY0, dstX1, dstY1, mask,
                                      filter);
}
// A deleted texture or renderbuffer takes what it was left with along: its
// name may come back for new contents.
void GL_APIENTRY SkipDeleteTextures(GLsizei n, const GLuint* names) {
    if (Skipping().undrawnImages != 0) {
        for (GLsizei i = 0; i < n; ++i) {
            MarkUndrawn(CurrentShareGroup(), GL_TEXTURE, names[i], 0xFF, false);
        }
    }
    Skipping().real.glDeleteTextures(n, names);
}
void GL_APIENTRY SkipDeleteFramebuffers(GLsizei n, const GLuint* names) {
    for (GLsizei i = 0; i < n; ++i) {
        SetFramebufferRedrawnEachFrame(names[i], false);
    }
    Skipping().real.glDeleteFramebuffers(n, names);
}
void GL_APIENTRY SkipDeleteRenderbuffers(GLsizei n, const GLuint* names) {
    if (Skipping().undrawnImages != 0) {
        for (GLsizei i = 0; i < n; ++i) {
            MarkUndrawn(CurrentShareGroup(), GL_RENDERBUFFER, names[i], 0xFF, false);
        }
    }
    Skipping().real.glDeleteRenderbuffers(n, names);
}

// Puts the wrappers in place of the entries just loaded (those the context
// has: a missing entry stays missing).
void WrapForSkipping(SGLFunctions& table) {
    SSkipping& skipping = Skipping();
    skipping.isEnabled =
        reinterpret_cast<PFNGLISENABLEDPROC>(platform::GetGLProcAddress("glIsEnabled"));
    skipping.getBooleanv =
        reinterpret_cast<PFNGLGETBOOLEANVPROC>(platform::GetGLProcAddress("glGetBooleanv"));
    skipping.getUniformiv =
        reinterpret_cast<PFNGLGETUNIFORMIVPROC>(platform::GetGLProcAddress("glGetUniformiv"));
    skipping.getAttachment = reinterpret_cast<PFNGLGETFRAMEBUFFERATTACHMENTPARAMETERIVPROC>(
        platform::GetGLProcAddress("glGetFramebufferAttachmentParameteriv"));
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
    wrap(table.glDeleteTextures, &SkipDeleteTextures);
    wrap(table.glDeleteRenderbuffers, &SkipDeleteRenderbuffers);
    wrap(table.glDeleteFramebuffers, &SkipDeleteFramebuffers);
    skipping.wrapped = true;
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
    if (this == &gl()) {
        // A target's bind declares it again.
        std::lock_guard<std::mutex> lock(Skipping().mutex);
        Skipping().redrawn.clear();
        Skipping().wrapped = false;
    }
    if (complete && this == &gl() && platform::GetSettingBool("gl.skipUnreadFrames", false)) {
        WrapForSkipping(*this);
    }
    return complete;
}

void SetFramebufferRedrawnEachFrame(GLuint name, bool redrawn) {
    SSkipping& skipping = Skipping();
    if (!skipping.wrapped || name == 0) {
        return;
    }
    const std::pair<const platform::GLContext*, GLuint> key(platform::GLContext::Current(), name);
    std::lock_guard<std::mutex> lock(skipping.mutex);
    auto it = std::find(skipping.redrawn.begin(), skipping.redrawn.end(), key);
    if (redrawn && it == skipping.redrawn.end()) {
        skipping.redrawn.push_back(key);
    } else if (!redrawn && it != skipping.redrawn.end()) {
        skipping.redrawn.erase(it);
    }
}

SGLFunctions& gl() {
    static SGLFunctions table;
    return table;
}

}  // namespace vertix::video
