#include "platform/device.h"

#include <sys/utsname.h>

#include <atomic>
#include <cstdlib>

#include "platform/notification_center.h"
#include "platform/run_loop.h"
#include "platform/settings.h"
#include "platform/view.h"

namespace platform {
namespace {

std::atomic<int32_t> g_orientation{kDeviceOrientationUnknown};
std::atomic<int> g_notifying{0};

std::string LocalHostName() {
    struct utsname names {};
    return ::uname(&names) == 0 ? std::string(names.nodename) : std::string("localhost");
}

// The numeric parts of a version text: "8.1.2" gives 8, 1, 2.
std::vector<long> VersionParts(const std::string& text) {
    std::vector<long> parts;
    const char* p = text.c_str();
    while (*p != '\0') {
        if (*p >= '0' && *p <= '9') {
            char* end = nullptr;
            parts.push_back(std::strtol(p, &end, 10));
            p = end;
        } else if (*p == '.') {
            ++p;
        } else {
            break;
        }
    }
    return parts;
}

}  // namespace

std::string Device::Name() {
    return GetSetting("device.name", LocalHostName());
}
std::string Device::SystemName() {
    return GetSetting("device.systemName", "iOS");
}
std::string Device::SystemVersion() {
    return GetSetting("device.systemVersion", "8.0");
}
std::string Device::Model() {
    return GetSetting("device.model", "iPhone");
}
std::string Device::LocalizedModel() {
    return GetSetting("device.localizedModel", Model());
}

int Device::CompareVersions(const std::string& a, const std::string& b) {
    std::vector<long> left = VersionParts(a);
    std::vector<long> right = VersionParts(b);
    size_t count = left.size() > right.size() ? left.size() : right.size();
    for (size_t i = 0; i < count; ++i) {
        long l = i < left.size() ? left[i] : 0;
        long r = i < right.size() ? right[i] : 0;
        if (l != r) {
            return l < r ? -1 : 1;
        }
    }
    return 0;
}

bool Device::SystemVersionAtLeast(int major, int minor) {
    return CompareVersions(SystemVersion(), std::to_string(major) + "." + std::to_string(minor)) >=
           0;
}

int32_t Device::Orientation() {
    return g_orientation.load();
}

void Device::BeginGeneratingOrientationNotifications() {
    ++g_notifying;
}

void Device::EndGeneratingOrientationNotifications() {
    int count = g_notifying.load();
    while (count > 0 && !g_notifying.compare_exchange_weak(count, count - 1)) {
    }
}

bool Device::IsGeneratingOrientationNotifications() {
    return g_notifying.load() > 0;
}

void Device::InjectOrientation(int32_t orientation) {
    if (orientation < kDeviceOrientationUnknown || orientation > kDeviceOrientationFaceDown) {
        return;
    }
    RunLoop::Main().Perform([orientation] {
        if (g_orientation.exchange(orientation) == orientation) {
            return;
        }
        if (IsGeneratingOrientationNotifications()) {
            NotificationCenter::Default().Post(kDeviceOrientationDidChange);
        }
        Window::AutorotateKeyWindow(orientation);
    });
}

}  // namespace platform
