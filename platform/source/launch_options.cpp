/*
 * Supplies two texts, the launch options and the continued user activity, each from one of two
 * sources. A text injected through a setter wins; otherwise the file named by the matching setting
 * is read on each request. Setters, getters and the reset share one object guarded by a mutex, and
 * the file is read after the lock is released, so a slow disk does not hold up a setter.
 */
#include "platform/launch_options.h"

#include <cstdio>
#include <fstream>
#include <mutex>
#include <vector>

#include "platform/settings.h"

namespace platform {
namespace {

struct InjectedLaunch {
    std::mutex mutex;
    // Kept apart from the optional so that "injected as absent" differs from "not injected": after
    // a setter is given nullopt, the getter returns nullopt without looking at the file.
    bool optionsSet = false;
    std::optional<std::string> options;
    bool activitySet = false;
    std::optional<std::string> activity;
};

InjectedLaunch& Injected() {
    static auto* injected = new InjectedLaunch();
    return *injected;
}

std::optional<std::string> ReadLaunchFile(const char* key) {
    std::string path = GetSetting(key, "");
    if (path.empty())
        return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "[platform] %s: cannot open %s\n", key, path.c_str());
        return std::nullopt;
    }
    std::string text;
    // On the heap: the launch options are read from the game's frame, which
    // in update mode 3 runs on the update thread's 64 KiB stack.
    std::vector<char> chunk(65536);
    // A short last read puts the stream in a failed state, so gcount tells whether it still
    // brought bytes to append.
    while (in.read(chunk.data(), static_cast<std::streamsize>(chunk.size())) || in.gcount() > 0) {
        text.append(chunk.data(), static_cast<size_t>(in.gcount()));
        // Checked after each chunk, so an oversized file is given up at most one chunk past the
        // limit.
        if (text.size() > kMaxLaunchOptionsBytes) {
            std::fprintf(stderr, "[platform] %s: %s is larger than %zu bytes, refused\n", key,
                         path.c_str(), kMaxLaunchOptionsBytes);
            return std::nullopt;
        }
    }
    return text;
}

}  // namespace

std::optional<std::string> LaunchOptionsText() {
    InjectedLaunch& injected = Injected();
    {
        std::lock_guard<std::mutex> lock(injected.mutex);
        if (injected.optionsSet)
            return injected.options;
    }
    return ReadLaunchFile("launch.options");
}

std::optional<std::string> ContinuedUserActivityText() {
    InjectedLaunch& injected = Injected();
    {
        std::lock_guard<std::mutex> lock(injected.mutex);
        if (injected.activitySet)
            return injected.activity;
    }
    return ReadLaunchFile("launch.userActivity");
}

void SetLaunchOptionsText(const std::optional<std::string>& text) {
    InjectedLaunch& injected = Injected();
    std::lock_guard<std::mutex> lock(injected.mutex);
    injected.optionsSet = true;
    injected.options = text;
}

void SetContinuedUserActivityText(const std::optional<std::string>& text) {
    InjectedLaunch& injected = Injected();
    std::lock_guard<std::mutex> lock(injected.mutex);
    injected.activitySet = true;
    injected.activity = text;
}

void ResetLaunchOptions() {
    InjectedLaunch& injected = Injected();
    std::lock_guard<std::mutex> lock(injected.mutex);
    injected.optionsSet = false;
    injected.options.reset();
    injected.activitySet = false;
    injected.activity.reset();
}

}  // namespace platform
