// A host over a fresh sandbox, the real application shell launched on the
// platform's application loop, and a small App that the shell creates through
// the factory: for tests of the shell, its frame driver and its views.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "host_arguments.h"
#include "kqf/app.h"
#include "kqf/app_delegate.h"
#include "kqf/event.h"
#include "kqf/host.h"
#include "platform/application.h"
#include "platform/bundle.h"
#include "platform/run_loop.h"
#include "platform/settings.h"
#include "platform/user_defaults.h"
#include "temp_sandbox.h"

namespace kqf::testing {

// The game's part as the shell tests need it: counts frames and where they
// run, and records the system and orientation events it hears.
class ShellTestApp : public App {
public:
    ~ShellTestApp() override {
        if (onDestroy) {
            onDestroy(*this);
        }
        // The shell destroys the App it created; the fixture's pointer must not dangle.
        if (owner != nullptr && *owner == this) {
            *owner = nullptr;
        }
    }
    bool Init(CreationSettings* settings) override {
        settings->updateMode = updateMode;
        settings->sharedContexts = 1;
        settings->stencil = true;
        settings->depthBits = 24;
        settings->supportedOrientations = 12;
        SetSupportedOrientations(12);
        return App::Init(settings);
    }
    void Update() override {
        if (!IsRunning()) {
            return;
        }
        App::Update();
        frameThread.store(std::this_thread::get_id());
        frames.fetch_add(1);
        if (onFrame) {
            onFrame();
        }
    }
    // In update mode 3 the events arrive on the update thread.
    bool OnEvent(CoreEvent& event) override {
        std::lock_guard<std::mutex> hold(eventsMutex);
        if (event.type == AET_SYSTEM) {
            systemCodes.push_back(static_cast<SystemEvent&>(event).code);
        } else if (event.type == AET_ORIENTATION) {
            orientations.push_back(static_cast<OrientationEvent&>(event).orientation);
        }
        return false;
    }
    std::vector<int32_t> SystemCodes() {
        std::lock_guard<std::mutex> hold(eventsMutex);
        return systemCodes;
    }

    int32_t updateMode = kUpdateTimer;
    std::atomic<int64_t> frames{0};
    std::atomic<std::thread::id> frameThread{};
    std::function<void()> onFrame;
    // Runs first in the destructor, while the whole App still exists.
    std::function<void(ShellTestApp&)> onDestroy;
    ShellTestApp** owner = nullptr;
    std::mutex eventsMutex;
    std::vector<int32_t> systemCodes;
    std::vector<int32_t> orientations;
};

class ShellTest : public ::testing::Test {
protected:
    void SetUp() override {
        sandbox_.emplace("kqf-shell");
        ASSERT_TRUE(sandbox_->Ok());
        root_ = sandbox_->Root();
        platform::ResetSettings();
        platform::UserDefaults::Standard().Reload();
        host_ = std::make_unique<Host>();
        SetArguments({"veld2"});
        sFixture = this;
        factoryCalls_ = 0;
        SetAppFactory(&ShellTest::Factory);
    }

    void TearDown() override {
        platform::Application::Shared().Terminate();
        delegate_.reset();
        if (app_ != nullptr) {
            app_->Destroy();
            app_ = nullptr;
        }
        SetAppFactory(nullptr);
        sFixture = nullptr;
        host_.reset();
        Drain();
        platform::ResetSettings();
        sandbox_.reset();
    }

    // The process arguments the App reads at start-up.
    void SetArguments(std::vector<std::string> args) { arguments_.Apply(*host_, std::move(args)); }

    // Launches the shell; the first activation (and the App) follows on the
    // next turn of the main loop.
    void Launch(int32_t updateMode) {
        mode_ = updateMode;
        delegate_ = std::make_unique<AppDelegate>();
        ASSERT_TRUE(platform::Application::Shared().Launch(delegate_.get()));
        // A safety net: no run goes on for ever.
        platform::Application::Shared().SetFrameLimit(1000000);
    }

    // Turns the main loop until `done` holds or `seconds` have passed.
    bool RunUntil(const std::function<bool()>& done, double seconds = 10.0) {
        const double end = platform::MonotonicSeconds() + seconds;
        while (!done()) {
            if (platform::MonotonicSeconds() > end) {
                return false;
            }
            platform::RunLoop::Main().RunOnce(0.005);
        }
        return true;
    }

    // Turns the main loop for about `seconds`.
    void RunFor(double seconds) {
        const double end = platform::MonotonicSeconds() + seconds;
        while (platform::MonotonicSeconds() < end) {
            platform::RunLoop::Main().RunOnce(0.005);
        }
    }

    static void Drain() {
        while (platform::RunLoop::Main().RunOnce(0.0) ==
               platform::RunLoop::Result::kHandledSource) {
        }
    }

    int64_t Frames() const { return app_ != nullptr ? app_->frames.load() : 0; }

    static App* Factory() {
        ShellTest* self = sFixture;
        if (self == nullptr) {
            return nullptr;
        }
        ++self->factoryCalls_;
        if (self->app_ == nullptr) {
            self->app_ = new ShellTestApp();
            self->app_->updateMode = self->mode_;
            self->app_->onFrame = self->onFrame_;
        }
        self->app_->owner = &self->app_;
        return self->app_;
    }

    static inline ShellTest* sFixture = nullptr;
    std::optional<platform::testing::TempSandbox> sandbox_;
    std::string root_;
    std::unique_ptr<Host> host_;
    std::unique_ptr<AppDelegate> delegate_;
    ShellTestApp* app_ = nullptr;
    int32_t mode_ = kUpdateTimer;
    int32_t factoryCalls_ = 0;
    // Given to the App when the factory makes it; runs on the frame thread.
    std::function<void()> onFrame_;
    kqf::testing::HostArguments arguments_;
};

}  // namespace kqf::testing
