/*
 * Runs OpenGL ES through EGL with no window system: contexts are made current without a surface,
 * and a renderbuffer tied to a Drawable stands in for the screen. Storage links a drawable to a
 * renderbuffer name and share group; presenting looks that link up, counts the frame and reads the
 * pixels back when a capture or screenshot wants them. The same link answers whether the frame
 * being drawn will be read at all. The list of linked drawables is shared between threads under
 * one mutex, while the current context is kept per thread. GL entry points handed to callers may
 * be wrappers that run the driver on a larger stack.
 */
#include "platform/gl_context.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES3/gl3.h>
// After the ES 3.0 header: the extension header completes it.
#include <GLES2/gl2ext.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <type_traits>
#include <vector>

#include "platform/bundle.h"
#include "platform/native_thread.h"
#include "platform/settings.h"

namespace platform {
namespace {

// Stays EGL_NO_DISPLAY when initialisation fails, and the once flag means it is not tried again.
EGLDisplay g_display = EGL_NO_DISPLAY;
std::once_flag g_displayOnce;
// A context created alone takes the next number; one created to share copies its partner's.
// Drawables are matched by this number.
std::atomic<uint64_t> g_nextShareGroup{1};
// Follows EGL's own rule that a current context belongs to one thread. SetCurrent is what changes
// it.
thread_local GLContext* t_current = nullptr;

// Guards the list below, and is held while a drawable's link to its renderbuffer is changed or
// searched for.
std::mutex g_drawablesMutex;
// Not owned. A drawable is added when it first gets storage and takes itself out in its
// destructor, so the pointers here stay valid under the mutex.
std::vector<Drawable*> g_drawables;
// "screenshot.every", read again at each present (-1 before the first).
std::atomic<int64_t> g_screenshotEvery{-1};
// Set from outside through SetUndrawnPixels. Here it decides whether reading a frame back prints a
// warning.
std::atomic<bool> g_undrawnPixels{false};

EGLDisplay Display() {
    std::call_once(g_displayOnce, [] {
        EGLDisplay display =
            eglGetPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        EGLint major = 0;
        EGLint minor = 0;
        if (display == EGL_NO_DISPLAY || eglInitialize(display, &major, &minor) != EGL_TRUE) {
            std::fprintf(stderr, "[platform] no EGL display without a window system (0x%x)\n",
                         static_cast<unsigned>(eglGetError()));
            return;
        }
        // Stored only after eglInitialize has succeeded, so a caller never sees a display that is
        // not ready.
        g_display = display;
    });
    return g_display;
}

// The framebuffer calls, by their core names in ES 2 and 3 and with the OES
// suffix in ES 1.1, where they are an extension.
struct FramebufferCalls {
    PFNGLGENFRAMEBUFFERSPROC genFramebuffers = nullptr;
    PFNGLDELETEFRAMEBUFFERSPROC deleteFramebuffers = nullptr;
    PFNGLBINDFRAMEBUFFERPROC bindFramebuffer = nullptr;
    PFNGLFRAMEBUFFERRENDERBUFFERPROC framebufferRenderbuffer = nullptr;
    PFNGLCHECKFRAMEBUFFERSTATUSPROC checkFramebufferStatus = nullptr;
    PFNGLRENDERBUFFERSTORAGEPROC renderbufferStorage = nullptr;
    PFNGLGETINTEGERVPROC getIntegerv = nullptr;
    PFNGLGETERRORPROC getError = nullptr;
    PFNGLREADPIXELSPROC readPixels = nullptr;
    PFNGLPIXELSTOREIPROC pixelStorei = nullptr;
    PFNGLGETSTRINGPROC getString = nullptr;
    PFNGLBINDBUFFERPROC bindBuffer = nullptr;
    PFNGLGETFRAMEBUFFERATTACHMENTPARAMETERIVPROC getFramebufferAttachmentParameteriv = nullptr;

    // An entry the driver lacks may load as null. The context methods that make GL calls test this
    // first, and ReadBack relies on its caller having done so.
    bool Complete() const {
        return genFramebuffers && deleteFramebuffers && bindFramebuffer &&
               framebufferRenderbuffer && checkFramebufferStatus && renderbufferStorage &&
               getIntegerv && getError && readPixels && pixelStorei && getString && bindBuffer &&
               getFramebufferAttachmentParameteriv;
    }
};

template <typename T>
void Load(T& call, const char* name, const char* suffix) {
    // For ES 1.1, "glGenFramebuffers" and "OES" make "glGenFramebuffersOES"; an empty suffix
    // leaves the core name.
    std::string full = std::string(name) + suffix;
    call = reinterpret_cast<T>(eglGetProcAddress(full.c_str()));
}

const FramebufferCalls& Calls(GLApi api) {
    // Slot 0 serves ES 1.1 and slot 1 serves both ES 2 and ES 3. Each is filled once, on first
    // use, under its own flag, so threads using different APIs do not disturb each other.
    static FramebufferCalls calls[2];
    static std::once_flag once[2];
    int index = api == GLApi::kOpenGLES1 ? 0 : 1;
    std::call_once(once[index], [index] {
        FramebufferCalls& c = calls[index];
        const char* ext = index == 0 ? "OES" : "";
        Load(c.genFramebuffers, "glGenFramebuffers", ext);
        Load(c.deleteFramebuffers, "glDeleteFramebuffers", ext);
        Load(c.bindFramebuffer, "glBindFramebuffer", ext);
        Load(c.framebufferRenderbuffer, "glFramebufferRenderbuffer", ext);
        Load(c.checkFramebufferStatus, "glCheckFramebufferStatus", ext);
        Load(c.renderbufferStorage, "glRenderbufferStorage", ext);
        // These calls are core in ES 1.1 as well, so they take no suffix there.
        Load(c.getIntegerv, "glGetIntegerv", "");
        Load(c.getError, "glGetError", "");
        Load(c.readPixels, "glReadPixels", "");
        Load(c.pixelStorei, "glPixelStorei", "");
        Load(c.getString, "glGetString", "");
        Load(c.bindBuffer, "glBindBuffer", "");
        Load(c.getFramebufferAttachmentParameteriv, "glGetFramebufferAttachmentParameteriv", ext);
    });
    return calls[index];
}

// The major version the current context really speaks (Mesa answers an ES 2.0
// request with a later, compatible version).
int MajorVersion(const FramebufferCalls& c) {
    // Skips to the first digit and reads that digit alone: "OpenGL ES 3.2" gives 3 and "OpenGL
    // ES-CM 1.1" gives 1. No text, or text without a digit, gives 0, which callers treat as older
    // than ES 3.
    const char* text = reinterpret_cast<const char*>(c.getString(GL_VERSION));
    if (text == nullptr) {
        return 0;
    }
    while (*text != '\0' && (*text < '0' || *text > '9')) {
        ++text;
    }
    return *text != '\0' ? *text - '0' : 0;
}

GLint Integer(const FramebufferCalls& c, GLenum name) {
    GLint value = 0;
    c.getIntegerv(name, &value);
    return value;
}

// The caller must hold g_drawablesMutex. Renderbuffer names are unique only within a share group,
// so renderbuffer 1 of group 1 and renderbuffer 1 of group 2 are different pictures; that is why
// both numbers are compared.
Drawable* FindDrawable(uint64_t shareGroup, uint32_t renderbuffer) {
    for (Drawable* drawable : g_drawables) {
        if (drawable->HasStorage() && drawable->Renderbuffer() == renderbuffer &&
            drawable->StorageShareGroup() == shareGroup) {
            return drawable;
        }
    }
    return nullptr;
}

// Reads `renderbuffer` (of `width` x `height`) of the current context into
// `image`, leaving every binding and pack state as it found them.
bool ReadBack(GLApi api, uint32_t renderbuffer, int width, int height, Image& image) {
    const FramebufferCalls& c = Calls(api);
    // The separate read binding, the pack buffer and the row settings exist from ES 3.0 on. Asking
    // an older context for them would raise a GL error, so they are neither saved nor changed
    // there.
    const bool es3 = api != GLApi::kOpenGLES1 && MajorVersion(c) >= 3;
    GLint drawFbo = Integer(c, GL_FRAMEBUFFER_BINDING);
    GLint readFbo = es3 ? Integer(c, GL_READ_FRAMEBUFFER_BINDING) : drawFbo;
    GLint alignment = Integer(c, GL_PACK_ALIGNMENT);
    GLint packBuffer = 0;
    GLint rowLength = 0;
    GLint skipRows = 0;
    GLint skipPixels = 0;
    if (es3) {
        packBuffer = Integer(c, GL_PIXEL_PACK_BUFFER_BINDING);
        rowLength = Integer(c, GL_PACK_ROW_LENGTH);
        skipRows = Integer(c, GL_PACK_SKIP_ROWS);
        skipPixels = Integer(c, GL_PACK_SKIP_PIXELS);
        // With a pack buffer bound, glReadPixels would take the pointer below as an offset into
        // that buffer instead of as memory to fill.
        c.bindBuffer(GL_PIXEL_PACK_BUFFER, 0);
        c.pixelStorei(GL_PACK_ROW_LENGTH, 0);
        c.pixelStorei(GL_PACK_SKIP_ROWS, 0);
        c.pixelStorei(GL_PACK_SKIP_PIXELS, 0);
    }
    // A row is width * 4 bytes, always a multiple of 4, so this alignment adds no padding and the
    // rows lie end to end as the vector's size assumes.
    c.pixelStorei(GL_PACK_ALIGNMENT, 4);

    GLuint fbo = 0;
    c.genFramebuffers(1, &fbo);
    // On ES 3 this target sets both the drawing and the reading binding, so both have to be put
    // back afterwards.
    c.bindFramebuffer(GL_FRAMEBUFFER, fbo);
    c.framebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, renderbuffer);
    bool ok = c.checkFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    std::vector<uint8_t> pixels;
    if (ok) {
        pixels.resize(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
        c.readPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        ok = c.getError() == GL_NO_ERROR;
    }

    // Restoring happens whether or not the read worked. This call sets both bindings on ES 3, so
    // the reading one must be set again after it, not before.
    c.bindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(drawFbo));
    if (es3) {
        c.bindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(readFbo));
        c.bindBuffer(GL_PIXEL_PACK_BUFFER, static_cast<GLuint>(packBuffer));
        c.pixelStorei(GL_PACK_ROW_LENGTH, rowLength);
        c.pixelStorei(GL_PACK_SKIP_ROWS, skipRows);
        c.pixelStorei(GL_PACK_SKIP_PIXELS, skipPixels);
    }
    c.pixelStorei(GL_PACK_ALIGNMENT, alignment);
    // Deleted only once the earlier framebuffer is bound again, because deleting a bound
    // framebuffer resets its binding to 0.
    c.deleteFramebuffers(1, &fbo);
    if (!ok) {
        return false;
    }
    // OpenGL's rows run from the bottom; pictures run from the top.
    image.width = width;
    image.height = height;
    image.rgba.resize(pixels.size());
    const size_t row = static_cast<size_t>(width) * 4;
    // With a height of 480, picture row 0 comes from GL row 479 and picture row 479 from GL row 0.
    for (int y = 0; y < height; ++y) {
        std::memcpy(image.rgba.data() + static_cast<size_t>(y) * row,
                    pixels.data() + static_cast<size_t>(height - 1 - y) * row, row);
    }
    return true;
}

}  // namespace

// The API's number doubles as the ES major version. With "gl.maxApi" at 2, a request for ES 3
// returns null before EGL is touched, and at 0 no version can be created. The caller owns the
// result, which is not yet current.
std::unique_ptr<GLContext> GLContext::Create(GLApi api, const GLContext* shareWith) {
    int64_t maxApi = GetSettingInt("gl.maxApi", 3, 0, 3);
    if (static_cast<int64_t>(api) > maxApi) {
        return nullptr;
    }
    if (shareWith != nullptr && shareWith->api_ != api) {
        return nullptr;  // a share group holds contexts of one API
    }
    EGLDisplay display = Display();
    if (display == EGL_NO_DISPLAY || eglBindAPI(EGL_OPENGL_ES_API) != EGL_TRUE) {
        return nullptr;
    }
    // ES 1 is asked for as 1.1, since the framebuffer calls there are extensions to that version;
    // the others are asked for as 2.0 or 3.0.
    const EGLint attributes[] = {EGL_CONTEXT_MAJOR_VERSION, static_cast<EGLint>(api),
                                 EGL_CONTEXT_MINOR_VERSION, api == GLApi::kOpenGLES1 ? 1 : 0,
                                 EGL_NONE};
    EGLContext share =
        shareWith != nullptr ? static_cast<EGLContext>(shareWith->context_) : EGL_NO_CONTEXT;
    // No config is named because the context never draws to an EGL surface; its pictures live in
    // renderbuffers.
    EGLContext context = eglCreateContext(display, EGL_NO_CONFIG_KHR, share, attributes);
    if (context == EGL_NO_CONTEXT) {
        return nullptr;
    }
    std::unique_ptr<GLContext> result(new GLContext());
    result->context_ = context;
    result->api_ = api;
    // Copying the partner's number lets either context present or replace storage the other one
    // set up, as they share renderbuffer names.
    result->shareGroup_ = shareWith != nullptr ? shareWith->shareGroup_ : g_nextShareGroup++;
    return result;
}

GLContext::~GLContext() {
    // Only this thread's current context can be released from here. Doing it before the destroy
    // keeps Current() from returning a dead pointer.
    if (t_current == this) {
        SetCurrent(nullptr);
    }
    if (context_ != nullptr) {
        eglDestroyContext(Display(), static_cast<EGLContext>(context_));
    }
}

// Null releases this thread's context. t_current changes only after EGL has accepted the switch,
// so on failure it still names the context that was current before.
bool GLContext::SetCurrent(GLContext* context) {
    EGLDisplay display = Display();
    if (display == EGL_NO_DISPLAY) {
        return false;
    }
    EGLContext native =
        context != nullptr ? static_cast<EGLContext>(context->context_) : EGL_NO_CONTEXT;
    if (eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, native) != EGL_TRUE) {
        return false;
    }
    t_current = context;
    return true;
}

GLContext* GLContext::Current() {
    return t_current;
}

// Ties the renderbuffer now bound to a drawable and allocates it at the drawable's size; null only
// unties it. The context must be current on this thread, and the renderbuffer must be bound
// beforehand.
bool GLContext::RenderbufferStorageFromDrawable(Drawable* drawable) {
    if (t_current != this) {
        return false;
    }
    const FramebufferCalls& c = Calls(api_);
    if (!c.Complete()) {
        return false;
    }
    GLint bound = Integer(c, GL_RENDERBUFFER_BINDING);
    std::lock_guard<std::mutex> lock(g_drawablesMutex);
    // The old tie is cut before anything else, since the renderbuffer is about to be reallocated
    // or given up. If a later step fails, the renderbuffer therefore belongs to no drawable, and
    // presenting it returns false.
    if (Drawable* previous = FindDrawable(shareGroup_, static_cast<uint32_t>(bound))) {
        previous->renderbuffer_ = 0;
    }
    if (drawable == nullptr) {
        return true;
    }
    if (bound == 0 || drawable->width_ <= 0 || drawable->height_ <= 0) {
        return false;
    }
    // RGB565 is the one format treated apart; any other gets eight bits a channel with alpha.
    GLenum format = drawable->format_ == Drawable::ColorFormat::kRGB565 ? GL_RGB565 : GL_RGBA8;
    // Empties errors left by earlier calls, so that the check after the allocation reports only
    // the allocation.
    while (c.getError() != GL_NO_ERROR) {
    }
    c.renderbufferStorage(GL_RENDERBUFFER, format, drawable->width_, drawable->height_);
    if (c.getError() != GL_NO_ERROR) {
        return false;
    }
    // Overwrites any earlier link of this drawable, so a renderbuffer it used before is no longer
    // found through it.
    drawable->renderbuffer_ = static_cast<uint32_t>(bound);
    drawable->shareGroup_ = shareGroup_;
    // The size is copied because SetPixelSize may change the drawable while the renderbuffer keeps
    // its old size. Reading back must use the size that was really allocated.
    drawable->storageWidth_ = drawable->width_;
    drawable->storageHeight_ = drawable->height_;
    // A drawable gets storage again on each resize but must stand in the list just once.
    if (std::find(g_drawables.begin(), g_drawables.end(), drawable) == g_drawables.end()) {
        g_drawables.push_back(drawable);
    }
    return true;
}

// Nothing is shown on a screen: presenting counts the frame and, when someone wants it, copies the
// pixels into the drawable. False means that the context was not current, a GL call was missing,
// or the bound renderbuffer belongs to no drawable.
bool GLContext::PresentRenderbuffer() {
    if (t_current != this) {
        return false;
    }
    const FramebufferCalls& c = Calls(api_);
    if (!c.Complete()) {
        return false;
    }
    GLint bound = Integer(c, GL_RENDERBUFFER_BINDING);
    // Held through the read-back and the file write, so another thread cannot finish destroying
    // the drawable in between. Other threads asking about drawables wait for as long.
    std::lock_guard<std::mutex> lock(g_drawablesMutex);
    Drawable* drawable = FindDrawable(shareGroup_, static_cast<uint32_t>(bound));
    if (drawable == nullptr) {
        return false;
    }
    ++drawable->presents_;
    // Read anew on each frame, so the interval can change during a run, and stored so that
    // NextPresentRead can predict with the same number.
    const int64_t every = GetSettingInt("screenshot.every", 0, 0, INT64_MAX);
    g_screenshotEvery = every;
    // The count has just been raised, so an interval of 60 picks frames 60, 120 and so on. Zero
    // turns screenshots off and is tested first, which also avoids dividing by it.
    const bool screenshot = every > 0 && drawable->presents_ % static_cast<uint64_t>(every) == 0;
    if (drawable->captureNext_ || drawable->captureAlways_ || screenshot) {
        // Cleared before the read, so a single request is spent even if the read fails.
        drawable->captureNext_ = false;
        if (g_undrawnPixels) {
            std::fprintf(stderr,
                         "[platform] a read frame shows pixels an unread frame left undrawn "
                         "(gl.skipUnreadFrames)\n");
        }
        if (!ReadBack(api_, drawable->renderbuffer_, drawable->storageWidth_,
                      drawable->storageHeight_, drawable->capture_)) {
            std::fprintf(stderr, "[platform] could not read the presented picture back\n");
            // The frame still counts as presented; a failed read loses the capture, not the
            // present.
            return true;
        }
        if (screenshot) {
            std::string folder = GetSetting("screenshot.folder", SandboxRoot() + "/screenshots");
            ::mkdir(folder.c_str(), 0755);
            char name[64];
            // Frame 60 becomes "/frame_000060.png". Six digits keep names in order up to frame
            // 999999; longer numbers simply widen the name and still fit the buffer.
            std::snprintf(name, sizeof(name), "/frame_%06llu.png",
                          static_cast<unsigned long long>(drawable->presents_));
            // Works on a copy, so the drawable's capture keeps the alpha that was drawn.
            Image opaque = drawable->capture_;
            MakeOpaque(opaque);
            WritePng(folder + name, opaque);
        }
    }
    return true;
}

// Tells what colour attachment 0 of the bound framebuffer is: a drawable whose next present will
// be read, one whose next present will not, or something else. Having no context, a missing GL
// call, framebuffer 0 or a texture all count as something else.
GLContext::BoundColor GLContext::BoundColorTarget(bool reading) {
    GLContext* context = t_current;
    if (context == nullptr) {
        return BoundColor::kOther;
    }
    const FramebufferCalls& c = Calls(context->api_);
    if (!c.Complete()) {
        return BoundColor::kOther;
    }
    // Negative means not asked yet. The version cannot change during a context's life, so the
    // string is parsed once.
    if (context->major_ < 0) {
        context->major_ = context->api_ == GLApi::kOpenGLES1 ? 1 : MajorVersion(c);
    }
    // Before ES 3.0 one binding serves both drawing and reading.
    const bool apart = reading && context->major_ >= 3;
    const GLint framebuffer =
        Integer(c, apart ? GL_READ_FRAMEBUFFER_BINDING : GL_FRAMEBUFFER_BINDING);
    // Framebuffer 0 has no numbered colour attachment, so the queries below would raise an error
    // on it.
    if (framebuffer == 0) {
        return BoundColor::kOther;
    }
    const GLenum target = apart ? GL_READ_FRAMEBUFFER : GL_FRAMEBUFFER;
    GLint type = GL_NONE;
    c.getFramebufferAttachmentParameteriv(target, GL_COLOR_ATTACHMENT0,
                                          GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE, &type);
    // The attachment's name is a renderbuffer name only for this type. A texture may carry the
    // same number and would otherwise be taken for a drawable.
    if (type != GL_RENDERBUFFER) {
        return BoundColor::kOther;
    }
    GLint name = 0;
    c.getFramebufferAttachmentParameteriv(target, GL_COLOR_ATTACHMENT0,
                                          GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME, &name);
    std::lock_guard<std::mutex> lock(g_drawablesMutex);
    const Drawable* drawable = FindDrawable(context->shareGroup_, static_cast<uint32_t>(name));
    if (drawable == nullptr) {
        return BoundColor::kOther;
    }
    return drawable->NextPresentRead() ? BoundColor::kReadDrawable : BoundColor::kUnreadDrawable;
}

// Asks the same question for the whole frame instead of the bound framebuffer. One drawable of the
// share group due to be read is enough for true: with two backed drawables, one due and one not,
// the frame is drawn for the one that is due.
bool GLContext::DrawingReadFrame() {
    const GLContext* context = t_current;
    if (context == nullptr) {
        return false;
    }
    std::lock_guard<std::mutex> lock(g_drawablesMutex);
    bool backed = false;
    for (const Drawable* drawable : g_drawables) {
        if (drawable->renderbuffer_ == 0 || drawable->shareGroup_ != context->shareGroup_) {
            continue;
        }
        if (drawable->NextPresentRead()) {
            return true;
        }
        backed = true;
    }
    // With no backed drawable in the group there is nothing to predict from, so the frame counts
    // as read. False is left for the case where each backed drawable will go unread.
    return !backed;
}

void GLContext::SetUndrawnPixels(bool undrawn) {
    g_undrawnPixels = undrawn;
}

bool GLContext::UndrawnPixels() {
    return g_undrawnPixels;
}

// Must agree with the test in PresentRenderbuffer, which raises the count before dividing; hence
// the + 1 here. With an interval of 10 and 9 presents so far, (9 + 1) % 10 is 0 and the coming
// frame will be read.
bool Drawable::NextPresentRead() const {
    if (captureNext_ || captureAlways_) {
        return true;
    }
    // The stored interval saves a settings lookup on each call. A changed setting is therefore
    // noticed here only after the next present has refreshed it.
    int64_t every = g_screenshotEvery;
    if (every < 0) {
        every = GetSettingInt("screenshot.every", 0, 0, INT64_MAX);
        g_screenshotEvery = every;
    }
    return every > 0 && (presents_ + 1) % static_cast<uint64_t>(every) == 0;
}

namespace {

// The software driver compiles a shader in more stack than the 64 KiB of
// the threads the frames may run on (the update thread): Mesa's GLSL front
// end at glCompileShader, its linker and LLVM at glLinkProgram, and LLVM
// again at the draw, clear, blit, copy or upload that first needs a variant
// of a shader (its own shaders for clears, blits and format conversions
// among them) that the driver's cache does not already hold; without a
// thread to spare it also rasterises on the caller at a flush. A shader the
// cache did not hold ran the update thread past its guard page. These
// entries run their call on a stack of the thread's own that is large
// enough (CallWithLargeStack), on the same thread, so that the context
// stays current where the frames are; a thread with the stack to spare
// calls straight through.
#define PLATFORM_GL_LARGE_STACK_ENTRIES(X)                           \
    X(glCompileShader, PFNGLCOMPILESHADERPROC)                       \
    X(glLinkProgram, PFNGLLINKPROGRAMPROC)                           \
    X(glValidateProgram, PFNGLVALIDATEPROGRAMPROC)                   \
    X(glProgramBinary, PFNGLPROGRAMBINARYPROC)                       \
    X(glDrawArrays, PFNGLDRAWARRAYSPROC)                             \
    X(glDrawElements, PFNGLDRAWELEMENTSPROC)                         \
    X(glDrawRangeElements, PFNGLDRAWRANGEELEMENTSPROC)               \
    X(glDrawArraysInstanced, PFNGLDRAWARRAYSINSTANCEDPROC)           \
    X(glDrawElementsInstanced, PFNGLDRAWELEMENTSINSTANCEDPROC)       \
    X(glDrawArraysInstancedEXT, PFNGLDRAWARRAYSINSTANCEDEXTPROC)     \
    X(glDrawElementsInstancedEXT, PFNGLDRAWELEMENTSINSTANCEDEXTPROC) \
    X(glClear, PFNGLCLEARPROC)                                       \
    X(glClearBufferfv, PFNGLCLEARBUFFERFVPROC)                       \
    X(glClearBufferiv, PFNGLCLEARBUFFERIVPROC)                       \
    X(glClearBufferfi, PFNGLCLEARBUFFERFIPROC)                       \
    X(glBlitFramebuffer, PFNGLBLITFRAMEBUFFERPROC)                   \
    X(glGenerateMipmap, PFNGLGENERATEMIPMAPPROC)                     \
    X(glGenerateMipmapOES, PFNGLGENERATEMIPMAPPROC)                  \
    X(glCopyTexImage2D, PFNGLCOPYTEXIMAGE2DPROC)                     \
    X(glCopyTexSubImage2D, PFNGLCOPYTEXSUBIMAGE2DPROC)               \
    X(glTexImage2D, PFNGLTEXIMAGE2DPROC)                             \
    X(glTexSubImage2D, PFNGLTEXSUBIMAGE2DPROC)                       \
    X(glReadPixels, PFNGLREADPIXELSPROC)                             \
    X(glFlush, PFNGLFLUSHPROC)                                       \
    X(glFinish, PFNGLFINISHPROC)                                     \
    X(glClientWaitSync, PFNGLCLIENTWAITSYNCPROC)                     \
    X(glClientWaitSyncAPPLE, PFNGLCLIENTWAITSYNCAPPLEPROC)

// Passes the callable's address through a plain void pointer, and the captureless lambda restores
// its type. The callable and all it refers to live in the caller's frame, so the call must have
// finished when CallWithLargeStack returns.
template <typename Call>
void OnLargeStack(Call& call) {
    CallWithLargeStack([](void* context) noexcept { (*static_cast<Call*>(context))(); }, &call);
}

// One entry's wrapper; `Name` only keeps the entries' pointers apart.
template <typename Name, typename Entry>
struct LargeStackEntry;
// Takes the entry's pointer type apart into result and arguments, so that Call has exactly the
// signature and calling convention the GL caller expects.
template <typename Name, typename Result, typename... Args>
struct LargeStackEntry<Name, Result (*)(Args...)> {
    // Wrap fills this before it gives out the address of Call, which is why Call uses it without a
    // null check.
    static inline std::atomic<Result (*)(Args...)> real{nullptr};
    static Result GL_APIENTRY Call(Args... args) {
        Result (*const entry)(Args...) = real.load(std::memory_order_acquire);
        if constexpr (std::is_void_v<Result>) {
            auto call = [&] { entry(args...); };
            OnLargeStack(call);
        } else {
            // A void result cannot be stored, hence the two branches. Here the lambda writes the
            // result through its reference capture from the other stack.
            Result result{};
            auto call = [&] { result = entry(args...); };
            OnLargeStack(call);
            return result;
        }
    }
};

// Every context answers the same entry for a name; the wrapper is handed
// out once the driver has one.
template <typename Wrapper>
void* Wrap(const char* name) {
    void* found = reinterpret_cast<void*>(eglGetProcAddress(name));
    if (found == nullptr) {
        return nullptr;
    }
    using Entry = decltype(Wrapper::real.load());
    Entry expected = nullptr;
    // The first lookup stores the driver's entry. Later ones find a non-null value, so the
    // exchange fails and changes nothing. The store pairs with the acquiring load in Call.
    Wrapper::real.compare_exchange_strong(expected, reinterpret_cast<Entry>(found));
    return reinterpret_cast<void*>(&Wrapper::Call);
}

}  // namespace

// Names in the list above get a wrapper; any other name gets the driver's own entry, on the
// caller's stack.
void* GetGLProcAddress(const char* name) {
#define PLATFORM_GL_WRAP(entry, type)                          \
    if (std::strcmp(name, #entry) == 0) {                      \
        struct entry##Name;                                    \
        return Wrap<LargeStackEntry<entry##Name, type>>(name); \
    }
    // Expands to one comparison for each listed name. The local struct made from the name gives
    // each wrapper a type of its own: glGenerateMipmap and glGenerateMipmapOES have the same
    // pointer type and would otherwise share one stored entry.
    PLATFORM_GL_LARGE_STACK_ENTRIES(PLATFORM_GL_WRAP)
#undef PLATFORM_GL_WRAP
    return reinterpret_cast<void*>(eglGetProcAddress(name));
}

Drawable::~Drawable() {
    std::lock_guard<std::mutex> lock(g_drawablesMutex);
    // Does nothing for a drawable that never had storage. Waiting for the mutex also lets a
    // present under way on another thread finish with this drawable.
    g_drawables.erase(std::remove(g_drawables.begin(), g_drawables.end(), this), g_drawables.end());
}

// Negative sizes become 0, and a drawable with a zero side is refused storage. The new size
// reaches the renderbuffer only at the next RenderbufferStorageFromDrawable.
void Drawable::SetPixelSize(int width, int height) {
    width_ = width > 0 ? width : 0;
    height_ = height > 0 ? height : 0;
}

bool Drawable::WriteLastCapture(const std::string& pngPath) const {
    // Writes the capture with its alpha as read, unlike the periodic screenshots, which are made
    // opaque.
    return WritePng(pngPath, capture_);
}

}  // namespace platform
