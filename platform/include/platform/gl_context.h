// OpenGL ES contexts of the stand-in OS, over Mesa's EGL without a display, and
// the drawable a view's layer gives them: an off-screen colour renderbuffer of
// the view's pixel size that "presenting" can read back for screenshots.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/image.h"

namespace platform {

// The rendering APIs, with the device's numbering.
enum class GLApi : int32_t { kOpenGLES1 = 1, kOpenGLES2 = 2, kOpenGLES3 = 3 };

class Drawable;

// One OpenGL ES context. Contexts made in the same share group share textures,
// buffers and renderbuffers. Owned by its creator; destroying a context that is
// current on the calling thread releases it first.
class GLContext {
public:
    // Null when the system cannot make a context of that API (also when the
    // setting "gl.maxApi" is below it, which stands for an older device).
    // With `shareWith`, the new context joins that context's share group.
    static std::unique_ptr<GLContext> Create(GLApi api, const GLContext* shareWith = nullptr);
    ~GLContext();
    GLContext(const GLContext&) = delete;
    GLContext& operator=(const GLContext&) = delete;

    // Makes `context` current on the calling thread, or releases the thread's
    // context with null. False when the system refuses (for instance because
    // the context is current on another thread); the thread's context is then
    // unchanged.
    static bool SetCurrent(GLContext* context);
    static GLContext* Current();

    GLApi Api() const { return api_; }
    uint64_t ShareGroup() const { return shareGroup_; }
    void SetMultiThreaded(bool on) { multiThreaded_ = on; }
    bool MultiThreaded() const { return multiThreaded_; }

    // Gives the renderbuffer bound to GL_RENDERBUFFER storage of the drawable's
    // pixel size and colour format and makes it the drawable's backing; with a
    // null drawable, detaches whichever drawable the bound renderbuffer backs.
    // This context must be current.
    bool RenderbufferStorageFromDrawable(Drawable* drawable);
    // Presents the renderbuffer bound to GL_RENDERBUFFER: it must back a
    // drawable. Reads the pixels back when the drawable asks for it, and
    // every "screenshot.every" presents (setting; 0, the default, never)
    // writes them to "frame_<present>.png" in the folder "screenshot.folder"
    // (default <sandbox>/screenshots).
    bool PresentRenderbuffer();

    // What the framebuffer bound on the current context for drawing (or, with
    // `reading`, for reading) has as its colour: a drawable's renderbuffer
    // whose next present is read (captured, or written as a screenshot), one
    // whose next present nobody reads, or anything else (an off-screen
    // target, no framebuffer, no current context). Runs that leave unread
    // frames undrawn ask this before each draw.
    enum class BoundColor { kOther, kReadDrawable, kUnreadDrawable };
    static BoundColor BoundColorTarget(bool reading);
    // Whether the frame being drawn on the current context is read: true when
    // the next present of a drawable backed in its share group is read, or
    // when no drawable is backed there at all (its pixels may be read
    // back); false without a current context.
    static bool DrawingReadFrame();
    // Whether a drawable's renderbuffer holds pixels that such a run left
    // undrawn since it was last cleared in a drawn frame: a present that
    // reads it back then reports the fault.
    static void SetUndrawnPixels(bool undrawn);
    static bool UndrawnPixels();

    void* NativeHandle() const { return context_; }

private:
    GLContext() = default;

    void* context_ = nullptr;  // EGLContext
    GLApi api_ = GLApi::kOpenGLES2;
    uint64_t shareGroup_ = 0;
    bool multiThreaded_ = false;
    int major_ = -1;  // the version the context speaks, once asked
};

// An OpenGL function of the current context's API by name (the ES 1.1 "OES"
// framebuffer calls among them); null when there is none.
void* GetGLProcAddress(const char* name);

// The colour buffer behind a GL view's layer.
class Drawable {
public:
    enum class ColorFormat { kRGBA8, kRGB565 };

    Drawable() = default;
    ~Drawable();
    Drawable(const Drawable&) = delete;
    Drawable& operator=(const Drawable&) = delete;

    // The size the next storage will get (the view's bounds times its scale).
    void SetPixelSize(int width, int height);
    int PixelWidth() const { return width_; }
    int PixelHeight() const { return height_; }
    void SetColorFormat(ColorFormat format) { format_ = format; }
    ColorFormat GetColorFormat() const { return format_; }
    void SetRetainedBacking(bool retained) { retained_ = retained; }
    bool RetainedBacking() const { return retained_; }

    // Whether a renderbuffer backs the drawable, and which.
    bool HasStorage() const { return renderbuffer_ != 0; }
    uint32_t Renderbuffer() const { return renderbuffer_; }
    uint64_t StorageShareGroup() const { return shareGroup_; }

    uint64_t PresentCount() const { return presents_; }
    // Whether the next present reads the pixels back: a capture asked for or
    // always on, or a "screenshot.every" present.
    bool NextPresentRead() const;
    // The next present (or every present) reads the pixels back.
    void RequestCapture() { captureNext_ = true; }
    void SetCaptureEveryPresent(bool on) { captureAlways_ = on; }
    // The pixels of the last captured present (rows from the top).
    const Image& LastCapture() const { return capture_; }
    bool WriteLastCapture(const std::string& pngPath) const;

private:
    friend class GLContext;

    int width_ = 0;
    int height_ = 0;
    ColorFormat format_ = ColorFormat::kRGBA8;
    bool retained_ = false;
    uint64_t shareGroup_ = 0;
    uint32_t renderbuffer_ = 0;
    int storageWidth_ = 0;
    int storageHeight_ = 0;
    uint64_t presents_ = 0;
    bool captureNext_ = false;
    bool captureAlways_ = false;
    Image capture_;
};

}  // namespace platform
