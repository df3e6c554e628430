// The views the shell draws into. GenericView knows its screen and the
// creation settings and turns touches into framework touch events;
// GenericGLView adds an OpenGL ES drawable with its framebuffer, colour, depth
// and stencil renderbuffers and optional multisampling with a resolve step;
// MainGLView is the main screen's view, the one that takes touches; and
// GenericGLViewController answers the rotation questions from the App's
// settings. The shell's delegate owns the views; a view does not own its
// context (the rendering framework does).
#pragma once

#include <cstdint>

#include "platform/view.h"

namespace platform {
class GLContext;
class Screen;
}  // namespace platform

namespace kqf {

struct CreationSettings;
class GLRenderingFramework;

// OpenGL ES name of the framebuffer a view lacks.
inline constexpr uint32_t kNoFramebuffer = 0xFFFFFFFFu;

// What the context current when a view was set up can do.
struct GenericGLViewConfig {
    // major * 100 + minor * 10 of GL_VERSION; 0 when it names no version.
    int32_t mVersion = 0;
    bool mStencil1Supported = false;
    bool mStencil4Supported = false;
    bool mStencil8Supported = false;
    bool mPackedDepth24Stencil8Supported = false;
    bool mDepth24Supported = false;
    bool mDepth32Supported = false;
    bool mMSAASupported = false;
    bool mInvalidateSupported = false;

    // The version number of a GL_VERSION text: "%d.%d" read from its first
    // decimal digit on; 0 when the text has none (or is null).
    static int32_t ParseVersion(const char* versionText);
    // The capabilities from a version text and an extension list (either may
    // be null), as the current context reports them.
    static GenericGLViewConfig FromStrings(const char* versionText, const char* extensions);
};

// The base view: screen, settings, and touches as framework events.
class GenericView : public platform::View {
public:
    GenericView() = default;
    ~GenericView() override = default;

    // Sets the frame; with `handlesEvents` the view takes several touches at
    // once, exclusively, and turns them into framework touch events.
    virtual bool InitWithFrame(const platform::Rect& frame, bool handlesEvents);

    CreationSettings* GetCreationSettings() const { return mCreationSettings; }
    virtual void SetCreationSettings(CreationSettings* settings) { mCreationSettings = settings; }
    platform::Screen* GetScreen() const { return mScreen; }
    void SetScreen(platform::Screen* screen) { mScreen = screen; }
    bool WithViewController() const { return mWithViewController; }
    void SetWithViewController(bool on) { mWithViewController = on; }
    bool HandlesEvents() const { return mHandleEvents; }

    // Nothing in the base view: it draws nothing.
    virtual void SetRenderingFramework(GLRenderingFramework* framework) { (void)framework; }
    virtual void Prepare() {}
    virtual void Present() {}
    // The framebuffer the frame draws into; the base view has none.
    virtual uint32_t GetViewFramebuffer() const { return kNoFramebuffer; }

    bool CanBecomeFirstResponder() const override { return mHandleEvents; }
    void TouchesBegan(const std::vector<platform::Touch>& touches) override;
    void TouchesMoved(const std::vector<platform::Touch>& touches) override;
    void TouchesEnded(const std::vector<platform::Touch>& touches) override;
    // A cancelled touch makes no framework event.
    void TouchesCancelled(const std::vector<platform::Touch>& touches) override;

private:
    void PostTouches(uint16_t type, const std::vector<platform::Touch>& touches);

    platform::Screen* mScreen = nullptr;
    CreationSettings* mCreationSettings = nullptr;
    bool mWithViewController = false;
    bool mHandleEvents = false;
};

// A view backed by an OpenGL ES drawable and its framebuffer. Buffers are
// made on the main thread's layout pass; when the context is busy on another
// thread then (the update thread holds it), the frame thread makes them in
// its next Prepare instead.
class GenericGLView : public GenericView {
public:
    GenericGLView() = default;
    ~GenericGLView() override;

    void SetRenderingFramework(GLRenderingFramework* framework) override;
    // Keeps the pointer; derives the multisampling, depth and stencil requests.
    void SetCreationSettings(CreationSettings* settings) override;

    // Without event handling.
    bool InitWithFrame(const platform::Rect& frame) { return InitWithFrame(frame, false); }
    bool InitWithFrame(const platform::Rect& frame, bool handlesEvents) override;

    // Fills the capabilities from the current context.
    void InitGL();
    void CreateFrameBuffer();
    // Makes the renderbuffers for the drawable's size; false (and no buffers
    // left) when the framebuffer is incomplete.
    bool SetupFrameBuffer();
    void DestroyRenderBuffers();
    void DestroyFrameBuffer();

    // Makes the context current here and binds the view's framebuffer.
    void Prepare() override;
    // Resolves a multisampled frame and presents the drawable.
    void Present() override;
    // Rebuilds the buffers when the drawable's size changed.
    void LayoutSubviews() override;

    uint32_t GetViewFramebuffer() const override { return mViewFramebuffer; }
    uint32_t GetViewRenderbuffer() const { return mViewRenderbuffer; }
    uint32_t GetDepthRenderbuffer() const { return mDepthRenderbuffer; }
    uint32_t GetStencilRenderbuffer() const { return mStencilRenderbuffer; }
    uint32_t GetResolveFramebuffer() const { return mResolveFramebuffer; }
    uint32_t GetResolveRenderbuffer() const { return mResolveRenderbuffer; }
    int32_t GetBackingWidth() const { return mBackingWidth; }
    int32_t GetBackingHeight() const { return mBackingHeight; }
    const GenericGLViewConfig& GetConfig() const { return mConfig; }
    // The depth format chosen by the last set-up (0 when none).
    uint32_t GetDepthFormat() const { return mDepthFormat; }
    // The sample count of the last multisampled set-up (0 single-sampled).
    int32_t GetSamples() const { return mSamples; }

    platform::GLContext* GetContext() const { return mContext; }
    void SetContext(platform::GLContext* context) { mContext = context; }
    bool ActivateMSAA() const { return mActivateMSAA; }
    int32_t DesiredMSAA() const { return mDesiredMSAA; }
    int32_t RequestedScreenBits() const { return mRequestedScreenBits; }
    int32_t RequestedDepthBits() const { return mRequestedDepthBits; }
    int32_t RequestedStencilBits() const { return mRequestedStencilBits; }

private:
    // Makes the context current on this thread; false when it is current on
    // another thread.
    bool MakeContextCurrent();
    bool AttachDepthAndStencil(int32_t samples);
    void Storage(int32_t samples, uint32_t format);
    bool FramebufferComplete(uint32_t framebuffer, uint32_t* status);

    bool mActivateMSAA = false;
    int32_t mDesiredMSAA = 0;
    int32_t mRequestedScreenBits = 32;
    int32_t mRequestedDepthBits = 24;
    int32_t mRequestedStencilBits = 8;
    platform::GLContext* mContext = nullptr;
    uint32_t mViewRenderbuffer = 0;
    uint32_t mViewFramebuffer = 0;
    uint32_t mDepthRenderbuffer = 0;
    uint32_t mStencilRenderbuffer = 0;
    uint32_t mResolveFramebuffer = 0;
    uint32_t mResolveRenderbuffer = 0;
    int32_t mBackingWidth = 0;
    int32_t mBackingHeight = 0;
    GenericGLViewConfig mConfig;
    uint32_t mDepthFormat = 0;
    int32_t mSamples = 0;
    // GL work the main thread could not do because the context was busy.
    bool mNeedsInitGL = false;
    bool mNeedsSetup = false;
};

// The main screen's view: it takes touches.
class MainGLView : public GenericGLView {
public:
    bool InitWithFrame(const platform::Rect& frame) { return InitWithFrame(frame, true); }
    bool InitWithFrame(const platform::Rect& frame, bool handlesEvents) override {
        return GenericGLView::InitWithFrame(frame, handlesEvents);
    }
};

// The framework's view controller: rotation follows the App's settings.
class GenericGLViewController : public platform::ViewController {
public:
    // The App's `autorotate` setting (true without an App).
    bool ShouldAutorotate() const override;
    // The App's supported orientation bits 1, 2, 4, 8 as the platform's
    // portrait, upside-down, landscape-right and landscape-left mask bits.
    uint32_t SupportedInterfaceOrientations() const override;
    // For the interface orientations 1 to 4, whether their orientation bit
    // is supported; false for any other value.
    bool ShouldAutorotateToInterfaceOrientation(int32_t orientation) const;
};

}  // namespace kqf
