/*
 * Keeps one built-in screen, made from the settings on first use, and at most one attached
 * external screen. The global mutex guards the external pointer, the list of owned screens and the
 * chosen mode. Attaching first detaches what was there; both steps change the state under the
 * lock, release it, and then post their notification through the main run loop. The built-in
 * screen's bounds follow the status bar orientation, an external one's follow its mode.
 */
#include "platform/screen.h"

#include <memory>
#include <mutex>

#include "platform/application.h"
#include "platform/device.h"
#include "platform/notification_center.h"
#include "platform/run_loop.h"
#include "platform/settings.h"

namespace platform {
namespace {

std::mutex g_screenMutex;
// Every screen ever made; detached ones stay, because their users may still
// hold them while the disconnect notification travels.
std::vector<std::unique_ptr<Screen>>& AllScreens() {
    static auto* screens = new std::vector<std::unique_ptr<Screen>>();
    return *screens;
}
// The screen now attached, or null. AllScreens() owns it; g_screenMutex guards it.
Screen* g_external = nullptr;

}  // namespace

// The settings are read once, on the first call; changing them later does not resize this screen.
Screen& Screen::Main() {
    static Screen* main = [] {
        auto* screen = new Screen();
        screen->main_ = true;
        // The pixel sizes made from these become integers further on, so the
        // ranges keep them far inside what an int holds.
        screen->scale_ =
            static_cast<float>(GetSettingFloat("screen.scale", 2.0, 1.0, kMaxScreenScale));
        float width =
            static_cast<float>(GetSettingFloat("screen.width", 320.0, 1.0, kMaxScreenPoints));
        float height =
            static_cast<float>(GetSettingFloat("screen.height", 568.0, 1.0, kMaxScreenPoints));
        // The portrait rectangle has the short side as its width.
        if (width > height) {
            std::swap(width, height);
        }
        screen->portraitPoints_ = Size{width, height};
        // In pixels, after the swap: the defaults give 320 * 2 by 568 * 2, so a single mode of 640
        // by 1136.
        screen->modes_.push_back(Size{width * screen->scale_, height * screen->scale_});
        return screen;
    }();
    return *main;
}

std::vector<Screen*> Screen::Screens() {
    std::vector<Screen*> result{&Main()};
    std::lock_guard<std::mutex> lock(g_screenMutex);
    if (g_external != nullptr) {
        result.push_back(g_external);
    }
    return result;
}

Screen* Screen::AttachExternal(const std::vector<Size>& modes) {
    DetachExternal();
    auto screen = std::unique_ptr<Screen>(new Screen());
    screen->modes_ = modes.empty() ? std::vector<Size>{Size{1280.0f, 720.0f}} : modes;
    // Taken before the move below empties the unique_ptr.
    Screen* raw = screen.get();
    {
        std::lock_guard<std::mutex> lock(g_screenMutex);
        AllScreens().push_back(std::move(screen));
        g_external = raw;
    }
    RunLoop::Main().Perform([raw] { NotificationCenter::Default().Post(kScreenDidConnect, raw); });
    return raw;
}

void Screen::DetachExternal() {
    // The pointer is swapped out under the lock, so of two callers at once just one finds it and
    // posts the notification.
    Screen* screen = nullptr;
    {
        std::lock_guard<std::mutex> lock(g_screenMutex);
        screen = g_external;
        g_external = nullptr;
        if (screen != nullptr) {
            screen->connected_ = false;
        }
    }
    if (screen != nullptr) {
        RunLoop::Main().Perform(
            [screen] { NotificationCenter::Default().Post(kScreenDidDisconnect, screen); });
    }
}

Rect Screen::Bounds() const {
    // CurrentMode() locks g_screenMutex, which is not recursive, so Bounds() must not be called
    // with it held.
    if (!main_) {
        // An external screen shows its current mode one pixel to a point.
        Size mode = CurrentMode();
        return Rect{0.0f, 0.0f, mode.width, mode.height};
    }
    Size size = portraitPoints_;
    int32_t orientation = Application::Shared().StatusBarOrientation();
    bool landscape = orientation == kInterfaceOrientationLandscapeLeft ||
                     orientation == kInterfaceOrientationLandscapeRight;
    // From system version 8 on, the bounds turn with the interface: 320 by 568 becomes 568 by 320
    // in landscape. Earlier versions keep the portrait rectangle.
    if (landscape && Device::SystemVersionAtLeast(8, 0)) {
        std::swap(size.width, size.height);
    }
    return Rect{0.0f, 0.0f, size.width, size.height};
}

Size Screen::CurrentMode() const {
    std::lock_guard<std::mutex> lock(g_screenMutex);
    return currentMode_ < modes_.size() ? modes_[currentMode_] : Size{};
}

bool Screen::SetCurrentMode(size_t index) {
    std::lock_guard<std::mutex> lock(g_screenMutex);
    // A refused index leaves the current mode as it was.
    if (index >= modes_.size()) {
        return false;
    }
    currentMode_ = index;
    return true;
}

}  // namespace platform
