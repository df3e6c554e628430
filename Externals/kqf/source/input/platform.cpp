/*
 * Connects the event manager, the input manager and the screen, and runs the per-frame input step.
 * Devices put themselves on a list through MarkChanged; Update ages the listed devices, empties
 * the list and then polls the motion sensors.
 */
#include "kqf/platform.h"

#include <algorithm>
#include <atomic>

namespace kqf {

namespace {
std::atomic<Platform*> gPlatform{nullptr};
}

Platform::Platform(EventManager* events) : mEvents(events) {
    mChanged.reserve(8);
    // Published before the input manager is built, so GetPlatform already answers during its
    // construction.
    gPlatform.store(this);
    mInput = new InputManager(this);
}

Platform::~Platform() {
    delete mInput;
    Platform* self = this;
    gPlatform.compare_exchange_strong(self, nullptr);
}

bool Platform::OnEvent(CoreEvent&) {
    return false;
}

// A device that is not a mouse of this manager also gives 0, the same answer as the first mouse.
int32_t Platform::GetMouseIndex(const InputDevice* device) const {
    for (int32_t i = 0; i < InputManager::kMouseCount; ++i) {
        if (mInput->GetMouse(i) == device) {
            return i;
        }
    }
    return 0;
}

void Platform::MarkChanged(InputDevice* device) {
    ScopedLock<Mutex> hold(mMutex);
    // Each device is listed once, so it is aged once per frame however many events it had.
    if (std::find(mChanged.begin(), mChanged.end(), device) == mChanged.end()) {
        mChanged.push_back(device);
    }
}

void Platform::Update() {
    mInput->BeginFrame();
    {
        // EndFrame must not mark a further device: appending to the list would invalidate this
        // loop's iterators.
        ScopedLock<Mutex> hold(mMutex);
        for (InputDevice* device : mChanged) {
            device->EndFrame();
        }
        mChanged.clear();
    }
    mInput->Update();
}

int32_t Platform::GetOrientation() const {
    return mScreen ? mScreen->GetOrientation() : 0;
}

uint32_t Platform::ConvertTouchToScreen(float x, float y, bool rotate) const {
    if (mScreen) {
        return mScreen->ConvertTouchToScreen(x, y, rotate);
    }
    // No application: a point maps one to one, as on a screen of scale 1.
    const auto clamp = [](float v) -> int32_t {
        // The limits cover signed and unsigned 16-bit values and keep the conversion defined:
        // 70000 becomes 65535 and NaN becomes 0.
        return v == v ? static_cast<int32_t>(std::clamp(v, -32768.0f, 65535.0f)) : 0;
    };
    return (static_cast<uint32_t>(clamp(y)) << 16) | (static_cast<uint32_t>(clamp(x)) & 0xffffu);
}

Platform* GetPlatform() {
    return gPlatform.load();
}

EventManager* GetEventManager() {
    Platform* platform = GetPlatform();
    return platform ? platform->GetEventManager() : nullptr;
}

}  // namespace kqf
