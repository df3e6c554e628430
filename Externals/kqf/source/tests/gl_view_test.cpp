// The rendering framework's context choice and spare contexts, the views'
// capability check, buffer set-up on a real OpenGL ES context with the
// cleared colour read back, touches, and the view controller's answers.
#include <GLES3/gl3.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "kqf/app.h"
#include "kqf/gl_view.h"
#include "kqf/rendering_framework.h"
#include "platform/gl_context.h"
#include "platform/settings.h"
#include "sandbox_fixture.h"
#include "shell_fixture.h"

namespace kqf::testing {
namespace {

// --- Capabilities -------------------------------------------------------------

struct VersionCase {
    const char* text;
    // Major times 100 plus minor times 10: "3.2" gives 320, and "3" without a minor gives 300.
    int32_t version;
};

class GLVersionTest : public ::testing::TestWithParam<VersionCase> {};

// Parsing stops after the first version found, so "3.0 Mesa 22.3.6" is 300 whatever follows. Text
// without a digit, empty text, null and a number too large for the result all give 0, which then
// reads as older than any real version.
TEST_P(GLVersionTest, ParsesFromTheFirstDigit) {
    EXPECT_EQ(GenericGLViewConfig::ParseVersion(GetParam().text), GetParam().version);
}

INSTANTIATE_TEST_SUITE_P(Texts, GLVersionTest,
                         ::testing::Values(VersionCase{"OpenGL ES 3.0 Mesa 22.3.6", 300},
                                           VersionCase{"OpenGL ES 2.0 Apple A7", 200},
                                           VersionCase{"OpenGL ES-CM 1.1 Mesa", 110},
                                           VersionCase{"OpenGL ES 3.2", 320},
                                           VersionCase{"OpenGL ES 3", 300},
                                           VersionCase{"no version here", 0}, VersionCase{"", 0},
                                           VersionCase{nullptr, 0},
                                           VersionCase{"99999999999.0", 0}));

TEST(GLViewConfig, VersionThreeGrantsItsCapabilitiesWithoutExtensions) {
    const GenericGLViewConfig c = GenericGLViewConfig::FromStrings("OpenGL ES 3.0", "");
    EXPECT_EQ(c.mVersion, 300);
    EXPECT_TRUE(c.mStencil8Supported);
    EXPECT_TRUE(c.mPackedDepth24Stencil8Supported);
    EXPECT_TRUE(c.mDepth24Supported);
    EXPECT_TRUE(c.mMSAASupported);
    EXPECT_TRUE(c.mInvalidateSupported);
    // Version 3.0 does not imply these three. The 2.0 case below gets 32-bit depth from its
    // extension name.
    EXPECT_FALSE(c.mStencil1Supported);
    EXPECT_FALSE(c.mStencil4Supported);
    EXPECT_FALSE(c.mDepth32Supported);
}

TEST(GLViewConfig, OlderVersionsNeedTheirExtensions) {
    // A null extension string counts as having no extensions.
    const GenericGLViewConfig bare = GenericGLViewConfig::FromStrings("OpenGL ES-CM 1.1", nullptr);
    EXPECT_FALSE(bare.mStencil8Supported);
    EXPECT_FALSE(bare.mDepth24Supported);
    EXPECT_FALSE(bare.mMSAASupported);
    const GenericGLViewConfig two = GenericGLViewConfig::FromStrings(
        "OpenGL ES 2.0", "GL_OES_depth24 GL_APPLE_framebuffer_multisample GL_OES_depth32");
    EXPECT_TRUE(two.mStencil8Supported);  // from version 2.0 on
    EXPECT_TRUE(two.mDepth24Supported);
    EXPECT_TRUE(two.mDepth32Supported);
    EXPECT_TRUE(two.mMSAASupported);
    // Version 2.0 brings the 8-bit stencil by itself, but the packed depth and stencil format
    // needs an extension that this list does not name.
    EXPECT_FALSE(two.mPackedDepth24Stencil8Supported);
    EXPECT_FALSE(two.mInvalidateSupported);
}

// --- Context creation -----------------------------------------------------------

class RenderingFrameworkTest : public ShellTest {
protected:
    // Lets go of the current context before the base class takes the shell down, so the next test
    // does not start with a context left over from this one.
    void TearDown() override {
        platform::GLContext::SetCurrent(nullptr);
        ShellTest::TearDown();
    }
};

struct ContextCase {
    // A set of bits, one for each API the app allows: 6 is 4 + 2 and allows both of those.
    int32_t graphicsApi;
    const char* maxApi;
    const char* systemVersion;
    bool framework;  // a framework is answered
    int32_t api;     // 0: no context
};

// RenderingFrameworkTest is already a test fixture, so only the parameter interface is added;
// TestWithParam would bring in a second test base class.
class ContextChoiceTest : public RenderingFrameworkTest,
                          public ::testing::WithParamInterface<ContextCase> {};

TEST_P(ContextChoiceTest, ChoosesTheFirstAllowedApi) {
    const ContextCase c = GetParam();
    // Both settings must be in place before the framework is requested, as they describe the
    // device it chooses for. Each case sets both, so none depends on the values of the case before
    // it.
    platform::SetSetting("gl.maxApi", c.maxApi);
    platform::SetSetting("device.systemVersion", c.systemVersion);
    CreationSettings settings;
    settings.graphicsApi = c.graphicsApi;
    PlatformInfo info;
    std::unique_ptr<GLRenderingFramework> framework =
        GLRenderingFramework::GetRenderingFrameworkWith(&settings, &info);
    // There are two different failures. With no framework at all the pointer is null; with a
    // framework that has no context the pointer is valid and GetContext answers null. Callers have
    // to test for both.
    ASSERT_EQ(framework != nullptr, c.framework);
    if (!framework) {
        return;
    }
    if (c.api == 0) {
        EXPECT_EQ(framework->GetContext(), nullptr);
        return;
    }
    ASSERT_NE(framework->GetContext(), nullptr);
    EXPECT_EQ(info.api, c.api);
    // Creation leaves the chosen context current, so GL calls can follow without a further step.
    EXPECT_EQ(platform::GLContext::Current(), framework->GetContext());
}

// The highest allowed API that the device can make wins. Asking for 6 gives 4 on a capable device,
// and 2 when either the system version is 6.1 or the device stops at ES 2. Asking for 5 on that
// same device skips 4 and gives 1.
INSTANTIATE_TEST_SUITE_P(
    Apis, ContextChoiceTest,
    ::testing::Values(
        // ES 3.0 needs bit 2.
        ContextCase{3, "3", "8.0", true, 2}, ContextCase{6, "3", "8.0", true, 4},
        // ... and system version 7.
        ContextCase{6, "3", "6.1", true, 2},
        // A device without ES 3.0.
        ContextCase{6, "2", "8.0", true, 2}, ContextCase{5, "2", "8.0", true, 1},
        // Bit 2 alone asks for nothing this device draws with.
        ContextCase{4, "3", "8.0", true, 0},
        // Nothing allowed can be made.
        ContextCase{6, "1", "8.0", false, 0}, ContextCase{1, "0", "8.0", false, 0},
        ContextCase{1, "3", "8.0", true, 1}));

TEST_F(RenderingFrameworkTest, SpareContextsNeverOverrunTheTable) {
    for (int32_t asked : {0, 1, 3}) {
        // Settings, platform info and framework are new in each round, so the counts start from
        // zero and the contexts of one round are gone before the next.
        CreationSettings settings;
        settings.graphicsApi = kGraphicsApiES2;
        settings.sharedContexts = asked;
        PlatformInfo info;
        std::unique_ptr<GLRenderingFramework> framework =
            GLRenderingFramework::GetRenderingFrameworkWith(&settings, &info);
        ASSERT_NE(framework, nullptr);
        // The expected count is the smaller of the request and the table size; a larger request is
        // cut down, not refused.
        const int32_t made =
            asked < PlatformInfo::kMaxSpareContexts ? asked : PlatformInfo::kMaxSpareContexts;
        EXPECT_EQ(framework->GetSpareContextCount(), made) << asked;
        EXPECT_EQ(info.GetSpareContextCount(), made) << asked;
        for (int32_t i = 0; i < made; ++i) {
            ASSERT_NE(info.spareContexts[i], nullptr);
            // A spare context must be in the main context's share group, otherwise textures and
            // buffers made on one could not be used on the other.
            EXPECT_EQ(info.spareContexts[i]->ShareGroup(), framework->GetContext()->ShareGroup());
        }
    }
}

// --- Views on a real context ----------------------------------------------------

struct BufferCase {
    int32_t graphicsApi;
    // A setting, not a sample count: in the table 1 leads to 2 samples and 7 to 4.
    int32_t msaa;
    uint8_t depthBits;
    bool stencil;
    // The GL format expected for the depth buffer, compared as a raw enum value.
    uint32_t depthFormat;
    // Whether the stencil has a renderbuffer of its own. It is false throughout the table, also
    // where a stencil is requested, because depth and stencil then share one buffer.
    bool separateStencil;
    int32_t samples;
};

class GLViewBufferTest : public RenderingFrameworkTest,
                         public ::testing::WithParamInterface<BufferCase> {};

TEST_P(GLViewBufferTest, ClearsAndPresentsTheColour) {
    const BufferCase c = GetParam();
    CreationSettings settings;
    settings.graphicsApi = c.graphicsApi;
    settings.msaa = c.msaa;
    settings.depthBits = c.depthBits;
    settings.stencil = c.stencil;
    PlatformInfo info;
    std::unique_ptr<GLRenderingFramework> framework =
        GLRenderingFramework::GetRenderingFrameworkWith(&settings, &info);
    ASSERT_NE(framework, nullptr);
    ASSERT_NE(framework->GetContext(), nullptr);

    // NewView hands over a raw pointer, and the test takes ownership of it. The view is declared
    // after the framework, so it is destroyed first, while the framework it points to still
    // exists.
    std::unique_ptr<GenericGLView> view(framework->NewView(false));
    // Settings and framework go in before the frame is set and the layout runs, since building the
    // buffers depends on both.
    view->SetCreationSettings(&settings);
    view->SetRenderingFramework(framework.get());
    ASSERT_TRUE(view->InitWithFrame(platform::Rect{0.0f, 0.0f, 32.0f, 16.0f}));
    view->LayoutIfNeeded();
    ASSERT_NE(view->GetViewFramebuffer(), 0u);
    ASSERT_NE(view->GetViewRenderbuffer(), 0u);
    EXPECT_EQ(view->GetBackingWidth(), 32);
    EXPECT_EQ(view->GetBackingHeight(), 16);
    EXPECT_EQ(view->GetDepthFormat(), c.depthFormat);
    EXPECT_EQ(view->GetStencilRenderbuffer() != 0, c.separateStencil);
    EXPECT_EQ(view->GetSamples(), c.samples);
    // The second framebuffer exists only with multisampling, as the target into which the samples
    // are resolved.
    EXPECT_EQ(view->GetResolveFramebuffer() != 0, c.samples > 0);

    // Clearing and reading act on whatever framebuffer is bound, so the view has to be prepared
    // first.
    view->Prepare();
    glClearColor(1.0f, 0.0f, 0.0f, 1.0f);
    // Naming the stencil bit is harmless for views without one: glClear ignores buffers that are
    // not there.
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    // glReadPixels cannot read a multisampled framebuffer, so those cases are judged by the
    // presented image alone.
    if (c.samples == 0) {
        // Straight from the view's framebuffer.
        unsigned char pixel[4] = {};
        glReadPixels(3, 5, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
        EXPECT_EQ(pixel[0], 255);
        EXPECT_EQ(pixel[1], 0);
        EXPECT_EQ(pixel[2], 0);
    }
    // What the screen shows: the presented drawable, resolved when multisampled.
    view->GetDrawable().RequestCapture();
    // The capture has to be requested before this call, because presenting is what fills it.
    view->Present();
    const platform::Image& shown = view->GetDrawable().LastCapture();
    ASSERT_EQ(shown.width, 32);
    ASSERT_EQ(shown.height, 16);
    // Opaque red has this value whether red or alpha is the highest byte. The two opposite corners
    // show that the clear reached the whole 32 by 16 image.
    EXPECT_EQ(shown.Pixel(0, 0), 0xFF0000FFu);
    EXPECT_EQ(shown.Pixel(31, 15), 0xFF0000FFu);
}

INSTANTIATE_TEST_SUITE_P(
    Settings, GLViewBufferTest,
    ::testing::Values(BufferCase{kGraphicsApiES2, 0, 24, true, 0x88F0, false, 0},
                      BufferCase{kGraphicsApiES2, 0, 24, false, 0x81A6, false, 0},
                      BufferCase{kGraphicsApiES2, 1, 24, true, 0x88F0, false, 2},
                      BufferCase{kGraphicsApiES2 | kGraphicsApiES3, 7, 24, true, 0x88F0, false, 4},
                      BufferCase{kGraphicsApiES1, 0, 16, false, 0x81A5, false, 0}));

// Mesa, like the devices, refuses separate depth and stencil buffers: a
// 16-bit depth buffer with a stencil buffer takes the incomplete path.
TEST_F(RenderingFrameworkTest, IncompleteFramebufferIsTornDown) {
    CreationSettings settings;
    settings.graphicsApi = kGraphicsApiES2;
    settings.depthBits = 16;
    settings.stencil = true;
    PlatformInfo info;
    std::unique_ptr<GLRenderingFramework> framework =
        GLRenderingFramework::GetRenderingFrameworkWith(&settings, &info);
    ASSERT_NE(framework, nullptr);
    std::unique_ptr<GenericGLView> view(framework->NewView(false));
    view->SetCreationSettings(&settings);
    view->SetRenderingFramework(framework.get());
    // No layout is run here, so the direct call below is the one that builds the buffers and its
    // result can be checked.
    view->InitWithFrame(platform::Rect{0.0f, 0.0f, 16.0f, 16.0f});
    // Starts capturing only now, which keeps messages from creating the framework out of the text.
    ConsoleCapture console;
    EXPECT_FALSE(view->SetupFrameBuffer());
    EXPECT_NE(console.Text().find("failed to make complete framebuffer object."),
              std::string::npos);
    // The failed set-up must reset each name to 0 as well as delete the objects, since the calls
    // below would otherwise work with names that no longer exist.
    EXPECT_EQ(view->GetViewFramebuffer(), 0u);
    EXPECT_EQ(view->GetViewRenderbuffer(), 0u);
    EXPECT_EQ(view->GetDepthRenderbuffer(), 0u);
    EXPECT_EQ(view->GetStencilRenderbuffer(), 0u);
    EXPECT_FALSE(view->GetDrawable().HasStorage());
    // Presenting a view without buffers does nothing harmful.
    view->Prepare();
    view->Present();
    EXPECT_EQ(view->GetDrawable().PresentCount(), 0u);
}

TEST_F(RenderingFrameworkTest, MultisamplingRequestsFollowTheSettings) {
    struct Case {
        int32_t msaa;
        bool activate;
        int32_t desired;
    };
    // Zero turns multisampling off; 1 asks for 2 samples, 7 for 4, and -1 also counts as on and
    // asks for 4.
    for (const Case& c :
         {Case{0, false, 0}, Case{1, true, 2}, Case{7, true, 4}, Case{-1, true, 4}}) {
        CreationSettings settings;
        settings.msaa = c.msaa;
        settings.depthBits = 16;
        // The view has neither a framework nor a frame, so these answers can come from the
        // settings alone.
        GenericGLView view;
        view.SetCreationSettings(&settings);
        EXPECT_EQ(view.ActivateMSAA(), c.activate) << c.msaa;
        EXPECT_EQ(view.DesiredMSAA(), c.desired) << c.msaa;
        EXPECT_EQ(view.RequestedDepthBits(), 16);
        EXPECT_EQ(view.RequestedStencilBits(), 0);
        EXPECT_EQ(view.RequestedScreenBits(), 32);
    }
}

TEST_F(RenderingFrameworkTest, LayoutKeepsBuffersUntilTheSizeChanges) {
    CreationSettings settings;
    settings.graphicsApi = kGraphicsApiES2;
    PlatformInfo info;
    std::unique_ptr<GLRenderingFramework> framework =
        GLRenderingFramework::GetRenderingFrameworkWith(&settings, &info);
    ASSERT_NE(framework, nullptr);
    std::unique_ptr<GenericGLView> view(framework->NewView(true));
    view->SetCreationSettings(&settings);
    view->SetRenderingFramework(framework.get());
    view->InitWithFrame(platform::Rect{0.0f, 0.0f, 20.0f, 10.0f}, true);
    view->LayoutIfNeeded();
    const uint32_t framebuffer = view->GetViewFramebuffer();
    const uint32_t colour = view->GetViewRenderbuffer();
    const uint32_t depth = view->GetDepthRenderbuffer();
    ASSERT_NE(colour, 0u);

    // Forces a layout pass with an unchanged size. The three names must stay the same, which shows
    // that the buffers were not rebuilt.
    view->SetNeedsLayout();
    view->LayoutIfNeeded();
    EXPECT_EQ(view->GetViewFramebuffer(), framebuffer);
    EXPECT_EQ(view->GetViewRenderbuffer(), colour);
    EXPECT_EQ(view->GetDepthRenderbuffer(), depth);

    // A new size is enough to make the next layout run; no explicit request is needed. The
    // framebuffer object is kept while its backing grows to 40 by 30.
    view->SetFrame(platform::Rect{0.0f, 0.0f, 40.0f, 30.0f});
    view->LayoutIfNeeded();
    EXPECT_EQ(view->GetViewFramebuffer(), framebuffer);
    EXPECT_EQ(view->GetBackingWidth(), 40);
    EXPECT_EQ(view->GetBackingHeight(), 30);
    EXPECT_TRUE(view->GetDrawable().HasStorage());

    // Destroying the buffers also releases the drawable's storage, not just the GL names.
    view->DestroyFrameBuffer();
    EXPECT_EQ(view->GetViewFramebuffer(), 0u);
    EXPECT_EQ(view->GetViewRenderbuffer(), 0u);
    EXPECT_FALSE(view->GetDrawable().HasStorage());
}

TEST_F(RenderingFrameworkTest, ViewWithoutAContextHasNoBuffers) {
    CreationSettings settings;
    GenericGLView view;
    view.SetCreationSettings(&settings);
    view.SetRenderingFramework(nullptr);
    ASSERT_TRUE(view.InitWithFrame(platform::Rect{0.0f, 0.0f, 8.0f, 8.0f}));
    // Without a framework there is no context to build on, so set-up reports failure, and Prepare
    // and Present must still be callable. The version stays 0 because there was no context to ask
    // for it.
    EXPECT_FALSE(view.SetupFrameBuffer());
    view.Prepare();
    view.Present();
    EXPECT_EQ(view.GetViewFramebuffer(), 0u);
    EXPECT_EQ(view.GetConfig().mVersion, 0);
}

// --- Touches ------------------------------------------------------------------------

class TouchReceiver : public EventReceiver {
public:
    // Copies type and id, since the event itself need not outlive the call. The cast holds only
    // inside the tested range, which relies on the moved type lying between began and ended.
    // Returning false leaves the event to other receivers.
    bool OnEvent(CoreEvent& event) override {
        if (event.type >= IET_TOUCHPAD_BEGAN && event.type <= IET_TOUCHPAD_ENDED) {
            const TouchEvent& touch = static_cast<TouchEvent&>(event);
            types.push_back(touch.type);
            ids.push_back(touch.touchId);
        }
        return false;
    }
    // Parallel to ids: entry i of both belongs to the same event.
    std::vector<uint16_t> types;
    std::vector<int64_t> ids;
};

TEST_F(ShellTest, TouchesBecomeFrameworkEventsExceptCancelled) {
    TouchReceiver receiver;
    // The receiver lives on this function's stack, so it has to be removed again before the test
    // returns.
    host_->GetEventManager().AddEventReceiver(&receiver, 10);
    GenericView view;
    view.InitWithFrame(platform::Rect{0.0f, 0.0f, 100.0f, 100.0f}, true);
    EXPECT_TRUE(view.MultipleTouchEnabled());
    EXPECT_TRUE(view.CanBecomeFirstResponder());
    const std::vector<platform::Touch> touches = {{11, 10.0f, 20.0f}, {12, 30.0f, 40.0f}};
    // One event is posted per touch, not per call: two began, one moved and one ended make four,
    // and the cancelled call adds none.
    view.TouchesBegan(touches);
    view.TouchesMoved({touches[0]});
    view.TouchesEnded({touches[1]});
    view.TouchesCancelled({touches[0]});
    // Delivery happens here, so the receiver's lists are checked only afterwards.
    host_->GetEventManager().DispatchEvents();
    EXPECT_EQ(receiver.types, (std::vector<uint16_t>{IET_TOUCHPAD_BEGAN, IET_TOUCHPAD_BEGAN,
                                                     IET_TOUCHPAD_MOVED, IET_TOUCHPAD_ENDED}));
    EXPECT_EQ(receiver.ids, (std::vector<int64_t>{11, 12, 11, 12}));

    // A view that does not handle events passes them on and posts nothing.
    receiver.types.clear();
    GenericView passive;
    passive.InitWithFrame(platform::Rect{0.0f, 0.0f, 10.0f, 10.0f}, false);
    passive.TouchesBegan(touches);
    host_->GetEventManager().DispatchEvents();
    EXPECT_TRUE(receiver.types.empty());
    EXPECT_FALSE(passive.CanBecomeFirstResponder());
    host_->GetEventManager().RemoveEventReceiver(&receiver);
}

// --- View controller -------------------------------------------------------------------

TEST_F(ShellTest, ViewControllerAnswersFromTheAppSettings) {
    // The controller takes its answers from the app, so the app has to exist before any question
    // is asked.
    app_ = new ShellTestApp();
    GenericGLViewController controller;
    app_->SetSupportedOrientations(12);
    EXPECT_EQ(controller.SupportedInterfaceOrientations(),
              platform::InterfaceOrientationMask(platform::kInterfaceOrientationLandscapeRight) |
                  platform::InterfaceOrientationMask(platform::kInterfaceOrientationLandscapeLeft));
    // Indexed by orientation. The setting 12 is 8 + 4, bits 2 and 3, and bit n stands for
    // orientation n + 1, so 3 and 4 are allowed. The values 0 and 5 lie outside the four
    // orientations and are refused.
    const bool expected[6] = {false, false, false, true, true, false};
    for (int32_t o = 0; o <= 5; ++o) {
        EXPECT_EQ(controller.ShouldAutorotateToInterfaceOrientation(o), expected[o]) << o;
    }
    app_->SetSupportedOrientations(0x31);  // only bit 1 counts of the low four
    // Of 0x31 the upper two bits are ignored. Bit 0 is left, which is orientation 1, and its mask
    // is 1 shifted by 1, or 2.
    EXPECT_EQ(controller.SupportedInterfaceOrientations(), 2u);
    EXPECT_TRUE(controller.ShouldAutorotate());
    // The setting is changed after the controller was made and still takes effect, so the
    // controller must read it at each call and not keep a copy.
    app_->GetCreationSettings()->autorotate = false;
    EXPECT_FALSE(controller.ShouldAutorotate());
}

}  // namespace
}  // namespace kqf::testing
