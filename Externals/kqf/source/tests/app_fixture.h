// A host over a fresh sandbox, a scripted shell delegate and a small App
// subclass, for tests that drive the application object directly.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host_arguments.h"
#include "kqf/app.h"
#include "kqf/app_impl.h"
#include "kqf/host.h"
#include "platform/bundle.h"
#include "platform/gl_context.h"
#include "platform/run_loop.h"
#include "platform/settings.h"
#include "platform/user_defaults.h"
#include "temp_sandbox.h"

namespace kqf::testing {

// Stands in for the shell: reports a 640 x 1136 screen at scale 2 and, when
// asked, creates a real main context with the spare contexts in its share
// group, as the rendering framework does.
class FakeShell : public ShellDelegate {
public:
    void InitView(CreationSettings* settings, PlatformInfo* info) override {
        ++initViews;
        settings->contentScale = 2.0f;
        settings->width = 640;
        settings->height = 1136;
        if (!createContexts) {
            return;
        }
        main = platform::GLContext::Create(platform::GLApi::kOpenGLES2);
        if (!main) {
            return;
        }
        info->api = 2;
        for (int32_t i = 0; i < settings->sharedContexts; ++i) {
            auto spare = platform::GLContext::Create(platform::GLApi::kOpenGLES2, main.get());
            if (spare && info->AddSpareContext(spare.get())) {
                spares.push_back(std::move(spare));
            } else {
                ++refusedSpares;
            }
        }
        platform::GLContext::SetCurrent(main.get());
    }
    bool Prepare(int32_t screen) override { return screen == 0; }
    void Present(int32_t screen) override { presented.push_back(screen); }
    platform::GLContext* GetMainContext() override { return main.get(); }
    uint32_t GetFrameBufferAtScreenIndex(int32_t screen) override {
        return screen == 0 ? 7u : 0xFFFFFFFFu;
    }
    void GetWindowSizeAtScreenIndex(int32_t screen, int32_t* width, int32_t* height) override {
        *width = screen == 1 ? 1920 : 0;
        *height = screen == 1 ? 1080 : 0;
    }
    bool WithViewController() override { return withViewController; }
    void UpdateKeyboard(bool show, const std::wstring& text, int32_t id, int32_t) override {
        ++keyboardUpdates;
        keyboardShown = show;
        keyboardText = text;
        keyboardId = id;
    }
    std::string GetKeyboardText() override { return keyboardField; }
    void SetKeyboardText(const char* text) override { keyboardField = text; }

    bool createContexts = false;
    bool withViewController = false;
    int32_t initViews = 0;
    int32_t refusedSpares = 0;
    int32_t keyboardUpdates = 0;
    bool keyboardShown = false;
    std::wstring keyboardText;
    int32_t keyboardId = 0;
    std::string keyboardField;
    std::vector<int32_t> presented;
    std::unique_ptr<platform::GLContext> main;
    std::vector<std::unique_ptr<platform::GLContext>> spares;
};

// The game's part as the tests need it: fills the settings as the game does
// before the base start-up, and records the events it hears.
class TestApp : public App {
public:
    bool Init(CreationSettings* settings) override {
        settings->stencil = true;
        settings->sharedContexts = sharedContexts;
        settings->initialOrientation = kOrientationLandscapeRight;
        settings->supportedOrientations = 12;
        SetSupportedOrientations(12);
        return App::Init(settings);
    }
    bool OnEvent(CoreEvent& event) override {
        seen.push_back(event.type);
        return false;
    }

    int32_t sharedContexts = 1;
    std::vector<uint16_t> seen;
};

class AppTest : public ::testing::Test {
protected:
    void SetUp() override {
        sandbox_.emplace("kqf-app");
        ASSERT_TRUE(sandbox_->Ok());
        root_ = sandbox_->Root();
        platform::ResetSettings();
        platform::UserDefaults::Standard().Reload();
        host_ = std::make_unique<Host>();
        SetShellDelegate(&shell_);
    }

    void TearDown() override {
        DestroyApp();
        SetShellDelegate(nullptr);
        host_.reset();
        while (platform::RunLoop::Main().RunOnce(0.0) ==
               platform::RunLoop::Result::kHandledSource) {
        }
        platform::ResetSettings();
        sandbox_.reset();
    }

    // Sets the process arguments the App reads at start-up.
    void SetArguments(std::vector<std::string> args) { arguments_.Apply(*host_, std::move(args)); }

    TestApp* MakeApp() {
        app_ = new TestApp();
        return app_;
    }

    void DestroyApp() {
        if (app_ != nullptr) {
            app_->Destroy();
            app_ = nullptr;
        }
    }

    PropertyMap& Properties() { return host_->GetPropertyMap(); }

    std::optional<platform::testing::TempSandbox> sandbox_;
    std::string root_;
    std::unique_ptr<Host> host_;
    FakeShell shell_;
    TestApp* app_ = nullptr;
    kqf::testing::HostArguments arguments_;
};

}  // namespace kqf::testing
