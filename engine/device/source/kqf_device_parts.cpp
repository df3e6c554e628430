/*
 * Adapts the installed clipboard, the system clock rate, the framework's cursor and the engine
 * timer to the small objects the device hands out. The timer methods keep nothing of their own:
 * each forwards to the CTimer function of the same name. The cursor reads the input device afresh
 * on each call, and its relative position is built on its pixel position. Missing services give
 * null, zero or false instead of failing.
 */
#include "vertix/kqf_device_parts.h"

#include <unistd.h>

#include <cstring>

#include "kqf/input/inputDevice.h"
#include "platform/clipboard.h"
#include "vertix/timer.h"

namespace vertix {

void CKqfSystemInfo::setClipboardText(const char* text) {
    if (platform::Clipboard* clipboard = platform::installedClipboard()) {
        clipboard->setText(text);
    }
}

const char* CKqfSystemInfo::getClipboardText() const {
    const platform::Clipboard* clipboard = platform::installedClipboard();
    // With no clipboard installed the result is null, which getTextLength() counts as length 0.
    return clipboard != nullptr ? clipboard->text() : nullptr;
}

uint32_t CKqfSystemInfo::getTextLength(const char* text) const {
    return text ? static_cast<uint32_t>(std::strlen(text)) : 0;
}

bool CKqfSystemInfo::getClockRate(int32_t* ticksPerSecond) const {
    // The kernel's scheduler clock, as the BSD "kern.clockrate" record gives it.
    const long hz = ::sysconf(_SC_CLK_TCK);
    // sysconf gives -1 when it has no value; the caller's variable is then left untouched.
    if (hz <= 0) {
        return false;
    }
    // A caller that only wants to know whether a rate exists may pass null.
    if (ticksPerSecond != nullptr) {
        *ticksPerSecond = static_cast<int32_t>(hz);
    }
    return true;
}

core::vector2d<int32_t> CKqfCursor::getPosition() const {
    // The count is checked first, so cursor 0 is asked for only when there is one.
    if (input_ == nullptr || input_->GetCursorCount() == 0) {
        return {0, 0};
    }
    const kqf::Cursor& cursor = input_->GetCursor(0);
    return {static_cast<int32_t>(cursor.x), static_cast<int32_t>(cursor.y)};
}

core::vector2d<float> CKqfCursor::getRelativePosition() const {
    const core::vector2d<int32_t> position = getPosition();
    // A window of no size would divide by zero; the cursor then reads (0, 0).
    const float x = width_ ? static_cast<float>(position.x) / static_cast<float>(width_) : 0.0f;
    // Each axis has its own guard, and nothing is clamped: x = 160 in a width of 640 reads 0.25, x
    // = 800 reads 1.25.
    const float y = height_ ? static_cast<float>(position.y) / static_cast<float>(height_) : 0.0f;
    return {x, y};
}

uint64_t CKqfDeviceTimer::getRealTime() const {
    return CTimer::getRealTime();
}
uint64_t CKqfDeviceTimer::getTime() const {
    return CTimer::getTime();
}
void CKqfDeviceTimer::setTime(uint64_t time) {
    CTimer::setTime(time);
}
void CKqfDeviceTimer::stop() {
    CTimer::stop();
}
void CKqfDeviceTimer::start() {
    CTimer::start();
}
void CKqfDeviceTimer::setSpeed(float speed) {
    CTimer::setSpeed(speed);
}
float CKqfDeviceTimer::getSpeed() const {
    return CTimer::getSpeed();
}
bool CKqfDeviceTimer::isStopped() const {
    return CTimer::isStopped();
}
void CKqfDeviceTimer::tick() {
    CTimer::tick();
}

}  // namespace vertix
