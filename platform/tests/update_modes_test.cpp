// The operating-system side of the four frame drivers, used the way the
// application shell uses them: a display link, a repeating timer, an update
// thread and the run-loop pump, each driving frames until the frame limit.
#include <atomic>
#include <memory>
#include <thread>

#include "platform/application.h"
#include "platform/native_thread.h"
#include "platform_fixture.h"

namespace {

using platform::Application;
using platform::RunLoop;

class DriverDelegate : public platform::ApplicationDelegate {
public:
    explicit DriverDelegate(int mode) : mode_(mode) {}

    void DidBecomeActive() override {
        foreground_ = true;
        if (started_) {
            return;
        }
        started_ = true;
        RunLoop& loop = RunLoop::Main();
        switch (mode_) {
            case 1:
                link_ = std::make_unique<platform::DisplayLink>(
                    [this](platform::DisplayLink&) { Frame(); });
                link_->AddToRunLoop(loop);
                break;
            case 2:
                timer_ = loop.AddTimer(1.0 / 60.0, true, [this] { Frame(); });
                break;
            case 3: {
                platform::ThreadOptions options;
                options.stackSize = 0x10000;
                options.priority = 31;
                options.name = "update";
                running_ = true;
                ASSERT_TRUE(thread_.Start(
                    [this] {
                        threadName_ = platform::CurrentThreadName();
                        onMainThread_ = platform::IsMainThread();
                        while (running_.load()) {
                            Frame();
                            std::this_thread::sleep_for(std::chrono::milliseconds(2));
                        }
                    },
                    options));
                break;
            }
            case 4:
                timer_ = loop.AddTimer(1.0 / 60.0, false, [this] { Pump(); });
                break;
        }
    }
    void WillResignActive() override { foreground_ = false; }
    void WillTerminate() override {
        running_ = false;
        thread_.Join();
        if (link_) {
            link_->Invalidate();
        }
        RunLoop::Main().InvalidateTimer(timer_);
    }

    void Frame() {
        ++frames_;
        Application::Shared().FrameDone();
    }

    // The event pump: drain the loop, draw, again, while in the foreground.
    // It must also give up once the application is asked to end, because the
    // outer loop that watches for that does not turn meanwhile.
    void Pump() {
        while (foreground_ && !Application::Shared().ExitRequested()) {
            while (RunLoop::Main().RunOnce(0.0) == RunLoop::Result::kHandledSource) {
            }
            Frame();
            std::this_thread::sleep_for(std::chrono::microseconds(1));
        }
    }

    int mode_;
    bool started_ = false;
    bool foreground_ = false;
    std::atomic<bool> running_{false};
    std::atomic<int> frames_{0};
    platform::NativeThread thread_;
    std::unique_ptr<platform::DisplayLink> link_;
    RunLoop::TimerId timer_ = 0;
    std::string threadName_;
    std::atomic<bool> onMainThread_{true};
};

class UpdateModeTest : public PlatformTest, public ::testing::WithParamInterface<int> {};

TEST_P(UpdateModeTest, DrivesFramesUntilTheLimit) {
    const int mode = GetParam();
    platform::SetSetting("app.frames", "12");
    DriverDelegate delegate(mode);
    Application& app = Application::Shared();
    double start = platform::MonotonicSeconds();
    ASSERT_TRUE(app.Launch(&delegate));
    app.RunUntilExit();
    double elapsed = platform::MonotonicSeconds() - start;

    EXPECT_GE(app.FrameCount(), 12u);
    EXPECT_EQ(static_cast<uint64_t>(delegate.frames_.load()), app.FrameCount());
    EXPECT_LT(elapsed, 10.0);
    if (mode == 1 || mode == 2) {
        // Twelve frames at 60 Hz take about 0.2 s; a generous lower bound.
        EXPECT_GT(elapsed, 0.1);
    }
    if (mode == 3) {
        EXPECT_EQ(delegate.threadName_, "update");
        EXPECT_FALSE(delegate.onMainThread_.load());
    }
    EXPECT_EQ(RunLoop::Main().TimerCount(), 0u);
}

INSTANTIATE_TEST_SUITE_P(AllModes, UpdateModeTest, ::testing::Values(1, 2, 3, 4));

}  // namespace
