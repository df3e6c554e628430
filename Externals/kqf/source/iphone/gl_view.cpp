#include "kqf/gl_view.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "gl_calls.h"
#include "kqf/app.h"
#include "kqf/console.h"
#include "kqf/event.h"
#include "kqf/host.h"
#include "kqf/input/iphone_controller.h"
#include "kqf/rendering_framework.h"
#include "platform/gl_context.h"
#include "platform/screen.h"

namespace kqf {
namespace gl {
namespace {

template <typename T>
void Load(T& call, const std::string& name) {
    call = reinterpret_cast<T>(platform::GetGLProcAddress(name.c_str()));
}

void LoadCalls(Calls& c, bool es1) {
    // ES 1.1 has framebuffer objects only through the OES extension.
    const std::string fbo = es1 ? "OES" : "";
    Load(c.genFramebuffers, "glGenFramebuffers" + fbo);
    Load(c.deleteFramebuffers, "glDeleteFramebuffers" + fbo);
    Load(c.bindFramebuffer, "glBindFramebuffer" + fbo);
    Load(c.genRenderbuffers, "glGenRenderbuffers" + fbo);
    Load(c.deleteRenderbuffers, "glDeleteRenderbuffers" + fbo);
    Load(c.bindRenderbuffer, "glBindRenderbuffer" + fbo);
    Load(c.renderbufferStorage, "glRenderbufferStorage" + fbo);
    Load(c.framebufferRenderbuffer, "glFramebufferRenderbuffer" + fbo);
    Load(c.checkFramebufferStatus, "glCheckFramebufferStatus" + fbo);
    Load(c.getRenderbufferParameteriv, "glGetRenderbufferParameteriv" + fbo);
    Load(c.getIntegerv, "glGetIntegerv");
    Load(c.getString, "glGetString");
    Load(c.getError, "glGetError");
    Load(c.readPixels, "glReadPixels");
    Load(c.clearColor, "glClearColor");
    Load(c.clear, "glClear");
    Load(c.viewport, "glViewport");
    if (!es1) {
        Load(c.renderbufferStorageMultisample, "glRenderbufferStorageMultisample");
        Load(c.blitFramebuffer, "glBlitFramebuffer");
        Load(c.invalidateFramebuffer, "glInvalidateFramebuffer");
    }
    Load(c.renderbufferStorageMultisampleAPPLE, "glRenderbufferStorageMultisampleAPPLE");
    Load(c.resolveMultisampleFramebufferAPPLE, "glResolveMultisampleFramebufferAPPLE");
    Load(c.discardFramebufferEXT, "glDiscardFramebufferEXT");
}

}  // namespace

const Calls& CallsFor(platform::GLApi api) {
    // Resolved on first use; function-local statics make that thread-safe.
    if (api == platform::GLApi::kOpenGLES1) {
        static const Calls es1 = [] {
            Calls c;
            LoadCalls(c, true);
            return c;
        }();
        return es1;
    }
    static const Calls es = [] {
        Calls c;
        LoadCalls(c, false);
        return c;
    }();
    return es;
}

}  // namespace gl

namespace {

// Format names that the ES 1.1 OES forms share with ES 2.0 and 3.0.
constexpr GLenum kRGB565 = 0x8D62;
constexpr GLenum kRGBA8 = 0x8058;
constexpr GLenum kDepth16 = 0x81A5;
constexpr GLenum kDepth24 = 0x81A6;
constexpr GLenum kDepth24Stencil8 = 0x88F0;
constexpr GLenum kStencil8 = 0x8D48;
constexpr GLenum kMaxSamples = 0x8D57;
constexpr GLenum kReadFramebuffer = 0x8CA8;
constexpr GLenum kDrawFramebuffer = 0x8CA9;

bool HasExtension(const char* extensions, const char* name) {
    return extensions != nullptr && std::strstr(extensions, name) != nullptr;
}

}  // namespace

// ---------------------------------------------------------------------------
// Capabilities

int32_t GenericGLViewConfig::ParseVersion(const char* versionText) {
    if (versionText == nullptr) {
        return 0;
    }
    const char* p = versionText;
    while (*p != '\0' && (*p < '0' || *p > '9')) {
        ++p;
    }
    if (*p == '\0') {
        return 0;
    }
    int major = 0;
    int minor = 0;
    if (std::sscanf(p, "%d.%d", &major, &minor) < 1) {
        return 0;
    }
    // Absurd numbers would overflow the product; no real driver names them.
    if (major < 0 || major > 1000 || minor < 0 || minor > 1000) {
        return 0;
    }
    return major * 100 + minor * 10;
}

GenericGLViewConfig GenericGLViewConfig::FromStrings(const char* versionText,
                                                     const char* extensions) {
    GenericGLViewConfig config;
    config.mVersion = ParseVersion(versionText);
    const bool es2 = config.mVersion >= 200;
    const bool es3 = config.mVersion >= 300;
    config.mStencil1Supported = HasExtension(extensions, "GL_OES_stencil1");
    config.mStencil4Supported = HasExtension(extensions, "GL_OES_stencil4");
    config.mStencil8Supported = es2 || HasExtension(extensions, "GL_OES_stencil8");
    config.mPackedDepth24Stencil8Supported =
        es3 || HasExtension(extensions, "GL_OES_packed_depth_stencil");
    config.mDepth24Supported = es3 || HasExtension(extensions, "GL_OES_depth24");
    config.mDepth32Supported = HasExtension(extensions, "GL_OES_depth32");
    config.mMSAASupported = es3 || HasExtension(extensions, "GL_APPLE_framebuffer_multisample");
    config.mInvalidateSupported = es3 || HasExtension(extensions, "GL_EXT_discard_framebuffer");
    return config;
}

// ---------------------------------------------------------------------------
// GenericView

bool GenericView::InitWithFrame(const platform::Rect& frame, bool handlesEvents) {
    SetFrame(frame);
    mHandleEvents = handlesEvents;
    if (handlesEvents) {
        SetMultipleTouchEnabled(true);
        SetExclusiveTouch(true);
    }
    return true;
}

void GenericView::PostTouches(uint16_t type, const std::vector<platform::Touch>& touches) {
    Host* host = Host::GetInstance();
    if (host == nullptr) {
        return;
    }
    IPhoneController* controller = host->GetPlatform().GetTouchController();
    if (controller == nullptr) {
        return;
    }
    // Bit 0: scale by the content scale; bit 1: a view controller has rotated
    // the view already, so the point must not be rotated again.
    const int32_t conversion = mWithViewController ? 3 : 1;
    for (const platform::Touch& touch : touches) {
        controller->PostTouch(0, type, static_cast<int64_t>(touch.id), conversion, touch.x,
                              touch.y);
    }
}

void GenericView::TouchesBegan(const std::vector<platform::Touch>& touches) {
    if (!mHandleEvents) {
        platform::View::TouchesBegan(touches);
        return;
    }
    PostTouches(IET_TOUCHPAD_BEGAN, touches);
}

void GenericView::TouchesMoved(const std::vector<platform::Touch>& touches) {
    if (!mHandleEvents) {
        platform::View::TouchesMoved(touches);
        return;
    }
    PostTouches(IET_TOUCHPAD_MOVED, touches);
}

void GenericView::TouchesEnded(const std::vector<platform::Touch>& touches) {
    if (!mHandleEvents) {
        platform::View::TouchesEnded(touches);
        return;
    }
    PostTouches(IET_TOUCHPAD_ENDED, touches);
}

void GenericView::TouchesCancelled(const std::vector<platform::Touch>& touches) {
    platform::View::TouchesCancelled(touches);
}

// ---------------------------------------------------------------------------
// GenericGLView

GenericGLView::~GenericGLView() {
    // The buffers belong to the context: it has to be current to free them.
    // The thread's own context is put back afterwards.
    platform::GLContext* previous = platform::GLContext::Current();
    DestroyFrameBuffer();
    if (platform::GLContext::Current() != previous) {
        platform::GLContext::SetCurrent(previous);
    }
}

void GenericGLView::SetRenderingFramework(GLRenderingFramework* framework) {
    mContext = framework != nullptr ? framework->GetContext() : nullptr;
}

void GenericGLView::SetCreationSettings(CreationSettings* settings) {
    GenericView::SetCreationSettings(settings);
    if (settings == nullptr) {
        return;
    }
    if (settings->msaa == 0) {
        mActivateMSAA = false;
        mDesiredMSAA = 0;
    } else {
        mActivateMSAA = true;
        mDesiredMSAA = settings->msaa == 1 ? 2 : 4;
    }
    mRequestedDepthBits = settings->depthBits;
    mRequestedStencilBits = settings->stencil ? 8 : 0;
}

bool GenericGLView::InitWithFrame(const platform::Rect& frame, bool handlesEvents) {
    if (!GenericView::InitWithFrame(frame, handlesEvents)) {
        return false;
    }
    if (GetScreen() != nullptr) {
        SetContentScaleFactor(GetScreen()->Scale());
    }
    SetOpaque(true);
    platform::Drawable& drawable = GetDrawable();
    drawable.SetRetainedBacking(false);
    drawable.SetColorFormat(mRequestedScreenBits <= 16 ? platform::Drawable::ColorFormat::kRGB565
                                                       : platform::Drawable::ColorFormat::kRGBA8);
    mViewRenderbuffer = mViewFramebuffer = 0;
    mDepthRenderbuffer = mStencilRenderbuffer = 0;
    mResolveFramebuffer = mResolveRenderbuffer = 0;
    InitGL();
    CreateFrameBuffer();
    return true;
}

bool GenericGLView::MakeContextCurrent() {
    if (mContext == nullptr) {
        return false;
    }
    if (platform::GLContext::Current() == mContext) {
        return true;
    }
    return platform::GLContext::SetCurrent(mContext);
}

void GenericGLView::InitGL() {
    if (!MakeContextCurrent()) {
        mNeedsInitGL = mContext != nullptr;
        return;
    }
    const gl::Calls& c = gl::CallsFor(mContext->Api());
    if (c.getString == nullptr) {
        return;
    }
    mConfig =
        GenericGLViewConfig::FromStrings(reinterpret_cast<const char*>(c.getString(GL_VERSION)),
                                         reinterpret_cast<const char*>(c.getString(GL_EXTENSIONS)));
    mNeedsInitGL = false;
}

void GenericGLView::CreateFrameBuffer() {
    if (!MakeContextCurrent()) {
        mNeedsSetup = mContext != nullptr;
        return;
    }
    const gl::Calls& c = gl::CallsFor(mContext->Api());
    if (!c.HasFramebufferObjects()) {
        return;
    }
    if (mViewFramebuffer == 0) {
        c.genFramebuffers(1, &mViewFramebuffer);
    }
    if (mConfig.mMSAASupported && mResolveFramebuffer == 0) {
        GLint maxSamples = 0;
        c.getIntegerv(kMaxSamples, &maxSamples);
        const int32_t samples = std::min<int32_t>(maxSamples, mDesiredMSAA);
        if (samples > 0 && mActivateMSAA) {
            c.genFramebuffers(1, &mResolveFramebuffer);
        }
    }
}

void GenericGLView::Storage(int32_t samples, uint32_t format) {
    const gl::Calls& c = gl::CallsFor(mContext->Api());
    if (samples > 0) {
        if (mConfig.mVersion >= 300 && c.renderbufferStorageMultisample != nullptr) {
            c.renderbufferStorageMultisample(GL_RENDERBUFFER, samples, format, mBackingWidth,
                                             mBackingHeight);
        } else if (c.renderbufferStorageMultisampleAPPLE != nullptr) {
            c.renderbufferStorageMultisampleAPPLE(GL_RENDERBUFFER, samples, format, mBackingWidth,
                                                  mBackingHeight);
        }
        return;
    }
    c.renderbufferStorage(GL_RENDERBUFFER, format, mBackingWidth, mBackingHeight);
}

bool GenericGLView::AttachDepthAndStencil(int32_t samples) {
    const gl::Calls& c = gl::CallsFor(mContext->Api());
    c.genRenderbuffers(1, &mDepthRenderbuffer);
    c.bindRenderbuffer(GL_RENDERBUFFER, mDepthRenderbuffer);
    if (mConfig.mPackedDepth24Stencil8Supported && mRequestedDepthBits == 24 &&
        mRequestedStencilBits == 8) {
        mDepthFormat = kDepth24Stencil8;
        Storage(samples, kDepth24Stencil8);
        c.framebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER,
                                  mDepthRenderbuffer);
        c.framebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER,
                                  mDepthRenderbuffer);
        return true;
    }
    mDepthFormat = mConfig.mDepth24Supported && mRequestedDepthBits == 24 ? kDepth24 : kDepth16;
    Storage(samples, mDepthFormat);
    c.framebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER,
                              mDepthRenderbuffer);
    if (mConfig.mStencil8Supported && mRequestedStencilBits > 7) {
        c.genRenderbuffers(1, &mStencilRenderbuffer);
        c.bindRenderbuffer(GL_RENDERBUFFER, mStencilRenderbuffer);
        Storage(samples, kStencil8);
        c.framebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER,
                                  mStencilRenderbuffer);
    }
    return true;
}

bool GenericGLView::FramebufferComplete(uint32_t framebuffer, uint32_t* status) {
    const gl::Calls& c = gl::CallsFor(mContext->Api());
    c.bindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    *status = c.checkFramebufferStatus(GL_FRAMEBUFFER);
    return *status == GL_FRAMEBUFFER_COMPLETE;
}

bool GenericGLView::SetupFrameBuffer() {
    if (!MakeContextCurrent()) {
        // The frame thread holds the context; it sets the buffers up itself.
        mNeedsSetup = mContext != nullptr;
        return false;
    }
    const gl::Calls& c = gl::CallsFor(mContext->Api());
    if (!c.HasFramebufferObjects()) {
        return false;
    }
    mNeedsSetup = false;
    if (mNeedsInitGL) {
        InitGL();
    }
    if (mViewFramebuffer == 0) {
        CreateFrameBuffer();
    }
    DestroyRenderBuffers();
    platform::Drawable& drawable = GetDrawable();
    const GLenum colorFormat = mRequestedScreenBits <= 16 ? kRGB565 : kRGBA8;

    if (mConfig.mMSAASupported && mActivateMSAA) {
        GLint maxSamples = 0;
        c.getIntegerv(kMaxSamples, &maxSamples);
        const int32_t samples = std::min<int32_t>(maxSamples, mDesiredMSAA);
        if (samples < 1) {
            return true;
        }
        if (mResolveFramebuffer == 0) {
            c.genFramebuffers(1, &mResolveFramebuffer);
        }
        mSamples = samples;
        c.bindFramebuffer(GL_FRAMEBUFFER, mResolveFramebuffer);
        c.genRenderbuffers(1, &mResolveRenderbuffer);
        c.bindRenderbuffer(GL_RENDERBUFFER, mResolveRenderbuffer);
        mContext->RenderbufferStorageFromDrawable(&drawable);
        c.framebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER,
                                  mResolveRenderbuffer);
        c.getRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_WIDTH, &mBackingWidth);
        c.getRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_HEIGHT, &mBackingHeight);

        c.genRenderbuffers(1, &mViewRenderbuffer);
        c.bindFramebuffer(GL_FRAMEBUFFER, mViewFramebuffer);
        c.bindRenderbuffer(GL_RENDERBUFFER, mViewRenderbuffer);
        Storage(samples, colorFormat);
        c.framebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER,
                                  mViewRenderbuffer);
        AttachDepthAndStencil(samples);

        uint32_t status = 0;
        if (FramebufferComplete(mViewFramebuffer, &status) &&
            FramebufferComplete(mResolveFramebuffer, &status)) {
            c.bindFramebuffer(GL_FRAMEBUFFER, mViewFramebuffer);
            return true;
        }
        Console::Println("Failed to make complete framebuffer object %x", status);
        DestroyFrameBuffer();
        return false;
    }

    mSamples = 0;
    c.genRenderbuffers(1, &mViewRenderbuffer);
    c.bindFramebuffer(GL_FRAMEBUFFER, mViewFramebuffer);
    c.bindRenderbuffer(GL_RENDERBUFFER, mViewRenderbuffer);
    mContext->RenderbufferStorageFromDrawable(&drawable);
    c.framebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER,
                              mViewRenderbuffer);
    c.getRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_WIDTH, &mBackingWidth);
    c.getRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_HEIGHT, &mBackingHeight);
    AttachDepthAndStencil(0);
    uint32_t status = 0;
    if (FramebufferComplete(mViewFramebuffer, &status)) {
        return true;
    }
    Console::Println("failed to make complete framebuffer object.");
    DestroyFrameBuffer();
    return false;
}

void GenericGLView::DestroyRenderBuffers() {
    const bool current = MakeContextCurrent();
    if (current) {
        const gl::Calls& c = gl::CallsFor(mContext->Api());
        if (c.HasFramebufferObjects()) {
            auto release = [&c](uint32_t& name) {
                if (name != 0) {
                    c.deleteRenderbuffers(1, &name);
                }
            };
            if (mViewRenderbuffer != 0 && mResolveRenderbuffer == 0) {
                // It holds the drawable: the layer lets go of it first.
                c.bindRenderbuffer(GL_RENDERBUFFER, mViewRenderbuffer);
                mContext->RenderbufferStorageFromDrawable(nullptr);
            }
            release(mViewRenderbuffer);
            release(mDepthRenderbuffer);
            release(mStencilRenderbuffer);
            if (mResolveRenderbuffer != 0) {
                c.bindRenderbuffer(GL_RENDERBUFFER, mResolveRenderbuffer);
                mContext->RenderbufferStorageFromDrawable(nullptr);
            }
            release(mResolveRenderbuffer);
        }
    }
    // Without the context the names die with it; only ours are forgotten.
    mViewRenderbuffer = mDepthRenderbuffer = mStencilRenderbuffer = mResolveRenderbuffer = 0;
    mBackingWidth = mBackingHeight = 0;
    mDepthFormat = 0;
}

void GenericGLView::DestroyFrameBuffer() {
    if (MakeContextCurrent()) {
        const gl::Calls& c = gl::CallsFor(mContext->Api());
        if (c.HasFramebufferObjects()) {
            if (mViewFramebuffer != 0) {
                c.deleteFramebuffers(1, &mViewFramebuffer);
            }
            if (mResolveFramebuffer != 0) {
                c.deleteFramebuffers(1, &mResolveFramebuffer);
            }
        }
    }
    mViewFramebuffer = mResolveFramebuffer = 0;
    DestroyRenderBuffers();
}

void GenericGLView::Prepare() {
    if (!MakeContextCurrent()) {
        return;
    }
    if (mNeedsInitGL) {
        InitGL();
    }
    if (mNeedsSetup) {
        SetupFrameBuffer();
    }
    const gl::Calls& c = gl::CallsFor(mContext->Api());
    if (c.bindFramebuffer != nullptr) {
        c.bindFramebuffer(GL_FRAMEBUFFER, mViewFramebuffer);
    }
}

void GenericGLView::Present() {
    if (!MakeContextCurrent()) {
        return;
    }
    const gl::Calls& c = gl::CallsFor(mContext->Api());
    if (!c.HasFramebufferObjects()) {
        return;
    }
    if (mActivateMSAA && mResolveFramebuffer != 0) {
        const GLenum discards[2] = {GL_DEPTH_ATTACHMENT, GL_STENCIL_ATTACHMENT};
        if (mConfig.mVersion >= 300 && c.invalidateFramebuffer != nullptr) {
            c.invalidateFramebuffer(kReadFramebuffer, 2, discards);
        } else if (mConfig.mInvalidateSupported && c.discardFramebufferEXT != nullptr) {
            c.discardFramebufferEXT(kReadFramebuffer, 2, discards);
        }
        c.bindFramebuffer(kReadFramebuffer, mViewFramebuffer);
        c.bindFramebuffer(kDrawFramebuffer, mResolveFramebuffer);
        if (mConfig.mVersion >= 300 && c.blitFramebuffer != nullptr) {
            c.blitFramebuffer(0, 0, mBackingWidth, mBackingHeight, 0, 0, mBackingWidth,
                              mBackingHeight, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        } else if (c.resolveMultisampleFramebufferAPPLE != nullptr) {
            c.resolveMultisampleFramebufferAPPLE();
        }
        c.bindRenderbuffer(GL_RENDERBUFFER, mResolveRenderbuffer);
        mContext->PresentRenderbuffer();
        c.bindFramebuffer(GL_FRAMEBUFFER, mViewFramebuffer);
        return;
    }
    c.bindRenderbuffer(GL_RENDERBUFFER, mViewRenderbuffer);
    mContext->PresentRenderbuffer();
    c.bindFramebuffer(GL_FRAMEBUFFER, mViewFramebuffer);
}

void GenericGLView::LayoutSubviews() {
    if (mViewRenderbuffer != 0) {
        const platform::Rect frame = Frame();
        const int32_t width = static_cast<int32_t>(frame.width * ContentScaleFactor());
        const int32_t height = static_cast<int32_t>(frame.height * ContentScaleFactor());
        if (width == mBackingWidth && height == mBackingHeight) {
            platform::View::LayoutSubviews();
            return;
        }
    }
    SetupFrameBuffer();
    platform::View::LayoutSubviews();
}

// ---------------------------------------------------------------------------
// GenericGLViewController

bool GenericGLViewController::ShouldAutorotate() const {
    App* app = App::GetInstance();
    return app == nullptr || app->GetCreationSettings()->autorotate;
}

uint32_t GenericGLViewController::SupportedInterfaceOrientations() const {
    App* app = App::GetInstance();
    const int32_t mask = app != nullptr ? app->GetSupportedOrientations() : 15;
    return static_cast<uint32_t>(mask & 15) << 1;
}

bool GenericGLViewController::ShouldAutorotateToInterfaceOrientation(int32_t orientation) const {
    if (orientation < 1 || orientation > 4) {
        return false;
    }
    App* app = App::GetInstance();
    const int32_t mask = app != nullptr ? app->GetSupportedOrientations() : 15;
    const int32_t bit = 1 << (orientation - 1);
    return (mask & bit) != 0;
}

}  // namespace kqf
